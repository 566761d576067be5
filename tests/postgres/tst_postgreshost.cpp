// The host database on a real PostgreSQL server (the sandbox cluster): the two schema descriptions
// agree, logins and the role's password are checked (by a one-time challenge that keeps the password
// off the server), the session's company, language and scratch keys belong to that session alone,
// rows failing after earlier rows arrived, waits past the limit and cancelled statements are errors
// in words naming the server, and a session the server drops is reported once and reopened.
#include "engine/HostDrivers.h"
#include "engine/PasswordHash.h"
#include "engine/HostNames.h"
#include "common/TestStandIn.h"
#include "platform/Errors.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <QtTest>

namespace {
// Tables with their columns (name and nullability, in order) and indexes (name and columns) of the
// five schemas, one line each, as the engine's own catalog describes them.
QStringList sqliteSchema(TestStandIn &s)
{
    QStringList lines;
    QSqlDatabase db = SqliteHostDriver::openAdministrator(QStringLiteral("catalogo"), s.database);
    {
        QSqlQuery q(db), info(db);
        for (const QString &schema : HostNames::schemaNames()) {
            q.exec(QStringLiteral("select name from %1.sqlite_master where type = 'table' order by name").arg(schema));
            while (q.next()) {
                const QString table = q.value(0).toString();
                QStringList columns;
                info.exec(QStringLiteral("pragma %1.table_info(%2)").arg(schema, table));
                while (info.next())
                    columns << info.value(1).toString() + (info.value(3).toInt() || info.value(5).toInt() ? QStringLiteral(" not null") : QString());
                lines << QStringLiteral("%1.%2 (%3)").arg(schema, table, columns.join(QStringLiteral(", ")));
                info.exec(QStringLiteral("select name from %1.sqlite_master where type = 'index' and tbl_name = '%2' "
                                         "and sql is not null").arg(schema, table));
                QStringList indexes;
                while (info.next())
                    indexes << info.value(0).toString();
                for (const QString &index : indexes) {
                    QStringList cols;
                    info.exec(QStringLiteral("pragma %1.index_info(%2)").arg(schema, index));
                    while (info.next())
                        cols << info.value(2).toString();
                    lines << QStringLiteral("%1.%2 index %3 (%4)").arg(schema, table, index, cols.join(QStringLiteral(", ")));
                }
            }
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("catalogo"));
    lines.sort();
    return lines;
}

QStringList postgresSchema(TestStandIn &s)
{
    QStringList lines;
    const PgResult tables = s.pg().exec(QStringLiteral(
        "select c.table_schema, c.table_name, string_agg(c.column_name || case when c.is_nullable = 'NO' "
        "then ' not null' else '' end, ', ' order by c.ordinal_position) from information_schema.columns c "
        "where c.table_schema in ('velka', 'velka_fis', 'velka_pec', 'velka_pcp', 'velka_ven') "
        "group by 1, 2"));
    for (int r = 0; r < tables.rows(); ++r)
        lines << QStringLiteral("%1.%2 (%3)").arg(tables.value(r, 0), tables.value(r, 1), tables.value(r, 2));
    const PgResult indexes = s.pg().exec(QStringLiteral(
        "select n.nspname, t.relname, i.relname, (select string_agg(a.attname, ', ' order by k.n) "
        "from unnest(x.indkey) with ordinality k(attnum, n) join pg_attribute a on a.attrelid = t.oid "
        "and a.attnum = k.attnum) from pg_index x join pg_class i on i.oid = x.indexrelid "
        "join pg_class t on t.oid = x.indrelid join pg_namespace n on n.oid = t.relnamespace "
        "where n.nspname in ('velka', 'velka_fis', 'velka_pec', 'velka_pcp', 'velka_ven') and not x.indisprimary"));
    for (int r = 0; r < indexes.rows(); ++r)
        lines << QStringLiteral("%1.%2 index %3 (%4)")
                     .arg(indexes.value(r, 0), indexes.value(r, 1), indexes.value(r, 2), indexes.value(r, 3));
    lines.sort();
    return lines;
}
} // namespace

class TestPostgresHost : public QObject {
    Q_OBJECT

