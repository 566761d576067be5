#pragma once
// Joins the PDF parts the painting threads wrote into one document with the report's bookmarks,
// streaming: each part's objects are copied from its file with their numbers moved past the
// earlier parts', a new page tree lists the pages in report order, the outline's items are added
// and one cross-reference table closes the file. Memory stays the size of the page list, whatever
// the report's length (a general PDF library keeps every object of every page in memory).
// It reads the files Qt's PDF writer makes: one cross-reference table, a catalog that names only
// its page tree, a page tree of one level. Parts of another shape are left to the general path.
#include "platform/report/ReportPdfParts.h"

#include <QStringList>
#include <vector>

class QIODevice;
class ReportOutline;

namespace ReportPdfJoiner {
// False, having written nothing, when a part is not of the shape above. Raises EInOutError when a
// file cannot be read or out refuses a write.
bool write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out);
} // namespace ReportPdfJoiner
