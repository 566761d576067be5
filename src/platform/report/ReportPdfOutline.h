#pragma once
// Bookmarks for a finished PDF: the report's outline added through qpdf (Qt's PDF writer has no
// outline of its own), each node going to the page and height where it starts.
#include "platform/report/ReportPdfParts.h"

#include <QStringList>
#include <vector>

class QIODevice;
class ReportOutline;

namespace ReportPdfOutline {
// Joins the parts' files into one document, its pages in the given order, and writes it to out
// with the outline as its bookmarks; firstPageNo is the report page the PDF's first page shows (a
// printed range). No pages: the first part as it is. Raises EInOutError when qpdf cannot read or
// write the files.
void write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out);
// The bookmarks of a PDF, depth first, "title|page" with two blanks per level (tests and tools).
QStringList read(const QString &fileName);
} // namespace ReportPdfOutline
