/*
 * Lays out a strip of widgets from left to right with no gaps, each one vertically centred. Items
 * are placed again on every addition and every resize. Items are held through guarded pointers, so
 * a deleted item is skipped at the next placement and the ones after it move left. Separators are
 * fixed-width widgets that ignore the mouse and either stay blank or paint a divider.
 */
#include "platform/widgets/ToolBar.h"

#include <QPainter>

namespace {
class ToolSeparator : public QWidget {
public:
    ToolSeparator(bool divider, QWidget *parent) : QWidget(parent), m_divider(divider)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        // The divider straddles the middle: for a width of 8, the dark line falls at x 3 and the
        // light line at x 4.
        const int x = width() / 2 - 1;
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(x, 0, x, height() - 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(x + 1, 0, x + 1, height() - 1);
    }

private:
    bool m_divider;
};
} // namespace

ToolBar::ToolBar(QWidget *parent) : QWidget(parent) {}

void ToolBar::addItem(QWidget *item)
{
    item->setParent(this);
    m_items.emplace_back(item);
    placeItems();
    item->show();
}

QWidget *ToolBar::addSeparator(const QString &name, int width, bool divider)
{
    auto *separator = new ToolSeparator(divider, this);
    separator->setObjectName(name);
    separator->setFixedSize(width, m_buttonSize.height());
    addItem(separator);
    return separator;
}

void ToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeItems();
}

void ToolBar::placeItems()
{
    int left = 0;
    for (const QPointer<QWidget> &item : m_items) {
        if (!item)
            continue;
        item->move(left, (height() - item->height()) / 2);
        left += item->width();
    }
}
