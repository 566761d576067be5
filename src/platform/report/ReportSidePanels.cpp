/*
 * Builds the viewer's two side panels and keeps them in step with the viewer's signals. The
 * outline panel adds a tree item for each outline node as pages are generated, and records where
 * each node starts in a list ordered by page. When the viewer changes page, it searches that list
 * to mark the node the page belongs to. The thumbnails panel lays out one fixed-height row per
 * known page, with the height taken from the page's proportions. It draws only the rows in view
 * and keeps up to 256 drawn pictures in a cache, which is emptied when the pages are reset.
 */
#include "platform/report/ReportSidePanels.h"

#include "platform/report/Report.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportViewer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
// Item data role that holds the node's page number; the click and activate handlers read it back
// to go to that page.
constexpr int kPageRole = Qt::UserRole + 1;
constexpr int kLabelHeight = 16;
} // namespace

// ---- outline

ReportOutlinePanel::ReportOutlinePanel(ReportViewer *viewer, QWidget *parent) : QTreeWidget(parent), m_viewer(viewer)
{
    setObjectName(QStringLiteral("ReportOutlinePanel"));
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Estrutura")});
    header()->setStretchLastSection(true);
    setUniformRowHeights(true);
    setToolTip(QStringLiteral("Produtos e pedidos do relatório: clique para ir à primeira página"));
    // A fresh generation clears the tree, and the nodes then arrive again through pageGenerated.
    connect(viewer, &ReportViewer::pagesReset, this, &ReportOutlinePanel::restart);
    connect(viewer, &ReportViewer::pageGenerated, this,
            [this](int, const std::vector<const ReportOutlineNode *> &nodes) { addNodes(nodes); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (m_viewer && item)
            m_viewer->gotoPage(item->data(0, kPageRole).toInt());
    });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (m_viewer && item)
            m_viewer->gotoPage(item->data(0, kPageRole).toInt());
    });
    connect(viewer, &ReportViewer::pageChanged, this, &ReportOutlinePanel::followPage);
    if (const ReportOutline *outline = viewer->outline()) {
        // Attached to a viewer that has pages already: the nodes so far, parents first.
        std::vector<const ReportOutlineNode *> nodes;
        // The lambda passes itself in because it cannot name itself. The walk is depth-first with
        // parents before children, which addNodes needs because it finds each parent through
        // m_items.
        const auto walk = [&nodes](const auto &self, const std::vector<std::unique_ptr<ReportOutlineNode>> &level) -> void {
            for (const auto &n : level) {
                nodes.push_back(n.get());
                self(self, n->children);
            }
        };
        walk(walk, outline->roots());
        addNodes(nodes);
        followPage();
    }
}

void ReportOutlinePanel::restart()
{
    // m_items and m_byPage hold pointers to the items that clear() deletes, so they are emptied
    // with them.
    clear();
    m_items.clear();
    m_byPage.clear();
}

void ReportOutlinePanel::followPage()
{
    if (!m_viewer)
        return;
    const int pageNo = m_viewer->absolutePageNo();
    // Finds the first node starting after the page, which relies on m_byPage being in ascending
    // page order.
    auto after = std::upper_bound(m_byPage.begin(), m_byPage.end(), pageNo,
                                  [](int page, const NodeStart &node) { return page < node.pageNo; });
    // Nodes starting further down the page come after where the page starts.
    while (after != m_byPage.begin() && std::prev(after)->pageNo == pageNo && !std::prev(after)->atPageStart)
        --after;
    // No node starts at or before this page, so nothing is marked.
    if (after == m_byPage.begin())
        return;
    QTreeWidgetItem *item = std::prev(after)->item;
    if (item == currentItem())
        return;
    // Blocks the tree's own signals while the selection is changed from code.
    const QSignalBlocker quiet(this);
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
}

void ReportOutlinePanel::addNodes(const std::vector<const ReportOutlineNode *> &nodes)
{
    for (const ReportOutlineNode *node : nodes) {
        // A parent with no item yet makes m_items.value return null, so the node becomes a
        // top-level item.
        QTreeWidgetItem *parent = node->parent ? m_items.value(node->parent) : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, node->text);
        item->setToolTip(0, QStringLiteral("%1 (página %2)").arg(node->text).arg(node->pageNo));
        item->setData(0, kPageRole, node->pageNo);
        m_items.insert(node, item);
        // Appended in generation order, which keeps m_byPage ascending for followPage's search.
        m_byPage.push_back({node->pageNo, node->atPageStart, item});
    }
}

// ---- page pictures

