#pragma once
// A libpq session for the tool, the fixtures and the benchmarks: plain statements, statements with
// text parameters, and bulk loads through COPY. Errors raise EDatabaseError with the server's text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

class PgResult {
public:
    explicit PgResult(pg_result *r);
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QString value(int row, int column) const;
    QString columnName(int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

class PgConnection {
public:
    // host empty: the local socket. password empty: none given (the server may still ask).
    PgConnection(const QString &host, int port, const QString &database, const QString &user, const QString &password);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PgResult exec(const QString &sql);
    PgResult exec(const QString &sql, const QList<std::optional<QString>> &params);
    // Every statement of a script in one round trip; returns the result of each.
    QList<PgResult> execScript(const QString &script);
    // COPY table (columns) FROM STDIN with rows already in COPY's text format.
    void copyIn(const QString &copyStatement, const QByteArray &data);

    QString quoteIdentifier(const QString &name) const;
    QString quoteLiteral(const QString &text) const;
    // A SCRAM verifier of the password, so that the clear password never reaches the server.
    QString encryptPassword(const QString &password, const QString &user) const;
    pg_conn *handle() const { return m_conn; }

private:
    pg_conn *m_conn = nullptr;
};
