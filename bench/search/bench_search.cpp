// Search dialog figures on the SQLite stand-in:
//  - all rows: 100,000 products loaded; the time from a keystroke in the word box to the narrowed
//    grid painted (median and worst), and the memory the loaded rows take;
//  - packets: a million products; the time to the first rows shown, and per sort through the
//    database.
#include "engine/HostDrivers.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "search/C_PesquisaGlobal_sg.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("senha-do-bench");
const QString kRole = QStringLiteral("papel-do-bench-123");

// Reads the second field of /proc/self/statm, the resident page count, and scales it by the page
// size: 25,600 pages of 4096 bytes give 100 MiB. If the file cannot be read, both counts stay zero
// and the result is 0.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The zero timer runs the lambda from the event loop once control returns to it. Until the dialog
// is visible, the lambda posts itself again. Once the interaction has run, a still-visible dialog
// is closed with Rejected. Because the dialog is the timer's context object, a pending call is
// dropped if the dialog is destroyed first.
void whenShown(QDialog *dialog, std::function<void()> interact)
{
    QTimer::singleShot(0, dialog, [dialog, interact] {
        if (!dialog->isVisible()) {
            whenShown(dialog, interact);
            return;
        }
        interact();
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
}

// median sorts ms in place and takes element size/2, the upper middle for an even count: {3,1,4,2}
// sorts to {1,2,3,4} and gives 3. An empty list gives 0.
struct Figures {
    std::vector<double> ms;
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

double since(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the bench run without a display unless the caller chose another
    // platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerHostDrivers();
    // Error boxes are printed to stderr so that none waits for a click.
    LibraryApplication::setErrorBoxHandler([](const QString &m) { std::fprintf(stderr, "erro: %s\n", qPrintable(m)); });
    // The temporary folder and the database in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("host.db"));
    QElapsedTimer clock;
    clock.start();
    SqliteHostSetup::create(database, false);
    {
        QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("admin"), database);
        SqliteHostSetup::setLogin(admin, kUser, kPassword);
        SqliteHostSetup::setRolePassword(admin, QStringLiteral("VELKA_USER"), kRole);
        SqliteHostSetup::grantCompany(admin, kUser, 1);
        // The recursive query numbers rows 1 to 1,000,000, with sequencial_produto and
        // codigo_produto both set to i. The unit cycles by i % 3, so i = 4 gives 'CX'. The index
        // on descricao is created after the rows are inserted.
        SqliteHostSetup::executeScript(admin, QStringLiteral(
            "insert into velka_ven.produto (sequencial_produto, codigo_produto, descricao, unidade, especie_volume) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
            "select i, i, 'PRODUTO ' || ((i * 7919) % 1000003) || ' CORTE ' || (i % 97), "
            "case i % 3 when 0 then 'KG' when 1 then 'CX' else 'UN' end, 'CAIXA ' || (i % 13) from n;"
            "create index velka_ven.produto_descricao on produto (descricao);"));
        // admin is closed and goes out of scope at the end of the block, so removeDatabase finds
        // no connection still in use.
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    std::printf("stand-in: 1,000,000 products in %.1f s\n", since(clock) / 1000);

    LibraryConfig config;
    config.rolePassword = kRole;
    TGlobal_Library module(config);
    module.DBXConnection->setDatabase(database);
    module.DBXConnection->setUserName(kUser);
    module.DBXConnection->setPassword(kPassword);
    module.DBXConnection->open();
    // This pointer stays set while both dialogs run and is cleared before module is destroyed.
    Global_Library = &module;

    // The quoted aliases name the result columns; both sections open this same statement.
    const QString titled = QStringLiteral("select codigo_produto \"Código\", descricao \"Descrição\", unidade \"Unidade\", "
                                          "especie_volume \"Espécie\" from velka_ven.produto");

    // All rows: 100,000 loaded, narrowed per keystroke.
    {
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(module.DBXConnection);
        d.resize(800, 600);
        // The baseline is taken before Open, so loaded counts what opening and showing the dialog
        // added.
        const double before = residentMiB();
        double loaded = 0, openMs = 0;
        Figures keys;
        int narrowest = -1;
        clock.restart();
        whenShown(&d, [&] {
            openMs = since(clock);
            loaded = residentMiB() - before;
            d.ComboBox1->setCurrentIndex(1);
            d.ComboBox2->setCurrentIndex(2); // Contendo
            d.Word_Search->setFocus();
            const QString word = QStringLiteral("PRODUTO 123");
            // Each round types the 11 characters of word and erases them, so three rounds give 66
            // timed keys.
            for (int round = 0; round < 3; ++round) {
                for (const QChar c : word) {
                    QElapsedTimer t;
                    t.start();
                    QTest::keyClick(d.Word_Search, c.toLatin1());
                    // repaint paints synchronously, so each sample covers the narrowing and the
                    // painting of the grid.
                    d.cxGrid1->viewport()->repaint();
                    keys.ms.push_back(since(t));
                }
                // The count is read with the whole word typed, when the row set is smallest.
                narrowest = d.cdsPesquisa->recordCount();
                for (int i = 0; i < word.size(); ++i) {
                    QElapsedTimer t;
                    t.start();
                    QTest::keyClick(d.Word_Search, Qt::Key_Backspace);
                    d.cxGrid1->viewport()->repaint();
                    keys.ms.push_back(since(t));
                    if (qEnvironmentVariableIsSet("BENCH_DETALHE"))
                        std::printf("    '%s' %d rows: %.1f ms\n", qPrintable(d.Word_Search->text()),
                                    d.cdsPesquisa->recordCount(), keys.ms.back());
                }
            }
        });
        // Apart from the where clause, this call differs from the packet section only in passing
        // -1 where that one passes 100.
        d.Open(titled + QStringLiteral(" where sequencial_produto <= 100000"), 1, 2, 3, pgWordSearch, -1, QString());
        std::printf("all rows, 100,000 products: open and show %.0f ms, rows take %.1f MiB (%.0f bytes a row)\n", openMs,
                    loaded, loaded * 1024 * 1024 / 100000);
        std::printf("  keystroke to narrowed grid painted (%zu keys, 'PRODUTO 123' typed and erased, %d rows at the "
                    "narrowest): median %.1f ms, worst %.1f ms (target 50 ms)\n",
                    keys.ms.size(), narrowest, keys.median(), keys.worst());
    }

    // Packets: a million products, 100 rows a packet.
    {
        TF_PesquisaGlobal_sg d;
        d.qryPesquisa->setConnection(module.DBXConnection);
        d.resize(800, 600);
        double firstRows = 0;
        int fetched = 0;
        Figures sorts;
        QStringList labels;
        clock.restart();
        whenShown(&d, [&] {
            // Painting before the timer is read makes firstRows cover the first rows drawn, not
            // just the fetch.
            d.cxGrid1->viewport()->repaint();
            firstRows = since(clock);
            fetched = d.cdsPesquisa->fetchedCount();
            // Six title clicks: column 1 twice in a row, then column 0 and column 2, then column 1
            // with Shift and column 2 with Control. Each click is timed through a repaint, and the
            // last statement line is kept as its label.
            const std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks = {
                {1, Qt::NoModifier}, {1, Qt::NoModifier}, {0, Qt::NoModifier}, {2, Qt::NoModifier},
                {1, Qt::ShiftModifier}, {2, Qt::ControlModifier}};
            for (const auto &[column, modifiers] : clicks) {
                QElapsedTimer t;
                t.start();
                d.cxGrid1->clickTitle(column, modifiers);
                d.cxGrid1->viewport()->repaint();
                sorts.ms.push_back(since(t));
                labels << d.statementLines().last();
            }
        });
        d.Open(titled, 1, 2, 3, pgWordSearch, 100, QString());
        std::printf("packets of 100, 1,000,000 products: first rows shown in %.0f ms (%d rows fetched; target 200 ms)\n",
                    firstRows, fetched);
        // labels and sorts.ms both get one entry per click, so the indices match.
        for (size_t i = 0; i < sorts.ms.size(); ++i)
            std::printf("  sort %zu (%s): %.0f ms\n", i + 1, qPrintable(labels.at(int(i))), sorts.ms[i]);
        std::printf("  per sort: median %.0f ms, worst %.0f ms\n", sorts.median(), sorts.worst());
    }
    Global_Library = nullptr;
    return 0;
}
