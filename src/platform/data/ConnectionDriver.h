#pragma once
// How a connection reaches its engine: each engine opens a QSqlDatabase from the connection's
// parameters and does whatever its login needs. Errors raise EDatabaseError without any password.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>
#include <memory>

class ConnectionParams;

class ConnectionDriver {
public:
    virtual ~ConnectionDriver() = default;
    // "sqlite", "postgres" or "oracle": picks the statement set.
    virtual QString engine() const = 0;
    // Opens a new database handle under connectionName; raises on failure (the handle is removed then).
    virtual QSqlDatabase open(const QString &connectionName, const ConnectionParams &params) = 0;
    // Called right before the handle closes.
    virtual void aboutToClose(QSqlDatabase &) {}
    // True when the session behind the handle is gone (server restarted, session killed, network cut).
    virtual bool isBroken(const QSqlDatabase &) const { return false; }
    // The server as the user wrote it, for messages.
    virtual QString serverName(const ConnectionParams &params) const;
    // A plain sentence for a failure the user can act on (a wait past the limit, a statement cancelled
    // on the server), naming the server and what to check; empty when the driver's own text is all.
    virtual QString explainError(const QSqlError &, const ConnectionParams &) const { return QString(); }
    // The driver's own text, rearranged so that a sentence in the user's language comes first and the
    // engine's text after "Detalhe:"; empty to keep the text as the driver gives it.
    virtual QString describeError(const QSqlError &, const ConnectionParams &) const { return QString(); }
    // True when the error is a statement or a lock that waited past the wait limit.
    virtual bool isWaitLimit(const QSqlError &) const { return false; }
    // Something that, called from any thread while a call on the handle blocks, makes that call return
    // with an error (the session's socket shut down); empty when the engine needs no such thing. It
    // stays valid as long as the handle is open.
    virtual std::function<void()> interrupter(const QSqlDatabase &) const { return {}; }
    // The sentence of a statement, a lock or a silent server that kept the session waiting past the
    // wait limit, naming the server and what to check.
    QString waitLimitMessage(const ConnectionParams &params, const QString &detail) const;

    // How long, in seconds, a statement or a lock may keep the session waiting before it fails
    // ([banco] espera_maxima); the connect timeout follows it. Read when a session opens.
    void setWaitLimit(int seconds) { m_waitLimitSeconds = seconds; }
    int waitLimit() const { return m_waitLimitSeconds; }
    static constexpr int defaultWaitLimitSeconds = 120;
    // The library's own deadline on a blocking call lies this far past the wait limit, so that the
    // server's timeout, with its clearer error, comes first whenever the server runs at all.
    static constexpr int waitMarginSeconds = 2;

private:
    int m_waitLimitSeconds = defaultWaitLimitSeconds;
};

// Opens through a Qt SQL driver (QOCI, QSQLITE) with the database, user and password as given.
class QtSqlConnectionDriver : public ConnectionDriver {
public:
    QtSqlConnectionDriver(QString engine, QString qtDriver) : m_engine(std::move(engine)), m_qtDriver(std::move(qtDriver)) {}
    QString engine() const override { return m_engine; }
    QSqlDatabase open(const QString &connectionName, const ConnectionParams &params) override;

private:
    QString m_engine;
    QString m_qtDriver;
};

// The engines connections can reach, by the name the configuration gives them. Oracle goes through
// Qt's OCI driver and is always known; the host database stand-ins register their own drivers.
namespace ConnectionDrivers {
using Factory = std::function<std::shared_ptr<ConnectionDriver>()>;
void add(const QString &engine, Factory factory);
// A new driver for the engine; raises when no such engine was registered.
std::shared_ptr<ConnectionDriver> create(const QString &engine);
} // namespace ConnectionDrivers
