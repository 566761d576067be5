// The data layer: variants, parameters, the connection's parameter rules, queries and client datasets
// over a plain SQLite file.
#include "platform/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/DateTimeText.h"
#include "platform/data/Query.h"
#include "platform/data/ScramSha256.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QScopeGuard>
#include <ctime>

namespace {
// Each call makes a new driver on Qt's QSQLITE plugin, so every connection in these tests gets its
// own driver object.
std::shared_ptr<ConnectionDriver> plainSqlite()
{
    return std::make_shared<QtSqlConnectionDriver>(QStringLiteral("sqlite"), QStringLiteral("QSQLITE"));
}
// A client dataset over 1..n (I) and I % 3 (R) through a provider that takes statement texts.
struct Chain {
    // Members are built in declaration order and destroyed in reverse: the folder outlives the
    // connection that keeps its file, and owner (with its query, provider and client dataset as
    // children) is destroyed before the connection those children use.
    QTemporaryDir dir;
    Connection c{QStringLiteral("OracleConnection"), plainSqlite()};
    QObject owner;
    // owner is declared above these three, so it exists when they are parented to it; deleting
    // owner deletes all three.
    Query *query = new Query(&c, &owner);
    DataSetProvider *provider = new DataSetProvider(&owner);
    ClientDataSet *cds = new ClientDataSet(&owner);
    Chain()
    {
        // Only the file is named here; nothing opens the connection, and the first query opens it
        // on demand.
        c.setDatabase(dir.filePath(QStringLiteral("a.db")));
        // The client dataset finds its provider by this object name, which the setProviderName
        // call below repeats.
        provider->setObjectName(QStringLiteral("dsp"));
        provider->setDataSet(query);
        // Lets the client dataset send its own statement text; the packet test clears this option
        // and expects open to throw.
        provider->setOptions(DataSetProvider::poAllowCommandText);
        cds->setProviderName(QStringLiteral("dsp"));
    }
    static QString numbers(int n)
    {
        return QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                              "select i as I, i % 3 as R from n where i >= :desde").arg(n);
    }
};
} // namespace

class TestData : public QObject {
    Q_OBJECT
private slots:
    // A default Variant is Null, and converting it must raise EVariantError with exactly this
    // text, not give 0.
    void nullToDoubleRaisesTheRunTimesMessage()
    {
        try {
            (void)Variant().toDouble();
            QFAIL("no error");
        } catch (const EVariantError &e) {
            QCOMPARE(e.message(), QStringLiteral("Could not convert variant of type (Null) into type (Double)"));
        }
    }

    void wholeNumberConvertsToDouble()
    {
        QCOMPARE(Variant(12).toDouble(), 12.0);
    }

    void isoDateTextConvertsToDate()
    {
        QCOMPARE(Variant(QStringLiteral("2024-03-05")).toDate(), QDate(2024, 3, 5));
    }

