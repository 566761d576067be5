// The host database on a real PostgreSQL server (the sandbox cluster): the two schema descriptions
// agree, logins and the role's password are checked, the session's company, language and scratch
// keys belong to that session alone, and a session the server drops is reported once and reopened.
#include "engine/HostDrivers.h"
#include "engine/HostNames.h"
#include "common/TestStandIn.h"
#include "platform/Errors.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"

#include <QSqlQuery>
#include <QThread>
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
                                                const QString &password = QString())
    {
        LibraryConfig config;
        config.engine = QStringLiteral("postgres");
        config.rolePassword = rolePassword;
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
    int tool(const QStringList &args, const QString &password, const QString &rolePassword, QString *error = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
