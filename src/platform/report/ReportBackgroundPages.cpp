#include "platform/report/ReportBackgroundPages.h"

#include "platform/report/Report.h"
#include "platform/report/ReportGenerator.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

namespace {
// While a device holds the generation, slices look again this often rather than at every event.
constexpr int waitForDeviceMs = 50;
} // namespace

ReportBackgroundPages::ReportBackgroundPages(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReportBackgroundPages::runSlice);
}

void ReportBackgroundPages::start(Report &report, ReportPageCache &cache)
{
    stop();
    m_report = &report;
    m_cache = &cache;
    if (!m_paused && pagesToCome())
        m_timer.start(0);
}

void ReportBackgroundPages::stop()
{
    m_timer.stop();
    m_report = nullptr;
    m_cache = nullptr;
    m_failure = nullptr;
    m_longestSliceMs = 0;
}

void ReportBackgroundPages::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_timer.stop();
    else if (!m_timer.isActive() && pagesToCome())
        m_timer.start(0);
}

std::exception_ptr ReportBackgroundPages::takeFailure()
{
    return std::exchange(m_failure, nullptr);
}

bool ReportBackgroundPages::pagesToCome() const
{
    return m_cache && !m_cache->complete() && !m_cache->failed();
}

void ReportBackgroundPages::runSlice()
{
    if (m_paused || !pagesToCome())
        return;
    if (m_report->generationHolder() != ReportGenerationLock::Holder::None) {
        m_timer.start(waitForDeviceMs);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    int nextSliceMs = 0;
    try {
        m_cache->generateFor(m_sliceMs);
    } catch (...) {
        if (m_cache->failed())
            m_failure = std::current_exception(); // met on the way to the pages after it
        else
            nextSliceMs = waitForDeviceMs; // no page failed: another generation held the report
    }
    m_longestSliceMs = std::max(m_longestSliceMs, clock.nsecsElapsed() / 1e6);
    if (pagesToCome())
        m_timer.start(nextSliceMs); // first: a listener may stop the work
    emit sliceDone();
}
