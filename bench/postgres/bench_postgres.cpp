// Report query figures (printed, never asserted) on PostgreSQL stand-ins made with
//   r213-hostdb init --engine postgres --database HOST:PORT/DB --user USER --scale N
// A report run is both scratch-key statements, the main query and the check rows of every product of
// the documented shipment (one statement for all of them). It is timed two ways on the same login session:
//   (a) through the library's Connection, Statement and Query, bound as the report window binds;
//   (b) the same statement texts straight through libpq (PQexecParams with the same values, every
//       column of every row read) on the session's own PGconn, so its role, settings and keys hold.
// Printed: median times, the whole run (150 ms or less wanted), the ratio a/b (1.1 or less wanted) and, for a second stand-in holding more
// history, the ratio of its run to the first one's (1.2 or less wanted for ten times the history).
//
//   R213_HOSTDB_PASSWORD=... R213_HOSTDB_ROLE_PASSWORD=... (one line)
//   ./bench_postgres --user USER [--runs 7] HOST:PORT/DB_SCALE1 [HOST:PORT/DB_SCALE10]
#include "engine/HostDrivers.h"
#include "reports/R213Run.h"
#include "common/LibraryRun.h"
#include "platform/Errors.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"
#include "common/Stats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace {
const QDate kData(2025, 3, 14);

struct RunFigures {
    double seconds = 0;
    int mainRows = 0;
    int products = 0;
    qint64 checkRows = 0;
};

// (a) Through the library: the run object the window and the exports use.
RunFigures layerRun(TGlobal_Library &module)
{
    const LibraryRunFigures library =
        runThroughLibrary(module.DBXConnection, module.config().engine, R213Selection{1, kData, 1, 0});
    RunFigures f;
    f.seconds = library.seconds;
    f.mainRows = library.mainRows;
    f.products = library.products;
    f.checkRows = library.checkRows;
    return f;
}

// (b) The same texts through libpq: each named parameter becomes $n (one number per name).
class DirectRun {
public:
    DirectRun(PGconn *conn, TGlobal_Library &module) : m_conn(conn)
    {
        for (const char *name : {"Q_InsereOP", "Q_InsereRegistroAbate", "Q_Relatorio", "Q_RegistrosTodos"})
            m_texts << module.sql(QLatin1String(name));
    }

    RunFigures run()
    {
        RunFigures f;
        QElapsedTimer timer;
        timer.start();
        const QMap<QString, QByteArray> shipment{{"codigo_empresa", "1"}, {"data", kData.toString(Qt::ISODate).toUtf8()},
                                                 {"id_destino_abate", "1"}, {"sequencial_pedido", "0"}};
        for (int i = 0; i < 2; ++i) {
            exec("begin", {});
            for (const QString &statement : splitStatements(m_texts[i]))
                exec(statement, shipment);
            exec("commit", {});
        }
        std::vector<QByteArray> products;
        f.mainRows = exec(m_texts[2], shipment, [&](PGresult *r, int row) {
            const QByteArray group = PQgetvalue(r, row, 0);
            if (products.empty() || products.back() != group)
                products.push_back(group);
        });
        f.checkRows = exec(m_texts[3], shipment);
        f.products = int(products.size());
        f.seconds = timer.nsecsElapsed() / 1e9;
        return f;
    }

private:
    template<typename OnRow = void (*)(PGresult *, int)>
    int exec(const QString &text, const QMap<QString, QByteArray> &values, OnRow onRow = [](PGresult *, int) {})
    {
        static const QRegularExpression name(QStringLiteral("(?<!:):([A-Za-z_][A-Za-z0-9_]*)"));
        QStringList order;
        QString sql = text;
        // Statement texts hold no colon outside their parameters and "::" casts.
        sql.replace(name, QStringLiteral("\x01\\1\x01"));
        QStringList parts = sql.split(QChar(1));
        QString positional;
        for (int i = 0; i < parts.size(); ++i) {
            if (i % 2 == 0) {
                positional += parts[i];
                continue;
            }
            int n = order.indexOf(parts[i]);
            if (n < 0) {
                order << parts[i];
                n = order.size() - 1;
            }
            positional += QStringLiteral("$%1").arg(n + 1);
        }
        std::vector<const char *> params;
        for (const QString &p : order)
            params.push_back(values.value(p).constData());
        PGresult *r = PQexecParams(m_conn, positional.toUtf8().constData(), int(params.size()), nullptr, params.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            const std::string error = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(error);
        }
        const int rows = PQntuples(r);
        for (int row = 0; row < rows; ++row) {
            for (int c = 0, n = PQnfields(r); c < n; ++c)
                m_sink += PQgetlength(r, row, c) + *PQgetvalue(r, row, c);
            onRow(r, row);
        }
        PQclear(r);
        return rows;
    }

