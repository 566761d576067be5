/*
 * Runs the general search dialog. The packet size given to Open sets how the grid buffers, sorts
 * and filters, and allRowsMode then chooses between two ways of searching. In one, the loaded rows
 * are filtered in memory as the word is typed. In the other, the caller's SQL is wrapped in an
 * outer SELECT kept as m_lines; each search writes a condition into those lines and reopens the
 * client data set through its command text, and a header sort rewrites the ORDER BY and reopens
 * with the same parameter values. Column titles come from the quoted names taken out of the
 * caller's SQL. Open returns the chosen row's value of the one-based result column, or Null on
 * cancel.
 */
#include "search/C_PesquisaGlobal_sg.h"

#include "platform/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DataSetModel.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/ToolBar.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QLocale>
#include <QRadioButton>
#include <QScopeGuard>

using namespace Pesquisa;

namespace {
// The word as a value of the field's type, or an error the way the toolkit words it.
Variant wordAs(const QString &word, FieldType type)
{
    bool ok = true;
    Variant value;
    // Integers parse in the user's locale. Floats try the user's locale and then the C locale, so
    // "1.5" is accepted where the locale writes "1,5". Dates must match dd/MM/yyyy. Any other type
    // returns the text unchanged, and a failed parse throws rather than giving 0.
    switch (type) {
    case FieldType::Shortint:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint:
        value = Variant(QLocale().toLongLong(word, &ok));
        if (!ok)
            throw Error(QStringLiteral("'%1' não é um valor inteiro válido.").arg(word));
        return value;
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        value = Variant(QLocale().toDouble(word, &ok));
        if (!ok)
            value = Variant(QLocale::c().toDouble(word, &ok));
        if (!ok)
            throw Error(QStringLiteral("'%1' não é um valor numérico válido.").arg(word));
        return value;
    case FieldType::Date:
    case FieldType::DateTime: {
        const QDate d = QDate::fromString(word, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            throw Error(QStringLiteral("'%1' não é uma data válida.").arg(word));
        return Variant(d);
    }
    default:
        return Variant(word);
    }
}

// A LIKE pattern in which "%" stands for any run of characters; everything else is literal.
class LikePattern {
public:
    // Splits on every %, so "ab%cd%ef" gives head "ab", middle "cd" and tail "ef". Adjacent %%
    // signs leave empty middle parts, which matches skips.
    explicit LikePattern(const QString &pattern) : m_parts(pattern.split(QLatin1Char('%'))) {}

    bool matches(const QString &text) const
    {
        // Without any %, the match is a plain case-sensitive equality.
        if (m_parts.size() == 1)
            return text == m_parts.front();
        const QString &head = m_parts.front();
        const QString &tail = m_parts.back();
        // The length check stops head and tail from sharing characters. "aba" is shorter than "ab"
        // plus "ba", so the pattern "ab%ba" rejects it, although it starts with ab and ends with
        // ba.
        if (text.size() < head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
            return false;
        qsizetype from = head.size();
        const qsizetype end = text.size() - tail.size();
        for (qsizetype i = 1; i + 1 < m_parts.size(); ++i) {
            const QString &part = m_parts.at(i);
            if (part.isEmpty())
                continue;
            // Each middle part is searched after the previous match and only before the tail. So
            // "abXcdYef" matches "ab%cd%ef", while "abXYef" fails because no cd lies before the
            // tail.
            const qsizetype at = QStringView(text).left(end).indexOf(part, from);
            if (at < 0)
                return false;
            from = at + part.size();
        }
        return true;
    }

private:
    QStringList m_parts;
};
} // namespace

TF_PesquisaGlobal_sg::TF_PesquisaGlobal_sg(QWidget *parent) : TPesquisaJanela(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal_sg"));
    resize(454, 379);
    // Panel4 and ToolBar1 are extra names for the base window's Panel_ToolBar and ToolBar2, not
    // new widgets.
    Panel4 = Panel_ToolBar;
    Panel4->setObjectName(QStringLiteral("Panel4"));
    ToolBar1 = ToolBar2;
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addSeparator(QStringLiteral("ToolButton2"), 8, false);

    const auto label = [this](const QString &name, const QString &text, int x) {
        auto *l = new QLabel(text, Panel1);
        l->setObjectName(name);
        l->move(x, 3);
        l->adjustSize();
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Campo"), 8);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Operador"), 158);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Procurar por"), 244);
    ComboBox1->setGeometry(8, 18, 145, 21);
    ComboBox2->setGeometry(158, 18, 81, 21);
    Word_Search->setGeometry(244, 18, 196, 21);
    PanelRadioCheck = new Panel(Panel1);
    PanelRadioCheck->setObjectName(QStringLiteral("PanelRadioCheck"));
    PanelRadioCheck->setGeometry(8, 42, 432, 17);
    // The three case radios are moved into PanelRadioCheck, so the geometries below are relative
    // to that panel.
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        r->setParent(PanelRadioCheck);
    RadioMaiuscula->setGeometry(0, 0, 80, 16);
    RadioMinuscula->setGeometry(86, 0, 80, 16);
    RadioIdentico->setGeometry(172, 0, 80, 16);

    const ClientChain chain = makeClientChain(this, nullptr, QStringLiteral("qryPesquisa"), QStringLiteral("dsp"),
                                              QStringLiteral("cdsPesquisa"));
    qryPesquisa = chain.query;
    dsp = chain.provider;
    // poAllowCommandText lets the command text set on cdsPesquisa, which every reopen here
    // changes, be the statement that the provider runs.
    dsp->setOptions(DataSetProvider::poAllowCommandText);
    cdsPesquisa = chain.clientDataSet;
    dtsPesquisa = new DataSource(cdsPesquisa, this);
    dtsPesquisa->setObjectName(QStringLiteral("dtsPesquisa"));

    cxGrid1 = new DBGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1;
    cxGrid1->setDataSource(dtsPesquisa);
    cxGrid1->setWholeRowSelect(true);
    cxGrid1->setFitColumns(true);
    cxGrid1->setFooterVisible(true);
    cxGrid1->setRowColours(QColor(244, 244, 236), QColor(207, 207, 158), Qt::black, true);
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(cxGrid1->viewport()->mapToGlobal(p)); });
    // A double click confirms the current row at once.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { B_OKClick(cxGrid1); }); });
    // The handler re-sorts through the database and does nothing while allRowsMode holds.
    connect(cxGrid1, &DBGrid::sortingChanged, this,
            [this] { guarded([this] { cxGrid1DBTableView1DataControllerSortingChanged(cxGrid1); }); });

    setTabChain({ComboBox1, ComboBox2, Word_Search, RadioMaiuscula, RadioMinuscula, RadioIdentico, cxGrid1});
}

