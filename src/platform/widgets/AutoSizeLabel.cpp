/*
 * Refits the label to its text whenever the anchoring box, the caption, the font or the style
 * changes, and again just before it shows. Each fit places the text's size hint inside the stored
 * box by the label's horizontal alignment.
 */
#include "platform/widgets/AutoSizeLabel.h"

#include <QEvent>

AutoSizeLabel::AutoSizeLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {}

void AutoSizeLabel::setDesignGeometry(const QRect &geometry)
{
    m_design = geometry;
    fitToText();
}

void AutoSizeLabel::setCaption(const QString &caption)
{
    setText(caption);
    fitToText();
}

void AutoSizeLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A style or font applied after the description (polish, the application's font) changes the
    // text's width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitToText();
}

void AutoSizeLabel::showEvent(QShowEvent *event)
{
    fitToText();
    QLabel::showEvent(event);
}

void AutoSizeLabel::fitToText()
{
    // A null box means no design geometry has been given yet, so the label keeps whatever geometry
    // it already has.
    if (m_design.isNull())
        return;
    const QSize hint = sizeHint();
    const int width = hint.width();
    const int height = std::max(m_design.height(), hint.height());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int left = m_design.left();
    // Example: a box at x 100 that is 80 wide, holding a 50-pixel text, puts the label's left at
    // 130 when right-aligned, at 115 when centred and at 100 otherwise.
    if (horizontal & Qt::AlignRight)
        left = m_design.left() + m_design.width() - width;
    else if (horizontal & Qt::AlignHCenter)
        left = m_design.left() + (m_design.width() - width) / 2;
    // The height never drops below the box's height, and the label stays centred on the box's
    // vertical middle.
    const int top = m_design.top() + (m_design.height() - height) / 2;
    setGeometry(left, top, width, height);
}
