/*
 * Runs the report-parameter search. The caller's SQL is wrapped in an outer SELECT and opened on
 * the library's shared connection into a client data set that a grid shows, and each search
 * rebuilds the statement lines and reopens it. In multi-select mode a SEL column becomes the
 * grid's check column. Ticks are remembered by row key in m_ticks and m_keyOrder, so a reopen for
 * a new search or state filter puts them back, and Open returns every ticked key in the order
 * first seen. An optional state column, hidden from the grid and the field list, drives the
 * Ativos/Inativos boxes and paints rows red unless its value is 1. Open reads the parameter
 * record, and both its end and a cancel put that record back to its defaults.
 */
#include "search/C_PesquisaGlobal7Report.h"

#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DataSetModel.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/SpeedButton.h"
#include "session/U_Global_Library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>

using namespace Pesquisa;

namespace {
Connection *sharedConnection()
{
    // Each reopen and search fetches the connection here, so once Global_Library is gone they
    // throw this error instead of reaching DBXConnection.
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit): carregue-a de novo."));
    return Global_Library->DBXConnection;
}

// The foot buttons' pictures: a ticked box, an empty box, and a box half ticked.
QIcon tickPicture(int kind)
{
    // Drawn by hand onto a transparent 16×16 pixmap. Kind 0 adds a tick, kind 2 fills the left
    // half and draws a divider, and any other kind (1 for the clear button) leaves the box empty.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    QPen tick(QColor(0, 100, 0), 2);
    p.setPen(tick);
    if (kind == 0)
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    if (kind == 2) {
        p.fillRect(3, 3, 5, 10, QColor(0, 100, 0));
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.drawLine(8, 3, 8, 12);
    }
    return QIcon(pm);
}

