#pragma once
// A flat speed button: never takes the focus, shows its glyph above its caption, and runs its
// click handler (a callable called with the button as sender) through the application's guard.
#include <QToolButton>
#include <functional>

using ClickHandler = std::function<void(QObject *sender)>;

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent = nullptr);

    // The handler bound to the click; an empty handler does nothing.
    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    const ClickHandler &onClick() const { return m_onClick; }

protected:
    // The click: runs the bound handler. Derived buttons do their work first.
    virtual void Click();

private:
    void runClick();

    ClickHandler m_onClick;
};
