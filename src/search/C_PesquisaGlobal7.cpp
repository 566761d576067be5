/*
 * A search dialog that runs a caller's SQL as a subselect on the library's shared connection and
 * lists the rows in a grid. It also lets the user narrow the list by field, operator and word or
 * sort it by a column title, and returns one field of the chosen row. m_lines holds the statement
 * as lines, with marker lines that putCondition and putOrderBy replace. reopen rebuilds the query
 * from m_lines and the bound word. Open must run first, because it fills m_lines and shows the
 * dialog in which the other handlers act.
 */
#include "search/C_PesquisaGlobal7.h"

#include "platform/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/SpeedButton.h"
#include "session/U_Global_Library.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

using namespace Pesquisa;

namespace {
Connection *sharedConnection()
{
    // Without this check every reopen would read a released library. With it, the user gets a
    // message telling them to load the library again.
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit): carregue-a de novo."));
    return Global_Library->DBXConnection;
}
} // namespace

TF_PesquisaGlobal7::TF_PesquisaGlobal7(QWidget *parent) : TPesquisaJanela(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    resize(506, 360);
    Panel1->setFixedHeight(54);
    ComboBox1->setGeometry(4, 16, 145, 21);
    ComboBox2->setGeometry(152, 16, 81, 21);
    Word_Search->setGeometry(236, 16, 196, 21);

    // query feeds dspMain, which feeds cdsMain. The grid sees cdsMain through DataSource1.
    const ClientChain chain = makeClientChain(this, nullptr, QStringLiteral("query"), QStringLiteral("dspMain"),
                                              QStringLiteral("cdsMain"));
    query = chain.query;
    dspMain = chain.provider;
    cdsMain = chain.clientDataSet;
    // Before the data source hears of the open, so that the grid never shows ROWID.
    connect(cdsMain, &DataSet::opened, this, [this] { cdsMainAfterOpen(cdsMain); });
    DataSource1 = new DataSource(cdsMain, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setTitlesClickable(true);
    DBGrid1->setFitColumns(true);
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->horizontalHeader()->setSectionsMovable(false);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(p)); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { DBGrid1DblClick(DBGrid1); }); });
    connect(DBGrid1, &DBGrid::titleClick, this, [this](Field *f) { guarded([this, f] { DBGrid1TitleClick(f); }); });

    setTabChain({ComboBox1, ComboBox2, Word_Search, RadioMaiuscula, RadioMinuscula, RadioIdentico, DBGrid1});
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

// Returns the names in field order for the search area's field list, where DefaultField picks one.
QStringList TF_PesquisaGlobal7::fieldNames(const DataSet &dataSet)
{
    QStringList names;
    for (int i = 0; i < dataSet.fieldCount(); ++i)
        names << dataSet.field(i).fieldName();
    return names;
}

void TF_PesquisaGlobal7::placeComponents()
{
    placeSearchArea(54);
    placeStackedCaseButtons(2);
}

QWidget *TF_PesquisaGlobal7::gridWidget() const
{
    return DBGrid1;
}

void TF_PesquisaGlobal7::reopen()
{
    // The client dataset is closed before the SQL is replaced. The text is rebuilt from m_lines on
    // every call, so condition and order changes take effect together.
    cdsMain->close();
    query->setConnection(sharedConnection());
    query->setSql(m_lines.join(QLatin1Char('\n')));
    // The word is bound as a string only when the query has that parameter. m_boundWord is empty
    // until a search fills it through conditionLine.
    if (Param *word = query->params().find(kWordParam)) {
        word->dataType = FieldType::String;
        word->value = Variant(m_boundWord);
    }
    if (m_lines.join(QLatin1Char('\n')).contains(QLatin1Char(':') + kWordParam))
        prepareSearch(sharedConnection());
    cdsMain->open();
}

// ResultField is 1-based: 1 returns field(0). The result stays an empty Variant when the dialog is
// not accepted or the list is empty. An out-of-range index throws only after the dialog closes.
Variant TF_PesquisaGlobal7::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                 pgStyle Style, const QString &OrderField)
{
    cdsMain->close();
    m_lines = {QStringLiteral("SELECT * FROM ("), SQL, engineSql(sharedConnection(), QStringLiteral("PesquisaFimVisao")),
               kWhereMarker, kOrderByMarker};
    // The ORDER BY is added only for a non-blank OrderField, trimmed and quoted by
    // quoteIdentifier.
    if (!OrderField.trimmed().isEmpty())
        m_lines << QStringLiteral("ORDER BY %1").arg(quoteIdentifier(OrderField.trimmed()));
    // Cleared so that the first open binds no word left from an earlier search.
    m_boundWord.clear();
    inPortuguese(kOpenFailed, [this] { reopen(); });

    showWordSearch(Style == pgWordSearch, fieldNames(*cdsMain), DefaultField, DefaultOperator);
    placeComponents();

    Variant result;
    const bool ok = exec() == QDialog::Accepted;
    DBGrid1->moveCursorToCurrentRow();
    if (ok && !cdsMain->isEmpty()) {
        if (ResultField < 1 || ResultField > cdsMain->fieldCount())
            throw Error(QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(ResultField));
        result = cdsMain->field(ResultField - 1).value();
    }
    cdsMain->close();
    return result;
}

void TF_PesquisaGlobal7::B_LocalizaClick(QObject *)
{
    {
        // The wait cursor lasts only for the query, ending before the rows are counted and before
        // B_OKClick.
        WaitCursor wait;
        putCondition(m_lines, conditionLine(sharedConnection(), ComboBox1->currentText(), caseMode(),
                                            ComboBox2->currentText(), Word_Search->text(), &m_boundWord));
        inPortuguese(searchFailed(), [this] { reopen(); });
    }
    if (cdsMain->isEmpty())
        return;
    cdsMain->first();
    int count = 0;
    // Counting stops at 2. No rows leaves the dialog open, exactly one row accepts it at once, and
    // two or more rewind to the first row and end the handler with EAbort so the user can pick.
    while (!cdsMain->eof() && count < 2) {
        ++count;
        cdsMain->next();
    }
    if (count >= 2) {
        cdsMain->first();
        throw EAbort();
    }
    cdsMain->first();
    B_OKClick(this);
}

void TF_PesquisaGlobal7::DBGrid1DblClick(QObject *Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(Field *Column)
{
    WaitCursor wait;
    // Only the ORDER BY line is replaced. The current condition and bound word stay, so the sort
    // applies to the filtered list.
    putOrderBy(m_lines, QStringLiteral("ORDER BY %1").arg(quoteIdentifier(Column->fieldName())));
    inPortuguese(QStringLiteral("Não foi possível ordenar a lista pela coluna %1.").arg(Column->fieldName()),
                 [this] { reopen(); });
}

void TF_PesquisaGlobal7::cdsMainAfterOpen(DataSet *DataSet)
{
    // The name is compared in upper case, so a ROWID column is hidden whatever its case in the
    // SQL.
    for (int i = 0; i < DataSet->fieldCount(); ++i)
        if (DataSet->field(i).fieldName().toUpper() == QLatin1String("ROWID"))
            DataSet->field(i).setVisible(false);
}
