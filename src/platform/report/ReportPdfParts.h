#pragma once
// A report's pages painted into PDF files on two threads at once. The generation, on the calling
// thread, hands finished pages over in runs of consecutive pages; each painting thread paints the
// runs it takes into a temporary file of its own; the parts are joined in page order afterwards
// (ReportPdfOutline::write). Qt's PDF drawing is the costly part of a PDF: this halves its time on
// two free cores and leaves the drawing, so the look, exactly as one thread draws it.
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct ReportPage;

class ReportPdfParts {
public:
    // Where each page of the document went: its part (file) and its place in that part.
    struct PagePlace {
        int part = 0;
        int index = 0;
    };

    // threads: painting threads (at least 1). The first part always holds a page, so a report
    // without pages still gives a PDF of one blank page, as one QPdfWriter does. owner: the file the
    // parts are for, named when a part cannot be written.
    ReportPdfParts(const QPageLayout &layout, const QString &title, int threads, const QString &owner = QString());
    ~ReportPdfParts(); // an unfinished painting is stopped and its files removed
    ReportPdfParts(const ReportPdfParts &) = delete;
    ReportPdfParts &operator=(const ReportPdfParts &) = delete;

    // Hands a finished page over; waits while the painters are well behind. Raises a painter's error.
    void add(std::unique_ptr<ReportPage> page);
    // Waits until every page is painted and every part is whole on disk. Raises a painter's error:
    // a part that missed any write is never used.
    void finish();

    // After finish(): the parts' files (removed with this object) and the pages in document order.
    const QStringList &files() const { return m_files; }
    const std::vector<PagePlace> &pages() const { return m_pages; }

    // Two threads where the machine has two cores.
    static int defaultThreads();

private:
    class Shared;
    void handOver();

    std::unique_ptr<Shared> m_shared;
    std::vector<std::unique_ptr<ReportPage>> m_run; // pages waiting to be handed over
    std::vector<int> m_runSizes; // pages of each run handed over, in order
    std::vector<PagePlace> m_pages;
    QStringList m_files;
};
