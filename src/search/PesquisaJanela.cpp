/*
 * Holds the search dialogs' shared window and the Pesquisa helpers that build statement text. The
 * helpers turn the chosen operator, case mode and word into a WHERE line with one bound parameter.
 * They splice that line and an ORDER BY line into a statement kept as a list of lines, placed
 * after marker comments. TPesquisaJanela builds the toolbar, the search panel (field combo,
 * operator combo, word edit, case radios) and two menus; subclasses supply gridWidget,
 * placeComponents and B_LocalizaClick. While the window is shown, an application-wide event filter
 * routes Enter, Escape and F3 to the menu actions, and routes arrow and page keys from the word
 * box to the grid.
 */
#include "search/PesquisaJanela.h"

#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/ToolBar.h"
#include "sql/SqlTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

namespace Pesquisa {

// putCondition and putOrderBy locate the last line containing each marker and rewrite what follows
// it, so each rewrite puts its marker back.
const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");
const QString kWordParam = QStringLiteral("PESQUISA_PALAVRA");
const QString kOpenFailed = QStringLiteral("Não foi possível abrir a pesquisa: o banco de dados recusou a consulta.");

// The order is significant: showWordSearch selects item defaultOperator - 1, so operator 1 is
// Iniciado and operator 3 is Contendo.
const QStringList &operadores()
{
    static const QStringList items{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                                   QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                                   QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return items;
}

// Doubles each embedded quote and then wraps the name, so a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Strips only code points up to 32 (control characters and space) from both ends; other Unicode
// spaces stay. An all-blank word gives an empty string.
QString trimWord(const QString &word)
{
    int start = 0;
    int end = int(word.size());
    while (start < end && word.at(start).unicode() <= 32)
        ++start;
    while (end > start && word.at(end - 1).unicode() <= 32)
        --end;
    return word.mid(start, end - start);
}

// Folds only ASCII letters, so accented letters keep their case: with Maiusculas, "ação" becomes
// "AçãO".
QString mapCase(const QString &word, CaseMode mode)
{
    QString mapped = word;
    for (QChar &c : mapped) {
        const ushort u = c.unicode();
        if (mode == CaseMode::Maiusculas && u >= 'a' && u <= 'z')
            c = QChar(u - 32);
        else if (mode == CaseMode::Minusculas && u >= 'A' && u <= 'Z')
            c = QChar(u + 32);
    }
    return mapped;
}

// The three word operators become LIKE with % added: Iniciado with " ab " gives LIKE and "ab%",
// and Contendo gives "%ab%". The other list items pass through unchanged with the trimmed word.
Predicado predicado(const QString &operador, const QString &valor)
{
    const QString word = trimWord(valor);
    if (operador == QLatin1String("Iniciado"))
        return {QStringLiteral("LIKE"), word + QLatin1Char('%')};
    if (operador == QLatin1String("Finalizado"))
        return {QStringLiteral("LIKE"), QLatin1Char('%') + word};
    if (operador == QLatin1String("Contendo"))
        return {QStringLiteral("LIKE"), QLatin1Char('%') + word + QLatin1Char('%')};
    // Only the box's own items get here; anything else would put text into the statement.
    if (!operadores().contains(operador))
        throw Error(QStringLiteral("Operador de pesquisa inválido: \"%1\".").arg(operador));
    return {operador, word};
}

// A null connection or an empty engine name falls back to the sqlite text set.
QString engineSql(const Connection *connection, const QString &component)
{
    const QString engine = connection && !connection->engine().isEmpty() ? connection->engine() : QStringLiteral("sqlite");
    return sqlText(engine, component);
}

// Runs the engine's PesquisaPreparo statement; an engine whose text is empty needs no preparation.
void prepareSearch(Connection *connection)
{
    const QString text = engineSql(connection, QStringLiteral("PesquisaPreparo"));
    if (text.isEmpty())
        return;
    Statement statement(connection);
    statement.setSql(text);
    statement.execute();
}

// Returns "WHERE expr op :PESQUISA_PALAVRA" and hands the value to bind back through bound. The
// engine's PesquisaColunaTexto template wraps the column whenever case is folded or LIKE is used.
// Example: Maiusculas, Iniciado and "ab" give UPPER(template around the quoted column) LIKE
// :PESQUISA_PALAVRA, bound to "AB%".
QString conditionLine(const Connection *connection, const QString &column, CaseMode mode, const QString &operador,
                      const QString &word, QString *bound)
{
    const Predicado p = predicado(operador, mapCase(word, mode));
    QString expression = quoteIdentifier(column);
    if (mode != CaseMode::Identico || p.operador == QLatin1String("LIKE"))
        expression = engineSql(connection, QStringLiteral("PesquisaColunaTexto")).replace(QLatin1String("{coluna}"), expression);
    if (mode == CaseMode::Maiusculas)
        expression = QStringLiteral("UPPER(%1)").arg(expression);
    else if (mode == CaseMode::Minusculas)
        expression = QStringLiteral("LOWER(%1)").arg(expression);
    *bound = p.valor;
    return QStringLiteral("WHERE %1 %2 :%3").arg(expression, p.operador, kWordParam);
}

// Scans from the end so the last occurrence wins; gives -1 when the marker is absent.
int lastLineWith(const QStringList &lines, const QString &marker)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines.at(i).contains(marker))
            return i;
    return -1;
}