TF_PesquisaGlobal_sg::~TF_PesquisaGlobal_sg() = default;

void TF_PesquisaGlobal_sg::placeComponents()
{
    placeSearchArea(61);
}

QWidget *TF_PesquisaGlobal_sg::gridWidget() const
{
    return cxGrid1;
}

bool TF_PesquisaGlobal_sg::integerOrFloat(int field) const
{
    const FieldType t = cdsPesquisa->field(field).dataType();
    // Only Integer and Float count, so Smallint, BCD and similar columns take the text LIKE path
    // in filterLoadedRows.
    if (t == FieldType::Integer || t == FieldType::Float)
        return true;
    // SQLite reports every whole-number column as 64-bit; its integer columns stand for the
    // host's integer ones.
    const Connection *c = qryPesquisa->connection();
    return t == FieldType::Largeint && c && c->engine() == QLatin1String("sqlite");
}

void TF_PesquisaGlobal_sg::reopenWithLines()
{
    cdsPesquisa->close();
    cdsPesquisa->setCommandText(m_lines.join(QLatin1Char('\n')));
    // Parameters are rebuilt from the names in the new text. The word parameter is only typed as a
    // string here; B_LocalizaClick sets its value.
    cdsPesquisa->params().rebuild(parameterNames(cdsPesquisa->commandText()));
    if (Param *word = cdsPesquisa->params().find(kWordParam)) {
        word->dataType = FieldType::String;
        prepareSearch(qryPesquisa->connection());
    }
    cdsPesquisa->open();
}

