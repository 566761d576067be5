#include "platform/report/ReportFinder.h"

#include "platform/Errors.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportViewer.h"

#include <QApplication>
#include <QElapsedTimer>

ReportFinder::ReportFinder(ReportViewer *viewer, QObject *parent) : QObject(parent), m_viewer(viewer)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReportFinder::runSlice);
    // A fresh generation makes the search's pages meaningless.
    connect(viewer, &ReportViewer::pagesReset, this, &ReportFinder::cancel);
    // Printing or an export generates the report: one generation at a time, so the search gives way.
    connect(viewer, &ReportViewer::deviceGenerationStarting, this, &ReportFinder::cancel);
    connect(viewer, &QObject::destroyed, this, &ReportFinder::cancel);
}

ReportFinder::~ReportFinder()
{
    stop(); // no signal: whoever listened may be going too; the cursor comes back all the same
}

void ReportFinder::stop()
{
    m_timer.stop();
    m_matcher.reset();
    if (m_running) {
        m_running = false;
        QApplication::restoreOverrideCursor();
    }
}

void ReportFinder::find(const QString &text, bool matchCase, Direction direction)
{
    cancel(); // a search under way ends (stopped) before this one starts
    m_matcher.emplace(text, matchCase);
    if (!m_viewer || m_matcher->isEmpty() || !m_viewer->generated()) {
        m_matcher.reset();
        emit notFound();
        return;
    }
    m_running = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_direction = direction;
    m_phase = Phase::FromStart;
    const ReportTextHit marked = m_viewer->highlight();
    m_startPage = std::max(1, m_viewer->absolutePageNo());
    // From the marked hit when it is on the page shown, else from the top of that page.
    m_startIndex = marked.valid() && marked.pageNo == m_startPage ? marked.index
                   : direction == Direction::Forward         ? -1
                                                             : 0;
    m_page = m_startPage;
    runSlice();
}

void ReportFinder::cancel()
{
    if (!m_running)
        return;
    stop();
    emit cancelled();
}

std::optional<ReportTextHit> ReportFinder::searchPage(int pageNo)
{
    const ReportPage *page = m_viewer->page(pageNo);
    if (!page)
        return std::nullopt;
    const std::vector<ReportTextHit> hits = m_matcher->hitsOn(*page);
    const bool forward = m_direction == Direction::Forward;
    const auto wanted = [&](const ReportTextHit &h) {
        if (pageNo != m_startPage)
            return true;
        if (m_phase == Phase::FromStart)
            return forward ? h.index > m_startIndex : h.index < m_startIndex;
        return forward ? h.index <= m_startIndex : h.index >= m_startIndex;
    };
    if (forward) {
        for (const ReportTextHit &h : hits)
            if (wanted(h))
                return h;
    } else {
        for (auto it = hits.rbegin(); it != hits.rend(); ++it)
            if (wanted(*it))
                return *it;
    }
    return std::nullopt;
}

void ReportFinder::runSlice()
{
    if (!m_running)
        return;
    if (!m_viewer) {
        cancel();
        return;
    }
    try {
        searchSlice();
    } catch (const Error &e) {
        stop();
        emit failed(e.message());
    } catch (const std::exception &e) {
        stop();
        emit failed(QString::fromUtf8(e.what()));
    }
}

void ReportFinder::searchSlice()
{
    QElapsedTimer clock;
    clock.start();
    const bool forward = m_direction == Direction::Forward;
    // Pages after a failed one never come: the search cannot tell whether the text is in them.
    const auto refuseAfterFailure = [this] {
        if (!m_viewer->generationFailed())
            return;
        m_viewer->page(m_viewer->knownPageCount() + 1); // a failure met in the background: raised once, here
        const QString failure = m_viewer->generationFailure();
        throw Error(failure.isEmpty() ? QStringLiteral("A geração das páginas do relatório falhou.") : failure);
    };
    for (;;) {
        if (m_phase == Phase::StartPageAgain) {
            const std::optional<ReportTextHit> hit = searchPage(m_startPage);
            if (hit) {
                m_viewer->setHighlight(*hit);
                stop();
                emit found(*hit);
            } else {
                stop();
                emit notFound();
            }
            return;
        }
        if (forward) {
            if (m_phase == Phase::Wrapped && m_page >= m_startPage) {
                m_phase = Phase::StartPageAgain;
                continue;
            }
            if (m_phase == Phase::FromStart && m_page != m_startPage && !m_viewer->page(m_page)) {
                refuseAfterFailure();
                m_phase = Phase::Wrapped; // past the last page: on from the first
                m_page = 1;
                continue;
            }
        } else {
            if (m_phase == Phase::FromStart && m_page < 1) {
                // Before the first page: on from the last, which has to be generated first.
                if (!m_viewer->pageCountKnown()) {
                    refuseAfterFailure();
                    m_viewer->page(m_viewer->knownPageCount() + 1);
                    if (clock.elapsed() >= m_sliceMs) {
                        m_timer.start(); // first: a listener may stop the search
                        emit progress(m_viewer->knownPageCount());
                        return;
                    }
                    continue;
                }
                m_phase = Phase::Wrapped;
                m_page = m_viewer->knownPageCount();
                continue;
            }
            if (m_phase == Phase::Wrapped && m_page <= m_startPage) {
                m_phase = Phase::StartPageAgain;
                continue;
            }
        }
        if (const std::optional<ReportTextHit> hit = searchPage(m_page)) {
            m_viewer->setHighlight(*hit);
            stop();
            emit found(*hit);
            return;
        }
        m_page += forward ? 1 : -1;
        if (clock.elapsed() >= m_sliceMs) {
            m_timer.start();
            emit progress(m_page);
            return;
        }
    }
}