// When an ORDER BY marker follows the WHERE marker, erases the old marker and condition up to that
// marker; otherwise only the marker line goes. The new marker and condition go where the old
// marker was, or at the top when there was none. Example: [select, W-marker, old, O-marker, order]
// becomes [select, W-marker, new, O-marker, order].
void putCondition(QStringList &lines, const QString &condition)
{
    const int where = lastLineWith(lines, kWhereMarker);
    const int orderBy = lastLineWith(lines, kOrderByMarker);
    int at = where < 0 ? 0 : where;
    if (where >= 0 && orderBy > where)
        lines.erase(lines.begin() + where, lines.begin() + orderBy);
    else if (where >= 0)
        lines.removeAt(where);
    // Keeps the insert position inside the list after a removal at its end.
    at = std::min(at, int(lines.size()));
    lines.insert(at, kWhereMarker);
    lines.insert(at + 1, condition);
}

// Drops everything from the last ORDER BY marker to the end and appends the marker plus the new
// clause, so ORDER BY always ends the statement. An empty orderBy leaves the marker alone on the
// last line.
void putOrderBy(QStringList &lines, const QString &orderBy)
{
    const int at = lastLineWith(lines, kOrderByMarker);
    if (at >= 0)
        lines.erase(lines.begin() + at, lines.end());
    lines << kOrderByMarker;
    if (!orderBy.isEmpty())
        lines << orderBy;
}

// Collects the text between successive quote pairs, once each and in first-seen order, and ignores
// an unmatched final quote. Example: a "Código", b "Nome", c "Código" gives [Código, Nome].
QStringList quotedNames(const QString &sql)
{
    QStringList names;
    int i = 0;
    while ((i = int(sql.indexOf(QLatin1Char('"'), i))) >= 0) {
        const int close = int(sql.indexOf(QLatin1Char('"'), i + 1));
        if (close < 0)
            break;
        const QString name = sql.mid(i + 1, close - i - 1);
        if (!names.contains(name))
            names << name;
        i = close + 1;
    }
    return names;
}

// Removes each quoted pair together with its quotes and keeps an unmatched quote and its tail.
// Example: select a "X" from t gives select a  from t.
QString withoutQuotedNames(const QString &sql)
{
    QString plain;
    int i = 0;
    while (true) {
        const int open = int(sql.indexOf(QLatin1Char('"'), i));
        const int close = open < 0 ? -1 : int(sql.indexOf(QLatin1Char('"'), open + 1));
        if (close < 0) {
            plain += sql.mid(i);
            return plain;
        }
        plain += sql.mid(i, open - i);
        i = close + 1;
    }
}

// Database errors not marked as explained are raised again as the sentence plus a Detalhe line
// holding the trimmed original. Earlier Detalhe separators fold into spaces, so nested wrapping
// still yields a single Detalhe line. Other exception types pass through untouched.
void inPortuguese(const QString &sentence, const std::function<void()> &step)
{
    try {
        step();
    } catch (const EDatabaseError &e) {
        // A message that explains its own cause stays as it is; any other goes behind the search's sentence.
        if (e.explained())
            throw;
        QString detail = e.message().trimmed();
        detail.replace(QLatin1String("\nDetalhe: "), QLatin1String(" "));
        throw EDatabaseError(QStringLiteral("%1\nDetalhe: %2").arg(sentence, detail));
    }
}

