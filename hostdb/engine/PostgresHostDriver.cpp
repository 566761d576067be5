#include "PostgresHostDriver.h"

#include "PostgresAddress.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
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
        // A server that does not answer fails the connect in seconds. Keep-alives and the TCP user
        // timeout find a cut network or a dead peer within the wait limit.
        const int wait = waitLimit();
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=r213;keepalives=1;"
                                            "keepalives_idle=%1;keepalives_interval=%2;keepalives_count=3;"
                                            "tcp_user_timeout=%3")
                                 .arg(std::clamp(wait / 4, 1, 30))
                                 .arg(std::clamp(wait / 12, 1, 10))
                                 .arg(qint64(wait) * 1000));
        if (!db.open()) {
            const QString detail = db.lastError().text();
            if (detail.contains(QLatin1String("password authentication failed"))
                || detail.contains(QLatin1String("no password supplied")))
                throw EDatabaseError(QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado"));
            throw EDatabaseError(QStringLiteral("Não foi possível conectar ao servidor de banco de dados %1: %2")
                                     .arg(address.text(), detail));
        }
        QSqlQuery q(db);
        // No wait has no end: a statement, or a lock it waits for, fails once the limit has passed.
        run(q, QStringLiteral("set statement_timeout = %1").arg(qint64(wait) * 1000));
        run(q, QStringLiteral("set lock_timeout = %1").arg(qint64(wait) * 1000));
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

QString PostgresHostDriver::explainError(const QSqlError &error, const ConnectionParams &params) const
{
    const QString state = error.nativeErrorCode();
    const QString server = serverName(params);
    const bool timedOut = state == QLatin1String("55P03")
                          || (state == QLatin1String("57014") && error.databaseText().contains(QLatin1String("timeout")));
    if (timedOut)
        return QStringLiteral("O servidor de banco de dados %1 não concluiu a consulta dentro da espera máxima de %2 s "
                              "([banco] espera_maxima da configuração). Verifique se outra sessão está bloqueando as "
                              "tabelas do relatório (uma transação aberta, uma manutenção) e se o servidor está "
                              "respondendo; nada foi gravado desta vez, tente de novo.\nDetalhe: %3")
            .arg(server)
            .arg(waitLimit())
            .arg(error.text().trimmed());
    if (state == QLatin1String("57014"))
        return QStringLiteral("A consulta foi cancelada no servidor de banco de dados %1 (por um administrador ou por "
                              "outro programa). Nada foi gravado desta vez; tente de novo e, se voltar a acontecer, "
                              "consulte o administrador do servidor.\nDetalhe: %2")
            .arg(server, error.text().trimmed());
    return QString();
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
