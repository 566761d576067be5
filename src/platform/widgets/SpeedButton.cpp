#include "platform/widgets/SpeedButton.h"

#include "platform/app/LibraryApplication.h"

SpeedButton::SpeedButton(QWidget *parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(this, &QToolButton::clicked, this, &SpeedButton::runClick);
}

void SpeedButton::runClick()
{
    // Copied first: the handler may rebind the click while it runs.
    const ClickHandler handler = m_onClick;
    if (handler)
        LibraryApplication::runGuarded([&] { handler(this); });
}