    std::unique_ptr<TestStandIn> m_standIn;

    std::unique_ptr<TGlobal_Library> makeModule(const QString &rolePassword, const QString &company = QString(),
                                                const QString &password = QString(), int waitLimit = 120)
    {
        LibraryConfig config;
        config.engine = QStringLiteral("postgres");
        config.rolePassword = rolePassword;
        config.waitLimitSeconds = waitLimit;
        auto module = std::make_unique<TGlobal_Library>(config);
        module->DBXConnection->setDatabase(m_standIn->database);
        module->DBXConnection->setUserName(m_standIn->user);
        module->DBXConnection->setPassword(password.isEmpty() ? m_standIn->password : password);
        if (!company.isEmpty())
            module->DBXConnection->setParam(QStringLiteral("DEFAULT COMPANY"), company);
        return module;
    }

    static QString value(Connection *connection, const QString &sql)
    {
        Query q(connection);
        q.setSql(sql);
        q.open();
        return q.value(0, 0).isNull() ? QStringLiteral("<null>") : q.value(0, 0).toString();
    }

    // Scratch tables of sessions still alive on the server; a session's goes when it ends.
    int scratchTablesOnServer()
    {
        return m_standIn->pg()
            .exec(QStringLiteral("select count(*) from pg_class where relname = 'clausula_in' and relpersistence = 't'"))
            .value(0, 0)
            .toInt();
    }

    int waitForScratchTables(int expected)
    {
        // The server removes a session's temporary table as that session's process ends.
        int n = scratchTablesOnServer();
        for (int i = 0; i < 100 && n != expected; ++i) {
            QThread::msleep(50);
            n = scratchTablesOnServer();
        }
        return n;
    }

    // r213-hostdb with the sandbox's administrator; returns its exit code, its error text in *error.
    int tool(const QStringList &args, const QString &password, const QString &rolePassword, QString *error = nullptr,
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        env.insert(QStringLiteral("R213_HOSTDB_PASSWORD"), password);
        env.insert(QStringLiteral("R213_HOSTDB_ROLE_PASSWORD"), rolePassword);
        env.insert(QStringLiteral("R213_HOSTDB_ADMIN_PASSWORD"), TestStandIn::sandbox().adminPassword);
        p.setProcessEnvironment(env);
        p.start(TestStandIn::toolPath(), args);
        p.waitForFinished(300000);
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        registerHostDrivers();
        m_standIn = std::make_unique<TestStandIn>(QStringLiteral("r213_postgreshost"), QStringLiteral("postgres"));
        m_standIn->sql(QStringLiteral("insert into velka_fis.empresa (codigo_empresa, razao_social) values (1, 'A'), (2, 'B')"));
        m_standIn->grantCompany(1);
    }

    void schemaDescriptionsOfBothEnginesAgree()
    {
        TestStandIn sqlite(QString(), QStringLiteral("sqlite"));
        const QStringList expected = sqliteSchema(sqlite);
        QVERIFY(expected.size() > 20);
        QCOMPARE(postgresSchema(*m_standIn), expected);
    }

