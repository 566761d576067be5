#pragma once
// The window toolbar strip: items stand side by side from the left edge in the order they were
// added, each at its own width, centred in the strip's height. Separators are blank gaps or
// dividers drawn as an etched vertical line.
#include <QPointer>
#include <QWidget>
#include <vector>

class ToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ToolBar(QWidget *parent = nullptr);

    // The usual size of the strip's buttons; separators take its height.
    void setButtonSize(const QSize &size) { m_buttonSize = size; }
    QSize buttonSize() const { return m_buttonSize; }

    // Takes the item, at the size it has, into the strip after the last one.
    void addItem(QWidget *item);
    QWidget *addSeparator(const QString &name, int width, bool divider);
    int itemCount() const { return int(m_items.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeItems();

    QSize m_buttonSize{23, 22};
    std::vector<QPointer<QWidget>> m_items;
};
