// Report query figures (printed, never asserted) on plant-scale stand-ins made with
//   r213-hostdb init --engine sqlite --database FILE --user USER --scale N
// A report run is both scratch-key statements, the main query and the check rows of every product of
// the shipment (one statement for all of them). It is timed two ways on the same login session:
//   (a) through the library's Connection, Statement and Query, bound as the report window binds;
//   (b) the same statement texts straight through the sqlite3 C API (prepare, bind the same values,
//       step, read every column) on the session's own handle, so the host routines are registered.
// Printed: median times, the whole run (150 ms or less wanted), the ratio a/b (1.1 or less wanted) and, with a second stand-in holding more
// history, the ratio of its run to the first one's (1.2 or less wanted for ten times the history).
//
// Run (the login's passwords in R213_HOSTDB_PASSWORD and R213_HOSTDB_ROLE_PASSWORD, as for
// r213-hostdb; without them the login and the role get fresh random ones):
//   ./bench_queries --user USER [--runs 7] [--plan] SCALE1/host.db [SCALE10/host.db]
#include "engine/HostDrivers.h"
#include "reports/R213Run.h"
#include "common/LibraryRun.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "platform/Errors.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"
#include "common/Stats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

// The documented shipment of the scaled sample plant.
struct Shipment {
    double empresa = 1;
    QDate data = QDate(2025, 3, 14);
    double destino = 1;
    double pedido = 0;
};

struct RunFigures {
    double seconds = 0;
    int mainRows = 0;
    int products = 0;
    qint64 checkRows = 0;
    int key1 = 0; // production tables
    int key2 = 0; // slaughter lots
    // Seconds of the direct run's steps: key 1, key 2, main query, every check-row query; wall time and
    // processor time of the thread (a busy machine stretches the first, hardly the second).
    double steps[4] = {0, 0, 0, 0};
    double stepsCpu[4] = {0, 0, 0, 0};
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

QString randomSecret()
{
    QString s;
    for (int i = 0; i < 24; ++i)
        s += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    return s;
}

// (a) Through the library: the run object the window and the exports use.
class LayerRun {
public:
    LayerRun(TGlobal_Library &module, const Shipment &s) : m_module(module), m_shipment(s) {}

    RunFigures run()
    {
        Connection *c = m_module.DBXConnection;
        const LibraryRunFigures library = runThroughLibrary(
            c, m_module.config().engine,
            R213Selection{m_shipment.empresa, m_shipment.data, m_shipment.destino, m_shipment.pedido});
        RunFigures f;
        f.seconds = library.seconds;
        f.mainRows = library.mainRows;
        f.products = library.products;
        f.checkRows = library.checkRows;

        Query keys(c);
        keys.setSql(QStringLiteral("select count(case when chave = 1 then 1 end), count(case when chave = 2 then 1 end) "
                                   "from temp.clausula_in"));
        keys.open();
        f.key1 = int(keys.value(0, 0).toDouble());
        f.key2 = int(keys.value(0, 1).toDouble());
        return f;
    }

private:
    TGlobal_Library &m_module;
    Shipment m_shipment;
};

// (b) The same texts straight on the engine.
class DirectRun {
public:
    DirectRun(sqlite3 *db, TGlobal_Library &module, const Shipment &s)
        : m_db(db), m_shipment(s), m_insereOP(module.sql(QStringLiteral("Q_InsereOP")).toUtf8()),
          m_insereRegistroAbate(module.sql(QStringLiteral("Q_InsereRegistroAbate")).toUtf8()),
          m_relatorio(module.sql(QStringLiteral("Q_Relatorio")).toUtf8()),
          m_registros(module.sql(QStringLiteral("Q_RegistrosTodos")).toUtf8())
    {
    }

