#include "platform/report/ReportViewer.h"

#include "platform/report/Report.h"
#include "platform/report/ReportBackgroundPages.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportUnits.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>
#include <climits>

namespace {
constexpr int scrollStep = 20;
}

ReportViewer::ReportViewer(QWidget *parent)
    : QAbstractScrollArea(parent), m_background(std::make_unique<ReportBackgroundPages>())
{
    // The last page in the background tells the page count.
    connect(m_background.get(), &ReportBackgroundPages::sliceDone, this, &ReportViewer::updateStatus);
    viewport()->setBackgroundRole(QPalette::Dark); // the button-shadow colour around the page
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
    setFocusPolicy(Qt::StrongFocus);
}

ReportViewer::~ReportViewer()
{
    m_background->stop();
    if (m_report && m_report->screen() == this)
        m_report->setScreen(nullptr);
}

void ReportViewer::setReport(Report *report)
{
    if (m_report) {
        disconnect(m_report, nullptr, this, nullptr);
        if (m_report->screen() == this)
            m_report->setScreen(nullptr);
    }
    m_report = report;
    dropPages();
    emit pagesReset();
    if (report) {
        report->setScreen(this);
        // The page cache generates from the report: it cannot outlive it.
        connect(report, &QObject::destroyed, this, [this] { setReport(nullptr); });
        connect(report, &Report::deviceGenerationStarting, this, &ReportViewer::deviceGenerationStarting);
    }
    updateScrollBars();
    viewport()->update();
}

Report *ReportViewer::report() const
{
    return m_report;
}

void ReportViewer::generate()
{
    if (!m_report)
        return;
    // The new generation's first page is made while the pages shown stay: an error leaves the viewer
    // as it was. Its outline nodes are held back until then, so the panels never mix two generations.
    m_background->stop(); // it moves the report's datasets too
    std::vector<std::pair<int, std::vector<const ReportOutlineNode *>>> firstNodes;
    auto cache = std::make_unique<ReportPageCache>(*m_report);
    cache->pageAdded = [&firstNodes](const ReportPage &page, const std::vector<const ReportOutlineNode *> &nodes) {
        firstNodes.emplace_back(page.pageNo, nodes);
    };
    try {
        cache->page(1);
    } catch (...) {
        if (m_cache) {
            // The failed run moved the datasets and ran the events: the pages still to come of the
            // generation shown come from a fresh run, as after printing.
            m_cache->restartPendingPages();
            m_background->start(*m_report, *m_cache);
        }
        throw;
    }
    dropPages();
    emit pagesReset();
    cache->pageAdded = [this](const ReportPage &page, const std::vector<const ReportOutlineNode *> &nodes) {
        emit pageGenerated(page.pageNo, nodes);
    };
    m_cache = std::move(cache);
    for (const auto &[pageNo, nodes] : firstNodes)
        emit pageGenerated(pageNo, nodes);
    showPage(1, true);
    // Nothing more before page 1 is on screen: the rest starts from the event loop.
    m_background->start(*m_report, *m_cache);
}

void ReportViewer::dropPages()
{
    m_background->stop(); // before the cache it works on goes
    m_cache.reset();
    m_pageNo = 0;
    m_highlight = {};
}

void ReportViewer::raiseBackgroundFailure(int pageNo)
{
    if (m_cache && pageNo > m_cache->knownPageCount())
        if (const std::exception_ptr failure = m_background->takeFailure())
            std::rethrow_exception(failure);
}

void ReportViewer::setBackgroundGeneration(bool on)
{
    m_backgroundOn = on;
    m_background->setPaused(!on || m_hidden);
}

void ReportViewer::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: it was never paused
    m_hidden = false;
    m_background->setPaused(!m_backgroundOn);
}

void ReportViewer::hideEvent(QHideEvent *event)
{
    // Nobody looks at a closed window: its pages wait. Minimising is no closing.
    if (!event->spontaneous()) {
        m_hidden = true;
        m_background->setPaused(true);
    }
    QAbstractScrollArea::hideEvent(event);
}

bool ReportViewer::generated() const
{
    return m_cache != nullptr;
}

int ReportViewer::absolutePageNo() const
{
    return m_pageNo;
}

int ReportViewer::pageCount()
{
    raiseBackgroundFailure(INT_MAX);
    return m_cache ? m_cache->pageCount() : 0;
}

int ReportViewer::knownPageCount() const
{
    return m_cache ? m_cache->knownPageCount() : 0;
}

bool ReportViewer::pageCountKnown() const
{
    return m_cache && m_cache->complete();
}

bool ReportViewer::generationFailed() const
{
    return m_cache && m_cache->failed();
}

QString ReportViewer::generationFailure() const
{
    return m_cache ? m_cache->failure() : QString();
}

