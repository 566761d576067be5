#pragma once
// Generation of a report's pages as a resumable state machine. Its state is the main row, the open
// groups, the child report's row, the page being filled and the vertical position on it; each call
// of nextPage() runs it until one more page is complete. Band events run as their bands are laid out.
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportPageStore.h"

#include <QDateTime>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Report;
class ReportBand;
class ReportGroup;
class ReportSubReport;

class ReportGenerator {
public:
    explicit ReportGenerator(Report &report);
    ~ReportGenerator();

    // The next page, or nullptr when the report has ended. Errors of events and queries propagate
    // and end the generation (later calls give nullptr).
    std::unique_ptr<ReportPage> nextPage();
    bool finished() const { return m_step == Step::Done && m_completed.empty(); }
    bool failed() const { return m_failed; }
    int pagesStarted() const { return m_pageCount; }

private:
    enum class Step { Start, GroupHeaders, Detail, ChildRows, DetailEnd, AfterDetail, GroupFooters, EndOfData, Done };

    void runStep();
    void stepStart();
    void stepGroupHeaders();
    void stepDetail();
    void stepChildRows();
    void stepDetailEnd();
    void stepAfterDetail();
    void stepGroupFooters();

    // Pages.
    void ensurePage();
    void endPage();
    int pageLimit() const;
    // Places a body band with a page break first when it does not fit; runs its events.
    void placeBand(ReportBand &band);
    // Lays out a band at y with its events, without any page check; returns the height it took.
    int printBandAt(ReportBand &band, int y);
    int measureBand(ReportBand &band);
    void layoutElements(ReportBand &band, int y, int bandHeight);
    // Records the band's outline node on the page being filled (first prints only); runs for every
    // body band, so that it knows where the page's own content starts.
    void markOutline(const ReportBand &band, int y);
    void layoutText(const class ReportTextElement &element, const QString &text, const QRect &box);
    void addLine(const class ReportLine &line, const QRect &box, int bandHeight);
    void addShape(const class ReportShape &shape, const QRect &box, int bandHeight);
    // A line's or shape's box, widened to the band's printable width and/or stretched to its height.
    QRect stretchedToBand(QRect box, bool parentWidth, bool parentHeight, int bandHeight) const;
    // Places one line of a text in its box; a fixed box cuts what is wider than it at its sides.
    void addTextLine(DisplayItem item, const class ReportTextElement &element, const QString &line);
    QStringList wrapLines(const class ReportTextElement &element, int fontIndex, const QString &text, int width);

    // Cursors: events may move or reopen the datasets; the generator puts them back.
    void syncCursors();
    int groupBreakLevel(int row, int nextRow) const;

    Report &m_report;
    Step m_step = Step::Start;
    bool m_failed = false;
    int m_row = 0;
    int m_rowCount = 0;
    int m_level = 0;        // group level the header/footer steps work from
    int m_breakLevel = 0;   // outermost group that changes after the current row
    struct OpenGroup {
        bool open = false;
        bool headerPrinted = false;
    };
    std::vector<OpenGroup> m_groups;

    // Detail band and its child report.
    ReportSubReport *m_subReport = nullptr;
    int m_childRow = -1;
    int m_childY = 0;
    int m_detailBottom = 0;

    // The page being filled.
    std::unique_ptr<ReportPage> m_page;
    int m_y = 0;
    bool m_pageHasBody = false;
    bool m_pageContentStarted = false; // a body band that is no outline node is on the page
    int m_pageStartLevel = -1;         // level of the deepest node the page starts in so far
    int m_pageCount = 0;
    size_t m_itemsHint = 256;
    qsizetype m_textHint = 4096;
    std::shared_ptr<ReportFontTable> m_fonts;
    std::deque<std::unique_ptr<ReportPage>> m_completed;
};

// The pages of one screen generation, generated on demand and kept (the latest in memory, the others
// in a temporary file: ReportPageStore). It generates under the report's generation lock, so never
// while a device generates.
class ReportPageCache {
public:
    explicit ReportPageCache(Report &report);
    ~ReportPageCache();
    // Generates up to pageNo (1-based); nullptr beyond the last page. The pointer stays valid while
    // a few other pages are asked for (ReportPageStore::alwaysResident).
    const ReportPage *page(int pageNo);
    // A page generated already; nullptr otherwise (no generation).
    const ReportPage *knownPage(int pageNo) const;
    int knownPageCount() const { return m_pages.size(); }
    // The outline of the pages generated so far.
    const ReportOutline &outline() const { return m_outline; }
    // Runs after each page generated, with the outline nodes it started.
    std::function<void(const ReportPage &, const std::vector<const ReportOutlineNode *> &)> pageAdded;
    // Every page is known (a failed generation never is).
    bool complete() const { return m_generator->finished() && !m_generator->failed(); }
    // Generating a page failed: no later page will come. failure() is the error's text.
    bool failed() const { return m_generator->failed(); }
    const QString &failure() const { return m_failure; }
    int pageCount(); // generates every page
    // Generates the pages still to come for at most about the given time: the clock is read after
    // each page, and no page is begun that would likely overrun it (one page at least, unless the
    // report has ended). Errors propagate as from page().
    void generateFor(int milliseconds);
    size_t memoryBytes() const;
    // Another generation (printing, an export) has moved the report's datasets and run its
    // events: the pages still to come are generated by a fresh run, which skips the pages kept.
    void restartPendingPages();

private:
    // One step: the next page kept, or after a restart one page already kept generated again; false
    // at the end.
    bool generateOne();
    Report &m_report;
    std::unique_ptr<ReportGenerator> m_generator;
    ReportPageStore m_pages;
    ReportOutline m_outline;
    quint64 m_deviceGenerationsSeen = 0;
    QString m_failure;
};