ReportThumbnails::ReportThumbnails(ReportViewer *viewer, QWidget *parent)
    : QAbstractScrollArea(parent), m_viewer(viewer), m_pictures(256)
{
    setObjectName(QStringLiteral("ReportThumbnails"));
    setToolTip(QStringLiteral("Miniaturas das páginas: clique para ir à página"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    connect(viewer, &ReportViewer::pagesReset, this, [this] {
        // The old pictures belong to pages that no longer exist.
        m_pictures.clear();
        updateScrollBar();
        viewport()->update();
    });
    connect(viewer, &ReportViewer::pageGenerated, this, [this] {
        updateScrollBar();
        viewport()->update();
    });
    connect(viewer, &ReportViewer::pageChanged, this, [this] {
        if (m_viewer)
            ensureVisible(m_viewer->absolutePageNo());
        viewport()->update();
    });
    updateScrollBar();
}

QSize ReportThumbnails::sizeHint() const
{
    return QSize(pictureWidth + 2 * gap + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 400);
}

int ReportThumbnails::pictureHeight() const
{
    // Without a report, a landscape fallback size is used: 132 × 210000 / 297000 gives a picture
    // 93 pixels high. An A4 portrait page gives 132 × 297 / 210, which rounds to 187.
    const QSize page = m_viewer && m_viewer->report() ? m_viewer->report()->pageSetup.pageSize() : QSize(297000, 210000);
    return qRound(pictureWidth * double(page.height()) / page.width());
}

int ReportThumbnails::rowHeight() const
{
    // Example: 187 + 16 + 12 = 215 pixels per row.
    return pictureHeight() + kLabelHeight + gap;
}

int ReportThumbnails::pageCount() const
{
    return m_viewer ? m_viewer->knownPageCount() : 0;
}

void ReportThumbnails::updateScrollBar()
{
    const int content = gap + pageCount() * rowHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    // Clamped to 0 when every row fits in the viewport.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void ReportThumbnails::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

int ReportThumbnails::pageAt(const QPoint &position) const
{
    // The position in content coordinates, measured from the top of the first row.
    const int y = position.y() + verticalScrollBar()->value() - gap;
    if (y < 0)
        return 0;
    const int pageNo = y / rowHeight() + 1;
    // With rows of 215 pixels, y = 220 gives page 2 (offset 5, on the picture). y = 210 is page 1
    // at offset 210, which is past 187 + 16 = 203 and so in the gap, giving 0.
    return pageNo <= pageCount() && y % rowHeight() < pictureHeight() + kLabelHeight ? pageNo : 0;
}

void ReportThumbnails::ensureVisible(int pageNo)
{
    if (pageNo < 1)
        return;
    const int top = gap + (pageNo - 1) * rowHeight();
    const int bottom = top + rowHeight();
    const int position = verticalScrollBar()->value();
    if (top < position)
        verticalScrollBar()->setValue(top - gap);
    else if (bottom > position + viewport()->height())
        verticalScrollBar()->setValue(bottom - viewport()->height());
}

const QPixmap &ReportThumbnails::picture(int pageNo)
{
    if (const QPixmap *kept = m_pictures.object(pageNo))
        return *kept;
    // Sized in device pixels so the picture stays sharp on high-density screens.
    auto pixmap = std::make_unique<QPixmap>(QSize(pictureWidth, pictureHeight()) * devicePixelRatioF());
    pixmap->setDevicePixelRatio(devicePixelRatioF());
    pixmap->fill(palette().color(QPalette::Base));
    // A page the viewer does not hold yet gives a blank picture in the base colour.
    if (const ReportPage *page = m_viewer->knownPage(pageNo)) {
        QPainter painter(pixmap.get());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        ReportPagePainter::paint(painter, *page, QPointF(0, 0), double(pictureWidth) / page->size.width());
    }
    ++m_drawn;
    // Taken before the release, because once inserted the cache owns the pixmap.
    QPixmap *raw = pixmap.get();
    m_pictures.insert(pageNo, pixmap.release());
    return *raw;
}

void ReportThumbnails::paintEvent(QPaintEvent *)
{
    if (!m_viewer)
        return;
    QPainter painter(viewport());
    const int count = pageCount();
    const int row = rowHeight();
    const int scrolled = verticalScrollBar()->value();
    // Example: with 215-pixel rows, scrolled 500 and a viewport 400 high, pages 3 through 5 are
    // drawn.
    const int first = std::max(1, (scrolled - gap) / row + 1);
    const int last = std::min(count, (scrolled + viewport()->height()) / row + 1);
    // Centred in the viewport, but never closer than one gap to the left edge.
    const int left = std::max(gap, (viewport()->width() - pictureWidth) / 2);
    const int current = m_viewer->absolutePageNo();
    // Only the pictures in view are drawn; they are kept for scrolling back.
    for (int pageNo = first; pageNo <= last; ++pageNo) {
        const QRect frame(left, gap + (pageNo - 1) * row - scrolled, pictureWidth, pictureHeight());
        if (pageNo == current)
            painter.fillRect(frame.adjusted(-5, -5, 5, 5 + kLabelHeight), palette().color(QPalette::Highlight));
        painter.fillRect(frame.translated(2, 2), palette().color(QPalette::Shadow));
        painter.drawPixmap(frame.topLeft(), picture(pageNo));
        painter.setPen(pageNo == current ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::BrightText));
        painter.drawText(QRect(frame.left(), frame.bottom() + 1, pictureWidth, kLabelHeight), Qt::AlignCenter,
                         QString::number(pageNo));
    }
}

void ReportThumbnails::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_viewer) {
        // A press in a gap gives 0 and falls through to the base class.
        if (const int pageNo = pageAt(event->position().toPoint())) {
            m_viewer->gotoPage(pageNo);
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}
