// The search dialogs and the search button on the SQLite stand-in: what the user sees and gets
// back, the statements they build (never holding a typed word), and the keys by mode.
#include "engine/HostDrivers.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "forms/sgDBEdit.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/DataTypeMap.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DataSetModel.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/SpeedButton.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "search/C_PesquisaGlobal_sg.h"
#include "search/sgPesquisa.h"
#include "session/U_Global_Library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// The login the setup writes into the new database and the connection signs in with; the role
// password goes both into the database and into the module's configuration, so the two must match.
const QString kUser = QStringLiteral("operador");
const QString kPassword = QStringLiteral("senha-do-operador");
const QString kRolePassword = QStringLiteral("papel-de-teste-123");

// Products: codes, descriptions (quotes, a percent sign and an underscore among them) and a state.
const char *const kFixture = R"sql(
insert into velka_ven.produto (sequencial_produto, codigo_produto, descricao, unidade) values
 (1, 101, 'PICANHA', '1'), (2, 102, 'ALCATRA', '1'), (3, 103, 'CONTRA FILE', '0'),
 (4, 104, 'FRALDINHA O''BRIEN', '1'), (5, 105, 'COSTELA 50% GORDURA', '0'), (6, 106, 'ACEM_ESPECIAL', '1'),
 (7, 12, 'MAMINHA', '1'), (8, 112, 'PATINHO', '0'), (9, 120, 'LAGARTO', '1');
)sql";

// Upper-case aliases become the list dialog's column names, so its statement reads
// UPPER("DESCRICAO"). Open's numbers count from 1: with (1, 2) the code column is returned and the
// description is searched.
const QString kProducts = QStringLiteral(
    "select codigo_produto as CODIGO, descricao as DESCRICAO from velka_ven.produto");
// Quoted, accented aliases. The grid dialog shows them as column titles and lists them in its
// column box. In packet mode they also become the field names, as gridTitlesFromAliases expects.
const QString kProductsWithAliases = QStringLiteral(
    "select codigo_produto \"Código\", descricao \"Descrição\" from velka_ven.produto");

// Runs `interact` once the dialog is shown (inside its modal loop); a dialog still open after a
// while is cancelled so that a failing test cannot hang.
void whenShown(QDialog *dialog, std::function<void()> interact)
{
    // A zero-delay timer on the dialog fires once the caller is inside Open's modal loop. Until
    // the dialog is visible and is the active modal widget, the lambda re-arms itself for the next
    // event-loop pass.
    QTimer::singleShot(0, dialog, [dialog, interact] {
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog) {
            whenShown(dialog, interact);
            return;
        }
        // Waits for activation so that the simulated keys reach the dialog rather than whatever
        // window had focus before.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        interact();
        // The guard is armed only after interact returns. If the dialog is still visible 10
        // seconds later, done(Rejected) ends the modal loop, Open returns as cancelled and the
        // test's checks report the failure instead of hanging.
        QTimer::singleShot(10000, dialog, [dialog] {
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
    });
}

void typeWord(QLineEdit *edit, const QString &word)
{
    // Focus first so keys go where a user's typing would. Clearing makes the word replace the
    // previous one, and keyClicks sends one key per character, so handlers that react to each
    // keystroke run.
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, word);
}

QStringList columnTexts(const DataSet *data, int field)
{
    // Reads the dataset rather than the grid, so it sees what the data holds whatever is painted.
    // Values come back as text, so integer codes compare as "101".
    QStringList texts;
    for (const Row &row : data->rows())
        texts << row.at(field).toString();
    return texts;
}

QString statement(const QStringList &lines)
{
    // Newline-joined so tests can match across lines, such as the WHERE line followed by the ORDER
    // BY marker.
    return lines.join(QLatin1Char('\n'));
}

// With R213_FOTOS naming a folder, the window as the user sees it goes there as NAME.png.
void photo(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("R213_FOTOS");
    // Without the variable nothing is written, so ordinary runs leave no files.
    if (folder.isEmpty())
        return;
    // Pending layout and paint events run first, so the grab shows the state the last action
    // produced.
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// The codes of the rows whose check box the grid shows ticked.
QStringList tickedInGrid(DBGrid *grid, int codeColumn)
{
    QStringList codes;
    // Column 0 holds the tick box. Only rows present in the model are read, so a ticked row hidden
    // by a header filter or a search is not listed. Codes come in model row order.
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            codes << m->index(r, codeColumn).data().toString();
    return codes;
}

void tick(DBGrid *grid, const QString &code, int codeColumn)
{
    // Sets the check state through the model as a click on the box would. A code absent from the
    // model's rows, for example one a filter hides, fails the test.
    QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, codeColumn).data().toString() == code) {
            QVERIFY(m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row %1 in the grid").arg(code)));
}

// The search dialog a data row names: the shared list or multi-select dialog, or the given grid.
TPesquisaJanela *dialogNamed(const QString &dialog, TF_PesquisaGlobal_sg &grid)
{
    // The two shared dialogs are the globals created in initTestCase. Any other name, "grade" in
    // the data, gets the caller's own grid dialog, which must outlive the returned pointer.
    if (dialog == QLatin1String("lista"))
        return F_PesquisaGlobal7;
    if (dialog == QLatin1String("multipla"))
        return F_PesquisaGlobal7Report;
    return &grid;
}

// The sum of the shown columns' widths.
int columnsWidth(const DBGrid *grid)
{
    // Hidden columns are left out so the total compares directly with the viewport width: equal
    // means the shown columns fill it without a gap or a horizontal scroll.
    int total = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            total += grid->columnWidth(c);
    return total;
}

// What the grid shows: for each row painted in its viewport, top to bottom, the text of the
// given column, read from the cell under that point. A row painted without text (an empty cell
// under a row marker) reads as "?".
QStringList paintedRows(DBGrid *grid, int column)
{
    // Lets pending paints finish so the grab matches the grid's latest rows.
    QCoreApplication::processEvents();
    const QImage image = grid->viewport()->grab().toImage();
    QStringList rows;
    int lastRow = -1;
    // Walks every pixel row of the viewport. indexAt, two pixels into the column, gives the row
    // under that line, and lastRow skips the remaining pixel lines of the same row, so each
    // painted row is reported once, top to bottom.
    for (int y = 0; y < grid->viewport()->height(); ++y) {
        const QModelIndex at = grid->indexAt(QPoint(grid->columnViewportPosition(column) + 2, y));
        if (!at.isValid() || at.row() == lastRow)
            continue;
        lastRow = at.row();
        // Clipped to the viewport so a partly visible bottom row is measured only where it is
        // painted.
        const QRect cell = grid->visualRect(at.siblingAtColumn(column)).intersected(grid->viewport()->rect());
        int dark = 0;
        for (int py = cell.top(); py <= cell.bottom(); ++py)
            for (int px = cell.left(); px <= cell.right(); ++px) {
                // The grab can be larger than the viewport when the device pixel ratio exceeds 1,
                // so logical coordinates are scaled to image pixels. With a ratio of 2, the point
                // (10, 5) reads image pixel (20, 10).
                const QColor c = image.pixelColor(px * image.width() / grid->viewport()->width(),
                                                  py * image.height() / grid->viewport()->height());
                // A pixel whose brightest channel is below 90 counts as text ink. One such pixel
                // is enough for the cell to count as showing text.
                if (std::max({c.red(), c.green(), c.blue()}) < 90)
                    ++dark;
            }
        // A row found under the point but without any dark pixel reads as "?". A blank painted row
        // therefore never equals the model's text in the comparison with firstModelRows.
        rows << (dark > 0 ? at.siblingAtColumn(column).data().toString() : QStringLiteral("?"));
    }
    return rows;
}

// The first rows of the grid's model, as many as the viewport holds whole or in part.
QStringList firstModelRows(DBGrid *grid, int column)
{
    QStringList rows;
    int y = 0;
    // Adds row heights until they reach the viewport height, so a partly visible last row counts.
    // With 20-pixel rows in a 190-pixel viewport, rows start at 0, 20, … 180, giving 10 rows.
    for (int r = 0; r < grid->model()->rowCount() && y < grid->viewport()->height(); ++r) {
        rows << grid->model()->index(r, column).data().toString();
        y += grid->rowHeight(r);
    }
    return rows;
}

// A long list for the packet tests: codes 1 to 500 with their descriptions.
const QString kLongList = QStringLiteral(
    "with recursive n(x) as (select 1 union all select x + 1 from n where x < 500) "
    "select x \"Código\", 'ITEM NUMERO ' || x \"Descrição\" from n");
// A window with an edit, its search button, the description label and another field.
struct ButtonWindow {
    // Declared first, so it is built before the children that take it as parent and destroyed
    // last, its destructor deleting them.
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    TsgPesquisa *button = new TsgPesquisa(&window);
    QLabel *label = new QLabel(&window);
    QLineEdit *other = new QLineEdit(&window);
    // Counts runs of the button's OnClick handler, to check whether the ordinary click follows a
    // pick, a cancel or an aborted parameter step.
    int clicks = 0;

    explicit ButtonWindow(Connection *c)
    {
        auto *layout = new QHBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{edit, button, label, other})
            layout->addWidget(w);
        // Result 1 sends the code column to the edit and ResultDesc 2 sends the description to the
        // label, as the button tests read back: 120 in the edit, LAGARTO in the label.
        TOrvalume *o = button->OrvalumeOptions();
        o->setConnection(c);
        o->setSQL({QStringLiteral("select codigo_produto \"Código\", descricao \"Descrição\""),
                   QStringLiteral("from velka_ven.produto")});
        o->Result = 1;
        o->ResultDesc = 2;
        o->setReturn(edit);
        o->setDescription(label);
        button->setOnClick([this](QObject *) { ++clicks; });
        // Shown and made active so that focus changes produce real exit events for the lookup
        // tests.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // The first grid dialog among the button's children, or null when none exists.
    TF_PesquisaGlobal_sg *nextDialog() { return button->findChildren<TF_PesquisaGlobal_sg *>().value(0); }
};
} // namespace

