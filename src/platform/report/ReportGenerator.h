#pragma once
// Generation of a report's pages as a resumable state machine. Its state is the main row, the open
// groups, the child report's row, the page being filled and the vertical position on it; each call
// of nextPage() runs it until one more page is complete. Band events run as their bands are laid out.
#include "platform/report/ReportPage.h"

#include <QDateTime>
#include <deque>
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

    // The next page, or nullptr when the report has ended. Errors of events and queries propagate;
    // the generator is then unusable.
    std::unique_ptr<ReportPage> nextPage();
    bool finished() const { return m_step == Step::Done && m_completed.empty(); }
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
    // Lays out a band at y, without any page check; returns the height it took.
    int printBandAt(ReportBand &band, int y, bool runEvents);
    int measureBand(ReportBand &band);
    void layoutElements(ReportBand &band, int y, int bandHeight);
    void layoutText(const class ReportTextElement &element, const QString &text, const QRect &box);
    void addLine(const class ReportLine &line, const QRect &box, int bandHeight);
    void addShape(const class ReportShape &shape, const QRect &box, int bandHeight);
    QStringList wrapLines(const class ReportTextElement &element, int fontIndex, const QString &text, int width);

    // Cursors: events may move or reopen the datasets; the generator puts them back.
    void syncCursors();
    int groupBreakLevel(int row, int nextRow) const;

    Report &m_report;
    Step m_step = Step::Start;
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
    bool m_pageJustStarted = false;
    int m_pageCount = 0;
    std::shared_ptr<ReportFontTable> m_fonts;
    std::deque<std::unique_ptr<ReportPage>> m_completed;
};

// The pages of one screen generation, generated on demand and kept.
class ReportPageCache {
public:
    explicit ReportPageCache(Report &report);
    ~ReportPageCache();
    // Generates up to pageNo (1-based); nullptr beyond the last page.
    const ReportPage *page(int pageNo);
    int knownPageCount() const { return int(m_pages.size()); }
    bool complete() const { return m_generator->finished(); }
    int pageCount(); // generates every page
    size_t memoryBytes() const;

private:
    bool generateOne();
    std::unique_ptr<ReportGenerator> m_generator;
    std::vector<std::unique_ptr<ReportPage>> m_pages;
};