// The constructor pushes the override cursor and the destructor pops it, so nested instances stack
// and unwind in order.
WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace Pesquisa

namespace {
SpeedButton *toolButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new SpeedButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Matches the 65x26 button size set on ToolBar2 in the constructor.
    b->setFixedSize(65, 26);
    QFont bold = b->font();
    bold.setBold(true);
    b->setFont(bold);
    QPalette navy = b->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(navy);
    return b;
}

QRadioButton *caseButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    QFont small = r->font();
    small.setPointSizeF(7);
    small.setBold(true);
    r->setFont(small);
    return r;
}
} // namespace

TPesquisaJanela::TPesquisaJanela(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    // The family list gives fallbacks where the first face is missing.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    Panel_ToolBar = new Panel(this, Qt::white);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    ToolBar2 = new ToolBar(Panel_ToolBar);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setButtonSize(QSize(65, 26));
    B_OK = toolButton(ToolBar2, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = toolButton(ToolBar2, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    ToolBar2->addItem(B_OK);
    ToolBar2->addItem(B_Cancela);
    ToolBar2->addSeparator(QStringLiteral("ToolButton1"), 8, true);
    B_Localiza = toolButton(ToolBar2, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    // Stays disabled until Word_SearchChange sees text in the word box.
    B_Localiza->setEnabled(false);
    ToolBar2->addItem(B_Localiza);
    Bevel_Panel = new Bevel(Panel_ToolBar);

    Panel1 = new Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(Pesquisa::operadores());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioMaiuscula = caseButton(Panel1, QStringLiteral("RadioMaiuscula"), QStringLiteral("&Maiúsculas"));
    RadioMinuscula = caseButton(Panel1, QStringLiteral("RadioMinuscula"), QStringLiteral("Mi&núsculas"));
    RadioIdentico = caseButton(Panel1, QStringLiteral("RadioIdentico"), QStringLiteral("&Idêntico"));
    // With no radio touched, caseMode returns Maiusculas.
    RadioMaiuscula->setChecked(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QStringLiteral("&Localizar"));
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    // The shortcuts are shown in the menus; the window dispatches the keys itself (nearest menu first).
    for (QAction *a : {Pesquisar1, OK1, Cancela1, Localizar1})
        a->setShortcutContext(Qt::WidgetShortcut);

    setContextMenuPolicy(Qt::CustomContextMenu);
    // The window's menu and the word box's menu open at the click point mapped to screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { PopupMenu1->exec(mapToGlobal(p)); });
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->exec(Word_Search->mapToGlobal(p)); });

    B_OK->setOnClick([this](QObject *s) { B_OKClick(s); });
    B_Cancela->setOnClick([this](QObject *s) { B_CancelaClick(s); });
    B_Localiza->setOnClick([this](QObject *s) { B_LocalizaClick(s); });
    // Menu actions and text changes run through guarded, so a raised handler error goes to
    // LibraryApplication::runGuarded instead of into Qt's signal dispatch.
    connect(Pesquisar1, &QAction::triggered, this, [this] { guarded([this] { Pesquisar1Click(Pesquisar1); }); });
    connect(OK1, &QAction::triggered, this, [this] { guarded([this] { OK1Click(OK1); }); });
    connect(Cancela1, &QAction::triggered, this, [this] { guarded([this] { Cancela1Click(Cancela1); }); });
    connect(Localizar1, &QAction::triggered, this, [this] { guarded([this] { Localizar1Click(Localizar1); }); });
    connect(Word_Search, &QLineEdit::textChanged, this, [this] { guarded([this] { Word_SearchChange(Word_Search); }); });
}

TPesquisaJanela::~TPesquisaJanela() = default;

void TPesquisaJanela::placeToolBar(int width)
{
    // The toolbar strip is 37 px high, and its bevel sits at y 34, raised above the toolbar.
    Panel_ToolBar->setGeometry(0, 0, width, 37);
    ToolBar2->setGeometry(0, 5, width, 30);
    Bevel_Panel->setGeometry(0, 34, width, 3);
    Bevel_Panel->raise();
}

// Stacks the toolbar, then Panel1 when it is shown, then the grid in the remaining height; a
// hidden Panel1 takes no room. gridWidget must not be null.
void TPesquisaJanela::placeSearchArea(int panelHeight)
{
    placeToolBar(width());
    int top = 37;
    if (!Panel1->isHidden()) {
        Panel1->setGeometry(0, top, width(), panelHeight);
        top += panelHeight;
    }
    gridWidget()->setGeometry(0, top, width(), height() - top);
}

// defaultField and defaultOperator are 1-based. The field combo drops any column named ROWID in
// any case (the last one when repeated) and then reselects the earlier choice, because indices
// shift. Example: [ROWID, CODIGO, NOME] with defaultField 3 picks NOME at index 2, and after the
// removal NOME is found at index 1. The Tag property tells FormShow which control gets focus.
void TPesquisaJanela::showWordSearch(bool shown, const QStringList &fields, int defaultField, int defaultOperator)
{
    if (!shown) {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        setProperty("Tag", 0);
        return;
    }
    B_Localiza->show();
    Panel1->show();
    Pesquisar1->setEnabled(true);
    ComboBox1->clear();
    ComboBox1->addItems(fields);
    int rowid = -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).toUpper() == QLatin1String("ROWID"))
            rowid = i;
    ComboBox1->setCurrentIndex(defaultField - 1);
    if (rowid >= 0) {
        const QString chosen = ComboBox1->currentText();
        const bool chosenIsRowid = ComboBox1->currentIndex() == rowid;
        ComboBox1->removeItem(rowid);
        if (!chosenIsRowid)
            ComboBox1->setCurrentIndex(ComboBox1->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    ComboBox2->setCurrentIndex(defaultOperator - 1);
    setProperty("Tag", 1);
}

// Places the three radios in a column at the right edge, 16 px apart and as wide as the widest
// size hint. Recording that width switches searchPanelMinimumWidth to its stacked formula. The
// word box then ends 6 px before the column but never gets narrower than 60 px.
void TPesquisaJanela::placeStackedCaseButtons(int top)
{
    int wide = 0;
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        wide = std::max(wide, r->sizeHint().width());
    m_stackedCaseWidth = wide;
    const int left = width() - wide - 4;
    int y = top;
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        r->setGeometry(left, y, wide, 16);
        y += 16;
    }
    const QRect word = Word_Search->geometry();
    Word_Search->setGeometry(word.x(), word.y(), std::max(60, left - 6 - word.x()), word.height());
}

