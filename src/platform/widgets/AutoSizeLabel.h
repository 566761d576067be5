#pragma once
// A label that sizes itself to its text, as the toolkit's auto-size labels do. The edge its
// alignment holds (the right one for a right-aligned label, else the left) and its middle stay
// where the window's description puts them, so a wider font or text grows away from the control
// the label names instead of being cut.
#include <QLabel>

class AutoSizeLabel : public QLabel {
    Q_OBJECT
public:
    explicit AutoSizeLabel(const QString &caption, QWidget *parent = nullptr);

    // The box of the description, in pixels of the parent: it anchors the label.
    void setDesignGeometry(const QRect &geometry);
    QRect designGeometry() const { return m_design; }
    void setCaption(const QString &caption);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitToText();

    QRect m_design;
};
