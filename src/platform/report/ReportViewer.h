#pragma once
// The screen device: shows a report one page at a time inside a scrolling area. Page 1 is
// generated and shown first; the pages after it are generated in the background while the user
// looks (ReportBackgroundPages), and a page asked for before that is generated on demand.
#include "platform/report/ReportFind.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportScreen.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <memory>
#include <vector>

class Report;
struct ReportPrintOutcome;
class ReportBackgroundPages;
class ReportPageCache;
struct ReportPage;

class ReportViewer : public QAbstractScrollArea, public ReportScreen {
    Q_OBJECT
public:
    enum class ZoomSetting { WholePage, PageWidth, Percentage };

    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    // Attaching makes this viewer the report's screen output (ReportOutput::print() with the
    // screen device generates into it). The report is not owned.
    void setReport(Report *report);
    Report *report() const;

    // Starts a fresh generation and shows page 1; later pages follow in the background (or as they
    // are asked for, when sooner). Errors of the report (its events, its queries) propagate to the
    // caller; an error met in the background propagates to whoever next asks for a page after it.
    void generate() override;
    bool generated() const;

    // Page navigation; numbers are 1-based. Going past the last page stays on the last one. The
    // page is shown from its top.
    int absolutePageNo() const;        // 0 before anything was generated
    int pageCount();                   // generates every page to know it
    int knownPageCount() const;        // pages generated so far
    bool pageCountKnown() const;       // the report has run out of rows
    // Generating a page failed: no later page comes; the error's text.
    bool generationFailed() const;
    QString generationFailure() const;
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void gotoPage(int pageNo);

    // Status text, worded for the user: "Página 2 de 5", or "Página 2" while the count is unknown.
    QString status() const;

    // The pages after the first are generated in the background (on unless switched off); hiding
    // the viewer pauses that work, showing it again resumes it.
    void setBackgroundGeneration(bool on);
    bool backgroundGeneration() const { return m_backgroundOn; }
    ReportBackgroundPages &backgroundPages() const { return *m_background; }

    ZoomSetting zoomSetting() const;
    void setZoomSetting(ZoomSetting setting);
    // Percentage of the real size; setting it switches the zoom setting to Percentage.
    // Under WholePage and PageWidth it reports the percentage that setting currently gives.
    int zoomPercentage() const;
    void setZoomPercentage(int percent);

    // Prints the attached report on the printer device (print dialog, cancel dialog).
    // Returns false when the user cancelled; outcome, when given, receives what was printed.
    bool print(ReportPrintOutcome *outcome = nullptr);
    // Another generation of the report ran (printing, an export): the pages not generated yet
    // come from a fresh run, since that one moved the datasets and ran the events.
    void restartPendingPages() override;

    // The scrolling area, in pixels. The range is the scrolled content's extent (never less than
    // the client area), so the bottom position is range minus client height.
    int verticalPosition() const;
    void setVerticalPosition(int position); // kept within the range
    int verticalStep() const;
    int verticalRange() const;
    int horizontalPosition() const;
    void setHorizontalPosition(int position);
    int horizontalStep() const;
    int horizontalRange() const;
    int clientHeight() const;
    int clientWidth() const;

    // The page as shown, for tests and benchmarks: the display list of the current page.
    const ReportPage *currentPage() const;
    // A page of this generation, generated up to it when needed; nullptr past the last page.
    const ReportPage *page(int pageNo);
    // A page generated already, without generating (thumbnails).
    const ReportPage *knownPage(int pageNo) const;
    // The outline of the pages generated so far; nullptr before a generation.
    const ReportOutline *outline() const;

    // A found text: its page is shown with the hit marked and scrolled into view.
    void setHighlight(const ReportTextHit &hit);
    void clearHighlight();
    const ReportTextHit &highlight() const { return m_highlight; }
    // The pixel rectangle of the marked hit in the viewport (tests); empty when none is shown.
    QRect highlightRect() const;

    // At the bottom of a page (down) or its top (up): shows the next page from its top or the
    // previous one from its bottom and returns true; false away from the edge or past the last or
    // first page. The wheel and PgDn/PgUp go on through the report this way.
    bool turnPageAtEdge(bool down);

    static constexpr int pageGap = 30; // empty pixels around the page

signals:
    void pageChanged();
    void statusChanged();
    // A generation started afresh: pages and outline from before are gone.
    void pagesReset();
    // A device of the attached report (printer, PDF file, spreadsheet) is about to generate.
    void deviceGenerationStarting();
    // One more page was generated, with the outline nodes it started.
    void pageGenerated(int pageNo, const std::vector<const ReportOutlineNode *> &nodes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // fromTop: scrolled to the page's top even when it is the page shown already.
    void showPage(int pageNo, bool fromTop);
    void updateStatus();
    // The generation of this viewer's pages ends (a fresh one, another report, the report gone).
    void dropPages();
    // A page after the ones generated is asked for: an error the background met is raised now.
    void raiseBackgroundFailure(int pageNo);
    void setStatus(const QString &text);
    double pixelsPerMicrometre() const;
    QSize pageSizePixels() const;
    QSize pageSizeOf() const;
    void updateScrollBars();
    QRect pageRectPixels() const;

    QPointer<Report> m_report;
    std::unique_ptr<ReportPageCache> m_cache;
    // Declared after the cache: destroyed first, so no slice ever runs on a cache that went.
    std::unique_ptr<ReportBackgroundPages> m_background;
    bool m_backgroundOn = true;
    bool m_hidden = false; // hidden after showing (a closed window)
    int m_pageNo = 0;
    ZoomSetting m_zoomSetting = ZoomSetting::PageWidth;
    int m_zoomPercent = 100;
    QString m_status;
    ReportTextHit m_highlight;
};
