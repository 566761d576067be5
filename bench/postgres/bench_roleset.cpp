// Figures of the role step of the session set-up on a PostgreSQL stand-in (printed, never asserted):
//   - PBKDF2-HMAC-SHA256 through QPasswordDigestor at several iteration counts (what the library
//     computes for every set-up, and what a guess of the role password costs);
//   - opening a session: the bare connect, and the connect with the whole set-up (role, language,
//     company), as DBSyncXE and every export session do; the difference is the set-up. The
//     process's first set-up (which derives the role's keys) is timed on its own.
//
//   R213_HOSTDB_PASSWORD=... R213_HOSTDB_ROLE_PASSWORD=... (one line)
//   ./bench_roleset --user USER [--runs 15] HOST:PORT/DB
#include "engine/HostDrivers.h"
#include "platform/Errors.h"
#include "session/U_Global_Library.h"
#include "common/Stats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
// The thread's own processor time: on a shared machine the wall time also counts other programs.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Figure {
    double wall = 0;
    double cpu = 0;
};

Figure pbkdf2Seconds(int iterations, int runs)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadSeconds();
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123",
                                                                  QByteArray(16, 'x'), iterations, 32);
        cpu.push_back(threadSeconds() - cpuStart);
        wall.push_back(t.nsecsElapsed() / 1e9);
        if (key.size() != 32)
            throw std::runtime_error("PBKDF2 gave no key");
    }
    return {median(wall), median(cpu)};
}

// One session opened and closed; with setUp false the connection skips the set-up.
double openSeconds(const QString &database, const QString &user, const QString &password,
                   const QString &rolePassword, bool setUp)
{
    LibraryConfig config;
    config.engine = QStringLiteral("postgres");
    config.rolePassword = rolePassword;
    TGlobal_Library module(config);
    Connection *c = module.DBXConnection;
    c->setDatabase(database);
    c->setUserName(user);
    c->setPassword(password);
    if (!setUp)
        c->afterConnect = nullptr;
    QElapsedTimer t;
    t.start();
    c->open();
    const double seconds = t.nsecsElapsed() / 1e9;
    c->close();
    return seconds;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerHostDrivers();
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("user"), QStringLiteral("Login of the stand-in."), QStringLiteral("USER")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs of each figure (median)."), QStringLiteral("N"),
                      QStringLiteral("15")});
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("HOST:PORT/DB"));
    parser.process(app);
    const QStringList databases = parser.positionalArguments();
    const QString password = qEnvironmentVariable("R213_HOSTDB_PASSWORD");
    const QString rolePassword = qEnvironmentVariable("R213_HOSTDB_ROLE_PASSWORD");
    if (databases.size() != 1 || !parser.isSet(QStringLiteral("user")) || password.isEmpty() || rolePassword.isEmpty()) {
        std::fprintf(stderr, "usage: R213_HOSTDB_PASSWORD=... R213_HOSTDB_ROLE_PASSWORD=... "
                             "bench_roleset --user USER [--runs N] HOST:PORT/DB\n");
        return 2;
    }
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const QString user = parser.value(QStringLiteral("user"));
    try {
        std::printf("PBKDF2-HMAC-SHA256 (QPasswordDigestor), median of %d runs\n", runs);
        for (const int iterations : {4096, 5000, 100000, 150000, 200000, 300000, 600000}) {
            const Figure f = pbkdf2Seconds(iterations, runs);
            std::printf("  %7d iterations: %8.1f ms wall, %8.1f ms processor\n", iterations, f.wall * 1e3, f.cpu * 1e3);
        }

        // The process's first set-up derives the role's keys; later ones reuse them.
        const double first = openSeconds(databases.at(0), user, password, rolePassword, true);
        std::vector<double> bare, full;
        // Alternated, so that a busy moment of the machine hits both alike.
        for (int i = 0; i < runs; ++i) {
            bare.push_back(openSeconds(databases.at(0), user, password, rolePassword, false));
            full.push_back(openSeconds(databases.at(0), user, password, rolePassword, true));
        }
        const double bareLeast = *std::min_element(bare.begin(), bare.end());
        const double fullLeast = *std::min_element(full.begin(), full.end());
        std::printf("Session open on %s, %d runs (wall time): median, least\n", qPrintable(databases.at(0)), runs);
        std::printf("  connect only:                 %8.1f ms %8.1f ms\n", median(bare) * 1e3, bareLeast * 1e3);
        std::printf("  connect and session set-up:   %8.1f ms %8.1f ms\n", median(full) * 1e3, fullLeast * 1e3);
        std::printf("  set-up (difference):          %8.1f ms %8.1f ms\n", (median(full) - median(bare)) * 1e3,
                    (fullLeast - bareLeast) * 1e3);
        std::printf("  the process's first connect and set-up: %8.1f ms, set-up about %.1f ms, wanted < 500 ms\n",
                    first * 1e3, (first - median(bare)) * 1e3);
    } catch (const Error &e) {
        std::fprintf(stderr, "bench_roleset: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_roleset: %s\n", e.what());
        return 1;
    }
    return 0;
}