void ReportViewer::firstPage() { showPage(1, true); }
void ReportViewer::priorPage() { showPage(m_pageNo - 1, false); }
void ReportViewer::nextPage() { showPage(m_pageNo + 1, false); }
void ReportViewer::lastPage() { showPage(pageCount(), true); }
void ReportViewer::gotoPage(int pageNo) { showPage(pageNo, true); }

void ReportViewer::showPage(int pageNo, bool fromTop)
{
    if (!m_cache)
        return;
    pageNo = std::max(1, pageNo);
    raiseBackgroundFailure(pageNo);
    if (!m_cache->page(pageNo))
        pageNo = std::max(1, m_cache->knownPageCount()); // past the end: the last page
    const bool changed = pageNo != m_pageNo;
    m_pageNo = pageNo;
    updateScrollBars();
    // A page is shown from its top; whoever wants another place (the page's bottom, a found text)
    // scrolls there afterwards. A step past the first or last page leaves the view as it was.
    if (changed || fromTop)
        setVerticalPosition(0);
    viewport()->update();
    updateStatus();
    if (changed)
        emit pageChanged();
}

void ReportViewer::updateStatus()
{
    if (!m_cache || m_pageNo < 1)
        return;
    // The count only once every page is known: pages still coming in make no count yet.
    setStatus(m_cache->complete() ? QStringLiteral("Página %1 de %2").arg(m_pageNo).arg(m_cache->knownPageCount())
                                  : QStringLiteral("Página %1").arg(m_pageNo));
}

bool ReportViewer::turnPageAtEdge(bool down)
{
    const auto bottom = [this] { return verticalRange() - clientHeight(); };
    if (down ? verticalPosition() < bottom() : verticalPosition() > 0)
        return false;
    const int before = m_pageNo;
    if (down)
        nextPage();
    else
        priorPage();
    if (m_pageNo == before)
        return false;
    setVerticalPosition(down ? 0 : bottom());
    return true;
}