    PGconn *m_conn;
    QStringList m_texts;
    qint64 m_sink = 0;
};

class Stand {
public:
    Stand(const QString &database, const QString &user, const QString &password, const QString &rolePassword)
        : database(database), module(configWith(rolePassword))
    {
        module.DBXConnection->setDatabase(database);
        module.DBXConnection->setUserName(user);
        module.DBXConnection->setPassword(password);
        module.DBXConnection->open();
        const QVariant handle = module.DBXConnection->database().driver()->handle();
        direct = std::make_unique<DirectRun>(*static_cast<PGconn *const *>(handle.constData()), module);
    }
    QString database;
    TGlobal_Library module;
    std::unique_ptr<DirectRun> direct;
    RunFigures shape;
    std::vector<double> layerWall, directWall;

private:
    static LibraryConfig configWith(const QString &rolePassword)
    {
        LibraryConfig config;
        config.engine = QStringLiteral("postgres");
        config.rolePassword = rolePassword;
        return config;
    }
};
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
    parser.addPositionalArgument(QStringLiteral("databases"), QStringLiteral("HOST:PORT/DB, least history first."));
    parser.process(app);
    const QStringList databases = parser.positionalArguments();
    const QString password = qEnvironmentVariable("R213_HOSTDB_PASSWORD");
    const QString rolePassword = qEnvironmentVariable("R213_HOSTDB_ROLE_PASSWORD");
    if (databases.isEmpty() || !parser.isSet(QStringLiteral("user")) || password.isEmpty() || rolePassword.isEmpty()) {
        std::fprintf(stderr, "usage: R213_HOSTDB_PASSWORD=... R213_HOSTDB_ROLE_PASSWORD=... "
                             "bench_postgres --user USER [--runs N] HOST:PORT/DB...\n");
        return 2;
    }
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    try {
        std::vector<std::unique_ptr<Stand>> stands;
        for (const QString &database : databases)
            stands.push_back(std::make_unique<Stand>(database, parser.value(QStringLiteral("user")), password, rolePassword));
        for (auto &s : stands) {
            s->shape = layerRun(s->module);
            const RunFigures check = s->direct->run();
            if (check.mainRows != s->shape.mainRows || check.checkRows != s->shape.checkRows)
                throw std::runtime_error("the two ways read different rows");
        }
        // Rounds over every stand-in and both ways, so that a busy moment of the machine hits them alike.
        for (int i = 0; i < runs; ++i)
            for (auto &s : stands) {
                s->layerWall.push_back(layerRun(s->module).seconds);
                s->directWall.push_back(s->direct->run().seconds);
            }
        std::printf("PostgreSQL, median of %d runs (wall time)\n", runs);
        for (const auto &s : stands) {
            std::printf("%s: %d main rows, %d products, %lld check rows\n", qPrintable(s->database), s->shape.mainRows,
                        s->shape.products, s->shape.checkRows);
            std::printf("  report run through the data layer (a):  %8.1f ms, wanted <= 150 ms\n", median(s->layerWall) * 1e3);
            std::printf("  same statements straight on libpq (b):  %8.1f ms\n", median(s->directWall) * 1e3);
            std::printf("  a/b = %.3f, wanted <= 1.1\n", median(s->layerWall) / median(s->directWall));
        }
        for (size_t i = 1; i < stands.size(); ++i)
            std::printf("history: %s against %s: a %.3f, b %.3f, wanted <= 1.2 for ten times the history\n",
                        qPrintable(stands[i]->database), qPrintable(stands[0]->database),
                        median(stands[i]->layerWall) / median(stands[0]->layerWall),
                        median(stands[i]->directWall) / median(stands[0]->directWall));
    } catch (const Error &e) {
        std::fprintf(stderr, "bench_postgres: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_postgres: %s\n", e.what());
        return 1;
    }
    return 0;
}
