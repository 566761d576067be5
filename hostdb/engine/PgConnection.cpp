/*
 * Wraps libpq: PgConnection opens one session and runs statements, scripts and COPY loads on it.
 * Every single result passes through checked, which turns an unsuccessful status into
 * EDatabaseError with the server's text. PgResult holds the libpq result under a shared pointer
 * whose deleter is PQclear, so copies share one result and the last copy frees it. execScript and
 * copyIn read every pending result before returning, so the session is ready for the next command.
 */
#include "PgConnection.h"

#include "platform/Errors.h"

#include <libpq-fe.h>

namespace {
QString errorOf(PGconn *conn)
{
    // libpq's message ends in a line break, which trimming drops.
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

PGresult *checked(PGconn *conn, PGresult *r)
{
    // A null result, which libpq gives when it could not build one, counts as a fatal error with
    // the connection's message.
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // COPY_IN counts as success because copyIn's COPY statement stops in that state, waiting for
    // data.
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN || s == PGRES_EMPTY_QUERY)
        return r;
    const QString message = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : errorOf(conn);
    // The result is freed before throwing, since no PgResult takes it.
    PQclear(r);
    throw EDatabaseError(message);
}
} // namespace

PgResult::PgResult(pg_result *r) : m_result(r, PQclear) {}
int PgResult::rows() const { return PQntuples(m_result.get()); }
int PgResult::columns() const { return PQnfields(m_result.get()); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }
QString PgResult::value(int row, int column) const
{
    // libpq gives an empty string for a null field, so isNull is the only way to tell the two
    // apart.
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column));
}
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(m_result.get(), column)); }

PgConnection::PgConnection(const QString &host, int port, const QString &database, const QString &user,
                           const QString &password)
{
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = database.toUtf8(), u = user.toUtf8(),
                     w = password.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "application_name",
                          "client_encoding", nullptr};
    // A null value leaves that key unset, so an empty host or password is not sent as an empty
    // string.
    const char *values[] = {host.isEmpty() ? nullptr : h.constData(), p.constData(), d.constData(), u.constData(),
                            password.isEmpty() ? nullptr : w.constData(), "10", "r213-hostdb", "UTF8", nullptr};
    m_conn = PQconnectdbParams(keys, values, 0);
    // libpq returns a connection object even when connecting failed, so it is finished before the
    // error is raised.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = errorOf(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EDatabaseError(message);
    }
    // From here on, messages below warning level are not sent to this session.
    PQclear(checked(m_conn, PQexec(m_conn, "set client_min_messages = warning")));
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

PgResult PgConnection::exec(const QString &sql)
{
    return PgResult(checked(m_conn, PQexec(m_conn, sql.toUtf8().constData())));
}

PgResult PgConnection::exec(const QString &sql, const QList<std::optional<QString>> &params)
{
    QList<QByteArray> texts;
    std::vector<const char *> values;
    // All byte arrays are built before any pointer is taken. A null parameter passes a null
    // pointer, which libpq sends as SQL NULL.
    for (const auto &p : params)
        texts << (p ? p->toUtf8() : QByteArray());
    for (int i = 0; i < params.size(); ++i)
        values.push_back(params[i] ? texts[i].constData() : nullptr);
    // No parameter types are given, so the server infers each from its use; parameters and results
    // travel as text.
    return PgResult(checked(m_conn, PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                                                 values.data(), nullptr, nullptr, 0)));
}

QList<PgResult> PgConnection::execScript(const QString &script)
{
    if (!PQsendQuery(m_conn, script.toUtf8().constData()))
        throw EDatabaseError(errorOf(m_conn));
    QList<PgResult> results;
    QString error;
    // Every result must be read until libpq returns null before the connection takes another
    // command. Only the first error's text is kept, and results gathered before it are dropped
    // with the throw.
    while (PGresult *r = PQgetResult(m_conn)) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_FATAL_ERROR) {
            if (error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        } else {
            results << PgResult(r);
        }
    }
    if (!error.isEmpty())
        throw EDatabaseError(error);
    return results;
}

void PgConnection::copyIn(const QString &copyStatement, const QByteArray &data)
{
    PQclear(checked(m_conn, PQexec(m_conn, copyStatement.toUtf8().constData())));
    // The whole load goes in one block, and the copy is then ended normally, with no error
    // message.
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1 || PQputCopyEnd(m_conn, nullptr) != 1)
        throw EDatabaseError(errorOf(m_conn));
    QString error;
    // The final result tells whether the server accepted the rows; it is read even on failure, so
    // the session is left ready.
    while (PGresult *r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (!error.isEmpty())
        throw EDatabaseError(error);
}

QString PgConnection::quoteIdentifier(const QString &name) const
{
    const QByteArray n = name.toUtf8();
    // libpq allocates the escaped text, and it must go back through PQfreemem; a null return means
    // the input could not be escaped.
    char *q = PQescapeIdentifier(m_conn, n.constData(), size_t(n.size()));
    if (!q)
        throw EDatabaseError(errorOf(m_conn));
    const QString result = QString::fromUtf8(q);
    PQfreemem(q);
    return result;
}

QString PgConnection::quoteLiteral(const QString &text) const
{
    const QByteArray t = text.toUtf8();
    char *q = PQescapeLiteral(m_conn, t.constData(), size_t(t.size()));
    if (!q)
        throw EDatabaseError(errorOf(m_conn));
    const QString result = QString::fromUtf8(q);
    PQfreemem(q);
    return result;
}

QString PgConnection::encryptPassword(const QString &password, const QString &user) const
{
    // With the algorithm named, libpq computes the verifier locally and does not ask the server
    // which encryption to use.
    char *v = PQencryptPasswordConn(m_conn, password.toUtf8().constData(), user.toUtf8().constData(), "scram-sha-256");
    if (!v)
        throw EDatabaseError(errorOf(m_conn));
    const QString verifier = QString::fromUtf8(v);
    PQfreemem(v);
    return verifier;
}