void ReportViewer::wheelEvent(QWheelEvent *event)
{
    // Only the plain vertical wheel pages; Shift or Ctrl keep their usual meaning.
    const int delta = event->angleDelta().y();
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (plain && delta != 0 && event->angleDelta().x() == 0 && turnPageAtEdge(delta < 0)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ReportViewer::keyPressEvent(QKeyEvent *event)
{
    const bool pageKey = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
    if (pageKey && turnPageAtEdge(event->key() == Qt::Key_PageDown)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

QString ReportViewer::status() const
{
    return m_status;
}

void ReportViewer::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged();
}

const ReportPage *ReportViewer::currentPage() const
{
    // Painting never generates: the page shown was generated when it was chosen.
    return m_cache && m_pageNo > 0 ? m_cache->knownPage(m_pageNo) : nullptr;
}

const ReportPage *ReportViewer::page(int pageNo)
{
    raiseBackgroundFailure(pageNo);
    return m_cache ? m_cache->page(pageNo) : nullptr;
}

const ReportPage *ReportViewer::knownPage(int pageNo) const
{
    return m_cache ? m_cache->knownPage(pageNo) : nullptr;
}

const ReportOutline *ReportViewer::outline() const
{
    return m_cache ? &m_cache->outline() : nullptr;
}

// ---- found texts

void ReportViewer::setHighlight(const ReportTextHit &hit)
{
    m_highlight = hit;
    if (!hit.valid() || !m_cache)
        return;
    showPage(hit.pageNo, false);
    const ReportPage *shown = currentPage();
    if (!shown || shown->pageNo != hit.pageNo)
        return;
    // Into view with some room around it; a hit already in view stays where it is.
    const QRect box = highlightRect();
    const QRect client = viewport()->rect().adjusted(0, 0, 0, 0);
    if (!client.contains(box)) {
        const int room = client.height() / 3;
        if (box.top() < client.top() || box.bottom() > client.bottom())
            setVerticalPosition(verticalPosition() + box.top() - room);
        if (box.left() < client.left() || box.right() > client.right())
            setHorizontalPosition(horizontalPosition() + box.left() - client.width() / 3);
    }
    viewport()->update();
}

void ReportViewer::clearHighlight()
{
    if (!m_highlight.valid())
        return;
    m_highlight = {};
    viewport()->update();
}

QRect ReportViewer::highlightRect() const
{
    const ReportPage *shown = currentPage();
    if (!m_highlight.valid() || !shown || shown->pageNo != m_highlight.pageNo)
        return {};
    const QRect box = hitBox(*shown, m_highlight);
    const double scale = pixelsPerMicrometre();
    const QRect page = pageRectPixels();
    return QRectF(page.x() + box.x() * scale, page.y() + box.y() * scale, box.width() * scale, box.height() * scale)
        .toAlignedRect()
        .adjusted(-2, -1, 2, 1);
}

// ---- zoom

ReportViewer::ZoomSetting ReportViewer::zoomSetting() const
{
    return m_zoomSetting;
}

void ReportViewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

int ReportViewer::zoomPercentage() const
{
    if (m_zoomSetting == ZoomSetting::Percentage)
        return m_zoomPercent;
    const double realSize = ReportUnits::dotsPerMicrometre(logicalDpiX());
    return qRound(pixelsPerMicrometre() / realSize * 100);
}

void ReportViewer::setZoomPercentage(int percent)
{
    m_zoomPercent = std::clamp(percent, 1, 1000);
    m_zoomSetting = ZoomSetting::Percentage;
    updateScrollBars();
    viewport()->update();
}

QSize ReportViewer::pageSizeOf() const
{
    return m_report ? m_report->pageSetup.pageSize() : QSize(210000, 297000);
}

double ReportViewer::pixelsPerMicrometre() const
{
    const QSize page = pageSizeOf();
    const double availableWidth = std::max(1, viewport()->width() - 2 * pageGap);
    const double availableHeight = std::max(1, viewport()->height() - 2 * pageGap);
    switch (m_zoomSetting) {
    case ZoomSetting::PageWidth:
        return availableWidth / page.width();
    case ZoomSetting::WholePage:
        return std::min(availableWidth / page.width(), availableHeight / page.height());
    case ZoomSetting::Percentage:
        break;
    }
    return m_zoomPercent / 100.0 * logicalDpiX() / ReportUnits::micrometresPerInch;
}

QSize ReportViewer::pageSizePixels() const
{
    const double scale = pixelsPerMicrometre();
    const QSize page = pageSizeOf();
    return QSize(qRound(page.width() * scale), qRound(page.height() * scale));
}

// ---- scrolling area

void ReportViewer::updateScrollBars()
{
    const QSize content = pageSizePixels() + QSize(2 * pageGap, 2 * pageGap);
    const QSize client = viewport()->size();
    verticalScrollBar()->setPageStep(client.height());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - client.width()));
}

int ReportViewer::verticalPosition() const { return verticalScrollBar()->value(); }
void ReportViewer::setVerticalPosition(int position) { verticalScrollBar()->setValue(position); }
int ReportViewer::verticalStep() const { return verticalScrollBar()->singleStep(); }
int ReportViewer::verticalRange() const { return verticalScrollBar()->maximum() + clientHeight(); }
int ReportViewer::horizontalPosition() const { return horizontalScrollBar()->value(); }
void ReportViewer::setHorizontalPosition(int position) { horizontalScrollBar()->setValue(position); }
int ReportViewer::horizontalStep() const { return horizontalScrollBar()->singleStep(); }
int ReportViewer::horizontalRange() const { return horizontalScrollBar()->maximum() + clientWidth(); }
int ReportViewer::clientHeight() const { return viewport()->height(); }
int ReportViewer::clientWidth() const { return viewport()->width(); }

// ---- printing

bool ReportViewer::print(ReportPrintOutcome *outcome)
{
    if (!m_report)
        return false;
    const Report::Device device = m_report->device;
    m_report->device = Report::Device::Printer;
    const auto restore = qScopeGuard([&] { m_report->device = device; });
    return ReportOutput::print(*m_report, this, outcome);
}

void ReportViewer::restartPendingPages()
{
    if (m_cache)
        m_cache->restartPendingPages();
}

// ---- painting

QRect ReportViewer::pageRectPixels() const
{
    const QSize pagePixels = pageSizePixels();
    // Centred when narrower than the client area.
    const int x = std::max(pageGap, (viewport()->width() - pagePixels.width()) / 2) - horizontalScrollBar()->value();
    const int y = pageGap - verticalScrollBar()->value();
    return QRect(QPoint(x, y), pagePixels);
}

void ReportViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const ReportPage *page = currentPage();
    const QRect pageRect = pageRectPixels();
    painter.fillRect(pageRect.translated(3, 3), palette().color(QPalette::Shadow));
    painter.fillRect(pageRect, palette().color(QPalette::Base)); // pages in the window colour
    if (!page)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(pageRect);
    ReportPagePainter::paint(painter, *page, pageRect.topLeft(), pixelsPerMicrometre());
    if (const QRect hit = highlightRect(); !hit.isEmpty()) {
        // A marker over the found text: translucent, so the text stays readable.
        painter.setPen(QPen(QColor(230, 120, 0), 1.5));
        painter.setBrush(QColor(255, 220, 0, 110));
        painter.drawRect(hit);
    }
}

void ReportViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}
