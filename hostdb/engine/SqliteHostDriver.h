#pragma once
// The host database stand-in on SQLite. A stand-in is a main file plus one file per host schema
// beside it, named "<main file>.<schema>" (host.db, host.db.velka, host.db.velka_fis, ...), attached
// under the schema's name. A login session checks User_Name/Password against the main file's
// password hashes and reads nothing of the schemas until velka_set_role enables the role.
#include "platform/data/ConnectionDriver.h"

#include <QStringList>

class SqliteHostDriver : public ConnectionDriver {
public:
    enum class Access {
        Login,        // credentials checked, role required, authorizer on
        Administrator // no login, no role, no authorizer: the r213-hostdb tool and test fixtures
    };

    explicit SqliteHostDriver(Access access = Access::Login) : m_access(access) {}
    QString engine() const override { return QStringLiteral("sqlite"); }
    // Parameter Database is the main file, which must exist (it is never created here).
    QSqlDatabase open(const QString &connectionName, const ConnectionParams &params) override;
    QString explainError(const QSqlError &error, const ConnectionParams &params) const override;
    QString describeError(const QSqlError &error, const ConnectionParams &params) const override;
    bool isWaitLimit(const QSqlError &error) const override;

    // An administrator session on an existing stand-in.
    static QSqlDatabase openAdministrator(const QString &connectionName, const QString &mainFile);

    // The file of a schema (HostNames::schemaNames()) beside the main file.
    static QString schemaFile(const QString &mainFile, const QString &schema);

private:
    static QSqlDatabase openSession(const QString &connectionName, const QString &mainFile, Access access,
                                    const QString &user, const QString &password, int waitSeconds);
    Access m_access;
};

// The raw handle of an open QSQLITE database (null for any other driver).
struct sqlite3;
sqlite3 *sqliteHandle(const QSqlDatabase &db);
