#pragma once
// Bookmarks for a finished PDF: the report's outline added as the parts are joined (Qt's PDF writer
// has no outline of its own), each node going to the page and height where it starts.
#include "platform/report/ReportPdfParts.h"

#include <QStringList>
#include <vector>

class QIODevice;
class ReportOutline;

namespace ReportPdfOutline {
// The most pages joined through qpdf. It keeps every object of the document in memory: 14.5 KiB a
// page at 6,000 pages, 15.1 KiB at 20,000 (bench_report join). At 6,000 pages the join adds 85 MiB
// to the 42 MiB the export holds by then, a peak of 127 MiB (133 MB): within the library's 150 MB
// with room for denser pages.
constexpr int generalPathPageLimit = 6000;

// Joins the parts' files into one document, its pages in the given order, and writes it to out
// with the outline as its bookmarks; firstPageNo is the report page the PDF's first page shows (a
// printed range). No pages: the first part as it is. Qt's parts are joined by ReportPdfJoiner;
// parts of another shape go through qpdf with a warning in the log that names the reason, and are
// refused above generalPathPageLimit pages. Raises EInOutError when the files cannot be read or
// written, when a part is damaged and for such a refusal. signable: the document carries the empty
// form a signature's appearance needs (ReportPdfForm).
void write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable = false);
// The same through qpdf, whatever the parts' shape (the whole document is held in memory).
void writeThroughQpdf(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
                      const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable = false);
// The bookmarks of a PDF, depth first, "title|page" with two blanks per level (tests and tools).
QStringList read(const QString &fileName);
} // namespace ReportPdfOutline