// Returns 0 when the panel is hidden, otherwise the rightmost edge of the visible children plus 8.
// In the stacked layout the radios are skipped and the word box counts at 60 px, then the 6 px
// gap, the column and a 4 px margin are added, matching placeStackedCaseButtons.
int TPesquisaJanela::searchPanelMinimumWidth() const
{
    if (Panel1->isHidden())
        return 0;
    int right = 0;
    for (const QWidget *w : Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        const bool caseButton = w == RadioMaiuscula || w == RadioMinuscula || w == RadioIdentico;
        if (m_stackedCaseWidth > 0 && caseButton)
            continue;
        const int wide = m_stackedCaseWidth > 0 && w == Word_Search ? 60 : w->width();
        right = std::max(right, w->x() + wide);
    }
    return m_stackedCaseWidth > 0 ? right + 6 + m_stackedCaseWidth + 4 : right + 8;
}

// Links each consecutive pair, so the focus chain follows the list order.
void TPesquisaJanela::setTabChain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void TPesquisaJanela::guarded(const std::function<void()> &handler)
{
    LibraryApplication::runGuarded(handler);
}

Pesquisa::CaseMode TPesquisaJanela::caseMode() const
{
    if (RadioMinuscula->isChecked())
        return Pesquisa::CaseMode::Minusculas;
    if (RadioIdentico->isChecked())
        return Pesquisa::CaseMode::Identico;
    return Pesquisa::CaseMode::Maiusculas;
}

