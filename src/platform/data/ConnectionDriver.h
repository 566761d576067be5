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

    // How long, in seconds, a statement or a lock may keep the session waiting before it fails
    // ([banco] espera_maxima); the network's dead-peer timeouts follow it. Read when a session opens.
    void setWaitLimit(int seconds) { m_waitLimitSeconds = seconds; }
    int waitLimit() const { return m_waitLimitSeconds; }
    static constexpr int defaultWaitLimitSeconds = 120;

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
