#include "PostgresHostDriver.h"

#include "PostgresAddress.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/WaitWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <libpq-fe.h>
#include <optional>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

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

// The server ended the session while it was being set up (restarted, an administrator ended it): the
// login was right, so the message says what happened instead of blaming the credentials.
[[noreturn]] void raiseEnded(const QString &server, const QString &detail)
{
    QString text = QStringLiteral("O servidor de banco de dados %1 encerrou a conexão enquanto a sessão era preparada "
                                  "(o servidor reiniciou ou a sessão foi encerrada por um administrador). Nada foi "
                                  "gravado desta vez; tente de novo.")
                       .arg(server);
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral("\nDetalhe: %1").arg(detail.trimmed());
    throw EConnectionLost(text);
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
        // A server that does not answer the connect fails it within the wait limit (libpq's own clock:
        // the socket does not exist before the call returns). Keep-alives and the TCP user timeout find
        // a cut network or a dead peer within the limit; a stopped server process still acknowledges
        // TCP, and for that each later call is bounded by the session's watch.
        const int wait = waitLimit();
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=r213;keepalives=1;"
                                            "keepalives_idle=%2;keepalives_interval=%3;keepalives_count=3;"
                                            "tcp_user_timeout=%4")
                                 .arg(wait)
                                 .arg(std::clamp(wait / 4, 1, 30))
                                 .arg(std::clamp(wait / 12, 1, 10))
                                 .arg(qint64(wait) * 1000));
        QElapsedTimer connecting;
        connecting.start();
        if (!db.open()) {
            const QSqlError error = db.lastError();
            const QString detail = error.text();
            if (detail.contains(QLatin1String("password authentication failed"))
                || detail.contains(QLatin1String("no password supplied")))
                throw EDatabaseError(QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado"));
            // libpq counts its timeout in whole seconds: it may end up to a second early.
            if (connecting.elapsed() >= qint64(std::max(wait, 2) - 1) * 1000)
                throw EDatabaseTimeout(
                    QStringLiteral("O servidor de banco de dados %1 não respondeu ao pedido de conexão dentro da espera "
                                   "máxima de %2 s ([banco] espera_maxima da configuração). Verifique se o servidor está "
                                   "funcionando e respondendo; nada foi gravado desta vez, tente de novo.\nDetalhe: %3")
                        .arg(address.text())
                        .arg(wait)
                        .arg(detail.trimmed()));
            // The connect itself worked, and the driver's own settings right after it failed.
            if (error.driverText() != QCoreApplication::translate("QPSQLDriver", "Unable to connect"))
                raiseEnded(address.text(), detail);
            throw EDatabaseError(QStringLiteral("Não foi possível conectar ao servidor de banco de dados %1: %2")
                                     .arg(address.text(), detail));
        }
        // The set-up below is bounded as every later call of the session is.
        const std::function<void()> interrupt = interrupter(db);
        std::optional<WaitWatch> watch;
        if (interrupt)
            watch.emplace(std::chrono::seconds(wait + waitMarginSeconds), interrupt);
        QSqlQuery q(db);
        const auto run = [&](const QString &sql) {
            if (watch)
                watch->arm();
            const bool done = q.exec(sql);
            if (watch)
                watch->disarm();
            if (watch && watch->fired())
                throw EDatabaseTimeout(waitLimitMessage(
                    params, QStringLiteral("o servidor não respondeu em %1 s durante a preparação da sessão.")
                                .arg(wait + waitMarginSeconds)));
            if (!done) {
                PGconn *conn = pgHandle(db);
                if (!conn || PQstatus(conn) == CONNECTION_BAD)
                    raiseEnded(address.text(), q.lastError().text());
                throw EDatabaseError(q.lastError().text());
            }
        };
        // No wait has no end: a statement, or a lock it waits for, fails once the limit has passed.
        run(QStringLiteral("set statement_timeout = %1").arg(qint64(wait) * 1000));
        run(QStringLiteral("set lock_timeout = %1").arg(qint64(wait) * 1000));
        // Scratch keys are private to the session: a temporary table lives and dies with it.
        run(QStringLiteral("create temporary table clausula_in (chave bigint not null, numero bigint not null)"));
        run(QStringLiteral("create index on pg_temp.clausula_in (chave, numero)"));
        // The session writes it after taking the application role; no other session can reach it.
        run(QStringLiteral("grant select, insert, update, delete on pg_temp.clausula_in to public"));
        return db;
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}

bool PostgresHostDriver::isWaitLimit(const QSqlError &error) const
{
    const QString state = error.nativeErrorCode();
    return state == QLatin1String("55P03")
           || (state == QLatin1String("57014") && error.databaseText().contains(QLatin1String("timeout")));
}

std::function<void()> PostgresHostDriver::interrupter(const QSqlDatabase &db) const
{
    PGconn *conn = pgHandle(db);
    const auto socket = conn ? PQsocket(conn) : -1;
    if (socket < 0)
        return {};
    // Shut down, not closed: the descriptor stays the session's until libpq closes it, and the blocked
    // call sees the end of the connection at once.
#ifdef _WIN32
    return [socket] { ::shutdown(SOCKET(socket), SD_BOTH); };
#else
    return [socket] { ::shutdown(socket, SHUT_RDWR); };
#endif
}

QString PostgresHostDriver::explainError(const QSqlError &error, const ConnectionParams &params) const
{
    const QString state = error.nativeErrorCode();
    const QString server = serverName(params);
    if (isWaitLimit(error))
        return waitLimitMessage(params, error.text());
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
