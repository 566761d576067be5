#pragma once
// Plain containers of the window layouts: a flat panel filled with one colour, and a bevel drawn
// as an etched rule along its bottom edge.
#include <QColor>
#include <QWidget>

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr, const QColor &color = QColor());
    void setColor(const QColor &color);
};

class Bevel : public QWidget {
    Q_OBJECT
public:
    explicit Bevel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
