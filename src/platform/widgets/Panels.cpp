/*
 * Panel paints its whole area in one Window colour; Bevel paints only a two-pixel etched rule,
 * dark over light, along its bottom rows.
 */
#include "platform/widgets/Panels.h"

#include <QPainter>

Panel::Panel(QWidget *parent, const QColor &color) : QWidget(parent)
{
    if (color.isValid())
        setColor(color);
}

void Panel::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    // Auto-fill is what paints the Window colour; an invalid colour given to the constructor
    // leaves both the palette and the fill untouched.
    setAutoFillBackground(true);
}

Bevel::Bevel(QWidget *parent) : QWidget(parent)
{
    // Only the rule is drawn; whatever lies under the rest of the bevel shows through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, width() - 1, bottom);
}
