#pragma once
// Bookmarks for a finished PDF: the report's outline added through qpdf (Qt's PDF writer has no
// outline of its own), each node going to the page and height where it starts.
#include <QByteArray>
#include <QStringList>

class QIODevice;
class ReportOutline;

namespace ReportPdfOutline {
// Writes pdf to out with the outline as its bookmarks; firstPageNo is the report page the PDF's
// first page shows (a printed range). Raises EInOutError when qpdf cannot read or write the file.
void write(const QByteArray &pdf, const ReportOutline &outline, int firstPageNo, QIODevice &out);
// The bookmarks of a PDF, depth first, "title|page" with two blanks per level (tests and tools).
QStringList read(const QString &fileName);
} // namespace ReportPdfOutline
