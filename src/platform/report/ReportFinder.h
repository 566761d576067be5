#pragma once
// Find in the viewer: the next or previous hit of a text from the marked hit (or the top of the page
// shown), wrapping around the report. Pages still to come are generated on the way in short slices
// between which the event loop runs, so the window stays responsive; the first slice runs at once,
// so a hit on the page shown is marked before find() returns. Generated pages stay in the viewer's
// page cache, as paging to them would keep them.
// Every search ends with exactly one of found, notFound, cancelled (stopped: by cancel(), a new
// search, a fresh generation, a device starting to generate, the viewer going) or failed. While it
// runs the application shows the busy cursor; the search's end, or the finder's destruction, restores it.
#include "platform/report/ReportFind.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class ReportViewer;

class ReportFinder : public QObject {
    Q_OBJECT
public:
    enum class Direction { Forward, Backward };

    explicit ReportFinder(ReportViewer *viewer, QObject *parent = nullptr);
    ~ReportFinder() override;

    void find(const QString &text, bool matchCase, Direction direction);
    void cancel();
    bool running() const { return m_running; }
    // Milliseconds of work per slice before the event loop gets its turn.
    void setSliceMilliseconds(int ms) { m_sliceMs = ms; }

signals:
    void found(const ReportTextHit &hit);
    void notFound();
    // A long search goes on: pageNo is the page being searched.
    void progress(int pageNo);
    void cancelled();
    // Generating a page failed (the report's query or an event): the search stopped.
    void failed(const QString &message);

private:
    enum class Phase { FromStart, Wrapped, StartPageAgain };
    void runSlice();
    void searchSlice();
    // Ends the search: the busy cursor goes, the state is cleared (the signal is the caller's).
    void stop();
    // Searches page pageNo within the phase's bounds; a hit is the search's answer.
    std::optional<ReportTextHit> searchPage(int pageNo);

    QPointer<ReportViewer> m_viewer;
    QTimer m_timer;
    int m_sliceMs = 25;
    std::optional<ReportTextMatcher> m_matcher;
    Direction m_direction = Direction::Forward;
    Phase m_phase = Phase::FromStart;
    int m_startPage = 0;
    int m_startIndex = -1; // the marked hit's index on the start page
    int m_page = 0;        // the next page to search
    bool m_running = false;
};