bool isText(const Variant &v, const char *text)
{
    // Compares the value's text form with the literal, so the result depends on how the value
    // prints, not on its type.
    return v.toString() == QLatin1String(text);
}
} // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(QWidget *parent) : TPesquisaJanela(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    resize(526, 380);
    ComboBox1->setGeometry(8, 6, 145, 21);
    ComboBox2->setGeometry(158, 6, 81, 21);
    Word_Search->setGeometry(244, 6, 196, 21);
    pnlAtivo = new Panel(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    pnlAtivo->setGeometry(8, 31, 200, 22);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setGeometry(0, 2, 70, 18);
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    chkInativos->setGeometry(80, 2, 80, 18);

    // query, dspMain and cdsMain are made as one chain, and the grid only ever sees cdsMain
    // through DataSource1.
    const ClientChain chain = makeClientChain(this, nullptr, QStringLiteral("query"), QStringLiteral("dspMain"),
                                              QStringLiteral("cdsMain"));
    query = chain.query;
    dspMain = chain.provider;
    cdsMain = chain.clientDataSet;
    // Before the data source hears of the open: the state column is never shown.
    connect(cdsMain, &DataSet::opened, this, [this] {
        const QString state = parametrosPesquisa.nomeCampoAtivo;
        // An empty nomeCampoAtivo ends the loop at once. The field name is upper-cased and
        // compared with nomeCampoAtivo as stored, so the "ATIVO" that Open detects hides a column
        // named ativo or Ativo.
        for (int i = 0; i < cdsMain->fieldCount() && !state.isEmpty(); ++i)
            if (cdsMain->field(i).fieldName().toUpper() == state)
                cdsMain->field(i).setVisible(false);
    });
    // Every change of a tick, whatever made it, is kept under the row's key.
    connect(cdsMain, &DataSet::dataChanged, this, [this] { keepTicks(); });
    DataSource1 = new DataSource(cdsMain, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    cxGrid1 = new DBGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1;
    cxGrid1->setDataSource(DataSource1);
    cxGrid1->setSortMode(DBGrid::SortMode::InMemory);
    cxGrid1->setHeaderFilters(true);
    cxGrid1->setWholeRowSelect(true);
    cxGrid1->setFitColumns(true);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The hook only sets colours and drops the column argument, because the colour depends only on
    // the row's state value and on selection.
    cxGrid1->setCellColourHook([this](int row, int, bool selected, QColor &text, QColor &background) {
        cxGrid1DBTableView1CustomDrawCell(row, selected, text, background);
    });
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(cxGrid1->viewport()->mapToGlobal(p)); });
    // A double click ticks the row in multi mode and then confirms; see
    // cxGrid1DBTableView1DblClick.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([this] { cxGrid1DBTableView1DblClick(cxGrid1); }); });

    pnlMultiplasSelecao = new Panel(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    const auto footButton = [this](const QString &name, const QString &hint, int kind, int x) {
        auto *b = new SpeedButton(pnlMultiplasSelecao);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(tickPicture(kind));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setGeometry(x, 1, 23, 22);
        return b;
    };
    // The kind picks the picture: a tick for select all, empty for clear all, half for invert. The
    // x steps of 24 place the three 23-pixel buttons side by side.
    b_SelecionarTodos = footButton(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"), 0, 4);
    b_DesmarcarTodos = footButton(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"), 1, 28);
    b_InverterSelecao = footButton(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"), 2, 52);
    b_SelecionarTodos->setOnClick([this](QObject *s) { b_SelecionarTodosClick(s); });
    b_DesmarcarTodos->setOnClick([this](QObject *s) { b_DesmarcarTodosClick(s); });
    b_InverterSelecao->setOnClick([this](QObject *s) { b_InverterSelecaoClick(s); });
    // Toggling a box, including when FormShow sets it, reruns the search. The click handlers mark
    // the search as a box change, so a single-row result does not close the dialog.
    connect(chkAtivos, &QCheckBox::toggled, this, [this] { guarded([this] { chkAtivosClick(chkAtivos); }); });
    connect(chkInativos, &QCheckBox::toggled, this, [this] { guarded([this] { chkInativosClick(chkInativos); }); });

    setTabChain({ComboBox1, ComboBox2, Word_Search, chkAtivos, chkInativos, RadioMaiuscula, RadioMinuscula, RadioIdentico,
                 cxGrid1});
    // FormCreate resets parametrosPesquisa, so a new dialog starts with ResultField 1,
    // DefaultField 2 and DefaultOperator 3.
    FormCreate(this);
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

void TF_PesquisaGlobal7Report::FormCreate(QObject *)
{
    // Called on creation, after an accepted Open, on cancel and when Open fails, so what a caller
    // sets before one Open never carries over into the next call.
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal7Report::placeComponents()
{
    placeToolBar(width());
    Panel1->setGeometry(0, 37, width(), 57);
    placeStackedCaseButtons(4);
    // The foot strip of select buttons takes 25 pixels only when multi-select shows it; otherwise
    // the grid runs to the bottom edge.
    const int foot = pnlMultiplasSelecao->isHidden() ? 0 : 25;
    cxGrid1->setGeometry(0, 94, width(), height() - 94 - foot);
    pnlMultiplasSelecao->setGeometry(0, height() - foot, width(), 25);
}

QWidget *TF_PesquisaGlobal7Report::gridWidget() const
{
    return cxGrid1;
}

void TF_PesquisaGlobal7Report::buildStatement()
{
    // The caller's SQL becomes a derived table T, so conditions apply to its result columns. The
    // two markers mark where later lines are put.
    m_lines = {QStringLiteral("SELECT T.* FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T"), kWhereMarker,
               kOrderByMarker};
}

void TF_PesquisaGlobal7Report::reopen()
{
    cdsMain->close();
    // The connection is set again on every reopen, so each reopen uses the library's current
    // connection.
    query->setConnection(sharedConnection());
    const QString text = m_lines.join(QLatin1Char('\n'));
    query->setSql(text);
    // Only a statement that names the word parameter binds it, always as a string taken from
    // m_boundWord.
    if (Param *word = query->params().find(kWordParam)) {
        word->dataType = FieldType::String;
        word->value = Variant(m_boundWord);
        prepareSearch(sharedConnection());
    }
    cdsMain->open();
    // Restoring after every open is what lets ticks survive a new search or state filter, since
    // reopened rows start with the query's own SEL values.
    restoreTicks();
    fitColumns();
}

void TF_PesquisaGlobal7Report::fitColumns()
{
    // Every column fits its content within the window and the widest text column takes the rest,
    // whatever the number of columns; the check column keeps its 41 pixels.
    const int selection = cxGrid1->dataModel()->columnOf(cxGrid1->dataModel()->checkField());
    QHeaderView *header = cxGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // selection is -1 when no check column is set, and then every column is left to the grid's own
    // fitting.
    if (selection >= 0) {
        header->setSectionResizeMode(selection, QHeaderView::Fixed);
        cxGrid1->setColumnWidth(selection, 41);
    }
    cxGrid1->fitColumns();
}

QString TF_PesquisaGlobal7Report::keyOf(const Row &row) const
{
    // ResultField is read here as a zero-based column, the same way Open reads it in multi-select
    // mode. With the default 1 and SEL as the first column, the key is the text of column 1.
    const int column = parametrosPesquisa.ResultField.isNull() ? -1 : parametrosPesquisa.ResultField.toInt();
    // An out-of-range column, or the SEL column itself, whose text changes with the tick, sends
    // the key to the fallback below.
    if (column >= 0 && column < row.size() && column != m_selectionField)
        return Field::textOf(row.at(column), cdsMain->field(column).dataType());
    // No usable result column: the row's other texts make its key.
    QStringList texts;
    for (int c = 0; c < row.size(); ++c)
        if (c != m_selectionField)
            texts << Field::textOf(row.at(c), cdsMain->field(c).dataType());
    // Texts are joined with the character 0x1f, so a row ("10", "ab") gets a key different from
    // ("10a", "b").
    return texts.join(QChar(0x1f));
}

void TF_PesquisaGlobal7Report::keepTicks()
{
    // m_restoringTicks stops the dataChanged signals raised by restoreTicks' own writes from
    // recording rows before they are restored.
    if (m_restoringTicks || m_selectionField < 0 || !cdsMain->active() || m_selectionField >= cdsMain->fieldCount())
        return;
    for (const Row &row : cdsMain->rows()) {
        const QString key = keyOf(row);
        const Variant sel = row.at(m_selectionField);
        // A key seen for the first time is appended, so m_keyOrder follows the order in which rows
        // first appeared. A duplicate key keeps its first place and takes the tick of the last
        // such row.
        if (!m_ticks.contains(key))
            m_keyOrder << key;
        // Only a numeric SEL equal to 1 counts as ticked; null, text and 0 all count as clear.
        m_ticks.insert(key, sel.isNumber() && sel.toDouble() == 1);
    }
}

void TF_PesquisaGlobal7Report::restoreTicks()
{
    if (m_selectionField < 0 || !cdsMain->active() || m_selectionField >= cdsMain->fieldCount())
        return;
    // Rows seen before take the tick the user left; rows seen for the first time keep the
    // query's own SEL and are noted with it.
    {
        // Without this flag, each setValue below would fire dataChanged, and keepTicks would
        // overwrite the remembered ticks of later rows with their fresh query values before the
        // loop reached them.
        m_restoringTicks = true;
        const auto done = qScopeGuard([this] { m_restoringTicks = false; });
        // Controls stay disabled while writing. The scope guards clear the flag and re-enable
        // controls even if a write throws.
        cdsMain->disableControls();
        const auto tell = qScopeGuard([this] { cdsMain->enableControls(); });
        for (int r = 0; r < cdsMain->recordCount(); ++r) {
            const auto kept = m_ticks.constFind(keyOf(cdsMain->rows().at(size_t(r))));
            if (kept == m_ticks.constEnd())
                continue;
            // A row is written only when its current tick differs from the remembered one. For
            // example, a query SEL of 0 with a remembered tick writes 1.
            const Variant sel = cdsMain->value(r, m_selectionField);
            const bool ticked = sel.isNumber() && sel.toDouble() == 1;
            if (ticked != *kept)
                cdsMain->setValue(r, m_selectionField, Variant(*kept ? 1 : 0));
        }
    }
    // keepTicks then records rows seen for the first time with the query's SEL and fixes their
    // place in m_keyOrder.
    keepTicks();
}

QStringList TF_PesquisaGlobal7Report::tickedKeys(const QString &alsoThis) const
{
    // Walks m_keyOrder, not the hash, so the list follows first appearance. alsoThis is included
    // in its own place even if unticked, but only if it was already recorded.
    QStringList keys;
    for (const QString &key : m_keyOrder)
        if (m_ticks.value(key) || key == alsoThis)
            keys << key;
    return keys;
}

int TF_PesquisaGlobal7Report::stateField() const
{
    // Returns -1 when there is no state name, no open data, or no column whose upper-cased name
    // equals nomeCampoAtivo.
    if (parametrosPesquisa.nomeCampoAtivo.isEmpty() || !cdsMain->active())
        return -1;
    for (int i = 0; i < cdsMain->fieldCount(); ++i)
        if (cdsMain->field(i).fieldName().toUpper() == parametrosPesquisa.nomeCampoAtivo)
            return i;
    return -1;
}

std::unique_ptr<QStringList> TF_PesquisaGlobal7Report::Open()
{
    try {
        TParametrosPesquisa &p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);
        // A statement that mentions ATIVO anywhere, in any letter case, turns on the state filter
        // with the column name ATIVO, even when the word appears only inside a longer name or a
        // condition.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());

        // Everything from the last call is dropped: the bound word, all remembered ticks and their
        // order, and the selection column. The selection column stays -1, so the first reopen does
        // not touch ticks.
        cdsMain->close();
        m_boundWord.clear();
        m_ticks.clear();
        m_keyOrder.clear();
        m_selectionField = -1;
        buildStatement();
        inPortuguese(kOpenFailed, [this] { reopen(); });

        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        setProperty("Tag", 1);

        ComboBox1->clear();
        int state = -1;
        int selection = -1;
        for (int i = 0; i < cdsMain->fieldCount(); ++i) {
            const QString name = cdsMain->field(i).fieldName();
            ComboBox1->addItem(name);
            // Combo indices equal field indices here because every field is added in order; they
            // shift only after the removals below.
            if (name.toUpper() == p.nomeCampoAtivo && !p.nomeCampoAtivo.isEmpty())
                state = i;
            if (multi && name.toUpper() == QLatin1String("SEL"))
                selection = i;
        }
        m_stateFieldName = state >= 0 ? cdsMain->field(state).fieldName() : QString();
        // The rows of the first open are the whole result: they give the keys and their order.
        m_selectionField = selection;
        // With m_ticks empty, restoreTicks writes nothing, and its keepTicks records every row
        // with the query's own SEL.
        restoreTicks();
        // The state column is never shown; the selection column shows as the check column.
        if (state >= 0)
            ComboBox1->removeItem(state);
        cxGrid1->dataModel()->clearTitles();
        cxGrid1->setCheckField(selection >= 0 ? cdsMain->field(selection).fieldName() : QString());
        if (selection >= 0) {
            cxGrid1->dataModel()->setTitle(cdsMain->field(selection).fieldName(), QString());
            cxGrid1->setColumnWidth(0, 41);
        }
        // Sorts and header filters from the last call are dropped.
        cxGrid1->setSortColumns({});
        cxGrid1->clearColumnFilters();
        fitColumns();
        if (selection >= 0)
            ComboBox1->removeItem(ComboBox1->findText(cdsMain->field(selection).fieldName(), Qt::MatchExactly));
        // DefaultField and DefaultOperator are one-based item numbers in the trimmed lists. The
        // defaults 2 and 3 choose the second field and the third operator, and Null leaves nothing
        // chosen.
        ComboBox1->setCurrentIndex(p.DefaultField.isNull() ? -1 : p.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(p.DefaultOperator.isNull() ? -1 : p.DefaultOperator.toInt() - 1);
        placeComponents();

        std::unique_ptr<QStringList> result;
        if (exec() == QDialog::Accepted) {
            result = std::make_unique<QStringList>();
            // Multi-select reads ResultField as zero-based and single-select as one-based. With
            // the default 1, single mode returns column 0 and multi mode returns column 1, the
            // same column that keyOf uses.
            const int column = multi ? p.ResultField.toInt() : p.ResultField.toInt() - 1;
            if (column < 0 || column >= cdsMain->fieldCount())
                throw Error(QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(p.ResultField.toInt()));
            if (!multi) {
                // The grid's highlighted row, which may be sorted or filtered, becomes the data
                // set's cursor before its value is read.
                cxGrid1->moveCursorToCurrentRow();
                *result << cdsMain->field(column).asString();
            } else {
                // Every ticked row of the caller's query in its order, those that the last search or
                // a header filter left out included; a result of exactly one row adds that row.
                cxGrid1->clearColumnFilters();
                cdsMain->setIndex({});
                keepTicks();
                // single is the key of the only row when the final result has exactly one row, so
                // that row comes back even if unticked. Without a SEL column it is the only thing
                // that can come back.
                const QString single = cdsMain->recordCount() == 1 ? keyOf(cdsMain->rows().front()) : QString();
                if (selection >= 0)
                    *result = tickedKeys(single);
                else if (!single.isEmpty())
                    *result << single;
            }
            // Reset here rather than in done, because the code above still needed ResultField and
            // the mode.
            FormCreate(this);
        }
        cdsMain->close();
        return result;
    } catch (...) {
        FormCreate(this);
        cdsMain->close();
        throw;
    }
}

void TF_PesquisaGlobal7Report::B_LocalizaClick(QObject *)
{
    // The state panel is visible only when Open knew a state column name, so the boxes count only
    // then.
    const bool statePanel = !pnlAtivo->isHidden();
    if (statePanel && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        LibraryApplication::showMessage(LibraryApplication::MessageKind::Information,
                                        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return;
    }
    // The statement is rebuilt and first reopened bare. Every row of the caller's query comes
    // back, restoreTicks re-applies the remembered ticks and keepTicks records new rows, and only
    // then does the narrowed statement replace them.
    buildStatement();
    m_boundWord.clear();
    inPortuguese(kOpenFailed, [this] { reopen(); });
    {
        WaitCursor wait;
        // conditionLine fills m_boundWord, which the reopen below binds as the word parameter.
        putCondition(m_lines, conditionLine(sharedConnection(), ComboBox1->currentText(), caseMode(),
                                            ComboBox2->currentText(), Word_Search->text(), &m_boundWord));
        if (statePanel) {
            // The state column by its name in the result, quoted like every other column.
            const QString column = quoteIdentifier(m_stateFieldName.isEmpty() ? parametrosPesquisa.nomeCampoAtivo
                                                                               : m_stateFieldName);
            // A single ticked box filters to state 1 or 0; both ticked add an empty line, which
            // keeps every row.
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                m_lines << QStringLiteral("AND %1 = 1").arg(column);
            else if (!chkAtivos->isChecked() && chkInativos->isChecked())
                m_lines << QStringLiteral("AND %1 = 0").arg(column);
            else
                m_lines << QString();
        }
        inPortuguese(searchFailed(), [this] { reopen(); });
    }
    // A search started by a state box, or one that finds nothing, stops here and leaves the dialog
    // open.
    if (vAtualizandoCheck || cdsMain->isEmpty())
        return;
    // With two or more rows the cursor goes to the first and EAbort ends the handler without
    // choosing, so the user picks.
    if (cdsMain->recordCount() >= 2) {
        cdsMain->first();
        throw EAbort();
    }
    cdsMain->first();
    // A search while the window is being shown never closes it.
    if (!m_showing)
        B_OKClick(this);
}

void TF_PesquisaGlobal7Report::FormShow(QObject *Sender)
{
    // m_showing lasts only for this call, so the opening search never confirms a single-row
    // result, while later searches can.
    m_showing = true;
    const auto done = qScopeGuard([this] { m_showing = false; });
    vAtualizandoCheck = false;
    // Setting a box may fire toggled, which runs its own search through chkAtivosClick or
    // chkInativosClick before the one below.
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    Word_Search->setFocus();
    Word_Search->selectAll();
    guarded([&] { B_LocalizaClick(Sender); });
}

bool TF_PesquisaGlobal7Report::FormCloseQuery(QObject *)
{
    return true;
}

void TF_PesquisaGlobal7Report::done(int result)
{
    // A cancel resets parametrosPesquisa here; an accept leaves it for Open, which still has to
    // read the result.
    if (result != QDialog::Accepted)
        FormCreate(this);
    TPesquisaJanela::done(result);
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick(QObject *Sender)
{
    if (!cdsMain->active() || cdsMain->isEmpty())
        return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        // In multi mode a double click ticks the current row before confirming, so that row is
        // among the returned keys even if the user never ticked it.
        if (Field *sel = cdsMain->findField(QStringLiteral("SEL"))) {
            cdsMain->edit();
            sel->setValue(Variant(1));
            cdsMain->post();
        }
    }
    B_OKClick(Sender);
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1CustomDrawCell(int row, bool selected, QColor &text, QColor &background)
{
    if (selected) {
        text = Qt::white;
        background = QColor(10, 36, 106);
        return;
    }
    background = palette().color(QPalette::Base);
    // With the state panel hidden every row is black. With it shown, a row is red unless its state
    // value prints as "1", so a missing state column, a row past the data or a null state all
    // paint red.
    const int state = pnlAtivo->isHidden() ? -1 : stateField();
    const bool inactive = !pnlAtivo->isHidden()
                          && (state < 0 || row >= cdsMain->recordCount() || !isText(cdsMain->value(row, state), "1"));
    text = inactive ? Qt::red : Qt::black;
}

void TF_PesquisaGlobal7Report::tickRows(int mode)
{
    if (!cdsMain->active() || cdsMain->isEmpty())
        return;
    Field *sel = cdsMain->findField(QStringLiteral("SEL"));
    if (!sel)
        return;
    // The guard puts back the remembered recNo and re-enables controls, even if an edit throws.
    const int remembered = cdsMain->recNo();
    cdsMain->disableControls();
    const auto restore = qScopeGuard([&] {
        cdsMain->moveTo(remembered);
        cdsMain->enableControls();
    });
    for (int row = 0; row < cdsMain->recordCount(); ++row) {
        cdsMain->moveTo(row);
        cdsMain->edit();
        const Variant v = sel->value();
        // Modes 0 and 1 set every row to 1 or 0. Mode 2 turns only a numeric 0 into 1, and a 1, a
        // null or any other value becomes 0.
        const bool clear = v.isNumber() && v.toDouble() == 0;
        sel->setValue(Variant(mode == 0 ? 1 : mode == 1 ? 0 : (clear ? 1 : 0)));
        cdsMain->post();
    }
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick(QObject *)
{
    tickRows(0);
}

void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick(QObject *)
{
    tickRows(1);
}

void TF_PesquisaGlobal7Report::b_InverterSelecaoClick(QObject *)
{
    tickRows(2);
}

void TF_PesquisaGlobal7Report::chkAtivosClick(QObject *Sender)
{
    // The flag tells B_LocalizaClick that the search came from a state box, so it returns after
    // reopening instead of moving to the first row or confirming a single row. The guard clears
    // the flag afterwards.
    vAtualizandoCheck = true;
    const auto clear = qScopeGuard([this] { vAtualizandoCheck = false; });
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal7Report::chkInativosClick(QObject *Sender)
{
    // Same as chkAtivosClick, for the Inativos box.
    vAtualizandoCheck = true;
    const auto clear = qScopeGuard([this] { vAtualizandoCheck = false; });
    B_LocalizaClick(Sender);
}
