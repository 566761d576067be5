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
    LibraryApplication::runGuarded([this] { Click(); });
}

void SpeedButton::Click()
{
    // Copied first: the handler may rebind the click while it runs.
    const ClickHandler handler = m_onClick;
    if (handler)
        handler(this);
}
