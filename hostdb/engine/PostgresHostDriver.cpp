#include "PostgresHostDriver.h"

#include "PostgresAddress.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>

namespace {
PGconn *pgHandle(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || !QByteArray(handle.typeName()).contains("conn"))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw EDatabaseError(q.lastError().text());
}
} // namespace

QString PostgresHostDriver::serverName(const ConnectionParams &params) const
{
    return Connection::trimmedValue(params.value(QStringLiteral("Database")));
}

QSqlDatabase PostgresHostDriver::open(const QString &connectionName, const ConnectionParams &params)
{
    const PostgresAddress address = PostgresAddress::parse(serverName(params));
    const QString user = Connection::trimmedValue(params.value(QStringLiteral("User_Name")));
    const QString password = params.value(QStringLiteral("Password"));
    if (user.isEmpty() || password.isEmpty())
        throw EDatabaseError(QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    try {
        if (!db.isValid())
            throw EDatabaseError(QStringLiteral("Driver de banco de dados QPSQL não disponível."));
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setDatabaseName(address.database);
        // Login roles are in small letters, as the tool creates them.
        db.setUserName(user.toLower());
        db.setPassword(password);
        // A server that does not answer fails the connect in seconds; keep-alives find a cut network.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=r213;keepalives=1;"
                                            "keepalives_idle=30;keepalives_interval=10;keepalives_count=3"));
        if (!db.open()) {
            const QString detail = db.lastError().text();
            if (detail.contains(QLatin1String("password authentication failed"))
                || detail.contains(QLatin1String("no password supplied")))
                throw EDatabaseError(QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado"));
            throw EDatabaseError(QStringLiteral("Não foi possível conectar ao servidor de banco de dados %1: %2")
                                     .arg(address.text(), detail));
        }
        QSqlQuery q(db);
        // Scratch keys are private to the session: a temporary table lives and dies with it.
        run(q, QStringLiteral("create temporary table clausula_in (chave bigint not null, numero bigint not null)"));
        run(q, QStringLiteral("create index on pg_temp.clausula_in (chave, numero)"));
        // The session writes it after taking the application role; no other session can reach it.
        run(q, QStringLiteral("grant select, insert, update, delete on pg_temp.clausula_in to public"));
        return db;
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}

bool PostgresHostDriver::isBroken(const QSqlDatabase &db) const
{
    PGconn *conn = pgHandle(db);
    if (!conn)
        return !db.isOpen();
    // The first error after the server went away may arrive before libpq has seen the socket close:
    // an empty query finds out (it costs a round trip only after an error).
    if (PQstatus(conn) == CONNECTION_OK)
        PQclear(PQexec(conn, ""));
    return PQstatus(conn) == CONNECTION_BAD;
}
