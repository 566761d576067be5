// The store of ready export sessions on its own, with a clock the test moves: reuse on the same thread
// and source, a new session for another source, after the idle limit or on another thread, and closing
// (sessions out on a lease included) when the source changes. With the real clock and a short limit,
// an idle session is closed with no export to look at it.
#include "platform/data/ConnectionDriver.h"
#include "plugin/ExportSessions.h"

#include <QPointer>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

class TestExportSessionStore : public QObject {
    Q_OBJECT

    // Read by the store's closing thread too.
    std::atomic<std::chrono::steady_clock::time_point> m_now{};
    int m_made = 0;

    ExportSessions newStore() { return ExportSessions(5min, [this] { return m_now.load(); }); }
    void advance(std::chrono::steady_clock::duration by) { m_now = m_now.load() + by; }

    // A session of its own: an in-memory SQLite database, opened at once.
    ExportSessions::Factory factory()
    {
        return [this] {
            auto connection = std::make_unique<Connection>(QStringLiteral("Export"),
                                                           std::make_shared<QtSqlConnectionDriver>(QStringLiteral("sqlite"),
                                                                                                   QStringLiteral("QSQLITE")));
            ConnectionParams params;
            params.setValue(QStringLiteral("Database"), QStringLiteral(":memory:"));
            connection->setParams(params);
            connection->open();
            ++m_made;
            return connection;
        };
    }

    // Takes a session on this thread, hands it back, and says whether it was a kept one.
    bool exportOnce(ExportSessions &store, std::uint64_t source, QPointer<Connection> *used = nullptr)
    {
        ExportSessions::Lease lease = store.take(source, factory());
        const bool reused = lease.reused();
        if (used)
            *used = &lease.connection();
        lease.keep();
        return reused;
    }

private slots:
    void init()
    {
        m_now = std::chrono::steady_clock::time_point{};
        m_made = 0;
    }

    void reuseFollowsThreadSourceAndIdleTime_data()
    {
        QTest::addColumn<std::uint64_t>("secondSource");
        QTest::addColumn<int>("idleSeconds");
        QTest::addColumn<bool>("reused");
        QTest::newRow("same source, right after") << std::uint64_t(1) << 0 << true;
        QTest::newRow("same source, 4 min 59 s idle") << std::uint64_t(1) << 299 << true;
        QTest::newRow("same source, 5 min idle") << std::uint64_t(1) << 300 << false;
        QTest::newRow("another hand-off or configuration") << std::uint64_t(2) << 0 << false;
    }
    void reuseFollowsThreadSourceAndIdleTime()
    {
        QFETCH(std::uint64_t, secondSource);
        QFETCH(int, idleSeconds);
        QFETCH(bool, reused);
        ExportSessions store = newStore();
        QPointer<Connection> first, second;
        QVERIFY(!exportOnce(store, 1, &first));
        advance(std::chrono::seconds(idleSeconds));
        QCOMPARE(exportOnce(store, secondSource, &second), reused);
        QCOMPARE(m_made, reused ? 1 : 2);
        QCOMPARE(first.isNull(), !reused); // a session not reused is closed, not left behind
        QCOMPARE(store.keptCount(), 1);
    }

    void threadsNeverShareASession()
    {
        ExportSessions store = newStore();
        QPointer<Connection> mine;
        exportOnce(store, 1, &mine);
        bool otherReused = true;
        Connection *other = nullptr;
        std::thread([&] {
            ExportSessions::Lease lease = store.take(1, factory());
            otherReused = lease.reused();
            other = &lease.connection();
            lease.keep();
        }).join();
        QVERIFY(!otherReused && other != mine.data());
        QCOMPARE(store.keptCount(), 2);
        QPointer<Connection> again;
        QVERIFY(exportOnce(store, 1, &again));
        QCOMPARE(again.data(), mine.data());
        // The ended thread's session goes once it has idled too long, whichever thread looks.
        advance(6min);
        exportOnce(store, 1);
        QCOMPARE(store.keptCount(), 1);
    }

    void aLeaseNotKeptClosesItsSession()
    {
        ExportSessions store = newStore();
        QPointer<Connection> failed;
        {
            ExportSessions::Lease lease = store.take(1, factory());
            failed = &lease.connection();
        } // an error left the export before keep()
        QVERIFY(failed.isNull());
        QCOMPARE(store.keptCount(), 0);
    }

    void aChangedSourceClosesKeptAndLeasedSessions()
    {
        ExportSessions store = newStore();
        QPointer<Connection> kept, leased;
        std::thread([&] { exportOnce(store, 1, &kept); }).join();
        ExportSessions::Lease lease = store.take(1, factory());
        leased = &lease.connection();
        store.dropAll(2); // LibExit, unload or a new hand-off, while this export runs
        QVERIFY(kept.isNull());
        QVERIFY(!leased.isNull());
        lease.keep();
        QVERIFY(leased.isNull());
        QCOMPARE(store.keptCount(), 0);
    }

    void anIdleSessionIsClosedWithNoExportToLook()
    {
        ExportSessions store(200ms);
        std::atomic<int> closed{0};
        const auto make = [&] {
            auto connection = factory()();
            connect(connection.get(), &QObject::destroyed, [&closed] { ++closed; });
            return connection;
        };
        // Kept by a thread that then ends; nothing takes a session afterwards.
        std::thread([&] { store.take(1, make).keep(); }).join();
        QCOMPARE(store.keptCount(), 1);
        QTRY_COMPARE(store.keptCount(), 0);
        QTRY_COMPARE(closed.load(), 1);
        // Kept again after that: the closing thread wakes for it too.
        std::thread([&] { store.take(1, make).keep(); }).join();
        QTRY_COMPARE(closed.load(), 2);
        QCOMPARE(store.keptCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestExportSessionStore)
#include "tst_exportsessionstore.moc"
