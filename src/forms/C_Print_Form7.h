#pragma once
// TCF_Print_Form7: the base window of every report window. It adds "&Visualiza", "&Imprime" and
// "&Sair" to the toolbar, a printer dialog, a context menu with the same commands, and Preview.
// The two report commands are hooks that report windows replace (override B_VisualizaClick /
// B_ImprimeClick, or bind their own handler to the buttons in their description). On creation
// the window saves whatever handler the buttons carry and wraps it in a guard: the focused field
// finishes its editing first, and only one report command runs at a time.
#include "forms/C_Global_Form7.h"
#include "platform/widgets/SpeedButton.h"

#include <memory>

class QAction;
class QMenu;
class QPrintDialog;
class QPrinter;
class Report;

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Print_Form7(QWidget *parent = nullptr);
    ~TCF_Print_Form7() override;

    // Components of the description, owned by the window.
    SpeedButton *B_Visualiza = nullptr;
    SpeedButton *B_Imprime = nullptr;
    QWidget *Template_Separator2 = nullptr;
    SpeedButton *B_Sair = nullptr;
    QPrintDialog *PrintDialog1 = nullptr;
    QMenu *Print_PopupMenu = nullptr;
    QAction *Visualiza1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Sair1 = nullptr;

    // Opens the preview window for the report and returns when the user has closed it; the
    // preview window is released afterwards, also when showing the report fails.
    void Preview(QObject *Sender, Report *report);
    // The same with the preview window owned by owner (the library's application when null):
    // shown modally, kept in the shared preview-window reference, released however it ends.
    static void showPreview(Report &report, QWidget *owner);

    // Event handlers.
    void FormCreate(QObject *Sender);
    // The report command hooks: nothing happens in the base window.
    virtual void B_VisualizaClick(QObject *Sender);
    virtual void B_ImprimeClick(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void B_ConfiguraClick(QObject *Sender);
    void ToolButton6Click(QObject *Sender);
    void Visualiza1Click(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);
    // The wrappers FormCreate binds to the two report buttons.
    void GuardedVisualizaClick(QObject *Sender);
    void GuardedImprimeClick(QObject *Sender);

private:
    void describePrintForm7();
    SpeedButton *addCommandButton(const QString &name, const QString &caption, const QString &hint);
    QAction *addMenuItem(const QString &name, const QString &caption, const QKeySequence &shortcut,
                         void (TCF_Print_Form7::*handler)(QObject *));
    // Ends the editing of the focused control: it loses the focus and runs its exit processing.
    // A control that keeps the focus (it refused its value) stops the command silently.
    void finishFocusedEditing();
    void runGuardedCommand(const ClickHandler &command, QObject *sender);

    bool BotaoClicado = false;
    ClickHandler EventoVisualizaFilho;
    ClickHandler EventoImprimeFilho;
    std::unique_ptr<QPrinter> m_printer; // the printer PrintDialog1 configures
};