// Each private slot is a Qt Test case. initTestCase builds one database and one library module for
// all of them. init resets the shared dialogs and the captured texts, and cleanup fails any test
// that produced an error box it did not take out of m_errors.
class TestSearch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owns the library module whose connection every test uses. It is also published through
    // Global_Library, which is cleared before the module is destroyed.
    std::unique_ptr<TGlobal_Library> m_module;
    // Texts the library would show in message boxes, captured by the handler so that tests compare
    // them and no box blocks the run.
    QStringList m_messages;
    // Error box texts. A test that expects one must move it out, as searchErrorsLeadInPortuguese
    // does, or cleanup fails the test.
    QStringList m_errors;

    Connection *connection() { return m_module->DBXConnection; }

    int productCount()
    {
        // Counts straight from the table, not through a dialog, to show that a typed word that
        // looks like a statement changed nothing.
        Query q(connection());
        q.setSql(QStringLiteral("select count(*) from velka_ven.produto"));
        q.open();
        return q.field(0).asInteger();
    }

private slots:
    void initTestCase()
    {
        // Drivers are registered before any connection is opened.
        registerHostDrivers();
        const QString database = m_dir.filePath(QStringLiteral("host.db"));
        // The file lives in the temporary folder, so each run starts from the fixture's nine
        // products only.
        SqliteHostSetup::create(database, false);
        {
            // The administrator handle lives in its own scope so that it is gone before
            // removeDatabase. Qt warns when a connection is removed while a handle to it is still
            // in use.
            QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("admin"), database);
            SqliteHostSetup::setLogin(admin, kUser, kPassword);
            SqliteHostSetup::setRolePassword(admin, QStringLiteral("VELKA_USER"), kRolePassword);
            SqliteHostSetup::executeScript(admin, QString::fromUtf8(kFixture));
            SqliteHostSetup::grantCompany(admin, kUser, 1);
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        LibraryConfig config;
        config.rolePassword = kRolePassword;
        // The module is built only after the database exists and is configured. Its connection is
        // then pointed at the file with the operator's login.
        m_module = std::make_unique<TGlobal_Library>(config);
        connection()->setDatabase(database);
        connection()->setUserName(kUser);
        connection()->setPassword(kPassword);
        connection()->open();
        // Set before createSharedSearchDialogs; cleanupTestCase clears it before the module is
        // reset.
        Global_Library = m_module.get();
        createSharedSearchDialogs();
        // Both handlers append to lists instead of showing boxes, so no test waits on a modal
        // message.
        LibraryApplication::setMessageBoxHandler(
            [this](LibraryApplication::MessageKind, const QString &text) { m_messages << text; });
        LibraryApplication::setErrorBoxHandler([this](const QString &text) { m_errors << text; });
    }

    void cleanupTestCase()
    {
        // The shared dialogs are released while the module and its connection still exist. The
        // check proves both globals went back to null.
        releaseSharedSearchDialogs();
        QVERIFY(!F_PesquisaGlobal7 && !F_PesquisaGlobal7Report);
        Global_Library = nullptr;
        m_module.reset();
    }

    void init()
    {
        m_messages.clear();
        m_errors.clear();
        // The shared dialogs keep their state from one Open to the next;
        // listKeepsTheWordAndHidesRowid relies on that. So each test starts with an empty word and
        // the upper-case button.
        F_PesquisaGlobal7->Word_Search->clear();
        F_PesquisaGlobal7->RadioMaiuscula->setChecked(true);
        F_PesquisaGlobal7Report->Word_Search->clear();
    }

    // Any error box left in m_errors fails the test, with the texts joined into the failure
    // message.
    void cleanup() { QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n')))); }

    // --- the list dialog -------------------------------------------------------------------

    void listSearchByEnterInTheWordBox_data()
    {
        // operador is the 1-based operator index passed to Open. rows and focus are checked only
        // when the dialog stays open, that is, when returned is invalid.
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QVariant>("returned"); // invalid: the dialog stays open
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("focus");
        // One matching row closes the dialog as if OK were pressed and returns that row's code,
        // 101.
        QTest::newRow("one row closes with OK") << 1 << "pica" << QVariant(101) << 1 << "";
        QTest::newRow("two rows: first current, focus stays") << 1 << "co" << QVariant() << 2 << "Word_Search";
        QTest::newRow("no row: empty grid, focus to the grid") << 1 << "xyz" << QVariant() << 0 << "DBGrid1";
        QTest::newRow("single quote compared as typed") << 3 << "o'brien" << QVariant(104) << 1 << "";
        // The percent sign keeps its wildcard meaning: with operator 3 (Contendo), "50%g" matches
        // the text 50, then anything, then G, as in COSTELA 50% GORDURA.
        QTest::newRow("percent keeps its wildcard meaning") << 3 << "50%g" << QVariant(105) << 1 << "";
        // The underscore matches any single character, and the real underscore in ACEM_ESPECIAL
        // satisfies it.
        QTest::newRow("underscore keeps its wildcard meaning") << 1 << "acem_e" << QVariant(106) << 1 << "";
        // The whole text is compared as one bound value, so it matches no description and no
        // statement runs. The test then counts nine products.
        QTest::newRow("statement-looking word finds nothing") << 3 << "x'; delete from velka_ven.produto; --"
                                                              << QVariant() << 0 << "DBGrid1";
        QTest::newRow("double quote finds nothing") << 3 << "\"DESCRICAO\"" << QVariant() << 0 << "DBGrid1";
        // Operator 7 is "greater than" (see gridNarrowsWhileTyping). Among the upper-cased
        // descriptions only PATINHO and PICANHA sort after PAT, hence two rows.
        QTest::newRow("comparison operator") << 7 << "PAT" << QVariant() << 2 << "Word_Search";
    }
    void listSearchByEnterInTheWordBox()
    {
        QFETCH(int, operador);
        QFETCH(QString, word);
        QFETCH(QVariant, returned);
        QFETCH(int, rows);
        QFETCH(QString, focus);
        TF_PesquisaGlobal7 *d = F_PesquisaGlobal7;
        // The -1 starting values make a check fail if interact never ran or the dialog closed
        // before they were read.
        int seenRows = -1;
        QString seenFocus;
        int current = -1;
        QString lines;
        whenShown(d, [&] {
            typeWord(d->Word_Search, word);
            // Return in the word box searches, and a single row also closes the dialog. The
            // statement is read right after, and the rest only while the dialog is still visible.
            QTest::keyClick(d->Word_Search, Qt::Key_Return);
            lines = statement(d->statementLines());
            if (!d->isVisible())
                return;
            seenRows = d->cdsMain->recordCount();
            current = d->cdsMain->recNo();
            seenFocus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        // Open blocks in the modal loop until interact closes the dialog. The code column (1) is
        // returned and the description column (2) is searched.
        const Variant result = d->Open(kProducts, 1, 2, operador, pgWordSearch, QString());
        // The word is bound: the condition line is the same whatever was typed.
        const QString op = Pesquisa::predicado(Pesquisa::operadores().at(operador - 1), QString()).operador;
        QVERIFY2(lines.contains(QStringLiteral("/* Clausula WHERE */\nWHERE UPPER(\"DESCRICAO\") %1 :PESQUISA_PALAVRA\n"
                                               "/* Clausula ORDER BY */").arg(op)),
                 qPrintable(lines));
        // Still nine rows: no typed word, the statement-looking one included, changed the table.
        QCOMPARE(productCount(), 9);
        if (returned.isValid()) {
            QCOMPARE(result.toInt(), returned.toInt());
            return;
        }
        QVERIFY(result.isNull());
        QCOMPARE(seenRows, rows);
        // A non-empty result leaves its first row current (recNo 0); an empty one reports -1.
        QCOMPARE(current, rows ? 0 : -1);
        QCOMPARE(seenFocus, focus);
    }

    void listSecondSearchReplacesTheFirstAndTitleClickKeepsIt()
    {
        TF_PesquisaGlobal7 *d = F_PesquisaGlobal7;
        QStringList codes, descriptions;
        QString lines;
        whenShown(d, [&] {
            d->ComboBox2->setCurrentIndex(2); // Contendo
            typeWord(d->Word_Search, QStringLiteral("A"));
            // F3 runs each search. The second search, with INHA, must replace the first one's
            // condition rather than add to it.
            QTest::keyClick(d->Word_Search, Qt::Key_F3);
            typeWord(d->Word_Search, QStringLiteral("INHA"));
            QTest::keyClick(d->Word_Search, Qt::Key_F3);
            // Clicking the title of column 1, the descriptions, sorts by it and keeps the current
            // search.
            d->DBGrid1->clickTitle(1);
            codes = columnTexts(d->cdsMain, 0);
            descriptions = columnTexts(d->cdsMain, 1);
            lines = statement(d->statementLines());
            QTest::keyClick(d->DBGrid1, Qt::Key_Escape);
        });
        // CODIGO is passed as the starting order. The title click must replace it, as the ORDER BY
        // check shows.
        d->Open(kProducts, 1, 2, 1, pgWordSearch, QStringLiteral("CODIGO"));
        // Contendo INHA matches FRALDINHA O'BRIEN and MAMINHA; the title click puts them in
        // description order.
        QCOMPARE(descriptions, QStringList({"FRALDINHA O'BRIEN", "MAMINHA"}));
        // Exactly one WHERE line shows the second search replaced the first.
        QCOMPARE(lines.count(QRegularExpression(QStringLiteral("^WHERE "), QRegularExpression::MultilineOption)), 1);
        QVERIFY(lines.endsWith(QStringLiteral("/* Clausula ORDER BY */\nORDER BY \"DESCRICAO\"")));
    }

    void listKeysBySingleMode()
    {
        TF_PesquisaGlobal7 *d = F_PesquisaGlobal7;
        QString before, after;
        whenShown(d, [&] {
            // In single mode the search panel is hidden and its menu item disabled, so F3 must
            // leave the statement as it was.
            QVERIFY(d->Panel1->isHidden());
            QVERIFY(!d->Pesquisar1->isEnabled());
            // Row index 2 of the code-ordered rows is 102, ALCATRA (12 and 101 come before it).
            // Result column 2 makes Enter return its description.
            d->cdsMain->moveTo(2);
            before = statement(d->statementLines());
            QTest::keyClick(d->DBGrid1, Qt::Key_F3);
            after = statement(d->statementLines());
            QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        });
        const Variant chosen = d->Open(kProducts + QStringLiteral(" order by codigo_produto"), 2, 1, 1, pgSingle, QString());
        QCOMPARE(chosen.toString(), QStringLiteral("ALCATRA"));
        QCOMPARE(after, before);
        whenShown(d, [&] { QTest::keyClick(d->DBGrid1, Qt::Key_Escape); });
        // Escape gives a null Variant.
        QVERIFY(d->Open(kProducts, 2, 1, 1, pgSingle, QString()).isNull());
    }

    void listKeepsTheWordAndHidesRowid()
    {
        TF_PesquisaGlobal7 *d = F_PesquisaGlobal7;
        // Set before Open; the dialog must keep this word and show it selected, so typing replaces
        // it.
        d->Word_Search->setText(QStringLiteral("zzz"));
        QString chosenColumn, selected;
        QStringList items;
        int visibleColumns = -1;
        whenShown(d, [&] {
            chosenColumn = d->ComboBox1->currentText();
            for (int i = 0; i < d->ComboBox1->count(); ++i)
                items << d->ComboBox1->itemText(i);
            visibleColumns = d->DBGrid1->fieldCount();
            selected = d->Word_Search->selectedText();
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        // Column numbers count rowid. Result column 1 is rowid and search column 3 is DESCRICAO,
        // though the column box and the grid show only CODIGO and DESCRICAO.
        const QString withRowid = QStringLiteral("select rowid, codigo_produto as CODIGO, descricao as DESCRICAO "
                                                 "from velka_ven.produto");
        d->Open(withRowid, 1, 3, 1, pgWordSearch, QString());
        QCOMPARE(items, QStringList({"CODIGO", "DESCRICAO"}));
        QCOMPARE(chosenColumn, QStringLiteral("DESCRICAO"));
        QCOMPARE(visibleColumns, 2);
        QCOMPARE(selected, QStringLiteral("zzz"));
    }

    void listOpenFailureReachesTheCaller()
    {
        // No whenShown is armed: the failure must surface before the modal loop, leave cdsMain
        // closed and reach the caller as EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, F_PesquisaGlobal7->Open(QStringLiteral("select * from nada"), 1, 1, 1,
                                                                         pgWordSearch, QString()));
        QVERIFY(!F_PesquisaGlobal7->cdsMain->active());
        // The Portuguese sentence first, the driver's text after it.
        try {
            F_PesquisaGlobal7->Open(QStringLiteral("select * from nada"), 1, 1, 1, pgWordSearch, QString());
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(Pesquisa::kOpenFailed + QStringLiteral("\nDetalhe: ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("nada")), qPrintable(e.message()));
        }
    }

    // A search the database refuses (its table went away after the rows were loaded): an error box
    // with the Portuguese sentence first and the driver's text as detail; the dialog stays open.
    void searchErrorsLeadInPortuguese_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("list") << "lista";
        QTest::newRow("multi-select") << "multipla";
        QTest::newRow("grid in packets") << "grade";
    }

    void searchErrorsLeadInPortuguese()
    {
        QFETCH(QString, dialog);
        // Runs a statement on the shared connection, outside any dialog.
        const auto run = [this](const QString &sql) {
            Statement s(connection());
            s.setSql(sql);
            s.execute();
        };
        // A copy of the products table, so that dropping it breaks only this test's searches. The
        // scope guard drops it again if the test ends early.
        run(QStringLiteral("create table velka_ven.efemera as select codigo_produto, descricao from velka_ven.produto"));
        const auto drop = qScopeGuard([&] { run(QStringLiteral("drop table if exists velka_ven.efemera")); });
        // Built in every case so that dialogNamed can return it for "grade".
        TF_PesquisaGlobal_sg grid;
        grid.qryPesquisa->setConnection(connection());
        TPesquisaJanela *d = dialogNamed(dialog, grid);
        QStringList errors;
        bool stillOpen = false;
        whenShown(d, [&] {
            // The table is dropped after the dialog loaded its rows, so the search that follows is
            // the first statement to fail.
            run(QStringLiteral("drop table velka_ven.efemera"));
            typeWord(d->Word_Search, QStringLiteral("PICA"));
            // The grid dialog is searched with Return; the list and multi-select dialogs with F3.
            QTest::keyClick(d->Word_Search, dialog == QLatin1String("grade") ? Qt::Key_Return : Qt::Key_F3);
            // Moved out of m_errors so cleanup does not fail the test for the box it expects.
            errors = m_errors;
            m_errors.clear();
            stillOpen = d->isVisible();
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        const QString sql = QStringLiteral("select codigo_produto as CODIGO, descricao as DESCRICAO from velka_ven.efemera");
        if (dialog == QLatin1String("lista")) {
            F_PesquisaGlobal7->Open(sql, 1, 2, 1, pgWordSearch, QString());
        } else if (dialog == QLatin1String("multipla")) {
            // The multi-select dialog's Open takes no arguments; its parameters struct carries the
            // statement.
            F_PesquisaGlobal7Report->parametrosPesquisa.Sql = sql;
            F_PesquisaGlobal7Report->Open();
        } else {
            grid.Open(QStringLiteral("select codigo_produto \"Código\", descricao \"Descrição\" from velka_ven.efemera"), 1, 2, 1,
                      pgWordSearch, 50, QString());
        }
        QVERIFY(stillOpen);
        QVERIFY(!errors.isEmpty());
        const QString sentence = QStringLiteral("Não foi possível pesquisar \"PICA\" na coluna");
        const QString openSentence = Pesquisa::kOpenFailed;
        // Either sentence may lead the first error box: the search sentence naming the word, or
        // the open-failure one.
        QVERIFY2(errors.front().startsWith(sentence) || errors.front().startsWith(openSentence), qPrintable(errors.front()));
        // The detail part, after "\nDetalhe: ", must name the dropped table. This puts the
        // driver's text after the Portuguese sentence.
        const int detail = int(errors.front().indexOf(QStringLiteral("\nDetalhe: ")));
        QVERIFY2(detail > 0, qPrintable(errors.front()));
        QVERIFY2(errors.front().indexOf(QStringLiteral("efemera"), detail) > detail, qPrintable(errors.front()));
    }

    // Down, Up, PgDn and PgUp in the word box move the grid's current row; the focus stays in the
    // word box, and OK hands back the row the grid highlights.
    void wordBoxKeysMoveTheGrid_data()
    {
        QTest::addColumn<int>("packet");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");
        // Rows come in code order: 12, 101, 102, 103 and so on. Three Downs from row 0 reach row
        // 3, code 103.
        QTest::newRow("all rows: Down three times") << -1 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3;
        QTest::newRow("all rows: Down, Down, Up") << -1 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1;
        // Packets of 4: two Downs stay in the first packet and reach row 2, code 102.
        QTest::newRow("packets: Down twice") << 4 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
        // PgDn and then PgUp return to row 0, whatever the page size.
        QTest::newRow("all rows: PgDn, PgUp") << -1 << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0;
    }
    void wordBoxKeysMoveTheGrid()
    {
        QFETCH(int, packet);
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        int current = -1, gridRow = -1;
        QString focus;
        whenShown(&d, [&] {
            d.Word_Search->setFocus();
            for (int key : keys)
                QTest::keyClick(d.Word_Search, Qt::Key(key));
            // Dataset record and grid row are read separately; the test needs both to agree with
            // the expected row.
            current = d.cdsPesquisa->recNo();
            gridRow = d.cxGrid1->currentIndex().row();
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            d.B_OK->click();
        });
        // Packet -1 loads all rows and 4 loads four at a time. Operator 3 is Contendo.
        const Variant chosen = d.Open(kProductsWithAliases + QStringLiteral(" order by codigo_produto"), 1, 2, 3,
                                      pgWordSearch, packet, QString());
        // In code order 12 comes first, so row index i maps to codes.at(i); row 3 maps to 103.
        const QStringList codes{"12", "101", "102", "103", "104", "105", "106", "112", "120"};
        QCOMPARE(focus, QStringLiteral("Word_Search"));
        QCOMPARE(current, row);
        QCOMPARE(gridRow, row);
        QCOMPARE(chosen.toString(), codes.at(row));
    }

    void listWordBoxPageDownMovesTheGrid()
    {
        TF_PesquisaGlobal7 *d = F_PesquisaGlobal7;
        int afterDown = -1, afterPageDown = -1;
        whenShown(d, [&] {
            // Down from row 0 reaches row 1. PgDn must then move further; how far depends on the
            // viewport height, so only "further" is checked.
            QTest::keyClick(d->Word_Search, Qt::Key_Down);
            afterDown = d->cdsMain->recNo();
            QTest::keyClick(d->Word_Search, Qt::Key_PageDown);
            afterPageDown = d->cdsMain->recNo();
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        d->Open(kProducts, 1, 2, 1, pgWordSearch, QString());
        QCOMPARE(afterDown, 1);
        QVERIFY2(afterPageDown > afterDown, qPrintable(QString::number(afterPageDown)));
    }

    // --- the multi-select dialog -----------------------------------------------------------

    void multiSelect_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("returned");
        // The where clause leaves one row, and that row comes back even without a tick.
        QTest::newRow("one row comes back though not ticked") << "where codigo_produto = 101" << QStringList() << QStringList{"101"};
        QTest::newRow("none ticked: empty list") << "" << QStringList() << QStringList();
        // Ticked 106 and then 102, but returned in the query's code order: 102, 106.
        QTest::newRow("ticked rows in the result's order") << "" << QStringList{"106", "102"} << QStringList{"102", "106"};
    }
    void multiSelect()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, returned);
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        // SEL, the first column, carries the tick. CODIGO, the second, is what the list returns.
        // %1 places the optional where clause before the ORDER BY.
        d->parametrosPesquisa.Sql = QStringLiteral("select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO "
                                                   "from velka_ven.produto %1 order by codigo_produto").arg(where);
        // Multiple selection must be asked for before each Open, which clears the flag again, as
        // the last check shows.
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        whenShown(d, [&] {
            QVERIFY(!d->pnlMultiplasSelecao->isHidden());
            QVERIFY(d->pnlAtivo->isHidden());
            for (const QString &code : ticked) {
                // locate makes the row current, so recNo gives its model row for the tick cell in
                // column 0.
                QVERIFY(d->cdsMain->locate(QStringLiteral("CODIGO"), Variant(code.toInt())));
                const QModelIndex cell = d->cxGrid1->dataModel()->index(d->cdsMain->recNo(), 0);
                QVERIFY(d->cxGrid1->dataModel()->setData(cell, Qt::Checked, Qt::CheckStateRole));
            }
            d->cxGrid1->setFocus();
            // Enter in the grid confirms, like OK.
            QTest::keyClick(d->cxGrid1, Qt::Key_Return);
        });
        // An owned list that must be non-null after a confirm, even when it is empty.
        const std::unique_ptr<QStringList> list = d->Open();
        QVERIFY(list);
        QCOMPARE(*list, returned);
        QVERIFY(!d->parametrosPesquisa.utilizaMultiplasSelecao);
    }

    void multiCancelGivesNoListAndResetsTheParameters()
    {
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        d->parametrosPesquisa.Sql = kProducts;
        d->parametrosPesquisa.ResultField = 2;
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        whenShown(d, [&] { QTest::keyClick(d->Word_Search, Qt::Key_Escape); });
        // Cancel gives a null list and still resets the parameters to their defaults, so a caller
        // must fill them in before every Open.
        QVERIFY(!d->Open());
        QVERIFY(d->parametrosPesquisa.Sql.isEmpty());
        QCOMPARE(d->parametrosPesquisa.ResultField.toInt(), 1);
        QCOMPARE(d->parametrosPesquisa.DefaultOperator.toInt(), 3);
        QVERIFY(!d->parametrosPesquisa.utilizaMultiplasSelecao);
    }

    void multiStateFilter()
    {
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        // No state column named by the caller: a query that mentions ATIVO turns the filter on.
        d->parametrosPesquisa.Sql = QStringLiteral("select codigo_produto as CODIGO, descricao as DESCRICAO, "
                                                   "cast(unidade as integer) as ATIVO from velka_ven.produto");
        QStringList active, inactive, both;
        int beforeRefusal = -1, afterRefusal = -1;
        QColor inactiveColour;
        whenShown(d, [&] {
            QVERIFY(!d->pnlAtivo->isHidden());
            active = columnTexts(d->cdsMain, 0);
            d->chkAtivos->setChecked(false); // neither box: refused with the message, nothing searched
            // The refusal searched nothing, so the six active rows stay.
            beforeRefusal = d->cdsMain->recordCount();
            // Inactive only: 103, 105 and 112, whose unidade is '0'.
            d->chkInativos->setChecked(true);
            inactive = columnTexts(d->cdsMain, 0);
            d->chkAtivos->setChecked(true);
            both = columnTexts(d->cdsMain, 0);
            // Both boxes ticked: all nine rows.
            afterRefusal = d->cdsMain->recordCount();
            QColor text, background;
            d->cxGrid1DBTableView1CustomDrawCell(2, false, text, background); // 103 is inactive
            inactiveColour = text;
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        d->Open();
        QCOMPARE(m_messages, QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
        // Active rows are those with unidade '1', in the table's stored order because the
        // statement has no ORDER BY.
        QCOMPARE(active, QStringList({"101", "102", "104", "106", "12", "120"}));
        QCOMPARE(beforeRefusal, 6);
        QCOMPARE(inactive, QStringList({"103", "105", "112"}));
        QCOMPARE(afterRefusal, 9);
        QCOMPARE(both.size(), 9);
        QCOMPARE(inactiveColour, QColor(Qt::red));
    }

    void multiSelectAllAfterAHeaderFilter()
    {
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        d->parametrosPesquisa.Sql = QStringLiteral("select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO "
                                                   "from velka_ven.produto order by codigo_produto");
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        int shown = -1;
        whenShown(d, [&] {
            // A header filter on column 2, DESCRICAO, keeps two rows. Select All must tick only
            // those, and the list comes back in code order: 12, 101.
            d->cxGrid1->setColumnFilter(2, {QStringLiteral("PICANHA"), QStringLiteral("MAMINHA")});
            shown = d->cdsMain->recordCount();
            d->b_SelecionarTodos->click();
            d->cxGrid1->setFocus();
            QTest::keyClick(d->cxGrid1, Qt::Key_Return);
        });
        const std::unique_ptr<QStringList> list = d->Open();
        QCOMPARE(shown, 2);
        QVERIFY(list);
        QCOMPARE(*list, QStringList({"12", "101"}));
    }

    // Ticks belong to the row's key: a new search, the state boxes and the header filters keep
    // them, and OK hands back every ticked row in the query's order, also those not shown.
    void multiTicksKeptAcrossSearches_data()
    {
        QTest::addColumn<QString>("lastWord");
        QTest::newRow("back to every row") << "";
        QTest::newRow("OK while the search shows two rows") << "INHA";
    }
    void multiTicksKeptAcrossSearches()
    {
        QFETCH(QString, lastWord);
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        d->parametrosPesquisa.Sql = QStringLiteral("select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO "
                                                   "from velka_ven.produto order by codigo_produto");
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        QStringList afterFilter, afterSearch, afterAll;
        whenShown(d, [&] {
            // Model column 1 holds CODIGO; column 0 is the tick box.
            tick(d->cxGrid1, QStringLiteral("102"), 1);
            tick(d->cxGrid1, QStringLiteral("106"), 1);
            // A header filter hides 106; 101 is ticked among the rows it shows.
            d->cxGrid1->setColumnFilter(2, {QStringLiteral("PICANHA"), QStringLiteral("ALCATRA")});
            tick(d->cxGrid1, QStringLiteral("101"), 1);
            afterFilter = tickedInGrid(d->cxGrid1, 1);
            // Filters are cleared before searching, so the search alone decides the rows shown.
            d->cxGrid1->clearColumnFilters();
            // INHA shows FRALDINHA O'BRIEN (104) and MAMINHA (12). After 12 is ticked it is the
            // only tick among these rows, even though 101, 102 and 106 keep theirs.
            typeWord(d->Word_Search, QStringLiteral("INHA"));
            QTest::keyClick(d->Word_Search, Qt::Key_F3);
            tick(d->cxGrid1, QStringLiteral("12"), 1);
            afterSearch = tickedInGrid(d->cxGrid1, 1);
            // An empty word searches everything again, and all four ticks reappear in code order.
            d->Word_Search->clear();
            QTest::keyClick(d->Word_Search, Qt::Key_F3);
            afterAll = tickedInGrid(d->cxGrid1, 1);
            if (!lastWord.isEmpty()) {
                typeWord(d->Word_Search, lastWord);
                QTest::keyClick(d->Word_Search, Qt::Key_F3);
            }
            // In the INHA row, OK comes while only 104 and 12 are shown, yet 101, 102 and 106 must
            // still be returned.
            d->B_OK->click();
        });
        const std::unique_ptr<QStringList> list = d->Open();
        QCOMPARE(afterFilter, QStringList({"101", "102"}));
        QCOMPARE(afterSearch, QStringList{"12"});
        QCOMPARE(afterAll, QStringList({"12", "101", "102", "106"}));
        QVERIFY(list);
        QCOMPARE(*list, QStringList({"12", "101", "102", "106"}));
    }

    void multiStateBoxesKeepTheTicks()
    {
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        d->parametrosPesquisa.Sql = QStringLiteral("select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO, "
                                                   "cast(unidade as integer) as ATIVO from velka_ven.produto "
                                                   "order by codigo_produto");
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        QStringList both;
        whenShown(d, [&] {
            tick(d->cxGrid1, QStringLiteral("101"), 1); // active
            d->chkInativos->setChecked(true);
            tick(d->cxGrid1, QStringLiteral("103"), 1); // inactive, shown now
            d->chkAtivos->setChecked(false);             // inactive rows only
            d->chkAtivos->setChecked(true);
            // Turning the active box off and on again hid 101 for a while; its tick must survive.
            both = tickedInGrid(d->cxGrid1, 1);
            d->B_OK->click();
        });
        const std::unique_ptr<QStringList> list = d->Open();
        QCOMPARE(both, QStringList({"101", "103"}));
        QVERIFY(list);
        QCOMPARE(*list, QStringList({"101", "103"}));
    }

    // The highlighted row's tick box is drawn as on every other row: a white box with a dark tick
    // when ticked, over the highlight colour.
    void multiTickedHighlightedRowShowsItsTick()
    {
        TF_PesquisaGlobal7Report *d = F_PesquisaGlobal7Report;
        d->parametrosPesquisa.Sql = QStringLiteral("select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO "
                                                   "from velka_ven.produto order by codigo_produto");
        d->parametrosPesquisa.utilizaMultiplasSelecao = true;
        // Counts pixels under the same darkness threshold as paintedRows, as a measure of how much
        // tick mark a cell shows.
        auto darkPixels = [](const QImage &image) {
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::max({c.red(), c.green(), c.blue()}) < 90)
                        ++dark;
                }
            return dark;
        };
        int tickedHighlighted = -1, clearHighlighted = -1, tickedPlain = -1;
        whenShown(d, [&] {
            tick(d->cxGrid1, QStringLiteral("101"), 1);
            tick(d->cxGrid1, QStringLiteral("102"), 1);
            const auto cell = [&](int row) {
                // Repainted before each grab so the grab shows the current row's highlight.
                d->cxGrid1->viewport()->repaint();
                const QRect r = d->cxGrid1->visualRect(d->cxGrid1->model()->index(row, 0));
                return d->cxGrid1->viewport()->grab(r).toImage();
            };
            // In code order, row 1 is 101 (ticked and now highlighted) and row 2 is 102 (ticked,
            // not highlighted).
            d->cdsMain->moveTo(1); // 101, ticked
            tickedHighlighted = darkPixels(cell(1));
            tickedPlain = darkPixels(cell(2));
            d->cdsMain->moveTo(0); // 12, not ticked
            clearHighlighted = darkPixels(cell(0));
            photo(d, QStringLiteral("multipla-marcada-destacada"));
            QTest::keyClick(d->cxGrid1, Qt::Key_Escape);
        });
        d->Open();
        QVERIFY2(tickedPlain > 0, qPrintable(QString::number(tickedPlain)));
        // The highlighted tick must keep at least half the dark pixels of a plain one: 40 in the
        // plain cell need 20 under the highlight. An unticked highlighted cell must show fewer
        // dark pixels than the ticked one.
        QVERIFY2(tickedHighlighted >= tickedPlain / 2, qPrintable(QStringLiteral("%1 %2").arg(tickedHighlighted).arg(tickedPlain)));
        QVERIFY2(clearHighlighted < tickedHighlighted, qPrintable(QStringLiteral("%1 %2").arg(clearHighlighted).arg(tickedHighlighted)));
    }

    // Columns fit their content within the window; the widest text column takes the rest, also
    // after the window grows.
    void columnsFitTheWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("list") << "lista";
        QTest::newRow("multi-select with three columns") << "multipla";
        QTest::newRow("grid") << "grade";
    }
    void columnsFitTheWindow()
    {
        QFETCH(QString, dialog);
        TF_PesquisaGlobal_sg grid;
        grid.qryPesquisa->setConnection(connection());
        TPesquisaJanela *d = dialogNamed(dialog, grid);
        // Kept so the dialog can be set back to this size; the shared dialogs keep their size for
        // later tests.
        const QSize designed = d->size();
        QList<int> filled, grown;
        QStringList clipped;
        whenShown(d, [&] {
            auto *view = qobject_cast<DBGrid *>(d->findChild<DBGrid *>());
            // A shown column narrower than its content's size hint counts as clipped.
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c) && view->columnWidth(c) < static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c))
                    clipped << view->model()->headerData(c, Qt::Horizontal).toString();
            // Total column width against viewport width. Equal means no gap and no horizontal
            // scroll.
            filled = {columnsWidth(view), view->viewport()->width()};
            // 250 pixels wider. The widest text column must take the new room, so the two widths
            // still match and the viewport is wider than before.
            d->resize(d->width() + 250, d->height() + 40);
            QCoreApplication::processEvents();
            grown = {columnsWidth(view), view->viewport()->width()};
            d->resize(designed);
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        if (dialog == QLatin1String("lista")) {
            F_PesquisaGlobal7->Open(kProducts, 1, 2, 1, pgWordSearch, QString());
        } else if (dialog == QLatin1String("multipla")) {
            F_PesquisaGlobal7Report->parametrosPesquisa.Sql = QStringLiteral(
                "select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO from velka_ven.produto");
            F_PesquisaGlobal7Report->parametrosPesquisa.utilizaMultiplasSelecao = true;
            F_PesquisaGlobal7Report->Open();
        } else {
            // Packet -1 loads every row before the widths are measured.
            grid.Open(kProductsWithAliases, 1, 2, 3, pgWordSearch, -1, QString());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char(','))));
        QCOMPARE(filled.value(0), filled.value(1));
        QCOMPARE(grown.value(0), grown.value(1));
        QVERIFY(grown.value(1) > filled.value(1));
    }

    // Every piece of every search dialog lies inside its window, the case buttons show their whole
    // text and leave the word box alone.
    void dialogsShowEverything_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("list") << "lista";
        QTest::newRow("multi-select") << "multipla";
        QTest::newRow("grid") << "grade";
    }
    void dialogsShowEverything()
    {
        QFETCH(QString, dialog);
        TF_PesquisaGlobal_sg grid;
        grid.qryPesquisa->setConnection(connection());
        TPesquisaJanela *d = dialogNamed(dialog, grid);
        QStringList outside, clipped;
        // Starts true so the test fails if the interaction never ran.
        bool overlaps = true;
        QString title;
        whenShown(d, [&] {
            title = d->windowTitle().trimmed();
            const auto collectOutside = [&](const QString &when) {
                const QRect window = d->rect();
                for (QWidget *w : d->findChildren<QWidget *>()) {
                    // Hidden widgets and separate windows such as popups are skipped. Every other
                    // child must lie wholly inside the dialog's rectangle.
                    if (!w->isVisible() || w->isWindow())
                        continue;
                    const QRect inWindow(w->mapTo(d, QPoint(0, 0)), w->size());
                    if (!window.contains(inWindow))
                        outside << when + w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
                }
            };
            // Made as narrow as 350 pixels, the window keeps the width its search panel needs.
            const QSize designed = d->size();
            d->resize(350, designed.height());
            QCoreApplication::processEvents();
            collectOutside(QStringLiteral("at 350: "));
            // A word box under 60 pixels wide at this size counts as clipped.
            if (d->Word_Search->width() < 60)
                clipped << QStringLiteral("Word_Search at 350");
            photo(d, QStringLiteral("estreita-") + dialog);
            d->resize(designed);
            QCoreApplication::processEvents();
            collectOutside(QString());
            // Each case button must be at least as wide as its size hint, so its text shows whole.
            for (QRadioButton *r : {d->RadioMaiuscula, d->RadioMinuscula, d->RadioIdentico})
                if (r->width() < r->sizeHint().width())
                    clipped << r->objectName();
            const QRect word(d->Word_Search->mapTo(d, QPoint(0, 0)), d->Word_Search->size());
            overlaps = false;
            // Any case button whose rectangle meets the word box's rectangle counts as an overlap.
            for (QRadioButton *r : {d->RadioMaiuscula, d->RadioMinuscula, d->RadioIdentico})
                overlaps = overlaps || word.intersects(QRect(r->mapTo(d, QPoint(0, 0)), r->size()));
            photo(d, QStringLiteral("inteira-") + dialog);
            QTest::keyClick(d->Word_Search, Qt::Key_Escape);
        });
        if (dialog == QLatin1String("lista")) {
            F_PesquisaGlobal7->Open(kProducts, 1, 2, 1, pgWordSearch, QString());
        } else if (dialog == QLatin1String("multipla")) {
            F_PesquisaGlobal7Report->parametrosPesquisa.Sql = kProducts;
            F_PesquisaGlobal7Report->parametrosPesquisa.utilizaMultiplasSelecao = true;
            F_PesquisaGlobal7Report->Open();
        } else {
            grid.Open(kProductsWithAliases, 1, 2, 3, pgWordSearch, 3, QString());
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(','))));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char(','))));
        QVERIFY(!overlaps);
        // The title bar says what the window is (an empty title shows the program's name).
        QCOMPARE(title, QStringLiteral("Pesquisa"));
    }

    // --- the grid dialog -------------------------------------------------------------------

    void gridTitlesFromAliases_data()
    {
        QTest::addColumn<int>("packet");
        QTest::addColumn<QString>("firstField");
        // Loading all rows, the dataset fields keep the table's column names, while titles and
        // column box still show the aliases.
        QTest::newRow("all rows: plain field names") << -1 << "codigo_produto";
        // In packets the aliases themselves become the field names.
        QTest::newRow("packets: the aliases are the names") << 3 << "Código";
    }
    void gridTitlesFromAliases()
    {
        QFETCH(int, packet);
        QFETCH(QString, firstField);
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        QStringList titles, items;
        QString field;
        whenShown(&d, [&] {
            for (int c = 0; c < d.cxGrid1->fieldCount(); ++c)
                titles << d.cxGrid1->model()->headerData(c, Qt::Horizontal).toString();
            for (int i = 0; i < d.ComboBox1->count(); ++i)
                items << d.ComboBox1->itemText(i);
            // Field 0's name depends on the packet mode, hence the two expected values.
            field = d.cdsPesquisa->field(0).fieldName();
            QTest::keyClick(d.cxGrid1, Qt::Key_Escape);
        });
        d.Open(kProductsWithAliases, 1, 2, 3, pgWordSearch, packet, QString());
        QCOMPARE(titles, QStringList({"Código", "Descrição"}));
        QCOMPARE(items, QStringList({"Código", "Descrição"}));
        QCOMPARE(field, firstField);
    }

    void gridNamesAreCollectedOnce()
    {
        // The repeated alias "A" is listed once, in first-seen order.
        QCOMPARE(Pesquisa::quotedNames(QStringLiteral("select a \"A\", b \"B\", c \"A\" from t")), QStringList({"A", "B"}));
        // Removing the quoted names keeps the spaces around them: "a \"A\", b \"B\" from" becomes
        // "a , b  from", with a double space.
        QCOMPARE(Pesquisa::withoutQuotedNames(QStringLiteral("select a \"A\", b \"B\" from t")),
                 QStringLiteral("select a , b  from t"));
    }

    void gridNarrowsWhileTyping_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("codes");
        // Contendo INHA over descriptions in description order: FRALDINHA O'BRIEN (104) comes
        // before MAMINHA (12).
        QTest::newRow("Contendo on text") << 2 << 3 << "INHA" << QStringList{"104", "12"};
        // On an integer column Contendo compares for equality, so 12 finds only 12, not 112 or
        // 120.
        QTest::newRow("Contendo 12 on an integer: equal only") << 1 << 3 << "12" << QStringList{"12"};
        // Greater than 110 gives 120 and 112, listed in description order: LAGARTO before PATINHO.
        QTest::newRow("greater than on an integer") << 1 << 7 << "110" << QStringList{"120", "112"};
        QTest::newRow("Minúsculas maps the word only") << 2 << 1 << "pic" << QStringList{"101"};
        QTest::newRow("percent inside the word") << 2 << 3 << "50%G" << QStringList{"105"};
    }
    void gridNarrowsWhileTyping()
    {
        QFETCH(int, column);
        QFETCH(int, operador);
        QFETCH(QString, word);
        QFETCH(QStringList, codes);
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        QStringList narrowed;
        int afterClearing = -1;
        whenShown(&d, [&] {
            // The combo boxes count from 0, while the data's column and operator count from 1.
            d.ComboBox1->setCurrentIndex(column - 1);
            d.ComboBox2->setCurrentIndex(operador - 1);
            // Sent without clearing or focusing first; each keystroke narrows the grid.
            QTest::keyClicks(d.Word_Search, word);
            QStringList rows = columnTexts(d.cdsPesquisa, 0);
            narrowed = rows;
            // Clearing the word brings back all nine rows.
            d.Word_Search->clear();
            afterClearing = d.cdsPesquisa->recordCount();
            QTest::keyClick(d.Word_Search, Qt::Key_Escape);
        });
        d.Open(kProductsWithAliases + QStringLiteral(" order by descricao"), 1, column, operador, pgWordSearch, -1,
               QString());
        QCOMPARE(narrowed, codes);
        QCOMPARE(afterClearing, 9);
    }

    void gridSortsThroughTheDatabaseInPackets()
    {
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        int firstFetch = -1;
        // Records the fetched count at the first open only, to prove the first fetch brought a
        // packet of 3.
        connect(d.cdsPesquisa, &DataSet::opened, this, [&] {
            if (firstFetch < 0)
                firstFetch = d.cdsPesquisa->fetchedCount();
        });
        QStringList descending, searched;
        QString sorted, unsorted;
        bool stillOpen = false;
        whenShown(&d, [&] {
            d.cxGrid1->clickTitle(1); // ascending
            d.cxGrid1->clickTitle(1); // the header shows descending; the rows still come ascending
            sorted = statement(d.statementLines());
            // Every packet is fetched so that the first three rows show the database's ascending
            // order.
            while (d.cdsPesquisa->hasMoreRows())
                d.cdsPesquisa->getNextPacket();
            descending = columnTexts(d.cdsPesquisa, 1).mid(0, 3);
            typeWord(d.Word_Search, QStringLiteral("PICA"));
            // In packet mode Return searches. The dialog must stay open even though only one row
            // is found.
            QTest::keyClick(d.Word_Search, Qt::Key_Return);
            stillOpen = d.isVisible();
            searched = columnTexts(d.cdsPesquisa, 1);
            // A Ctrl+click on the title drops the sort: the ORDER BY marker stays with nothing
            // after it, while the WHERE line remains.
            d.cxGrid1->clickTitle(1, Qt::ControlModifier);
            unsorted = statement(d.statementLines());
            QTest::keyClick(d.cxGrid1, Qt::Key_Escape);
        });
        d.Open(kProductsWithAliases, 1, 2, 1, pgWordSearch, 3, QString());
        QCOMPARE(firstFetch, 3);
        QVERIFY(sorted.endsWith(QStringLiteral("/* Clausula ORDER BY */\nORDER BY \"Descrição\" ASC")));
        QCOMPARE(descending, QStringList({"ACEM_ESPECIAL", "ALCATRA", "CONTRA FILE"}));
        QVERIFY(stillOpen);
        QCOMPARE(searched, QStringList{"PICANHA"});
        QVERIFY(unsorted.endsWith(QStringLiteral("/* Clausula ORDER BY */")));
        QVERIFY(unsorted.contains(QStringLiteral("WHERE UPPER(\"Descrição\") LIKE")));
    }

    // Ctrl+End reaches the last row of the result in one press, in packets too; the highlighted
    // row is on screen, clear of the footer, and Enter hands it back.
    void gridCtrlEndReachesTheLastRow_data()
    {
        QTest::addColumn<int>("packet");
        QTest::newRow("packets of 20") << 20;
        QTest::newRow("all rows") << -1;
    }
    void gridCtrlEndReachesTheLastRow()
    {
        QFETCH(int, packet);
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        int current = -1, gridRow = -1;
        bool onScreen = false;
        whenShown(&d, [&] {
            d.cxGrid1->setFocus();
            // A single Ctrl+End must fetch the remaining packets and move to row 499, the 500th.
            QTest::keyClick(d.cxGrid1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            current = d.cdsPesquisa->recNo();
            gridRow = d.cxGrid1->currentIndex().row();
            // The current row's rectangle must lie wholly inside the viewport, clear of any footer
            // below it.
            onScreen = d.cxGrid1->viewport()->rect().contains(d.cxGrid1->visualRect(d.cxGrid1->currentIndex()));
            QTest::keyClick(d.cxGrid1, Qt::Key_Return);
        });
        const Variant chosen = d.Open(kLongList, 1, 2, 3, pgWordSearch, packet, QString());
        QCOMPARE(current, 499);
        QCOMPARE(gridRow, 499);
        QVERIFY(onScreen);
        // Enter returns column 1, the number 500.
        QCOMPARE(chosen.toInt(), 500);
    }

    // After every search and sort the grid shows the result's first rows from its top, the
    // highlighted row is one of them and Enter hands that row back.
    void gridShowsTheRowsItFinds_data()
    {
        QTest::addColumn<int>("packet");
        QTest::newRow("all rows") << -1;
        QTest::newRow("packets of 10") << 10;
    }
    void gridShowsTheRowsItFinds()
    {
        QFETCH(int, packet);
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        QStringList failures;
        QString highlighted;
        // rows: how many the search finds; the grid shows as many of them as it has room for.
        const auto check = [&](const QString &step, int rows) {
            const QStringList painted = paintedRows(d.cxGrid1, 1);
            const QStringList expected = firstModelRows(d.cxGrid1, 1);
            // Rows that fit whole: a 190-pixel viewport over 20-pixel rows gives 9. Fewer painted
            // rows than min(rows, room) means a blank gap.
            const int room = d.cxGrid1->viewport()->height() / d.cxGrid1->rowHeight(0);
            if (painted.size() < std::min(rows, room) || painted != expected)
                failures << QStringLiteral("%1: %2 rows, painted [%3], expected [%4]")
                                .arg(step)
                                .arg(d.cxGrid1->model()->rowCount())
                                .arg(painted.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
            const QModelIndex current = d.cxGrid1->currentIndex();
            // Whenever the search finds rows, the highlighted row must be painted and be the
            // dataset's current record.
            if (rows > 0 && (!current.isValid() || !painted.contains(current.siblingAtColumn(1).data().toString())
                             || current.row() != d.cdsPesquisa->recNo()))
                failures << step + QStringLiteral(": the highlighted row is not on screen");
            // The last check's highlighted code is what Enter must return.
            if (current.isValid())
                highlighted = current.siblingAtColumn(0).data().toString();
        };
        const auto search = [&](const QString &word) {
            typeWord(d.Word_Search, word);
            // With packets, typing alone does not search; Return runs the search. With all rows,
            // typing narrows as it goes.
            if (packet != -1)
                QTest::keyClick(d.Word_Search, Qt::Key_Return);
        };
        whenShown(&d, [&] {
            check(QStringLiteral("opened"), 500);
            d.cxGrid1->setFocus();
            // Moves to the last row first, so the following search must bring the grid back to its
            // top.
            QTest::keyClick(d.cxGrid1, Qt::Key_End, Qt::ControlModifier);
            search(QStringLiteral("NUMERO 49"));
            // Row counts follow kLongList: 11 rows for NUMERO 49, 1 for NUMERO 499, 111 for NUMERO
            // 4, and 11 again for NUMERO 12 (12 and 120 to 129).
            check(QStringLiteral("narrowed from the last row"), 11);
            search(QStringLiteral("NUMERO 499"));
            check(QStringLiteral("narrowed to one row"), 1);
            search(QStringLiteral("NUMERO 4"));
            check(QStringLiteral("widened"), 111);
            // Sorting by the description title must also show the first rows from the top.
            d.cxGrid1->clickTitle(1);
            check(QStringLiteral("sorted"), 111);
            search(QString());
            check(QStringLiteral("cleared"), 500);
            search(QStringLiteral("NUMERO 12"));
            check(QStringLiteral("narrowed again"), 11);
            d.cxGrid1->setFocus();
            // One Down from the top row; the highlight must stay on a painted row matching recNo.
            QTest::keyClick(d.cxGrid1, Qt::Key_Down);
            check(QStringLiteral("moved down"), 11);
            photo(&d, QStringLiteral("grade-pesquisa-") + QString::number(packet));
            QTest::keyClick(d.cxGrid1, Qt::Key_Return);
        });
        const Variant chosen = d.Open(kLongList, 1, 2, 3, pgWordSearch, packet, QString());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // The returned code must be the code highlighted in the last check.
        QCOMPARE(QString::number(chosen.toInt()), highlighted);
    }

    void gridCancelGivesNull()
    {
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(connection());
        whenShown(&d, [&] {
            // Escape returns null even after a row was made current.
            d.cdsPesquisa->moveTo(3);
            QTest::keyClick(d.cxGrid1, Qt::Key_Escape);
        });
        QVERIFY(d.Open(kProductsWithAliases, 1, 2, 3, pgWordSearch, -1, QString()).isNull());
    }

    // --- the search button -----------------------------------------------------------------

    void buttonPickFillsEditAndLabel_data()
    {
        QTest::addColumn<int>("packet");
        QTest::newRow("all rows") << -1;
        QTest::newRow("packets, the row past the first packet") << 2;
    }
    void buttonPickFillsEditAndLabel()
    {
        QFETCH(int, packet);
        ButtonWindow w(connection());
        // Packets of 2, so code 120, last in the table, lies past the first packet.
        w.button->OrvalumeOptions()->PacketRecords = packet;
        // The button's click runs the dialog in its own modal call. The dialog is therefore looked
        // up from a zero-delay timer armed before the key press.
        QTimer::singleShot(0, [&] {
            auto *d = w.nextDialog();
            whenShown(d, [d] {
                // Every packet is fetched so that locate can reach 120.
                while (d->cdsPesquisa->hasMoreRows())
                    d->cdsPesquisa->getNextPacket();
                // Field 0's name depends on the packet mode, so it is read rather than written
                // out.
                QVERIFY(d->cdsPesquisa->locate(d->cdsPesquisa->field(0).fieldName(), Variant(120)));
                d->cxGrid1->setFocus();
                QTest::keyClick(d->cxGrid1, Qt::Key_Return);
            });
        });
        w.edit->setFocus();
        // F3 in the edit opens the search.
        QTest::keyClick(w.edit, Qt::Key_F3);
        QCOMPARE(w.edit->text(), QStringLiteral("120"));
        QCOMPARE(w.label->text(), QStringLiteral("LAGARTO"));
        // After the pick the focus is back in the edit.
        QCOMPARE(w.window.focusWidget(), w.edit);
        // Picking a row still runs the button's ordinary click once.
        QCOMPARE(w.clicks, 1);
    }

    void buttonFillsABoundEditThroughItsField_data()
    {
        QTest::addColumn<bool>("derived");
        QTest::newRow("the validated data-aware edit: through the field") << false;
        QTest::newRow("a class derived from it: as text") << true;
    }
    void buttonFillsABoundEditThroughItsField()
    {
        QFETCH(bool, derived);
        struct DerivedEdit : TsgDBEdit {
            using TsgDBEdit::TsgDBEdit;
        };
        ButtonWindow w(connection());
        // A client dataset over a one-row query with field PRODUTO gives the edit a field to write
        // into. Opening it leaves the dataset in Browse.
        ClientDataSet rows;
        DataSetProvider provider;
        Query source(connection());
        source.setSql(QStringLiteral("select 0 as PRODUTO"));
        provider.setDataSet(&source);
        rows.setProvider(&provider);
        rows.open();
        DataSource ds(&rows, nullptr);
        TsgDBEdit *edit = derived ? new DerivedEdit(&w.window) : new TsgDBEdit(&w.window);
        edit->setDataSource(&ds);
        edit->setDataField(QStringLiteral("PRODUTO"));
        w.button->OrvalumeOptions()->setReturn(edit);
        QTimer::singleShot(0, [&] {
            auto *d = w.nextDialog();
            whenShown(d, [d] {
                QVERIFY(d->cdsPesquisa->locate(d->cdsPesquisa->field(0).fieldName(), Variant(102)));
                d->cxGrid1->setFocus();
                QTest::keyClick(d->cxGrid1, Qt::Key_Return);
            });
        });
        w.button->click();
        QCOMPARE(w.label->text(), QStringLiteral("ALCATRA"));
        QCOMPARE(edit->text(), QStringLiteral("102"));
        // Only the exact TsgDBEdit class puts the dataset into Edit and writes 102 into the field.
        // A derived class gets the text only and leaves the field at 0.
        QCOMPARE(rows.state(), derived ? DataSet::State::Browse : DataSet::State::Edit);
        QCOMPARE(rows.field(0).asInteger(), derived ? 0 : 102);
    }

    void buttonTakesOverTheEditsOwnHandlers()
    {
        ButtonWindow w(connection());
        TsgDBEdit *edit = new TsgDBEdit(&w.window);
        QStringList events;
        // Records the label at exit time, proving the lookup ran before the edit's own exit
        // handler.
        edit->OnExit = [&](QObject *) { events << QStringLiteral("exit:") + w.label->text(); };
        edit->OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_F3)
                events << QStringLiteral("keydown");
        };
        w.button->OrvalumeOptions()->setReturn(edit);
        edit->show();
        edit->setFocus();
        w.other->setFocus(); // empty: no lookup, and the edit's own exit handler does not run
        QVERIFY(events.isEmpty());
        edit->setFocus();
        // Typing 101 and leaving the edit looks it up: PICANHA in the label, then the edit's own
        // exit handler runs.
        QTest::keyClicks(edit, QStringLiteral("101"));
        w.other->setFocus();
        QCOMPARE(events, QStringList{QStringLiteral("exit:PICANHA")});
        QTimer::singleShot(0, [&] {
            auto *d = w.nextDialog();
            whenShown(d, [&events, d] {
                events << QStringLiteral("dialog");
                QTest::keyClick(d->cxGrid1, Qt::Key_Escape);
            });
        });
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F3);
        // mid(1) skips the exit event. The edit's key handler must run before the dialog opens.
        QCOMPARE(events.mid(1), QStringList({QStringLiteral("keydown"), QStringLiteral("dialog")}));
        QCOMPARE(w.clicks, 1); // Cancel still runs the button's ordinary click
        // Cancel leaves the label the earlier lookup filled.
        QCOMPARE(w.label->text(), QStringLiteral("PICANHA"));
    }

    void buttonLooksUpATypedValueOnExit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("found");
        QTest::newRow("known code") << "103" << "CONTRA FILE" << true;
        QTest::newRow("unknown code") << "999" << "...Não Encontrado" << false;
        // The quote is part of the value looked up, so nothing matches.
        QTest::newRow("a quote in the typed text") << "1' or '1'='1" << "...Não Encontrado" << false;
        // An empty edit: no lookup, no message, the label keeps its text and the focus may leave.
        QTest::newRow("empty edit: nothing at all") << "" << "antes" << true;
    }
    void buttonLooksUpATypedValueOnExit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(bool, found);
        ButtonWindow w(connection());
        w.label->setText(QStringLiteral("antes"));
        w.edit->setFocus();
        QTest::keyClicks(w.edit, typed);
        w.other->setFocus();
        QCOMPARE(w.label->text(), label);
        QCOMPARE(m_messages, found ? QStringList() : QStringList{QStringLiteral("...Não Encontrado")});
        // When nothing is found, the focus goes back to the edit.
        QCOMPARE(w.edit->hasFocus(), !found);
    }

    // The lookup on exit asks the database only for text, small-integer, integer and floating-point
    // result columns; a column of another type (here a decimal) is not looked up: no message, no
    // description, and the edit's own exit handler still runs.
    void buttonLooksUpOnlyTheDescribedTypes()
    {
        ButtonWindow w(connection());
        TsgDBEdit *edit = new TsgDBEdit(&w.window);
        int exits = 0;
        edit->OnExit = [&](QObject *) { ++exits; };
        w.button->OrvalumeOptions()->setReturn(edit);
        edit->show();
        // The connection's type map is shared with every later test, so a scope guard restores it
        // even when a check fails.
        const DataTypeMap saved = connection()->typeMap();
        const auto restore = qScopeGuard([&] { connection()->typeMap() = saved; });
        // Whole numbers read as decimals, as a host's NUMBER column can be.
        for (const FieldType whole : {FieldType::Integer, FieldType::Largeint})
            connection()->typeMap().add({whole, INT_MIN, INT_MAX, INT_MIN, INT_MAX, FieldType::FMTBcd});
        w.label->setText(QStringLiteral("antes"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("103"));
        w.other->setFocus();
        QCOMPARE(m_messages, QStringList());
        // The label is emptied rather than set to the not-found text.
        QCOMPARE(w.label->text(), QString());
        QCOMPARE(exits, 1);
    }

    // A plain edit receives the chosen value as the library shows values.
    void buttonFillsAPlainEditInDisplayFormats_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << Variant(QDate(2024, 2, 1)) << int(FieldType::Date) << "01/02/2024";
        // Text in year-month-day form is read as a date and shown day first.
        QTest::newRow("date read as text") << Variant(QStringLiteral("2024-02-01")) << int(FieldType::Date) << "01/02/2024";
        QTest::newRow("date and time") << Variant(QDateTime(QDate(2024, 2, 1), QTime(10, 30))) << int(FieldType::DateTime)
                                       << "01/02/2024 10:30:00";
        QTest::newRow("fraction") << Variant(2.5) << int(FieldType::Float) << "2,5";
        // No group separator appears, although the pt-BR locale has one.
        QTest::newRow("large fraction, no group separator") << Variant(1234567.25) << int(FieldType::Float) << "1234567,25";
        QTest::newRow("whole number") << Variant(900001) << int(FieldType::Integer) << "900001";
        QTest::newRow("text") << Variant(QStringLiteral("D'AVILA")) << int(FieldType::String) << "D'AVILA";
    }
    void buttonFillsAPlainEditInDisplayFormats()
    {
        QFETCH(Variant, value);
        QFETCH(int, type);
        QFETCH(QString, text);
        const QLocale before;
        // The pt-BR default uses a comma for decimals and puts the day first in dates. The scope
        // guard restores the previous default.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        QCOMPARE(TOrvalume::displayText(value, FieldType(type)), text);
    }

    void buttonPickOfAFractionShowsTheLocaleSeparator()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        ButtonWindow w(connection());
        // A statement without a table yields one row with a fraction in the result column. OK
        // takes it, since it is current.
        w.button->OrvalumeOptions()->setSQL({QStringLiteral("select 2.5 \"Peso\", 'DOIS E MEIO' \"Descrição\"")});
        QTimer::singleShot(0, [&] {
            auto *d = w.nextDialog();
            whenShown(d, [d] { d->B_OK->click(); });
        });
        w.button->click();
        QCOMPARE(w.edit->text(), QStringLiteral("2,5"));
        QCOMPARE(w.label->text(), QStringLiteral("DOIS E MEIO"));
    }

    void buttonOnParamAbortPreventsTheDialog()
    {
        ButtonWindow w(connection());
        int params = 0;
        // EAbort from OnParam ends the click before any dialog is created and before OnClick runs.
        w.button->OnParam = [&](QObject *) {
            ++params;
            throw EAbort();
        };
        w.button->click();
        QCOMPARE(params, 1);
        QVERIFY(!w.nextDialog());
        QCOMPARE(w.clicks, 0);
    }

    void buttonPutsParametersIn_data()
    {
        QTest::addColumn<Variant>("empresa");
        QTest::addColumn<Variant>("data");
        QTest::addColumn<QString>("sql");
        // A whole number goes in bare and text goes in quoted. :EMPRESA, never given a value,
        // stays as written.
        QTest::newRow("whole number and a text") << Variant(1) << Variant("01/02/2024")
                                                 << "where e = 1 and d = '01/02/2024' and x = :EMPRESA";
        // 2.7 goes in as the whole number 3.
        QTest::newRow("a fraction as a whole number") << Variant(2.7) << Variant("a") << "where e = 3 and d = 'a' and x = :EMPRESA";
        // The quote inside the text is doubled.
        QTest::newRow("quotes doubled") << Variant(0) << Variant("D'AVILA") << "where e = 0 and d = 'D''AVILA' and x = :EMPRESA";
        // A parameter with no value keeps its name in the statement.
        QTest::newRow("no value: nothing put in") << Variant() << Variant("b") << "where e = :codigo_empresa and d = 'b' and x = :EMPRESA";
    }
    void buttonPutsParametersIn()
    {
        QFETCH(Variant, empresa);
        QFETCH(Variant, data);
        QFETCH(QString, sql);
        TsgPesquisa button;
        TOrvalume *o = button.OrvalumeOptions();
        o->setSQL({QStringLiteral("where e = :codigo_empresa and d = :data and x = :EMPRESA")});
        // The three named parameters are found when the statement is set.
        QCOMPARE(o->Params.count(), 3);
        o->setParamValue(QStringLiteral("codigo_empresa"), empresa);
        o->setParamValue(QStringLiteral("data"), data);
        QCOMPARE(o->sqlWithParams(), sql);
        // Setting the statement again, even the same text, clears the parameter values and leaves
        // the options inactive.
        o->setSQL(o->SQL());
        QVERIFY(o->Params.at(0).value.isNull());
        QVERIFY(!o->Active());
    }

    // Pictures of the dialogs in the states the user meets (only with R213_FOTOS set).
    void picturesOfTheDialogs()
    {
        // Runs only when a picture folder is named.
        if (qEnvironmentVariable("R213_FOTOS").isEmpty())
            QSKIP("R213_FOTOS names no folder");
        TF_PesquisaGlobal7 *list = F_PesquisaGlobal7;
        whenShown(list, [&] {
            photo(list, QStringLiteral("lista"));
            QTest::keyClick(list->Word_Search, Qt::Key_Escape);
        });
        list->Open(kProducts, 1, 2, 1, pgWordSearch, QString());

        TF_PesquisaGlobal7Report *multi = F_PesquisaGlobal7Report;
        multi->parametrosPesquisa.Sql = QStringLiteral(
            "select 0 as SEL, codigo_produto as CODIGO, descricao as DESCRICAO, unidade as UNIDADE "
            "from velka_ven.produto order by codigo_produto");
        multi->parametrosPesquisa.utilizaMultiplasSelecao = true;
        whenShown(multi, [&] {
            // Ticks rows 1 and 3 through the model, then highlights row 1 for the picture.
            for (int row : {1, 3}) {
                const QModelIndex cell = multi->cxGrid1->dataModel()->index(row, 0);
                multi->cxGrid1->dataModel()->setData(cell, Qt::Checked, Qt::CheckStateRole);
            }
            multi->cdsMain->moveTo(1);
            multi->cxGrid1->setFocus();
            photo(multi, QStringLiteral("multipla-marcada"));
            QTest::keyClick(multi->cxGrid1, Qt::Key_Escape);
        });
        multi->Open();

        TF_PesquisaGlobal_sg grid;
        grid.qryPesquisa->setConnection(connection());
        whenShown(&grid, [&] {
            grid.cxGrid1->clickTitle(1);
            grid.cxGrid1->clickTitle(1);
            photo(&grid, QStringLiteral("grade-decrescente"));
            grid.resize(760, 420);
            photo(&grid, QStringLiteral("grade-larga"));
            QTest::keyClick(grid.cxGrid1, Qt::Key_Escape);
        });
        grid.Open(QStringLiteral("select codigo_produto \"Código\", descricao || ' RESFRIADO' \"Descrição\", unidade \"Unidade\", 'CAIXA' \"Espécie\" from velka_ven.produto"), 1, 2, 3, pgWordSearch, -1, QString());

        TF_PesquisaGlobal_sg packets;
        packets.qryPesquisa->setConnection(connection());
        whenShown(&packets, [&] {
            packets.cxGrid1->setFocus();
            QTest::keyClick(packets.cxGrid1, Qt::Key_End, Qt::ControlModifier);
            photo(&packets, QStringLiteral("grade-pacotes-ctrl-end"));
            QTest::keyClick(packets.cxGrid1, Qt::Key_Escape);
        });
        packets.Open(kLongList, 1, 2, 3, pgWordSearch, 20, QString());
    }

    void buttonSqlTest()
    {
        TsgPesquisa button;
        TOrvalume *o = button.OrvalumeOptions();
        o->setConnection(connection());
        o->setSQL({kProducts});
        // Activating runs the statement as a check. On success it shows the message and returns to
        // inactive; on failure it throws EDatabaseError and stays inactive.
        o->setActive(true);
        QVERIFY(!o->Active());
        QCOMPARE(m_messages, QStringList{QStringLiteral("SQL Executado com Sucesso !")});
        o->setSQL({QStringLiteral("select * from nada")});
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, o->setActive(true));
        QVERIFY(!o->Active());
    }
};

// QTEST_MAIN creates the application object the widgets and dialogs need and runs every private
// slot.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
