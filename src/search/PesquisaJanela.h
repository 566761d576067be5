#pragma once
// What the search dialogs share: the mode and operator types, the case modes, the rules that
// turn a typed word, a column and an operator into one condition with the word bound as a
// parameter, the statement lines with their WHERE and ORDER BY markers, and the window pieces
// (toolbar, search bar, menus with their keys) that every search dialog carries.
#include "platform/data/Variant.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <initializer_list>

class Bevel;
class ClientDataSet;
class Connection;
class Panel;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class SpeedButton;
class ToolBar;

enum pgStyle { pgSingle, pgWordSearch };

// Positions follow the operator box's items; the dialogs receive ordinal + 1.
enum class TOperador { Iniciado, Finalizado, Contendo, Igual, Menor, MenorIgual, Maior, MaiorIgual, Diferente };

namespace Pesquisa {
// The operator box's items, in order.
const QStringList &operadores();

extern const QString kWhereMarker;   // "/* Clausula WHERE */"
extern const QString kOrderByMarker; // "/* Clausula ORDER BY */"
extern const QString kWordParam;     // the bound word's parameter name
extern const QString kOpenFailed;    // the sentence of a caller's query the database refused

// A double-quoted identifier; double quotes inside the name are doubled.
QString quoteIdentifier(const QString &name);
// Characters of code 32 and below removed from both ends.
QString trimWord(const QString &word);

enum class CaseMode { Maiusculas, Minusculas, Identico };
// Only a-z (or A-Z) change; accented letters and everything else stay as typed.
QString mapCase(const QString &word, CaseMode mode);

// The comparison of a condition: the operator and the value to bind.
struct Predicado {
    QString operador; // LIKE, =, <, <=, >, >=, <>
    QString valor;
};
Predicado predicado(const QString &operador, const QString &valor);

// The statement text of a search component for the connection's engine.
QString engineSql(const Connection *connection, const QString &component);
// Engine statements that must run before a search (case-sensitive LIKE on SQLite).
void prepareSearch(Connection *connection);

// The condition line: WHERE, the column by the case mode, the operator and the parameter.
// Returns the value to bind.
QString conditionLine(const Connection *connection, const QString &column, CaseMode mode, const QString &operador,
                      const QString &word, QString *bound);

// Statement lines: the condition goes right after the last WHERE marker (replacing what stood
// between it and the ORDER BY marker); a sort replaces everything from the ORDER BY marker on.
int lastLineWith(const QStringList &lines, const QString &marker); // -1 when none
void putCondition(QStringList &lines, const QString &condition);
void putOrderBy(QStringList &lines, const QString &orderBy);

// The double-quoted names of a text, in order, each once.
QStringList quotedNames(const QString &sql);
// The text without any double-quoted name (quotes included).
QString withoutQuotedNames(const QString &sql);

// Runs a database step of a search; a database error reaches the user as the Portuguese sentence
// first and the driver's own text after it as detail.
void inPortuguese(const QString &sentence, const std::function<void()> &step);

// Hourglass for as long as it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
} // namespace Pesquisa

// The window pieces and handlers the three search dialogs share.
class TPesquisaJanela : public QDialog {
    Q_OBJECT
public:
    explicit TPesquisaJanela(QWidget *parent = nullptr);
    ~TPesquisaJanela() override;

    Panel *Panel_ToolBar = nullptr;
    ToolBar *ToolBar2 = nullptr;
    Bevel *Bevel_Panel = nullptr;
    SpeedButton *B_OK = nullptr;
    SpeedButton *B_Cancela = nullptr;
    SpeedButton *B_Localiza = nullptr;
    Panel *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr; // "&Localizar", F3
    QAction *OK1 = nullptr;        // "OK", Enter
    QAction *Cancela1 = nullptr;   // "Cancela", Esc
    QMenu *PopupMenu2 = nullptr;
    QAction *Localizar1 = nullptr; // "Localizar", Enter

    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    virtual void B_LocalizaClick(QObject *Sender) = 0;
    virtual void Word_SearchChange(QObject *Sender);
    virtual void Word_SearchKeyDown(QObject *Sender, int &Key);
    virtual void FormShow(QObject *Sender);

    Pesquisa::Predicado Predicado(const QString &operador, const QString &valor) const
    {
        return Pesquisa::predicado(operador, valor);
    }
    Pesquisa::CaseMode caseMode() const;
    // The sentence of a search the database refused, naming the column and the word.
    QString searchFailed() const;

protected:
    // The grid that Enter accepts from and that Localizar1 focuses.
    virtual QWidget *gridWidget() const = 0;
    // Places the dialog's own pieces for its current size; every resize calls it.
    virtual void placeComponents() = 0;
    void resizeEvent(QResizeEvent *event) override;
    // Lays out the toolbar strip at the given width (37 high, a thin line at its foot).
    void placeToolBar(int width);
    // The toolbar strip, then Panel1 (when shown) of the given height, then the grid filling the rest.
    void placeSearchArea(int panelHeight);
    // Shows the word-search panel with the result's fields (ROWID never offered), the default field and
    // operator chosen (1-based), or hides it when the dialog only lists.
    void showWordSearch(bool shown, const QStringList &fields, int defaultField, int defaultOperator);
    // The case buttons stacked at the right edge, each as wide as its text; the word box reaches them.
    void placeStackedCaseButtons(int top);
    // The narrowest the window may be with every piece of its search panel whole (the word box
    // at least 60 wide when it reaches the stacked case buttons); 0 without the panel.
    int searchPanelMinimumWidth() const;
    // Tab order along the widgets, in the order given.
    void setTabChain(std::initializer_list<QWidget *> widgets);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;
    // Runs a handler the way the toolkit runs event handlers: a silent abort ends it quietly,
    // any other error shows in the error box.
    void guarded(const std::function<void()> &handler);

private:
    bool dispatchKey(QWidget *focus, int key);
    int m_stackedCaseWidth = 0; // width of the case buttons stacked at the right edge; 0 when in a row
};
