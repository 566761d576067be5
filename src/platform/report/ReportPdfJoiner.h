#pragma once
// Joins the PDF parts the painting threads wrote into one document with the report's bookmarks,
// streaming: each part's objects are copied from its file with their numbers moved past the
// earlier parts', a new page tree lists the pages in report order, the outline's items are added
// and one cross-reference table closes the file. Memory stays the size of the page list, whatever
// the report's length (a general PDF library keeps every object of every page in memory).
//
// It reads the files Qt 6's PDF writer makes: one cross-reference table, a page tree of one level
// (/Type, /Kids, /Count, /ProcSet), a trailer with /Size, /Root, /Info and /ID. Of the catalog:
//  - /Pages and /Outlines are the joined document's own;
//  - /Metadata, /OutputIntents, /Lang, /ViewerPreferences, /PageLayout and /PageMode are carried over
//    from the first part (every part comes from one writer with the same settings; /PageMode gives
//    way to the bookmarks when there are some); the other parts' values go, with the objects only
//    they use (their metadata stream, their output intents and colour profiles);
//  - /Names goes when it names nothing (the empty name dictionary Qt 6.5 and later write); named
//    destinations or attached files in it make the part one of another shape;
//  - the trailer's /Info and /ID are the first part's.
// The header says the highest PDF version of the parts. Parts of another shape are left to the
// general path, with the reason; a part of this shape that cannot be read back is an error, never
// repaired.
#include "platform/report/ReportPdfParts.h"

#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;
class ReportOutline;

namespace ReportPdfJoiner {

// Joined, or why not: a part of another shape (then nothing was written).
struct Result {
    bool joined = false;
    QString notJoinedWhy; // the part's file and what in it this joiner does not read
    explicit operator bool() const { return joined; }
};

// Raises EInOutError when a file cannot be read, when a part is damaged (truncated, garbled, a
// trailer without /Root...) or when out refuses a write. signable: the catalog gets an empty form
// whose resources hold Helvetica, one of the standard fonts a reader has built in (ReportPdfForm),
// for the appearance of a signature added later.
Result write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
             const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable = false);

} // namespace ReportPdfJoiner
