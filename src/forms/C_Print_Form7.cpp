/*
 * Builds the base report window: a fixed-size dialog with "Visualiza", "Imprime" and "Sair"
 * toolbar buttons, a popup menu whose items click those buttons, and a print dialog working on a
 * printer the window owns. The window is built in the constructor, and the real click handlers are
 * bound later, when OnCreate fires FormCreate. FormCreate wraps the report buttons' current
 * handlers in a guard. BotaoClicado is the state shared by the guarded commands. showPreview runs
 * a modal preview window and releases it however it ends.
 */
#include "forms/C_Print_Form7.h"

#include "forms/U_Preview7.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/widgets/ToolBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>

// m_printer is created in the initializer so that it exists before describePrintForm7 builds
// PrintDialog1 on it.
TCF_Print_Form7::TCF_Print_Form7(QWidget *parent)
    : TCF_Global_Form7(parent), m_printer(std::make_unique<QPrinter>())
{
    describePrintForm7();
}

// Without this delete, the dialog, as a child, would only be destroyed by the base destructor,
// after the m_printer member is already gone.
TCF_Print_Form7::~TCF_Print_Form7()
{
    // The dialog refers to the printer; it goes first.
    delete PrintDialog1;
}

void TCF_Print_Form7::describePrintForm7()
{
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(481, 199);
    // FormCreate runs later, on OnCreate, inside LibraryApplication::runGuarded, so it sees any
    // handlers a derived description bound to the buttons.
    connect(this, &TCF_Global_Form7::OnCreate, this,
            [this](QObject *sender) { LibraryApplication::runGuarded([&] { FormCreate(sender); }); });

    // The lambdas call the virtual hooks when clicked, so a derived override is reached even
    // though the binding happens in the base constructor.
    B_Visualiza = addCommandButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                   QStringLiteral("Exibir o relatório em vídeo"));
    B_Visualiza->setOnClick([this](QObject *sender) { B_VisualizaClick(sender); });
    B_Imprime = addCommandButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"));
    B_Imprime->setOnClick([this](QObject *sender) { B_ImprimeClick(sender); });
    Template_Separator2 = ToolBar1->addSeparator(QStringLiteral("Template_Separator2"), 8, true);
    B_Sair = addCommandButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Sair->setOnClick([this](QObject *sender) { B_SairClick(sender); });

    PrintDialog1 = new QPrintDialog(m_printer.get(), this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1->setOption(QAbstractPrintDialog::PrintPageRange, true);

    // Not made the window's context menu here: report windows attach it where they want it.
    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName(QStringLiteral("Print_PopupMenu"));
    // Each menu item clicks the matching button, so Ctrl+I, Ctrl+P and Ctrl+F4 go through the same
    // handler, and the same guard, as a mouse click.
    Visualiza1 = addMenuItem(QStringLiteral("Visualiza1"), QStringLiteral("&Visualiza"),
                             QKeySequence(Qt::CTRL | Qt::Key_I), &TCF_Print_Form7::Visualiza1Click);
    Imprime1 = addMenuItem(QStringLiteral("Imprime1"), QStringLiteral("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P),
                           &TCF_Print_Form7::Imprime1Click);
    N2 = Print_PopupMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Sair1 = addMenuItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::CTRL | Qt::Key_F4),
                        &TCF_Print_Form7::Sair1Click);
}

SpeedButton *TCF_Print_Form7::addCommandButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *button = new SpeedButton(ToolBar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setFixedSize(65, 26);
    QFont bold = font();
    bold.setBold(true);
    button->setFont(bold);
    QPalette navy = button->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    button->setPalette(navy);
    ToolBar1->addItem(button);
    return button;
}

