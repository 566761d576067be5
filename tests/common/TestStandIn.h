#pragma once
// A host database stand-in for a test, on the engine named by R213_TEST_ENGINE (sqlite unless
// "postgres"). On PostgreSQL it is a database of the sandbox cluster that ctest starts
// (R213_PG_SANDBOX), made by the real r213-hostdb; on SQLite a folder of files. Fixture scripts run
// on an administrator session and must be written in SQL both engines accept.
#include "engine/PgConnection.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

class TestStandIn {
public:
    QString engine;
    QString database; // what the hand-off's SERVER NAME holds
    QString user = QStringLiteral("operador");
    QString password = QStringLiteral("senha-do-operador");
    QString rolePassword = QStringLiteral("papel-de-teste-123");

    static QString engineUnderTest()
    {
        return qEnvironmentVariable("R213_TEST_ENGINE", QStringLiteral("sqlite"));
    }

    // The sandbox cluster's folder, port and administrator password; empty folder when none.
    struct Sandbox {
        QString dir;
        int port = 0;
        QString adminPassword;
    };
    static Sandbox sandbox()
    {
        Sandbox s;
        s.dir = qEnvironmentVariable("R213_PG_SANDBOX");
        QFile port(s.dir + QStringLiteral("/port")), password(s.dir + QStringLiteral("/admin-password"));
        if (!s.dir.isEmpty() && port.open(QIODevice::ReadOnly) && password.open(QIODevice::ReadOnly)) {
            s.port = port.readAll().trimmed().toInt();
            s.adminPassword = QString::fromUtf8(password.readAll().trimmed());
        }
        return s;
    }

    // name: the PostgreSQL database (one per test program, replaced on every run).
    explicit TestStandIn(const QString &name, const QString &engineName = engineUnderTest()) : engine(engineName)
    {
        if (engine == QLatin1String("postgres")) {
            const Sandbox s = sandbox();
            if (s.port == 0)
                throw std::runtime_error("sem servidor PostgreSQL de teste (R213_PG_SANDBOX)");
            database = QStringLiteral("127.0.0.1:%1/%2").arg(s.port).arg(name);
            m_adminPassword = s.adminPassword;
            tool({QStringLiteral("init"), QStringLiteral("--engine"), engine, QStringLiteral("--database"), database,
                  QStringLiteral("--user"), user, QStringLiteral("--force")});
        } else {
            database = m_dir.filePath(QStringLiteral("host.db"));
            SqliteHostSetup::create(database, false);
            admin([&](const QSqlDatabase &db) {
                SqliteHostSetup::setLogin(db, user, password);
                SqliteHostSetup::setRolePassword(db, QStringLiteral("VELKA_USER"), rolePassword);
            });
        }
    }

    // Replaces the stand-in by r213-hostdb's sample plant: the small one (scale 0) or N years of
    // history with the plant-scale shipment. The login keeps its passwords and is granted no company.
    void loadSamplePlant(int scale)
    {
        QStringList args{QStringLiteral("init"), QStringLiteral("--engine"), engine, QStringLiteral("--database"), database,
                         QStringLiteral("--user"), user, QStringLiteral("--force"), QStringLiteral("--sample")};
        if (scale > 0)
            args << QStringLiteral("--scale") << QString::number(scale);
        m_pg.reset();
        tool(args);
    }

    // Runs a script as the administrator.
    void sql(const QString &script)
    {
        if (engine == QLatin1String("postgres")) {
            pg().execScript(script);
        } else {
            admin([&](const QSqlDatabase &db) { SqliteHostSetup::executeScript(db, script); });
        }
    }

    // The login is written in small letters, as an ERP may have written it: every engine must still
    // grant the company (the tools write capitals; the permission ignores case).
    void grantCompany(qint64 empresa)
    {
        sql(QStringLiteral("insert into velka.usuario_empresa (usuario, codigo_empresa) values ('%1', %2)")
                .arg(user.toLower())
                .arg(empresa));
    }

    // Moves the server clock this many seconds away from the machine's.
    void setClockOffset(qint64 seconds)
    {
        sql(QStringLiteral("update %1.relogio_servidor set deslocamento_segundos = %2")
                .arg(engine == QLatin1String("postgres") ? QStringLiteral("velka_motor") : QStringLiteral("main"))
                .arg(seconds));
    }

    // The scratch key table as a login session names it.
    QString keyTable() const
    {
        return engine == QLatin1String("postgres") ? QStringLiteral("pg_temp.clausula_in") : QStringLiteral("temp.clausula_in");
    }

    // An administrator session of the PostgreSQL database.
    PgConnection &pg()
    {
        if (!m_pg) {
            const Sandbox s = sandbox();
            m_pg = std::make_unique<PgConnection>(QStringLiteral("127.0.0.1"), s.port, database.section(QLatin1Char('/'), 1),
                                                  QStringLiteral("postgres"), m_adminPassword);
        }
        return *m_pg;
    }

    static QString toolPath()
    {
#ifdef R213_HOSTDB_TOOL
        return QStringLiteral(R213_HOSTDB_TOOL);
#else
        return QStringLiteral("r213-hostdb");
#endif
    }

private:
    template<typename F>
    void admin(F &&f)
    {
        {
            QSqlDatabase db = SqliteHostDriver::openAdministrator(QStringLiteral("teste-admin"), database);
            f(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("teste-admin"));
    }

    void tool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R213_HOSTDB_PASSWORD"), password);
        env.insert(QStringLiteral("R213_HOSTDB_ROLE_PASSWORD"), rolePassword);
        env.insert(QStringLiteral("R213_HOSTDB_ADMIN_PASSWORD"), m_adminPassword);
        p.setProcessEnvironment(env);
        p.start(toolPath(), args);
        if (!p.waitForFinished(900000) || p.exitCode() != 0)
            throw std::runtime_error(("r213-hostdb falhou: " + p.readAllStandardError()).toStdString());
        // The tool grants the login every company of the sample; a fixture grants its own.
        sql(QStringLiteral("delete from velka.usuario_empresa"));
    }

    QTemporaryDir m_dir;
    QString m_adminPassword;
    std::unique_ptr<PgConnection> m_pg;
};