QString TPesquisaJanela::searchFailed() const
{
    return QStringLiteral("Não foi possível pesquisar \"%1\" na coluna %2: o banco de dados recusou a condição. "
                          "Confira a palavra, o operador e a coluna escolhida.")
        .arg(Pesquisa::trimWord(Word_Search->text()), ComboBox1->currentText());
}

void TPesquisaJanela::B_OKClick(QObject *)
{
    accept();
}

// Calls done directly rather than reject, because reject is overridden to come back here.
void TPesquisaJanela::B_CancelaClick(QObject *)
{
    done(QDialog::Rejected);
}

void TPesquisaJanela::OK1Click(QObject *Sender)
{
    B_OKClick(Sender);
}

void TPesquisaJanela::Cancela1Click(QObject *Sender)
{
    B_CancelaClick(Sender);
}

void TPesquisaJanela::Pesquisar1Click(QObject *Sender)
{
    B_LocalizaClick(Sender);
}

void TPesquisaJanela::Localizar1Click(QObject *Sender)
{
    B_LocalizaClick(Sender);
    // Moves the focus to the grid after the search, so arrow keys then move through the results.
    gridWidget()->setFocus();
}

void TPesquisaJanela::Word_SearchChange(QObject *)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

// Key is passed by reference; eventFilter treats a key set to 0 as consumed, which this base
// version never does.
void TPesquisaJanela::Word_SearchKeyDown(QObject *Sender, int &Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        B_LocalizaClick(Sender);
}

void TPesquisaJanela::FormShow(QObject *)
{
    // Tag 1 means the search panel is shown: the word box takes the focus with its text selected,
    // so typing replaces it.
    if (property("Tag").toInt() == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        gridWidget()->setFocus();
    }
}

void TPesquisaJanela::showEvent(QShowEvent *event)
{
    // A narrower window would cut the word box or the case buttons.
    setMinimumWidth(searchPanelMinimumWidth());
    QDialog::showEvent(event);
    // The filter goes on the application, since key presses reach the focused child rather than
    // the dialog; hideEvent removes it again.
    qApp->installEventFilter(this);
    guarded([this] { FormShow(this); });
}

void TPesquisaJanela::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// The close box and QDialog's own Escape handling end here and then take the same route as the
// Cancela button.
void TPesquisaJanela::reject()
{
    // The window's close box cancels like the menu does.
    guarded([this] { B_CancelaClick(this); });
}

// Enter in the word box runs Localizar1 rather than OK. A key that belongs to an action is
// reported as handled even when that action is disabled, so a disabled F3 or OK never reaches the
// control.
bool TPesquisaJanela::dispatchKey(QWidget *focus, int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The focused control's own menu first, then the window's.
    if (focus == Word_Search && enter) {
        if (Localizar1->isEnabled())
            Localizar1->trigger();
        return true;
    }
    QAction *action = nullptr;
    if (enter)
        action = OK1;
    else if (key == Qt::Key_Escape)
        action = Cancela1;
    else if (key == Qt::Key_F3)
        action = Pesquisar1;
    if (!action)
        return false;
    if (action->isEnabled())
        action->trigger();
    return true;
}

bool TPesquisaJanela::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // Keys of this window's focused control only; an open drop-down or menu keeps its own keys.
    if (widget != focusWidget() || widget->window() != this || QApplication::activePopupWidget())
        return QDialog::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Keys with Control, Alt or Meta are left to the normal handling.
    if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QDialog::eventFilter(watched, event);
    if (dispatchKey(widget, keyEvent->key()))
        return true;
    const int key = keyEvent->key();
    if (widget == Word_Search
        && (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
        // The word box keeps the focus; the grid's current row moves, as the user expects of a list.
        QKeyEvent forwarded(QEvent::KeyPress, key, keyEvent->modifiers());
        // A copy of the event goes to the grid, and the original is swallowed so the word box does
        // not act on it as well.
        QCoreApplication::sendEvent(gridWidget(), &forwarded);
        return true;
    }
    if (widget == Word_Search) {
        int key = keyEvent->key();
        // A handler that zeroes the key marks it as consumed, and the event then stops here.
        guarded([&] { Word_SearchKeyDown(Word_Search, key); });
        if (key == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPesquisaJanela::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Each resize lays the window out again through the subclass's placeComponents.
    placeComponents();
}
