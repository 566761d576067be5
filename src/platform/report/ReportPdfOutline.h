#pragma once
// Bookmarks for a finished PDF: the report's outline added as the parts are joined (Qt's PDF writer
// has no outline of its own), each node going to the page and height where it starts.
#include "platform/report/ReportPdfParts.h"

#include <QStringList>
#include <vector>

class QIODevice;
class ReportOutline;

namespace ReportPdfOutline {
// Joins the parts' files into one document, its pages in the given order, and writes it to out
// with the outline as its bookmarks; firstPageNo is the report page the PDF's first page shows (a
// printed range). No pages: the first part as it is. Qt's parts are joined by ReportPdfJoiner,
// others through qpdf. Raises EInOutError when the files cannot be read or written.
void write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out);
// The same through qpdf, whatever the parts' shape (the whole document is held in memory).
void writeThroughQpdf(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
                      const ReportOutline &outline, int firstPageNo, QIODevice &out);
// The bookmarks of a PDF, depth first, "title|page" with two blanks per level (tests and tools).
QStringList read(const QString &fileName);
} // namespace ReportPdfOutline