Variant TF_PesquisaGlobal_sg::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                   pgStyle Style, int PacketRecord, const QString &OrderField)
{
    // With -1 the grid shows header filters and sorts in memory. Any other packet size buffers
    // rows and only signals sorts, which the sortingChanged handler redoes in the database.
    m_packetRecord = PacketRecord;
    cdsPesquisa->setPacketRecords(PacketRecord);
    cxGrid1->setBufferedMode(PacketRecord != -1);
    cxGrid1->setHeaderFilters(PacketRecord == -1);
    cxGrid1->setSortMode(PacketRecord == -1 ? DBGrid::SortMode::InMemory : DBGrid::SortMode::Notify);

    Select.clear();
    // Campos holds the quoted column names from the SQL, which become the grid titles and the
    // names the in-memory filter looks up; Select is the SQL without them.
    Campos = quotedNames(SQL);
    Select = withoutQuotedNames(SQL);
    const QString tail = engineSql(qryPesquisa->connection(), QStringLiteral("PesquisaFimVisao"));
    if (allRowsMode()) {
        cdsPesquisa->close();
        // This path opens the wrapped statement once, with no markers, so later searches only
        // filter what was loaded.
        QString text = QStringLiteral("SELECT * FROM (\n%1\n%2").arg(Select, tail);
        if (!OrderField.trimmed().isEmpty())
            text += QStringLiteral("\nORDER BY %1").arg(quoteIdentifier(OrderField.trimmed()));
        m_lines = text.split(QLatin1Char('\n'));
        cdsPesquisa->setCommandText(text);
        cdsPesquisa->params().rebuild(parameterNames(text));
        cdsPesquisa->setFiltered(false);
        inPortuguese(kOpenFailed, [this] { cdsPesquisa->open(); });
    } else {
        // The markers are where putCondition and putOrderBy later write the search condition and
        // the header sort; an OrderField adds a fixed ORDER BY line after them.
        m_lines = {QStringLiteral("SELECT * FROM ("), SQL, tail, kWhereMarker, kOrderByMarker};
        if (!OrderField.trimmed().isEmpty())
            m_lines << QStringLiteral("ORDER BY %1").arg(quoteIdentifier(OrderField.trimmed()));
        cdsPesquisa->setFiltered(false);
        inPortuguese(kOpenFailed, [this] { reopenWithLines(); });
    }

    showWordSearch(Style == pgWordSearch, Campos, DefaultField, DefaultOperator);
    placeComponents();

    Variant result;
    if (exec() == QDialog::Accepted) {
        // ResultField is one-based, so 1 returns the first column; a value past the field count
        // throws only after the user has chosen.
        if (ResultField < 1 || ResultField > cdsPesquisa->fieldCount())
            throw Error(QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(ResultField));
        // The row highlighted on screen is the one handed back.
        cxGrid1->moveCursorToCurrentRow();
        result = cdsPesquisa->field(ResultField - 1).value();
        m_resultType = cdsPesquisa->field(ResultField - 1).dataType();
        // The filter is cleared and the data closed only on accept; a cancel returns Null and
        // leaves both as they were.
        cdsPesquisa->setFiltered(false);
        cdsPesquisa->setFilter(nullptr);
        cdsPesquisa->close();
    }
    return result;
}

void TF_PesquisaGlobal_sg::FormShow(QObject *Sender)
{
    TPesquisaJanela::FormShow(Sender);
    cxGrid1->dataModel()->clearTitles();
    if (!cdsPesquisa->active())
        return;
    // Titles go by position: the nth quoted name titles the nth field, and any extra names or
    // fields are ignored.
    for (int i = 0; i < Campos.size() && i < cdsPesquisa->fieldCount(); ++i)
        cxGrid1->dataModel()->setTitle(cdsPesquisa->field(i).fieldName(), Campos.at(i));
}

void TF_PesquisaGlobal_sg::FormClose(QObject *)
{
    // Campos is emptied on close, after the base done, so the next Open fills it again.
    Campos.clear();
}

void TF_PesquisaGlobal_sg::done(int result)
{
    TPesquisaJanela::done(result);
    guarded([this] { FormClose(this); });
}

