// The host database on a real PostgreSQL server (the sandbox cluster): the two schema descriptions
// agree, logins and the role's password are checked (by a SCRAM-SHA-256 exchange that keeps the
// password off the server and proves the server to the library), the session's company, language and scratch keys belong to that session alone,
// rows failing after earlier rows arrived, waits past the limit and cancelled statements are errors
// in words naming the server, and a session the server drops is reported once and reopened.
#include "engine/HostDrivers.h"
#include "engine/HostNames.h"
#include "common/TestStandIn.h"
#include "platform/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/ScramSha256.h"
#include "session/U_Global_Library.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <functional>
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

    // One challenge of the role protocol, taken by hand on a session.
    struct Exchange {
        QString role;
        QByteArray clientNonce;
        QByteArray salt;
        int iterations = 0;
        QByteArray nonce;
        QByteArray message() const { return ScramSha256::authMessage(role, clientNonce, nonce, salt, iterations); }
        QByteArray proof(const QString &password) const
        {
            return ScramSha256::clientProof(ScramSha256::derive(password, salt, iterations), message());
        }
        QByteArray serverSignature(const QString &password) const
        {
            return ScramSha256::serverSignature(ScramSha256::derive(password, salt, iterations).serverKey, message());
        }
    };
    struct Answer {
        int enabled = 0;
        QByteArray signature;
    };

    static Exchange challenge(Connection *c, const QString &role)
    {
        Exchange e;
        e.role = role;
        e.clientNonce = QByteArray::fromHex("00112233445566778899aabbccddeeff0123");
        Query q(c);
        q.setSql(QStringLiteral("select encode(sal, 'hex') sal, iteracoes, encode(desafio, 'hex') desafio "
                                "from velka_motor.desafio_papel(:papel, decode(:cliente, 'hex'))"));
        q.paramByName(QStringLiteral("papel")).value = role;
        q.paramByName(QStringLiteral("cliente")).value = QString::fromLatin1(e.clientNonce.toHex());
        q.open();
        e.salt = QByteArray::fromHex(q.fieldByName(QStringLiteral("SAL")).asString().toLatin1());
        e.iterations = int(q.fieldByName(QStringLiteral("ITERACOES")).value().toInt64());
        e.nonce = QByteArray::fromHex(q.fieldByName(QStringLiteral("DESAFIO")).asString().toLatin1());
        return e;
    }

    static Answer answer(Connection *c, const Exchange &e, const QByteArray &proof)
    {
        Query q(c);
        q.setSql(QStringLiteral("select habilitado, encode(assinatura, 'hex') assinatura "
                                "from velka_motor.habilita_papel(:papel, decode(:desafio, 'hex'), decode(:prova, 'hex'))"));
        q.paramByName(QStringLiteral("papel")).value = e.role;
        q.paramByName(QStringLiteral("desafio")).value = QString::fromLatin1(e.nonce.toHex());
        q.paramByName(QStringLiteral("prova")).value = QString::fromLatin1(proof.toHex());
        q.open();
        return {int(q.fieldByName(QStringLiteral("HABILITADO")).value().toInt64()),
                QByteArray::fromHex(q.fieldByName(QStringLiteral("ASSINATURA")).asString().toLatin1())};
    }

    // Wrong answers counted against the session of c.
    int failuresOf(Connection *c)
    {
        const QString pid = value(c, QStringLiteral("select pg_backend_pid()::text"));
        return m_standIn->pg()
            .exec(QStringLiteral("select coalesce(max(falhas), 0) from velka_motor.falha_papel where sessao = $1::int"), {pid})
            .value(0, 0)
            .toInt();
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
    // once and comes with the server's signature; a replayed answer, an answer after a wrong one or
    // another session's answer to this session's challenge does not; the checking routine refuses
    // outside habilita_papel; wrong answers count against their session until a right one clears them.
    void roleChallengeIsOneTimeAndOnlyThroughItsPath()
    {
        auto module = makeModule(QStringLiteral("SENHAERRADA"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module->DBXConnection->open());
        Connection *c = module->DBXConnection;
        QVERIFY(c->connected());
        QCOMPARE(failuresOf(c), 1);

        Exchange e = challenge(c, QStringLiteral("VELKA_USER"));
        const QByteArray proof = e.proof(m_standIn->rolePassword);
        // Straight to the checking routine: refused without a look, the nonce stays.
        QCOMPARE(value(c, QStringLiteral("select coalesce(encode(velka_motor.confere_prova_papel('VELKA_USER', "
                                         "decode('%1', 'hex'), decode('%2', 'hex')), 'hex'), '<null>')")
                              .arg(QString::fromLatin1(e.nonce.toHex()), QString::fromLatin1(proof.toHex()))),
                 QStringLiteral("<null>"));
        QVERIFY(!failureOf(c, QStringLiteral("select velka_motor.hmac_sha256('\\x00', '\\x00')")).isEmpty());
        // Another session cannot spend this session's nonce.
        {
            auto other = makeModule(m_standIn->rolePassword);
            other->DBXConnection->open();
            QCOMPARE(answer(other->DBXConnection, e, proof).enabled, 0);
        }
        const Answer right = answer(c, e, proof);
        QCOMPARE(right.enabled, 1);
        QCOMPARE(right.signature, e.serverSignature(m_standIn->rolePassword));
        QCOMPARE(failuresOf(c), 0);
        QCOMPARE(value(c, QStringLiteral("select current_user::text")), QStringLiteral("velka_user"));
        QCOMPARE(answer(c, e, proof).enabled, 0);
        QCOMPARE(failuresOf(c), 1);
        // A wrong answer spends the nonce too: the right one after it is refused.
        e = challenge(c, QStringLiteral("VELKA_USER"));
        QCOMPARE(answer(c, e, e.proof(QStringLiteral("SENHAERRADA"))).enabled, 0);
        const Answer late = answer(c, e, e.proof(m_standIn->rolePassword));
        QCOMPARE(late.enabled, 0);
        QVERIFY(late.signature.isEmpty());
        QCOMPARE(failuresOf(c), 3);
    }

    // One session's wrong answers never hold another: ten wrong tries on one session (five answers,
    // then challenges refused to that session alone), and a set-up on another session with a short
    // wait limit takes the role at once, its own count untouched.
    void oneSessionsFailuresNeverHoldAnother()
    {
        auto failing = makeModule(m_standIn->rolePassword);
        failing->DBXConnection->afterConnect = nullptr;
        failing->DBXConnection->open();
        Connection *c = failing->DBXConnection;
        int refusedAnswers = 0;
        QStringList refusedChallenges;
        for (int i = 0; i < 10; ++i) {
            try {
                const Exchange e = challenge(c, QStringLiteral("VELKA_USER"));
                refusedAnswers += answer(c, e, e.proof(QStringLiteral("SENHA-ANTIGA-%1").arg(i))).enabled == 0 ? 1 : 0;
            } catch (const EDatabaseError &error) {
                refusedChallenges << error.message();
            }
        }
        QCOMPARE(refusedAnswers, 5);
        QCOMPARE(refusedChallenges.size(), 5);
        QVERIFY2(refusedChallenges.first().contains(QLatin1String("conecte outra vez")), qPrintable(refusedChallenges.first()));
        QCOMPARE(failuresOf(c), 5);

        auto other = makeModule(m_standIn->rolePassword, QStringLiteral("1"), QString(), 3);
        other->DBXConnection->open();
        QCOMPARE(value(other->DBXConnection, QStringLiteral("select current_user::text")), QStringLiteral("velka_user"));
        QCOMPARE(failuresOf(other->DBXConnection), 0);
        QCOMPARE(failuresOf(c), 5);
    }

    // An answer whose check does not end (the wait limit passes inside it) leaves nothing to answer
    // again: the library drops the session, and the challenge it leaves behind is bound to a session
    // that no longer exists.
    void answerThatTimesOutLeavesNothingToAnswerAgain()
    {
        m_standIn->sql(QStringLiteral(
            "create function velka_motor.demora() returns trigger language plpgsql as "
            "$$ begin perform pg_sleep(30); return new; end $$; "
            "create trigger demora before insert on velka_motor.falha_papel for each row execute function velka_motor.demora()"));
        const auto dropTrigger = qScopeGuard([&] {
            m_standIn->sql(QStringLiteral("drop trigger demora on velka_motor.falha_papel; drop function velka_motor.demora()"));
        });
        auto module = makeModule(QStringLiteral("SENHAERRADA"), QStringLiteral("1"), QString(), 2);
        try {
            module->DBXConnection->open();
            QFAIL("the set-up ended");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QLatin1String("espera_maxima")), qPrintable(e.message()));
        }
        QVERIFY(!module->DBXConnection->connected());
        // The pending challenge stayed (its spending was rolled back with the statement) but its
        // session is gone for good.
        const auto livePending = [&] {
            return m_standIn->pg().exec(QStringLiteral(
                "select count(*) from velka_motor.desafio_pendente d where exists (select 1 from pg_stat_activity a "
                "where a.pid = d.sessao and a.backend_start = d.inicio_sessao)")).value(0, 0).toInt();
        };
        for (int i = 0; i < 100 && livePending() != 0; ++i)
            QThread::msleep(50);
        QCOMPARE(livePending(), 0);
        QVERIFY(m_standIn->pg().exec(QStringLiteral("select count(*) from velka_motor.desafio_pendente")).value(0, 0).toInt() >= 1);
    }

    // What the server keeps does not enable the role: a login allowed to read the verifier table
    // still cannot answer a challenge from it, whichever way it puts the keys together.
    void verifierReaderCannotEnableTheRole()
    {
        m_standIn->pg().exec(QStringLiteral("grant select on velka_motor.senha_papel to %1").arg(m_standIn->user));
        const auto revoke = qScopeGuard([&] {
            m_standIn->pg().exec(QStringLiteral("revoke select on velka_motor.senha_papel from %1").arg(m_standIn->user));
        });
        auto module = makeModule(m_standIn->rolePassword);
        module->DBXConnection->afterConnect = nullptr;
        module->DBXConnection->open();
        Connection *c = module->DBXConnection;
        Query stored(c);
        stored.setSql(QStringLiteral("select encode(chave_guardada, 'hex') chave_guardada, encode(chave_servidor, 'hex') "
                                     "chave_servidor from velka_motor.senha_papel where nome = 'velka_user'"));
        stored.open();
        const QByteArray storedKey = QByteArray::fromHex(stored.fieldByName(QStringLiteral("CHAVE_GUARDADA")).asString().toLatin1());
        const QByteArray serverKey = QByteArray::fromHex(stored.fieldByName(QStringLiteral("CHAVE_SERVIDOR")).asString().toLatin1());
        QCOMPARE(storedKey.size(), 32);
        stored.close();
        const auto hmac = [](const QByteArray &key, const QByteArray &message) {
            return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
        };
        const auto xored = [](QByteArray a, const QByteArray &b) {
            for (qsizetype i = 0; i < a.size(); ++i)
                a[i] = char(a.at(i) ^ b.at(i));
            return a;
        };
        const QList<std::function<QByteArray(const QByteArray &)>> forgeries{
            [&](const QByteArray &m) { return xored(storedKey, hmac(storedKey, m)); }, // stored key as client key
            [&](const QByteArray &m) { return hmac(storedKey, m); },                   // client signature alone
            [&](const QByteArray &m) { return xored(serverKey, hmac(storedKey, m)); }, // server key as client key
            [&](const QByteArray &m) { return hmac(serverKey, m); },                   // server signature
        };
        for (const auto &forge : forgeries) {
            const Exchange e = challenge(c, QStringLiteral("VELKA_USER"));
            QCOMPARE(answer(c, e, forge(e.message())).enabled, 0);
        }
        QCOMPARE(value(c, QStringLiteral("select current_user::text")), QStringLiteral("operador"));
        // The same exchange with the password takes the role (a session has five tries): the forgeries
        // were well formed.
        const Exchange e = challenge(c, QStringLiteral("VELKA_USER"));
        QCOMPARE(answer(c, e, e.proof(m_standIn->rolePassword)).enabled, 1);
    }

    // A challenge for a role that does not exist looks like a real one: the real roles' iteration
    // count, a salt of the same length, the same salt for the same name every time, made from the
    // server's secret (not from the name alone).
    void unknownRoleChallengeLooksLikeAKnownOne()
    {
        auto module = makeModule(m_standIn->rolePassword);
        module->DBXConnection->afterConnect = nullptr;
        module->DBXConnection->open();
        Connection *c = module->DBXConnection;
        const Exchange known = challenge(c, QStringLiteral("VELKA_USER"));
        const Exchange unknown = challenge(c, QStringLiteral("PAPEL_INEXISTENTE"));
        const Exchange again = challenge(c, QStringLiteral("papel_inexistente"));
        const Exchange other = challenge(c, QStringLiteral("OUTRO_PAPEL"));
        QCOMPARE(known.iterations, ScramSha256::defaultIterations);
        for (const Exchange *e : {&unknown, &again, &other}) {
            QCOMPARE(e->iterations, known.iterations);
            QCOMPARE(e->salt.size(), known.salt.size());
            QCOMPARE(e->nonce.size(), known.nonce.size());
        }
        QCOMPARE(again.salt, unknown.salt);
        QVERIFY(other.salt != unknown.salt && unknown.salt != known.salt);
        QVERIFY(unknown.salt != QCryptographicHash::hash("velka_motor:papel_inexistente", QCryptographicHash::Sha256).left(16));
        const QString secret = m_standIn->pg().exec(QStringLiteral("select encode(segredo, 'hex') from velka_motor.segredo_servidor")).value(0, 0);
        QCOMPARE(secret.size(), 64);
        m_standIn->pg().exec(QStringLiteral("update velka_motor.segredo_servidor set segredo = sha256('outro')"));
        const QByteArray otherSecret = challenge(c, QStringLiteral("PAPEL_INEXISTENTE")).salt;
        m_standIn->pg().exec(QStringLiteral("update velka_motor.segredo_servidor set segredo = decode($1, 'hex')"), {secret});
        QVERIFY(otherSecret != unknown.salt);
        QCOMPARE(challenge(c, QStringLiteral("PAPEL_INEXISTENTE")).salt, unknown.salt);
    }

    // The library checks the server: a server whose signature does not match (here: a server key
    // that is not the password's) fails the set-up, and the session is dropped.
    void serverThatCannotProveItselfIsRefused()
    {
        const QString serverKey = m_standIn->pg().exec(QStringLiteral(
            "select encode(chave_servidor, 'hex') from velka_motor.senha_papel where nome = 'velka_user'")).value(0, 0);
        m_standIn->pg().exec(QStringLiteral("update velka_motor.senha_papel set chave_servidor = sha256(chave_servidor)"));
        const auto restore = qScopeGuard([&] {
            m_standIn->pg().exec(QStringLiteral("update velka_motor.senha_papel set chave_servidor = decode($1, 'hex')"), {serverKey});
        });
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"));
        try {
            module->DBXConnection->open();
            QFAIL("the set-up trusted a server that did not prove itself");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("não comprovou")) && e.message().contains(m_standIn->database),
                     qPrintable(e.message()));
            QVERIFY(!e.message().contains(m_standIn->rolePassword));
        }
        QVERIFY(!module->DBXConnection->connected());
    }

    // Iteration counts outside what the library accepts are refused before any work, in words that
    // say what the server asked and what is accepted.
    void iterationCountOutsideTheRangeIsRefused_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::newRow("too few") << ScramSha256::minimumIterations - 1;
        QTest::newRow("too many") << ScramSha256::maximumIterations + 1;
    }
    void iterationCountOutsideTheRangeIsRefused()
    {
        QFETCH(int, iterations);
        m_standIn->pg().exec(QStringLiteral("update velka_motor.senha_papel set iteracoes = $1::integer"),
                             {QString::number(iterations)});
        const auto restore = qScopeGuard([&] {
            m_standIn->pg().exec(QStringLiteral("update velka_motor.senha_papel set iteracoes = $1::integer"),
                                 {QString::number(ScramSha256::defaultIterations)});
        });
        auto module = makeModule(m_standIn->rolePassword, QStringLiteral("1"));
        try {
            module->DBXConnection->open();
            QFAIL("the set-up answered");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("iterações")) && e.message().contains(QLatin1String("4.096"))
                         && e.message().contains(QLatin1String("2.000.000")) && e.message().contains(m_standIn->database),
                     qPrintable(e.message()));
        }
    }

    // "r213-hostdb papel" writes the role's check again on an existing stand-in: a stand-in of an
    // earlier version (its key table, which answered challenges by itself) gets the verifier, the
    // server's secret is kept, and a new password replaces the old one.
    void rolePasswordCommandMigratesAndRotates()
    {
        m_standIn->sql(QStringLiteral(
            "drop function velka_motor.habilita_papel(text, bytea, bytea); drop table velka_motor.senha_papel; "
            "create table velka_motor.senha_papel (nome text primary key, sal bytea not null, hash bytea not null, "
            "iteracoes integer not null); insert into velka_motor.senha_papel values ('velka_user', '\\x00', '\\x00', 5000)"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, makeModule(m_standIn->rolePassword)->DBXConnection->open());
        auto probe = makeModule(m_standIn->rolePassword);
        probe->DBXConnection->afterConnect = nullptr;
        const QByteArray unknownSalt = challenge(probe->DBXConnection, QStringLiteral("NINGUEM")).salt;

        const QStringList command{QStringLiteral("papel"), QStringLiteral("--engine"), QStringLiteral("postgres"),
                                  QStringLiteral("--database"), m_standIn->database};
        QString error;
        QCOMPARE(tool(command, QString(), m_standIn->rolePassword, &error), 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m_standIn->pg().exec(QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                                     "'velka_motor' and table_name = 'senha_papel' and column_name = 'hash'"))
                     .value(0, 0),
                 QStringLiteral("0"));
        makeModule(m_standIn->rolePassword)->DBXConnection->open();
        QCOMPARE(challenge(probe->DBXConnection, QStringLiteral("NINGUEM")).salt, unknownSalt);

        QCOMPARE(tool(command, QString(), QStringLiteral("NOVASENHADOPAPEL"), &error), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, makeModule(m_standIn->rolePassword)->DBXConnection->open());
        makeModule(QStringLiteral("NOVASENHADOPAPEL"))->DBXConnection->open();
        QCOMPARE(tool(command, QString(), m_standIn->rolePassword, &error), 0);
        makeModule(m_standIn->rolePassword)->DBXConnection->open();
        QVERIFY2(!error.contains(m_standIn->rolePassword), qPrintable(error));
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