    RunFigures run()
    {
        RunFigures f;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuSeconds();
        // Several statements in one text run as one unit, as the data layer runs them.
        execute("BEGIN");
        forEachStatement(m_insereOP, [&](sqlite3_stmt *st) { bindShipment(st); });
        execute("COMMIT");
        f.steps[0] = timer.nsecsElapsed() / 1e9;
        f.stepsCpu[0] = threadCpuSeconds() - cpuStart;
        execute("BEGIN");
        forEachStatement(m_insereRegistroAbate, [](sqlite3_stmt *) {});
        execute("COMMIT");
        f.steps[1] = timer.nsecsElapsed() / 1e9;
        f.stepsCpu[1] = threadCpuSeconds() - cpuStart;

        std::vector<double> products;
        forEachStatement(m_relatorio, [&](sqlite3_stmt *st) { bindShipment(st); }, [&](sqlite3_stmt *st) {
            ++f.mainRows;
            const double group = sqlite3_column_double(st, 0);
            if (products.empty() || products.back() != group)
                products.push_back(group);
        });
        f.steps[2] = timer.nsecsElapsed() / 1e9;
        f.stepsCpu[2] = threadCpuSeconds() - cpuStart;
        forEachStatement(m_registros, [&](sqlite3_stmt *st) { bindShipment(st); },
                         [&](sqlite3_stmt *) { ++f.checkRows; });
        f.products = int(products.size());
        f.seconds = timer.nsecsElapsed() / 1e9;
        f.steps[3] = f.seconds;
        f.stepsCpu[3] = threadCpuSeconds() - cpuStart;
        for (int i = 3; i > 0; --i) {
            f.steps[i] -= f.steps[i - 1];
            f.stepsCpu[i] -= f.stepsCpu[i - 1];
        }
        return f;
    }

private:
    void execute(const char *sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

    void check(int rc) const
    {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    // A repeated name has one index, so binding by name fills every occurrence.
    void bindShipment(sqlite3_stmt *st) const
    {
        const QByteArray data = m_shipment.data.toString(Qt::ISODate).toUtf8();
        auto index = [st](const char *name) { return sqlite3_bind_parameter_index(st, name); };
        if (int i = index(":codigo_empresa"))
            sqlite3_bind_double(st, i, m_shipment.empresa);
        if (int i = index(":data"))
            sqlite3_bind_text(st, i, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        if (int i = index(":id_destino_abate"))
            sqlite3_bind_double(st, i, m_shipment.destino);
        if (int i = index(":sequencial_pedido"))
            sqlite3_bind_double(st, i, m_shipment.pedido);
    }

    // Prepares every statement of the text in turn, binds, steps and reads every column of every row.
    template<typename Bind, typename OnRow = void (*)(sqlite3_stmt *)>
    void forEachStatement(const QByteArray &text, Bind bind, OnRow onRow = [](sqlite3_stmt *) {})
    {
        const char *tail = text.constData();
        const char *end = tail + text.size();
        while (tail < end) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(m_db, tail, int(end - tail), &st, &tail));
            if (!st)
                break; // only blanks or comments were left
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(st, sqlite3_finalize);
            bind(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                readRow(st);
                onRow(st);
            }
            check(rc);
        }
    }

    void readRow(sqlite3_stmt *st)
    {
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: m_sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: m_sink += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: m_sink += sqlite3_column_bytes(st, c) + sqlite3_column_text(st, c)[0]; break;
            default: break;
            }
        }
    }

    sqlite3 *m_db;
    Shipment m_shipment;
    QByteArray m_insereOP, m_insereRegistroAbate, m_relatorio, m_registros;
    qint64 m_sink = 0;
};

