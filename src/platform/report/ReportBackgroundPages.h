#pragma once
// The pages still to come of a screen generation, generated in the background on the GUI thread:
// short slices driven by a timer, with the event loop running between them, until the report has
// ended. So the outline and the page pictures become whole without the user paging through.
// A slice never runs while a device (printer, PDF file, spreadsheet) holds the report's generation:
// such a generation lets events through, so the timer may fire during it; the slice waits.
// A page that fails ends the work; its error is kept, unseen, for whoever asks next for the pages
// after it, so the user meets it exactly where paging would have met it.
#include <QObject>
#include <QTimer>
#include <exception>

class Report;
class ReportPageCache;

class ReportBackgroundPages : public QObject {
    Q_OBJECT
public:
    explicit ReportBackgroundPages(QObject *parent = nullptr);

    // Works on a generation's cache, from the next turn of the event loop. Whoever owns the cache
    // calls stop() before it goes.
    void start(Report &report, ReportPageCache &cache);
    // Forgets the cache (and an error nobody has seen: it belonged to that generation).
    void stop();
    // No slices while paused (the viewer hidden); the work goes on where it was when resumed.
    void setPaused(bool paused);
    // Slices are due: a cache with pages still to come, not paused.
    bool running() const { return m_timer.isActive(); }

    // Milliseconds of work per slice; the clock is read after each page.
    void setSliceMilliseconds(int ms) { m_sliceMs = ms; }
    int sliceMilliseconds() const { return m_sliceMs; }
    // The longest slice since start(), in milliseconds (benchmarks).
    double longestSliceMs() const { return m_longestSliceMs; }

    // The error of a page that failed in the background, not shown to anyone yet; taking it clears it.
    std::exception_ptr takeFailure();

signals:
    // A slice generated pages; afterwards the report may have ended.
    void sliceDone();

private:
    void runSlice();
    bool pagesToCome() const;

    Report *m_report = nullptr;
    ReportPageCache *m_cache = nullptr;
    QTimer m_timer;
    bool m_paused = false;
    int m_sliceMs = 16;
    double m_longestSliceMs = 0;
    std::exception_ptr m_failure;
};
