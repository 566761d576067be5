#pragma once
// The viewer's side panels: the outline (a product, its orders under it) and the page pictures.
// Both follow the viewer's generation: nodes and pictures appear as pages are generated, never
// generating a page themselves, so the first page shows as soon as it exists.
#include <QAbstractScrollArea>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <vector>

class ReportViewer;
struct ReportOutlineNode;

class ReportOutlinePanel : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportOutlinePanel(ReportViewer *viewer, QWidget *parent = nullptr);
    // The node's item (tests).
    QTreeWidgetItem *itemOf(const ReportOutlineNode *node) const { return m_items.value(node); }

private:
    void addNodes(const std::vector<const ReportOutlineNode *> &nodes);
    void restart();
    // Marks the node the page shown starts in: the last one starting before the page or at the
    // start of its content (a node starting further down the page is not where the page starts).
    void followPage();

    QPointer<ReportViewer> m_viewer;
    QHash<const ReportOutlineNode *, QTreeWidgetItem *> m_items;
    struct NodeStart {
        int pageNo;
        bool atPageStart;
        QTreeWidgetItem *item;
    };
    std::vector<NodeStart> m_byPage; // in generation order: pages ascending
};

class ReportThumbnails : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportThumbnails(ReportViewer *viewer, QWidget *parent = nullptr);

    static constexpr int pictureWidth = 132; // pixels
    static constexpr int gap = 12;
    // Pictures drawn so far (kept for scrolling back); tests and benchmarks.
    int picturesDrawn() const { return m_drawn; }
    // The page whose picture is at a viewport position; 0 when none.
    int pageAt(const QPoint &position) const;
    // Scrolls the page's picture into view.
    void ensureVisible(int pageNo);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int pictureHeight() const;
    int rowHeight() const;
    int pageCount() const;
    void updateScrollBar();
    const QPixmap &picture(int pageNo);

    QPointer<ReportViewer> m_viewer;
    QCache<int, QPixmap> m_pictures;
    int m_drawn = 0;
};