void printPlan(sqlite3 *db, const QString &name, const QString &text)
{
    std::printf("  plan of %s:\n", qPrintable(name));
    const QByteArray utf8 = text.toUtf8();
    const char *tail = utf8.constData();
    const char *end = tail + utf8.size();
    while (tail < end) {
        // Find where this statement ends, then explain just its text.
        sqlite3_stmt *st = nullptr;
        const char *begin = tail;
        if (sqlite3_prepare_v2(db, begin, int(end - begin), &st, &tail) != SQLITE_OK || !st)
            break;
        sqlite3_finalize(st);
        const QByteArray explain = "EXPLAIN QUERY PLAN " + QByteArray(begin, int(tail - begin));
        if (sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW)
            std::printf("    %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
    }
}

// One stand-in: its login session and both ways of running the report on it.
class Stand {
public:
    Stand(const QString &database, const QString &user, const QString &password, const QString &rolePassword)
        : database(database), m_module(configWith(rolePassword))
    {
        m_module.DBXConnection->setDatabase(database);
        m_module.DBXConnection->setUserName(user);
        m_module.DBXConnection->setPassword(password);
        m_module.DBXConnection->open();
        handle = sqliteHandle(m_module.DBXConnection->database());
        layer = std::make_unique<LayerRun>(m_module, Shipment());
        direct = std::make_unique<DirectRun>(handle, m_module, Shipment());
    }
    QString sql(const char *component) const { return m_module.sql(QLatin1String(component)); }

    QString database;
    sqlite3 *handle = nullptr;
    std::unique_ptr<LayerRun> layer;
    std::unique_ptr<DirectRun> direct;
    RunFigures shape, lastDirect;
    std::vector<double> layerWall, directWall, layerCpu, directCpu;

private:
    static LibraryConfig configWith(const QString &rolePassword)
    {
        LibraryConfig config;
        config.rolePassword = rolePassword;
        return config;
    }
    TGlobal_Library m_module;
};

// Runs one way and keeps its wall and processor time.
template<typename Way>
RunFigures timed(Way &way, std::vector<double> &wall, std::vector<double> &cpu)
{
    const double cpuStart = threadCpuSeconds();
    RunFigures f = way.run();
    cpu.push_back(threadCpuSeconds() - cpuStart);
    wall.push_back(f.seconds);
    return f;
}

void measure(std::vector<std::unique_ptr<Stand>> &stands, int runs)
{
    for (auto &s : stands) {
        // A warm-up of each way, which must read the same rows.
        s->shape = s->layer->run();
        const RunFigures check = s->direct->run();
        if (check.mainRows != s->shape.mainRows || check.checkRows != s->shape.checkRows)
            throw std::runtime_error("the two ways read different rows");
    }
    // Rounds over every stand-in and both ways, so that a busy moment of the machine hits them alike.
    for (int i = 0; i < runs; ++i) {
        for (auto &s : stands) {
            timed(*s->layer, s->layerWall, s->layerCpu);
            s->lastDirect = timed(*s->direct, s->directWall, s->directCpu);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerHostDrivers();
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("user"), QStringLiteral("Login of the stand-ins."), QStringLiteral("USER")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs of each way (median)."), QStringLiteral("N"),
                      QStringLiteral("7")});
    parser.addOption({QStringLiteral("plan"), QStringLiteral("Print the query plans.")});
    parser.addPositionalArgument(QStringLiteral("databases"), QStringLiteral("Main files, least history first."));
    parser.process(app);
    const QStringList databases = parser.positionalArguments();
    QString password = qEnvironmentVariable("R213_HOSTDB_PASSWORD");
    QString rolePassword = qEnvironmentVariable("R213_HOSTDB_ROLE_PASSWORD");
    if (databases.isEmpty() || !parser.isSet(QStringLiteral("user"))) {
        std::fprintf(stderr, "usage: [R213_HOSTDB_PASSWORD=... R213_HOSTDB_ROLE_PASSWORD=...] "
                             "bench_queries --user USER [--runs N] [--plan] MAIN_FILE...\n");
        return 2;
    }
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    try {
        // Without the passwords the stand-ins' login and role get fresh ones, never kept anywhere.
        if (password.isEmpty() || rolePassword.isEmpty()) {
            password = randomSecret();
            rolePassword = randomSecret();
            for (const QString &database : databases) {
                {
                    QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("bench-admin"), database);
                    SqliteHostSetup::setLogin(admin, parser.value(QStringLiteral("user")), password);
                    SqliteHostSetup::setRolePassword(admin, QStringLiteral("VELKA_USER"), rolePassword);
                    SqliteHostSetup::grantCompany(admin, parser.value(QStringLiteral("user")), 1);
                }
                QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
            }
        }
        std::vector<std::unique_ptr<Stand>> stands;
        for (const QString &database : databases)
            stands.push_back(std::make_unique<Stand>(database, parser.value(QStringLiteral("user")), password,
                                                     rolePassword));
        measure(stands, runs);
        std::printf("median of %d runs; wall time (processor time of the thread)\n", runs);
        for (const auto &s : stands) {
            const RunFigures &f = s->shape;
            std::printf("%s: key 1 %d production tables, key 2 %d slaughter lots; %d main rows, %d products, "
                        "%lld check rows\n",
                        qPrintable(QFileInfo(s->database).path()), f.key1, f.key2, f.mainRows, f.products,
                        f.checkRows);
            std::printf("  report run through the data layer (a):  %8.1f ms (%8.1f ms), wanted <= 150 ms\n",
                        median(s->layerWall) * 1e3, median(s->layerCpu) * 1e3);
            std::printf("  same statements straight on SQLite (b): %8.1f ms (%8.1f ms)\n",
                        median(s->directWall) * 1e3, median(s->directCpu) * 1e3);
            std::printf("  a/b = %.3f (%.3f), wanted <= 1.1\n", median(s->layerWall) / median(s->directWall),
                        median(s->layerCpu) / median(s->directCpu));
            const double *st = s->lastDirect.steps;
            const double *sc = s->lastDirect.stepsCpu;
            std::printf("  steps of a direct run: key 1 %.1f ms (%.1f ms), key 2 %.1f ms (%.1f ms), main query "
                        "%.1f ms (%.1f ms), check rows %.1f ms (%.1f ms)\n",
                        st[0] * 1e3, sc[0] * 1e3, st[1] * 1e3, sc[1] * 1e3, st[2] * 1e3, sc[2] * 1e3, st[3] * 1e3,
                        sc[3] * 1e3);
            if (parser.isSet(QStringLiteral("plan")))
                for (const char *name : {"Q_InsereOP", "Q_InsereRegistroAbate", "Q_Relatorio", "Q_RegistrosTodos"})
                    printPlan(s->handle, QLatin1String(name), s->sql(name));
        }
        const Stand &first = *stands.front();
        for (size_t i = 1; i < stands.size(); ++i) {
            const Stand &s = *stands[i];
            std::printf("history: %s against %s: a %.3f (%.3f), b %.3f (%.3f), wanted <= 1.2 for ten times the "
                        "history\n",
                        qPrintable(QFileInfo(s.database).path()), qPrintable(QFileInfo(first.database).path()),
                        median(s.layerWall) / median(first.layerWall), median(s.layerCpu) / median(first.layerCpu),
                        median(s.directWall) / median(first.directWall),
                        median(s.directCpu) / median(first.directCpu));
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "bench_queries: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_queries: %s\n", e.what());
        return 1;
    }
    return 0;
}
