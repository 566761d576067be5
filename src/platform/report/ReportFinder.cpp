#include "platform/report/ReportFinder.h"

#include "platform/Errors.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportViewer.h"

#include <QElapsedTimer>

ReportFinder::ReportFinder(ReportViewer *viewer, QObject *parent) : QObject(parent), m_viewer(viewer)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReportFinder::runSlice);
    // A fresh generation makes the search's pages meaningless.
    connect(viewer, &ReportViewer::pagesReset, this, [this] {
        if (running())
            cancel();
    });
}

ReportFinder::~ReportFinder() = default;

void ReportFinder::find(const QString &text, bool matchCase, Direction direction)
{
    m_timer.stop();
    m_matcher.emplace(text, matchCase);
    if (!m_viewer || m_matcher->isEmpty() || !m_viewer->generated()) {
        emit notFound();
        return;
    }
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
    if (!running())
        return;
    m_timer.stop();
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
    if (!m_viewer || !m_matcher)
        return;
    QElapsedTimer clock;
    clock.start();
    const bool forward = m_direction == Direction::Forward;
    try {
        for (;;) {
            if (m_phase == Phase::StartPageAgain) {
                const std::optional<ReportTextHit> hit = searchPage(m_startPage);
                m_matcher.reset();
                if (hit) {
                    m_viewer->setHighlight(*hit);
                    emit found(*hit);
                } else {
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
                    m_phase = Phase::Wrapped; // past the last page: on from the first
                    m_page = 1;
                    continue;
                }
            } else {
                if (m_phase == Phase::FromStart && m_page < 1) {
                    // Before the first page: on from the last, which has to be generated first.
                    if (!m_viewer->pageCountKnown()) {
                        m_viewer->page(m_viewer->knownPageCount() + 1);
                        if (clock.elapsed() >= m_sliceMs) {
                            emit progress(m_viewer->knownPageCount());
                            m_timer.start();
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
                m_matcher.reset();
                m_viewer->setHighlight(*hit);
                emit found(*hit);
                return;
            }
            m_page += forward ? 1 : -1;
            if (clock.elapsed() >= m_sliceMs) {
                emit progress(m_page);
                m_timer.start();
                return;
            }
        }
    } catch (const Error &e) {
        m_matcher.reset();
        emit failed(e.message());
    } catch (const std::exception &e) {
        m_matcher.reset();
        emit failed(QString::fromUtf8(e.what()));
    }
}