void TF_PesquisaGlobal_sg::Word_SearchChange(QObject *Sender)
{
    // In all-rows mode every change to the word filters the loaded rows again at once.
    TPesquisaJanela::Word_SearchChange(Sender);
    if (allRowsMode())
        B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal_sg::Word_SearchKeyDown(QObject *Sender, int &Key)
{
    // The base key handling is skipped in all-rows mode, where typing already filters.
    if (!allRowsMode())
        TPesquisaJanela::Word_SearchKeyDown(Sender, Key);
}

void TF_PesquisaGlobal_sg::B_LocalizaClick(QObject *)
{
    WaitCursor wait;
    if (!allRowsMode()) {
        // bound receives the word that conditionLine wants bound; it becomes the word parameter's
        // string value after the parameters are rebuilt from the new text.
        QString bound;
        putCondition(m_lines, conditionLine(qryPesquisa->connection(), ComboBox1->currentText(), caseMode(),
                                            ComboBox2->currentText(), Word_Search->text(), &bound));
        cdsPesquisa->close();
        cdsPesquisa->setCommandText(m_lines.join(QLatin1Char('\n')));
        cdsPesquisa->params().rebuild(parameterNames(cdsPesquisa->commandText()));
        Param &word = cdsPesquisa->params().byName(kWordParam);
        word.dataType = FieldType::String;
        word.value = Variant(bound);
        prepareSearch(qryPesquisa->connection());
        inPortuguese(searchFailed(), [this] { cdsPesquisa->open(); });
        return;
    }
    filterLoadedRows();
}

void TF_PesquisaGlobal_sg::filterLoadedRows()
{
    // The word is put into the chosen case mode before matching; an empty word, or closed data,
    // only removes the filter.
    const QString word = mapCase(Word_Search->text(), caseMode());
    // The grid hears of the end result only.
    cdsPesquisa->disableControls();
    const auto tell = qScopeGuard([this] { cdsPesquisa->enableControls(); });
    cdsPesquisa->setFiltered(false);
    if (word.isEmpty() || !cdsPesquisa->active())
        return;
    // The column is found by its name in Campos, not by its combo position, so the combo's text
    // must be one of the quoted names.
    const int field = int(Campos.indexOf(ComboBox1->currentText()));
    if (field < 0 || field >= cdsPesquisa->fieldCount())
        throw Error(QStringLiteral("Escolha a coluna da pesquisa."));
    const QString operador = ComboBox2->currentText();
    const Pesquisa::Predicado p = predicado(operador, word);
    const FieldType type = cdsPesquisa->field(field).dataType();
    ClientDataSet::RowFilter filter;
    // A LIKE on an Integer or Float column matches by number. The word after trimWord must parse
    // as a number, and only rows equal to it pass, so "12" matches 12 and 12.0.
    if (p.operador == QLatin1String("LIKE") && integerOrFloat(field)) {
        const Variant number = wordAs(trimWord(word), FieldType::Float);
        filter = [field, number](const Row &row) {
            const Variant &v = row.at(field);
            return v.isNumber() && v.toDouble() == number.toDouble();
        };
    } else if (p.operador == QLatin1String("LIKE")) {
        // Other LIKEs test the predicate's value as a pattern against the text, or the textOf form
        // for non-text values; null values never pass.
        const LikePattern like(p.valor);
        filter = [field, type, like](const Row &row) {
            const Variant &v = row.at(field);
            if (v.isNull())
                return false;
            return like.matches(v.type() == Variant::Type::Text ? v.toString() : Field::textOf(v, type));
        };
    } else {
        // Comparisons convert the value to the field's type first, so a bad number or date throws
        // before any filtering. Any operator other than =, <, <=, > or >= is taken as not-equal.
        const Variant target = wordAs(p.valor, type);
        const QString op = p.operador;
        filter = [field, target, op](const Row &row) {
            const Variant &v = row.at(field);
            if (v.isNull())
                return false;
            const int c = ClientDataSet::compare(v, target);
            if (op == QLatin1String("="))
                return c == 0;
            if (op == QLatin1String("<"))
                return c < 0;
            if (op == QLatin1String("<="))
                return c <= 0;
            if (op == QLatin1String(">"))
                return c > 0;
            if (op == QLatin1String(">="))
                return c >= 0;
            return c != 0;
        };
    }
    // The filter is set before filtering is switched on, and the scope guard then lets the grid
    // see a single change.
    cdsPesquisa->setFilter(std::move(filter));
    cdsPesquisa->setFiltered(true);
}

void TF_PesquisaGlobal_sg::cxGrid1DBTableView1DataControllerSortingChanged(QObject *)
{
    // Header sorts in all-rows mode stay in memory and never reach the database.
    if (allRowsMode())
        return;
    WaitCursor wait;
    QStringList columns;
    // Each sorted column is sent as ASC, so sorting by NAME and then CODE gives ORDER BY with both
    // quoted names ascending, in that order.
    for (const DBGrid::SortColumn &s : cxGrid1->sortColumns())
        columns << QStringLiteral("%1 ASC").arg(quoteIdentifier(cdsPesquisa->field(s.field).fieldName()));
    cxGrid1->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { cxGrid1->setUpdatesEnabled(true); });
    // Parameter values are saved before the rebuild and copied back by name afterwards, so the
    // bound search word carries over into the re-sorted statement.
    const std::vector<Param> values = cdsPesquisa->params().all();
    cdsPesquisa->close();
    // When no column is sorted, the ORDER BY place is left empty.
    putOrderBy(m_lines, columns.isEmpty() ? QString() : QStringLiteral("ORDER BY %1").arg(columns.join(QStringLiteral(", "))));
    cdsPesquisa->setCommandText(m_lines.join(QLatin1Char('\n')));
    cdsPesquisa->params().rebuild(parameterNames(cdsPesquisa->commandText()));
    for (const Param &p : values)
        if (Param *kept = cdsPesquisa->params().find(p.name))
            *kept = p;
    if (cdsPesquisa->params().find(kWordParam))
        prepareSearch(qryPesquisa->connection());
    inPortuguese(QStringLiteral("Não foi possível ordenar a lista no banco de dados pelas colunas escolhidas."),
                 [this] { cdsPesquisa->open(); });
}