// The QAction itself is passed as sender, and the member-function pointer is called on this inside
// runGuarded.
QAction *TCF_Print_Form7::addMenuItem(const QString &name, const QString &caption, const QKeySequence &shortcut,
                                      void (TCF_Print_Form7::*handler)(QObject *))
{
    QAction *item = Print_PopupMenu->addAction(caption);
    item->setObjectName(name);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this,
            [this, item, handler] { LibraryApplication::runGuarded([&] { (this->*handler)(item); }); });
    return item;
}

void TCF_Print_Form7::FormCreate(QObject *)
{
    QCoreApplication::processEvents();
    // This captures whatever handler the button carries at this moment. A handler bound after
    // FormCreate replaces the wrapper and skips the guard.
    EventoVisualizaFilho = B_Visualiza->onClick();
    EventoImprimeFilho = B_Imprime->onClick();
    B_Visualiza->setOnClick([this](QObject *sender) { GuardedVisualizaClick(sender); });
    B_Imprime->setOnClick([this](QObject *sender) { GuardedImprimeClick(sender); });
    BotaoClicado = false;
}

void TCF_Print_Form7::GuardedVisualizaClick(QObject *Sender)
{
    runGuardedCommand(EventoVisualizaFilho, Sender);
}

void TCF_Print_Form7::GuardedImprimeClick(QObject *Sender)
{
    runGuardedCommand(EventoImprimeFilho, Sender);
}

void TCF_Print_Form7::finishFocusedEditing()
{
    QWidget *focused = focusWidget();
    if (!focused)
        return;
    const bool hadApplicationFocus = focused->hasFocus();
    focused->clearFocus();
    // An inactive window's control gets no focus-out from clearFocus; it must still finish.
    if (!hadApplicationFocus) {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focused, &focusOut);
    }
    // A control that refuses its value takes the focus back after telling the user (a beep, its
    // own message); the command must not start on a value the control did not accept.
    if (focusWidget() == focused)
        throw EAbort();
}

void TCF_Print_Form7::runGuardedCommand(const ClickHandler &command, QObject *sender)
{
    // Focus is settled before the busy check, so a field that refuses its value stops the command
    // with EAbort and leaves the flag untouched.
    finishFocusedEditing();
    // A second command while one is running is aborted. For example, Imprime clicked while the
    // Visualiza preview is still open.
    if (BotaoClicado)
        throw EAbort();
    BotaoClicado = true;
    // The scope guard clears the flag on every exit, including when the command throws.
    const auto clearFlag = qScopeGuard([this] { BotaoClicado = false; });
    if (command)
        command(sender);
}

void TCF_Print_Form7::B_VisualizaClick(QObject *) {}

void TCF_Print_Form7::B_ImprimeClick(QObject *) {}

void TCF_Print_Form7::B_SairClick(QObject *)
{
    close();
}

// The dialog edits m_printer directly, so accepted settings stay in that printer for later use.
void TCF_Print_Form7::B_ConfiguraClick(QObject *)
{
    PrintDialog1->exec();
}

void TCF_Print_Form7::ToolButton6Click(QObject *)
{
    close();
}

void TCF_Print_Form7::Visualiza1Click(QObject *)
{
    B_Visualiza->click();
}

void TCF_Print_Form7::Imprime1Click(QObject *)
{
    B_Imprime->click();
}

void TCF_Print_Form7::Sair1Click(QObject *)
{
    B_Sair->click();
}

void TCF_Print_Form7::Preview(QObject *, Report *report)
{
    showPreview(*report, nullptr);
}

void TCF_Print_Form7::showPreview(Report &report, QWidget *owner)
{
    // The QPointer becomes null if the preview deletes itself during Execute, and the guard then
    // skips Release. Release also runs when Execute throws.
    const QPointer<TCF_Preview7> preview = new TCF_Preview7(owner);
    // With no owner widget, the library application adopts the preview so it still has a parent.
    if (!owner)
        LibraryApplication::instance().adopt(preview);
    CF_Preview7 = preview;
    const auto release = qScopeGuard([&preview] {
        if (preview)
            preview->Release();
    });
    preview->Execute(&report);
}