    // A second stand-in in the same cluster finds the login and the role already there: it sets their
    // passwords and grants instead of failing; an existing database is replaced only with --force.
    void secondDatabaseReusesTheRolesOfTheCluster()
    {
        const QString second = m_standIn->database + QStringLiteral("_2");
        const QStringList init{QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("postgres"),
                               QStringLiteral("--database"), second, QStringLiteral("--user"), m_standIn->user};
        QCOMPARE(tool(init + QStringList{QStringLiteral("--force")}, QStringLiteral("outra-senha"),
                      QStringLiteral("outro-papel")),
                 0);
        QString error;
        QCOMPARE(tool(init, QStringLiteral("outra-senha"), QStringLiteral("outro-papel"), &error), 1);
        QVERIFY2(error.contains(QLatin1String("--force")) && !error.contains(QLatin1String("outra-senha")),
                 qPrintable(error));
        // The login's new password holds on the first database too, as logins belong to the cluster;
        // each database keeps its own role password.
        auto module = makeModule(m_standIn->rolePassword, QString(), QStringLiteral("outra-senha"));
        module->DBXConnection->open();
        QCOMPARE(value(module->DBXConnection, QStringLiteral("select current_user::text")), QStringLiteral("velka_user"));
        auto onSecond = makeModule(QStringLiteral("outro-papel"), QString(), QStringLiteral("outra-senha"));
        onSecond->DBXConnection->setDatabase(second);
        onSecond->DBXConnection->open();
        QCOMPARE(value(onSecond->DBXConnection, QStringLiteral("select count(*)::text from velka_fis.empresa")),
                 QStringLiteral("0"));
        module.reset();
        onSecond.reset();
        // Back to the first database's password for the tests below.
        QCOMPARE(tool(init + QStringList{QStringLiteral("--force")}, m_standIn->password, QStringLiteral("outro-papel")), 0);
    }