    // The shapes read without Qt's general parser, and those left to it, give what it gives; a
    // value met again is the same value.
    void dateTimeTextsConvertAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime morning(QDate(2025, 3, 14), QTime(8, 30, 15));
        QTest::newRow("a date") << "2025-03-14" << QDateTime(QDate(2025, 3, 14), QTime(0, 0));
        QTest::newRow("with a blank") << "2025-03-14 08:30:15" << morning;
        QTest::newRow("with a T") << "2025-03-14T08:30:15" << morning;
        QTest::newRow("blanks around") << " 2025-03-14 08:30:15 " << morning;
        QTest::newRow("milliseconds") << "2025-03-14T08:30:15.250" << morning.addMSecs(250);
        // The trailing Z must give a UTC value; the loop compares timeSpec separately because
        // QDateTime equality compares instants, not specs.
        QTest::newRow("in UTC") << "2025-03-14T08:30:15Z" << QDateTime(QDate(2025, 3, 14), QTime(8, 30, 15), Qt::UTC);
        QTest::newRow("leap day") << "2024-02-29 23:59:59" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    }
    void dateTimeTextsConvertAsQtReadsThem()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Each text is read twice so a second conversion of a text already met must give the same
        // value and spec as the first.
        for (int again = 0; again < 2; ++again) {
            const QDateTime value = Variant(text).toDateTime();
            QCOMPARE(value, expected);
            QCOMPARE(value.timeSpec(), expected.timeSpec());
        }
        // 30 February is no date: conversion throws Error rather than returning an invalid
        // QDateTime.
        QVERIFY_THROWS_EXCEPTION(Error, Variant(QStringLiteral("2025-02-30 08:00:00")).toDateTime());
    }

    void dateTimeDisplayText_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<bool>("dateOnly");
        QTest::addColumn<QString>("expected");
        // Exact midnight drops the time; the row after it shows that one second past midnight
        // already prints the time.
        QTest::newRow("midnight: the date alone") << QDateTime(QDate(2025, 3, 14), QTime(0, 0)) << false << "14/03/2025";
        QTest::newRow("a time: to the second") << QDateTime(QDate(2025, 3, 14), QTime(7, 5, 9)) << false << "14/03/2025 07:05:09";
        QTest::newRow("a second past midnight") << QDateTime(QDate(2025, 3, 14), QTime(0, 0, 1)) << false << "14/03/2025 00:00:01";
        QTest::newRow("only the date counts") << QDateTime(QDate(2025, 3, 14), QTime(7, 5, 9)) << true << "14/03/2025";
    }

    void dateTimeDisplayText()
    {
        QFETCH(QDateTime, value);
        QFETCH(bool, dateOnly);
        QFETCH(QString, expected);
        QCOMPARE(::dateTimeDisplayText(value, dateOnly), expected);
    }

    // Day counts are calendar arithmetic: the same in every time zone, whatever offset the zone had
    // in 1899 (São Paulo's local mean time was 3:06:28 behind).
    void dayCountsIgnoreTheTimeZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<double>("days");
        const QList<QByteArray> zones{"UTC", "America/Sao_Paulo", "America/Manaus", "Asia/Tokyo"};
        for (const QByteArray &zone : zones) {
            // Day 0 is 1899-12-30, so 31 December is day 1 and 03:00 adds 3/24 = 0.125, giving
            // 1.125.
            QTest::addRow("%s 1899", zone.constData()) << zone << QDateTime(QDate(1899, 12, 31), QTime(3, 0)) << 1.125;
            // 1899-12-30 to 1900-03-01: 2 days to 1 January, 31 more to 1 February, 28 for
            // February of 1900 (not a leap year) = 61.
            QTest::addRow("%s 1900", zone.constData()) << zone << QDateTime(QDate(1900, 3, 1), QTime(0, 0)) << 61.0;
            QTest::addRow("%s 2025", zone.constData()) << zone << QDateTime(QDate(2025, 3, 14), QTime(0, 0)) << 45730.0;
            QTest::addRow("%s 2025 noon", zone.constData()) << zone << QDateTime(QDate(2025, 3, 14), QTime(12, 0)) << 45730.5;
            // 18:00 is three quarters of a day, hence the .75.
            QTest::addRow("%s 2100", zone.constData()) << zone << QDateTime(QDate(2100, 12, 31), QTime(18, 0)) << 73415.75;
        }
    }
    void dayCountsIgnoreTheTimeZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, moment);
        QFETCH(double, days);
        const QByteArray previous = qgetenv("TZ");
        // tzset makes the C library reread TZ, so the count and its inverse run under the zone of
        // this row.
        qputenv("TZ", zone);
        tzset();
        const double counted = Variant::toDayCount(moment);
        const QDateTime back = Variant::fromDayCount(days);
        // TZ is put back before any QCOMPARE, since a failing compare returns from the function
        // and would leave the zone changed for later tests.
        qputenv("TZ", previous);
        tzset();
        QCOMPARE(counted, days);
        // Date and time are compared apart from the spec, so the check is on the wall-clock fields
        // the count stands for.
        QCOMPARE(back.date(), moment.date());
        QCOMPARE(back.time(), moment.time());
    }

    // The night São Paulo's daylight saving began (2018-11-04) had no 00:00: a date read from the
    // database on that day is a valid moment past the gap, every time it is read.
    void aTimeTheZoneSkipsBecomesValid()
    {
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
        // The guard restores TZ even when a QVERIFY or QCOMPARE below returns early.
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", previous);
            tzset();
        });
        // Taking noon's count and subtracting half a day gives the whole-day count of that date
        // without building the local midnight, which did not exist in this zone.
        const double day = Variant::toDayCount(QDateTime(QDate(2018, 11, 4), QTime(12, 0))) - 0.5;
        for (int read = 0; read < 2; ++read) {
            const QList<QDateTime> values{Variant(QStringLiteral("2018-11-04")).toDateTime(),
                                          Variant(QStringLiteral("2018-11-04 00:30:00")).toDateTime(),
                                          Variant::fromDayCount(day)};
            for (const QDateTime &value : values) {
                QVERIFY2(value.isValid(), qPrintable(value.toString()));
                QCOMPARE(value.date(), QDate(2018, 11, 4));
                // The skipped hour ran from 00:00 to 01:00, so every reading, plain date, 00:30 or
                // day count, lands in the hour after the gap.
                QVERIFY(value.time() >= QTime(1, 0) && value.time() < QTime(2, 0));
            }
        }
        // The day after has a real midnight, so its time stays 00:00: values move only inside the
        // gap.
        QCOMPARE(Variant(QStringLiteral("2018-11-05")).toDateTime().time(), QTime(0, 0));
    }

    // The role's keys, proof and server signature are SCRAM-SHA-256's: the example exchange of
    // RFC 7677 (user "user", password "pencil"); the message both sides sign has RFC 5802's shape.
    void scramKeysFollowTheRfcExample()
    {
        const QByteArray salt = QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ==");
        const QByteArray message = "n=user,r=rOprNGfwEbeRWgbNEkqO,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                                   "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
        const ScramSha256::Keys keys = ScramSha256::derive(QStringLiteral("pencil"), salt, 4096);
        QCOMPARE(ScramSha256::clientProof(keys, message).toBase64(), QByteArray("dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ="));
        QCOMPARE(ScramSha256::serverSignature(keys.serverKey, message).toBase64(),
                 QByteArray("6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="));
        // Traces the message layout: the user is written in small letters, byte values appear as
        // hex text (00 ff as "00ff"), and the second nonce is the first followed by the server's
        // bytes, 00ff then ab.
        QCOMPARE(ScramSha256::authMessage(QStringLiteral("VELKA_USER"), QByteArray::fromHex("00ff"), QByteArray::fromHex("ab"),
                                          QByteArray::fromHex("0102"), 4096),
                 QByteArray("n=velka_user,r=00ff,r=00ffab,s=0102,i=4096,c=biws,r=00ffab"));
    }

    void parameterNames_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        // Names match without regard to case and each is listed once, in order of first use, with
        // the first spelling kept: :a and :A give the single name a.
        QTest::newRow("twice") << "x = decode(:a, 0, y, :A) and z = :b" << QStringList{"a", "b"};
        // Colons inside quotes, block comments and line comments are not parameters.
        QTest::newRow("quoted and comments") << "select ':no' /* :no */ -- :no\n, :yes" << QStringList{"yes"};
        // := and :: are operators, not parameter markers.
        QTest::newRow("assignment and cast") << "v := 1; w::text; :p" << QStringList{"p"};
    }
    void parameterNames()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QCOMPARE(::parameterNames(sql), names);
    }

    void splitStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("count");
        // Semicolons inside a BEGIN ... END block do not split it.
        QTest::newRow("one block stays whole") << "BEGIN DELETE x WHERE a = 1; INSERT INTO x VALUES (1); END;" << 1;
        // The semicolon inside quotes does not split, and the trailing one adds no empty third
        // statement.
        QTest::newRow("two statements") << "DELETE FROM x; INSERT INTO x VALUES (';');" << 2;
        QTest::newRow("single") << "select 1" << 1;
    }
    void splitStatements()
    {
        QFETCH(QString, sql);
        QFETCH(int, count);
        QCOMPARE(::splitStatements(sql).size(), count);
    }

    void credentialChangesCloseOnlyWhenTheyChange()
    {
        QTemporaryDir dir;
        Connection c(QStringLiteral("OracleConnection"), plainSqlite());
        int connects = 0;
        // Counts each successful connect, so the test can tell a reopen from a connection that
        // stayed open.
        c.afterConnect = [&](Connection &) { ++connects; };
        // Trailing blanks and tabs are trimmed from the database name.
        c.setDatabase(dir.filePath(QStringLiteral("a.db")) + QStringLiteral("  \t"));
        c.open();
        QVERIFY(c.connected());
        c.setDatabase(QStringLiteral(" ") + dir.filePath(QStringLiteral("a.db")));
        QVERIFY2(c.connected(), "the same value after trimming is no change");
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        QVERIFY2(!c.connected(), "writing DEFAULT COMPANY always counts as a change");
        Query q(&c);
        q.setSql(QStringLiteral("select 1 as one"));
        q.open();
        QVERIFY2(c.connected(), "a query connects a closed connection");
        // One connect from the explicit open and one from the query reopening after DEFAULT
        // COMPANY closed the connection.
        QCOMPARE(connects, 2);
        c.removeParam(QStringLiteral("DEFAULT COMPANY"));
        QVERIFY(!c.connected());
        c.open();
        // The line was already removed before this call, so nothing changes and the connection
        // stays open.
        c.removeParam(QStringLiteral("DEFAULT COMPANY"));
        QVERIFY2(c.connected(), "removing a line that is not there is no change");
    }

    void failedAfterConnectLeavesTheConnectionOpen()
    {
        QTemporaryDir dir;
        Connection c(QStringLiteral("OracleConnection"), plainSqlite());
        c.setDatabase(dir.filePath(QStringLiteral("a.db")));
        c.afterConnect = [](Connection &) { throw EDatabaseError(QStringLiteral("role refused")); };
        // The error from afterConnect reaches the caller of open, yet the connection stays
        // connected, so closing it is up to the caller.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.open());
        QVERIFY(c.connected());
    }

    void queriesBindByNameAndStatementsRunAsOneUnit()
    {
        QTemporaryDir dir;
        Connection c(QStringLiteral("OracleConnection"), plainSqlite());
        c.setDatabase(dir.filePath(QStringLiteral("a.db")));
        Statement s(&c);
        s.setSql(QStringLiteral("create table t (chave integer, numero integer, dia text)"));
        s.execute();
        // Both statements run in one execute; :n and :N are one parameter and :dia is bound once
        // for both of its uses.
        s.setSql(QStringLiteral("delete from t where chave = 1; insert into t select 1, :n, :dia union all select 1, :N + 1, :dia"));
        s.paramByName(QStringLiteral("n")).value = 41.0;
        // The type is set before the value; the date is read back below as the text 2024-03-05.
        s.paramByName(QStringLiteral("dia")).dataType = FieldType::Date;
        s.paramByName(QStringLiteral("dia")).value = QDate(2024, 3, 5);
        s.execute();

        // A failing insert takes its delete back with it.
        s.setSql(QStringLiteral("delete from t where chave = 1; insert into missing values (1)"));
        // The insert fails on a table that does not exist, so the delete before it is undone and
        // the two rows written above survive, as the count of 2 below shows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, s.execute());

        Query q(&c);
        q.setSql(QStringLiteral("select numero, dia from t where chave = :c order by numero"));
        // "C" binds :c, and the field lookups below show that field names ignore case too.
        q.paramByName(QStringLiteral("C")).value = 1;
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.fieldByName(QStringLiteral("NUMERO")).asInteger(), 41);
        QCOMPARE(q.fieldByName(QStringLiteral("dia")).asString(), QStringLiteral("2024-03-05"));
        q.next();
        QCOMPARE(q.fieldByName(QStringLiteral("numero")).asInteger(), 42);
    }

    void clientDataSetFetchesEveryRowFromItsProvider()
    {
        QTemporaryDir dir;
        Connection c(QStringLiteral("OracleConnection"), plainSqlite());
        c.setDatabase(dir.filePath(QStringLiteral("a.db")));
        QObject owner;
        auto *query = new Query(&c, &owner);
        query->setSql(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) select i from n"));
        auto *provider = new DataSetProvider(&owner);
        provider->setObjectName(QStringLiteral("dsp_N"));
        provider->setDataSet(query);
        auto *cds = new ClientDataSet(&owner);
        cds->setProviderName(QStringLiteral("dsp_N"));
        cds->open();
        // All 500 rows are present after open.
        QCOMPARE(cds->recordCount(), 500);
        QVERIFY2(!query->active(), "the provider closes the query it opened");
        QVERIFY(cds->locate(QStringLiteral("I"), 250));
        // recNo counts from 0: I = 250 is the 250th row, position 249.
        QCOMPARE(cds->recNo(), 249);
    }

    void clientDataSetFetchesInPacketsWithTheClientsStatement()
    {
        Chain ch;
        ch.cds->setCommandText(Chain::numbers(25));
        ch.cds->params().rebuild({QStringLiteral("desde")});
        ch.cds->params().byName(QStringLiteral("desde")).value = 3;
        ch.cds->setPacketRecords(10);
        ch.cds->open();
        // With packets of 10 over 23 rows, open takes 10, then 10 more, then the last 3; a further
        // request returns 0.
        QCOMPARE(ch.cds->recordCount(), 10);
        QVERIFY(ch.cds->hasMoreRows());
        QCOMPARE(ch.cds->getNextPacket(), 10);
        QCOMPARE(ch.cds->getNextPacket(), 3);
        QVERIFY(!ch.cds->hasMoreRows());
        QCOMPARE(ch.cds->getNextPacket(), 0);
        QCOMPARE(ch.cds->value(22, 0).toInt(), 25);

        // Without the option the provider refuses a statement text.
        ch.cds->close();
        ch.provider->setOptions(0);
        // With the options cleared the provider no longer takes command text, so open throws.
        QVERIFY_THROWS_EXCEPTION(Error, ch.cds->open());
    }

    // A row the database fails to produce after earlier rows arrived (abs() of the smallest integer
    // overflows on row N of a streamed result) is an error on every way of reading, never the end of
    // the data; the connection keeps working for the next query.
    void rowFailingMidResultRaisesInsteadOfEndingTheData_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("failingRow");
        // -9223372036854775807 - 1 is the smallest 64-bit integer, and abs of it overflows on
        // exactly the row that :fila names.
        QTest::newRow("query, second row") << "query" << 2;
        QTest::newRow("query, last row") << "query" << 6;
        QTest::newRow("client dataset, whole result") << "client" << 4;
        QTest::newRow("client dataset, later packet") << "packets" << 4;
    }
    void rowFailingMidResultRaisesInsteadOfEndingTheData()
    {
        QFETCH(QString, reader);
        QFETCH(int, failingRow);
        Chain ch;
        const QString sql = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 6) "
                                           "select abs(case when i = :fila then -9223372036854775807 - 1 else i end) as I "
                                           "from n");
        QString message;
        try {
            if (reader == QLatin1String("query")) {
                ch.query->setSql(sql);
                ch.query->paramByName(QStringLiteral("fila")).value = failingRow;
                ch.query->open();
            } else {
                ch.cds->setCommandText(sql);
                ch.cds->params().rebuild({QStringLiteral("fila")});
                ch.cds->params().byName(QStringLiteral("fila")).value = failingRow;
                // Packets of 2 bring rows 1 and 2 before the failure on row 4; -1 asks for the
                // whole result in one go.
                ch.cds->setPacketRecords(reader == QLatin1String("packets") ? 2 : -1);
                ch.cds->open();
                // Only the packet reader may get this far; the whole-result reader must already
                // have thrown inside open.
                QCOMPARE(reader, QStringLiteral("packets"));
                QCOMPARE(ch.cds->recordCount(), 2);
                while (ch.cds->hasMoreRows())
                    ch.cds->getNextPacket();
            }
            // Reaching this line means the rows before the failure were taken for the whole
            // result.
            QFAIL("the rows before the failing one were taken for the whole result");
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QLatin1String("integer overflow")), qPrintable(message));
        // After the error the query is closed, its cursor is gone and the client dataset expects
        // no more rows.
        QVERIFY(!ch.query->active());
        QVERIFY(!ch.query->cursorOpen());
        QVERIFY(!ch.cds->hasMoreRows());

        // A fresh query on the same connection shows the failure left the connection usable.
        Query next(&ch.c);
        next.setSql(QStringLiteral("select 7 as N"));
        next.open();
        QCOMPARE(next.fieldByName(QStringLiteral("N")).asInteger(), 7);
    }

    void clientDataSetFiltersIndexesAndEditsItsLoadedRows()
    {
        Chain ch;
        ch.cds->setCommandText(Chain::numbers(12));
        ch.cds->params().rebuild({QStringLiteral("desde")});
        ch.cds->params().byName(QStringLiteral("desde")).value = 1;
        ch.cds->open();
        const auto column = [&](int field) {
            QStringList texts;
            for (const Row &row : ch.cds->rows())
                texts << row.at(field).toString();
            return texts.join(QLatin1Char(' '));
        };
        ch.cds->setFilter([](const Row &row) { return row.at(0).toInt() % 2 == 0; });
        // A filter is stored but not applied until Filtered is switched on, so all 12 rows remain.
        QCOMPARE(ch.cds->recordCount(), 12); // not filtered until Filtered is on
        ch.cds->setFiltered(true);
        QCOMPARE(column(0), QStringLiteral("2 4 6 8 10 12"));
        // Of the even rows, R is 0 or 1 only for 4, 6, 10 and 12; 2 and 8 have R = 2 and drop out.
        ch.cds->setColumnFilter(1, {QStringLiteral("0"), QStringLiteral("1")});
        QCOMPARE(column(0), QStringLiteral("4 6 10 12"));
        ch.cds->setIndex({{1, false}, {0, true}});
        QCOMPARE(column(0), QStringLiteral("12 6 10 4"));
        ch.cds->setFiltered(false);
        ch.cds->clearColumnFilters();
        // The lowercase "r" finds field R; rows of equal R keep their loaded order, giving 3 6 9
        // 12, then 1 4 7 10, then 2 5 8 11.
        ch.cds->setIndexFieldNames(QStringLiteral("r"));
        QCOMPARE(column(0), QStringLiteral("3 6 9 12 1 4 7 10 2 5 8 11"));
        ch.cds->findNearest(Variant(1));
        // Position 4 holds the first R of 1; findNearest lands on the first key not below the one
        // sought.
        QCOMPARE(ch.cds->recNo(), 4);
        ch.cds->findNearest(Variant(0.5));
        // 0.5 falls between keys 0 and 1, so it lands on the first 1, again position 4.
        QCOMPARE(ch.cds->recNo(), 4);
        ch.cds->findNearest(Variant(7));
        // 7 exceeds every key, so it lands on the last row, position 11.
        QCOMPARE(ch.cds->recNo(), 11);

        // Local edits reach the stored rows, so they outlive a change of index; cancel puts back.
        ch.cds->moveTo(0);
        ch.cds->edit();
        ch.cds->field(0).setValue(Variant(300));
        ch.cds->post();
        ch.cds->moveTo(1);
        ch.cds->edit();
        ch.cds->field(0).setValue(Variant(600));
        ch.cds->cancel();
        QCOMPARE(ch.cds->state(), DataSet::State::Browse);
        ch.cds->setIndex({});
        // With the index cleared, rows return to load order: 300 stands where 3 was and 6 is
        // unchanged.
        QCOMPARE(column(0), QStringLiteral("1 2 300 4 5 6 7 8 9 10 11 12"));
        // R takes only the values 0, 1 and 2.
        QCOMPARE(ch.cds->distinctTexts(1), QStringList({"0", "1", "2"}));
    }

    void dateFieldsReadDayMonthFourDigitYear()
    {
        // Whatever the workstation's own short date format, a dataset's date text is dd/mm/yyyy.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTemporaryDir dir;
        Connection c(QStringLiteral("OracleConnection"), plainSqlite());
        c.setDatabase(dir.filePath(QStringLiteral("a.db")));
        Query q(&c);
        q.setSql(QStringLiteral("select :d as dia"));
        q.paramByName(QStringLiteral("d")).value = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        q.open();
        Variant stamp(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // The value set here replaces the one the query returned, so the display text comes from a
        // midnight QDateTime: the date alone.
        q.field(0).setValue(stamp);
        QCOMPARE(q.field(0).displayText(), QStringLiteral("05/03/2024"));
        QLocale::setDefault(QLocale::c());
    }

    void typeMapRules_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("target");
        QTest::newRow("wide decimal") << int(FieldType::FMTBcd) << 38 << 2 << int(FieldType::Float);
        QTest::newRow("2 digits") << int(FieldType::BCD) << 2 << 0 << int(FieldType::Shortint);
        QTest::newRow("4 digits") << int(FieldType::BCD) << 4 << 0 << int(FieldType::Smallint);
        QTest::newRow("8 digits") << int(FieldType::BCD) << 8 << 0 << int(FieldType::Integer);
        // Precision 9 falls outside every BCD rule added below, the widest ending at 8, so the
        // source type is returned unchanged.
        QTest::newRow("9 digits keeps default") << int(FieldType::BCD) << 9 << 0 << int(FieldType::BCD);
    }
    void typeMapRules()
    {
        QFETCH(int, source);
        QFETCH(int, precision);
        QFETCH(int, scale);
        QFETCH(int, target);
        DataTypeMap map;
        map.add({FieldType::FMTBcd, 0, 38, 1, 38, FieldType::Float});
        map.add({FieldType::BCD, 0, 2, 0, 0, FieldType::Shortint});
        map.add({FieldType::BCD, 3, 4, 0, 0, FieldType::Smallint});
        map.add({FieldType::BCD, 5, 8, 0, 0, FieldType::Integer});
        // Each row maps one source type with its precision and scale through the four rules and
        // compares the resulting type.
        QCOMPARE(int(map.map(FieldType(source), precision, scale)), target);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