    void wrongLoginFailsWithoutSayingThePassword_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "operador" << "senha-errada";
        QTest::newRow("unknown user") << "ninguem" << "senha-do-operador";
    }
    void wrongLoginFailsWithoutSayingThePassword()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto module = makeModule(m_standIn->rolePassword, QString(), password);
        module->DBXConnection->setUserName(user);
        try {
            module->DBXConnection->open();
            QFAIL("logged in");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QLatin1String("ORA-01017")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(password));
        }
        QVERIFY(!module->DBXConnection->connected());
    }

    // The set-up stops at the role: the login reads nothing of the schemas, and neither the language
    // settings nor the company were set; the connection stays open.
    void wrongRolePasswordStopsTheSetUpAtThatStep()
    {
        auto module = makeModule(QStringLiteral("SENHAERRADA"), QStringLiteral("1"));
        try {
            module->DBXConnection->open();
            QFAIL("the role was enabled with a wrong password");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QLatin1String("ORA-01979")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QLatin1String("SENHAERRADA")));
        }
        QVERIFY(module->DBXConnection->connected());
        Connection *c = module->DBXConnection;
        QCOMPARE(value(c, QStringLiteral("select current_user::text")), QStringLiteral("operador"));
        QCOMPARE(value(c, QStringLiteral("select coalesce(current_setting('velka.empresa', true), '<null>')")),
                 QStringLiteral("<null>"));
        QCOMPARE(value(c, QStringLiteral("select coalesce(current_setting('velka.nls_decimal', true), '<null>')")),
                 QStringLiteral("<null>"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, value(c, QStringLiteral("select count(*) from velka_fis.empresa")));
        // The role's hash is the owner's alone.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, value(c, QStringLiteral("select count(*) from velka_motor.senha_papel")));
    }

    void companyAndLanguageBelongToTheirSession()
    {
        auto first = makeModule(m_standIn->rolePassword, QStringLiteral("1"));
        auto second = makeModule(m_standIn->rolePassword, QStringLiteral("2"));
        first->DBXConnection->open();
        second->DBXConnection->open();
        first->SetEmpresa(7);
        Global_Library = first.get();
        QCOMPARE(GetEmpresaSessao().toInt(), 7);
        Global_Library = second.get();
        QCOMPARE(GetEmpresaSessao().toInt(), 2);
        QCOMPARE(value(second->DBXConnection, QStringLiteral("select velka.to_char(1234.5, 'FM999G999G999G990D990')")),
                 QStringLiteral("1.234,500"));
        // A reconnect runs the set-up again: the company of DEFAULT COMPANY, not the one set before.
        first->DBXConnection->close();
        Global_Library = first.get();
        QCOMPARE(GetEmpresaSessao().toInt(), 1);
        // The company list follows the login's grants.
        Query empresas(first->DBXConnection);
        empresas.setSql(first->sql(QStringLiteral("Q_Empresa")));
        empresas.open();
        QCOMPARE(empresas.recordCount(), 1);
        Global_Library = nullptr;
    }

    void serverClockIsTheServersOwn()
    {
        auto module = makeModule(m_standIn->rolePassword);
        Global_Library = module.get();
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(GetDataHoraServidor())) <= 2);
        m_standIn->setClockOffset(3 * 3600 + 60);
        const qint64 ahead = QDateTime::currentDateTime().secsTo(GetDataHoraServidor());
        m_standIn->setClockOffset(0);
        // More than the window's three hours apart.
        QVERIFY2(ahead > 3 * 3600 && ahead <= 3 * 3600 + 62, qPrintable(QString::number(ahead)));
        Global_Library = nullptr;
    }

    void scratchKeysArePrivateAndEndWithTheSession()
    {
        const int before = waitForScratchTables(0);
        QCOMPARE(before, 0);
        auto first = makeModule(m_standIn->rolePassword);
        auto second = makeModule(m_standIn->rolePassword);
        for (auto *module : {first.get(), second.get()}) {
            Statement s(module->DBXConnection);
            s.setSql(QStringLiteral("insert into pg_temp.clausula_in (chave, numero) values (1, :n)"));
            s.paramByName(QStringLiteral("n")).value = module == first.get() ? 10.0 : 20.0;
            s.execute();
        }
        QCOMPARE(value(first->DBXConnection, QStringLiteral("select string_agg(numero::text, ',') from pg_temp.clausula_in")),
                 QStringLiteral("10"));
        QCOMPARE(value(second->DBXConnection, QStringLiteral("select string_agg(numero::text, ',') from pg_temp.clausula_in")),
                 QStringLiteral("20"));
        QCOMPARE(scratchTablesOnServer(), 2);
        first.reset();
        second.reset();
        QCOMPARE(waitForScratchTables(0), 0);
    }

    // The message of a query run on the module's connection; empty when it succeeded.
    static QString failureOf(Connection *connection, const QString &sql)
    {
        try {
            Query q(connection);
            q.setSql(sql);
            q.open();
        } catch (const EDatabaseError &e) {
            return e.message();
        }
        return QString();
    }

    // A session of the sandbox as its administrator or as a login, for holding locks and watching.
    std::unique_ptr<PgConnection> session(const QString &database, const QString &user, const QString &password)
    {
        return std::make_unique<PgConnection>(QStringLiteral("127.0.0.1"), TestStandIn::sandbox().port, database, user,
                                              password);
    }
    std::unique_ptr<PgConnection> adminSession()
    {
        return session(m_standIn->database.section(QLatin1Char('/'), 1), QStringLiteral("postgres"),
                       TestStandIn::sandbox().adminPassword);
    }

    // The sandbox's server log (pg-sandbox keeps it beside the cluster's data).
    static QString serverLogPath()
    {
        const QString dir = TestStandIn::sandbox().dir;
        QFile cluster(dir + QStringLiteral("/cluster"));
        const QString base = cluster.open(QIODevice::ReadOnly) ? QString::fromUtf8(cluster.readAll().trimmed()) : dir;
        return base + QStringLiteral("/server.log");
    }

    // Rows that fail after earlier rows were sent: QPSQL reads a forward-only result row by row, so
    // the failure comes from next(); it must be an error, never the end of the data.
    void rowFailingAfterRowsArrivedRaises_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("waitLimit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("division by zero on row 3")
            << "select 10 / (3 - g) as v from generate_series(1, 5) g" << 120 << "division by zero";
        QTest::newRow("wait limit passed on row 2")
            << "select g, (select count(*) from pg_sleep(case when g = 2 then 4 else 0 end)) as pausa "
               "from generate_series(1, 3) g" << 2 << "espera_maxima";
    }
    void rowFailingAfterRowsArrivedRaises()
    {
        QFETCH(QString, sql);
        QFETCH(int, waitLimit);
        QFETCH(QString, expected);
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"), QString(), waitLimit);
        module->DBXConnection->open();
        // The driver itself: rows arrive, then next() answers false with the error.
        int rowsBeforeError = 0;
        {
            QSqlQuery raw(module->DBXConnection->database());
            raw.setForwardOnly(true);
            QVERIFY(raw.exec(sql));
            while (raw.next())
                ++rowsBeforeError;
            QVERIFY2(raw.lastError().isValid(), "the driver ended the data without an error");
        }
        QVERIFY2(rowsBeforeError >= 1, qPrintable(QString::number(rowsBeforeError)));
        const QString message = failureOf(module->DBXConnection, sql);
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY(module->DBXConnection->connected());
        QCOMPARE(value(module->DBXConnection, QStringLiteral("select 7")), QStringLiteral("7"));
    }

    // [banco] espera_maxima ends a wait on a lock: the statement fails in words naming the server and
    // what to check, and the same session answers again once the lock is gone.
    void waitLimitEndsALockWaitAndTheNextCallWorks()
    {
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"), QString(), 3);
        module->DBXConnection->open();
        auto holder = adminSession();
        holder->exec(QStringLiteral("begin"));
        holder->exec(QStringLiteral("lock table velka_fis.empresa in access exclusive mode"));
        const QString message = failureOf(module->DBXConnection, QStringLiteral("select count(*) from velka_fis.empresa"));
        holder->exec(QStringLiteral("rollback"));
        QVERIFY2(message.contains(m_standIn->database) && message.contains(QLatin1String("espera_maxima"))
                     && message.contains(QLatin1String("3 s")) && message.contains(QLatin1String("Verifique")),
                 qPrintable(message));
        QCOMPARE(value(module->DBXConnection, QStringLiteral("select count(*) from velka_fis.empresa")), QStringLiteral("2"));
    }

    // A statement cancelled on the server says so in Portuguese, naming the server.
    void cancelledStatementNamesTheServer()
    {
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"));
        const QString pid = value(module->DBXConnection, QStringLiteral("select pg_backend_pid()::text"));
        std::unique_ptr<PgConnection> canceller = adminSession();
        QThread *thread = QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                QThread::msleep(25);
                if (canceller->exec(QStringLiteral("select 1 from pg_stat_activity where pid = $1::int and "
                                                   "wait_event = 'PgSleep'"), {pid}).rows() > 0) {
                    canceller->exec(QStringLiteral("select pg_cancel_backend($1::int)"), {pid});
                    return;
                }
            }
        });
        thread->start();
        const QString message = failureOf(module->DBXConnection, QStringLiteral("select pg_sleep(30)"));
        thread->wait();
        delete thread;
        QVERIFY2(message.contains(m_standIn->database) && message.contains(QLatin1String("cancelada")),
                 qPrintable(message));
        QCOMPARE(value(module->DBXConnection, QStringLiteral("select 7")), QStringLiteral("7"));
    }

    // The role's password is proven by an answer to a one-time challenge: the answer takes the role
    // once, a replayed one does not, the checking routine refuses outside habilita_papel, and failures
    // are counted (each makes the next check wait longer) until a right answer clears them.
    void roleChallengeIsOneTimeAndOnlyThroughItsPath()
    {
        m_standIn->pg().exec(QStringLiteral("delete from velka_motor.falha_papel"));
        auto module = makeModule(QStringLiteral("SENHAERRADA"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module->DBXConnection->open());
        Connection *c = module->DBXConnection;
        QVERIFY(c->connected());
        const auto failures = [&] {
            return m_standIn->pg().exec(QStringLiteral("select coalesce(max(falhas), 0) from velka_motor.falha_papel "
                                                       "where usuario = $1"), {m_standIn->user}).value(0, 0).toInt();
        };
        QCOMPARE(failures(), 1);

        Query challenge(c);
        challenge.setSql(QStringLiteral("select encode(sal, 'hex') sal, iteracoes, encode(desafio, 'hex') desafio "
                                        "from velka_motor.desafio_papel('VELKA_USER')"));
        challenge.open();
        const QByteArray salt = QByteArray::fromHex(challenge.fieldByName(QStringLiteral("SAL")).asString().toLatin1());
        const QString nonce = challenge.fieldByName(QStringLiteral("DESAFIO")).asString();
        const int iterations = int(challenge.fieldByName(QStringLiteral("ITERACOES")).value().toInt64());
        const QByteArray key = PasswordHash::derive(m_standIn->rolePassword, salt, iterations);
        const QString proof = QString::fromLatin1(
            QMessageAuthenticationCode::hash(QByteArray::fromHex(nonce.toLatin1()), key, QCryptographicHash::Sha256).toHex());
        const QString answer = QStringLiteral("select velka_motor.habilita_papel('VELKA_USER', decode('%1', 'hex'), "
                                              "decode('%2', 'hex'))::text").arg(nonce, proof);
        // Straight to the checking routine: refused without a look, the nonce stays.
        QCOMPARE(value(c, QStringLiteral("select velka_motor.confere_prova_papel('VELKA_USER', decode('%1', 'hex'), "
                                         "decode('%2', 'hex'))::text").arg(nonce, proof)),
                 QStringLiteral("false"));
        QVERIFY(!failureOf(c, QStringLiteral("select velka_motor.hmac_sha256('\\x00', '\\x00')")).isEmpty());
        // Another session cannot spend this session's nonce.
        {
            auto other = makeModule(m_standIn->rolePassword);
            other->DBXConnection->open();
            QCOMPARE(value(other->DBXConnection, QStringLiteral("select velka_motor.confere_prova_papel('VELKA_USER', "
                                                                "decode('%1', 'hex'), decode('%2', 'hex'))::text").arg(nonce, proof)),
                     QStringLiteral("false"));
        }
        QCOMPARE(value(c, answer), QStringLiteral("1"));
        QCOMPARE(failures(), 0);
        QCOMPARE(value(c, QStringLiteral("select current_user::text")), QStringLiteral("velka_user"));
        QCOMPARE(value(c, QStringLiteral("select velka_motor.habilita_papel('VELKA_USER', decode('%1', 'hex'), "
                                         "decode('%2', 'hex'))::text").arg(nonce, proof)),
                 QStringLiteral("0"));
        QCOMPARE(failures(), 1);
        // A right set-up clears the count again (after waiting the one second the failure costs).
        makeModule(m_standIn->rolePassword)->DBXConnection->open();
        QCOMPARE(failures(), 0);
    }

    // With every statement logged and errors logged with their statement, twenty set-ups (one with a
    // wrong role password) while another session polls pg_stat_activity: no password in either.
    void rolePasswordReachesNeitherTheLogNorTheActivityView()
    {
        const QString databaseName = m_standIn->database.section(QLatin1Char('/'), 1);
        m_standIn->pg().exec(QStringLiteral("alter database %1 set log_statement = 'all'").arg(databaseName));
        m_standIn->pg().exec(QStringLiteral("alter database %1 set log_min_error_statement = 'error'").arg(databaseName));
        const auto resetLogging = qScopeGuard([&] {
            m_standIn->pg().exec(QStringLiteral("alter database %1 reset log_statement").arg(databaseName));
            m_standIn->pg().exec(QStringLiteral("alter database %1 reset log_min_error_statement").arg(databaseName));
        });
        QFile log(serverLogPath());
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(serverLogPath()));
        const qint64 logStart = log.size();

        const QString wrongPassword = QStringLiteral("SenhaErradaDoPapel-77");
        std::atomic<bool> stop{false};
        QSet<QString> seen;
        std::unique_ptr<PgConnection> watcher = adminSession();
        QThread *poller = QThread::create([&] {
            while (!stop) {
                const PgResult r = watcher->exec(QStringLiteral("select query from pg_stat_activity where pid <> pg_backend_pid()"));
                for (int i = 0; i < r.rows(); ++i)
                    seen << r.value(i, 0);
            }
        });
        poller->start();
        int refused = 0;
        for (int i = 0; i < 20; ++i) {
            auto module = makeModule(i == 7 ? wrongPassword : m_standIn->rolePassword, QStringLiteral("1"));
            try {
                module->DBXConnection->open();
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains(QLatin1String("ORA-01979")), qPrintable(e.message()));
                ++refused;
            }
        }
        stop = true;
        poller->wait();
        delete poller;
        QCOMPARE(refused, 1);

        log.seek(logStart);
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QLatin1String("desafio_papel")) && logged.contains(QLatin1String("habilita_papel")),
                 "log_statement=all logged the set-ups");
        QVERIFY(!seen.isEmpty());
        for (const QString &secret : {m_standIn->rolePassword, wrongPassword}) {
            QVERIFY2(!logged.contains(secret), "a role password is in the server's log");
            for (const QString &query : std::as_const(seen))
                QVERIFY2(!query.contains(secret), "a role password is in pg_stat_activity");
        }
    }

    // The plants run under pt_BR: r213-hostdb loads the sample there too, as numbers sent to a
    // server never follow the user's locale. The locale is compiled into a private folder (LOCPATH)
    // and given to the tool alone, so that the test needs no system-wide pt_BR.
    void samplePlantLoadsUnderTheBrazilianLocale()
    {
        QTemporaryDir locales;
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"),
                                                      QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("pt_BR.UTF-8"))});
        QVERIFY2(localedef.waitForFinished(60000) && localedef.exitCode() == 0,
                 "localedef could not compile pt_BR.UTF-8 (the locales package, scripts/setup)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_NUMERIC"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LOCPATH"), locales.path());
        // The child really formats with a decimal comma.
        QProcess locale;
        locale.setProcessEnvironment(env);
        locale.start(QStringLiteral("locale"), {QStringLiteral("decimal_point")});
        QVERIFY(locale.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(locale.readAllStandardOutput()).trimmed(), QStringLiteral(","));

        const QString database = m_standIn->database + QStringLiteral("_ptbr");
        QString error;
        QCOMPARE(tool({QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("postgres"), QStringLiteral("--database"),
                       database, QStringLiteral("--user"), m_standIn->user, QStringLiteral("--sample"), QStringLiteral("--force")},
                      m_standIn->password, m_standIn->rolePassword, &error, env),
                 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto admin = session(database.section(QLatin1Char('/'), 1), QStringLiteral("postgres"),
                             TestStandIn::sandbox().adminPassword);
        QCOMPARE(admin->exec(QStringLiteral("select peso_medio_volume::text from velka_ven.produto where sequencial_produto = 1"))
                     .value(0, 0),
                 QStringLiteral("22.500"));
        admin.reset();
        m_standIn->pg().exec(QStringLiteral("drop database %1 with (force)").arg(database.section(QLatin1Char('/'), 1)));
    }

    // The login reaches its stand-in's database and no other of the cluster.
    void loginConnectsToItsDatabaseOnly()
    {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, session(QStringLiteral("postgres"), m_standIn->user, m_standIn->password));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, session(QStringLiteral("template1"), m_standIn->user, m_standIn->password));
        QVERIFY(session(m_standIn->database.section(QLatin1Char('/'), 1), m_standIn->user, m_standIn->password)->handle());
    }

    // A session the server drops is reported once, in words naming the server; the next action
    // connects again and runs the set-up again.
    void droppedSessionIsReportedOnceThenReopened()
    {
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"));
        Global_Library = module.get();
        module->SetEmpresa(2);
        QCOMPARE(GetEmpresaSessao().toInt(), 2);
        const QString pid = value(module->DBXConnection, QStringLiteral("select pg_backend_pid()::text"));
        m_standIn->pg().exec(QStringLiteral("select pg_terminate_backend($1::int)"), {pid});
        try {
            GetEmpresaSessao();
            QFAIL("a dead session answered");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(m_standIn->database) && e.message().contains(QLatin1String("perdida")),
                     qPrintable(e.message()));
        }
        QVERIFY(!module->DBXConnection->connected());
        QCOMPARE(GetEmpresaSessao().toInt(), 1);
        QVERIFY(value(module->DBXConnection, QStringLiteral("select pg_backend_pid()::text")) != pid);
        Global_Library = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestPostgresHost)
#include "tst_postgreshost.moc"
