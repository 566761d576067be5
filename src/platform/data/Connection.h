#pragma once
// A database connection with a parameter list, before- and after-connect events, automatic
// connect and data-type map rules. Any change of its parameters while open closes it.
#include "platform/data/DataTypeMap.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <functional>
#include <memory>

class ConnectionDriver;
class QThread;
class WaitWatch;

// Ordered "Name=Value" lines; names match without regard to case.
class ConnectionParams {
public:
    QStringList lines() const { return m_lines; }
    void setLines(const QStringList &lines) { m_lines = lines; }
    bool has(const QString &name) const { return indexOf(name) >= 0; }
    QString value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    void remove(const QString &name);
    bool operator==(const ConnectionParams &o) const { return m_lines == o.m_lines; }

private:
    int indexOf(const QString &name) const;
    QStringList m_lines;
};

class Connection : public QObject {
    Q_OBJECT
public:
    Connection(const QString &connectionName, std::shared_ptr<ConnectionDriver> driver, QObject *parent = nullptr);
    ~Connection() override;

    QString connectionName() const { return m_name; }
    ConnectionDriver &driver() const { return *m_driver; }
    void setDriver(std::shared_ptr<ConnectionDriver> driver);
    QString engine() const;

    // Parameters. The three credentials lose leading and trailing blanks and control characters;
    // writing the value already held is no change. Every other write or removal is a change.
    const ConnectionParams &params() const { return m_params; }
    void setParams(const ConnectionParams &params);
    void setParam(const QString &name, const QString &value);
    void removeParam(const QString &name);
    void setDatabase(const QString &value) { setCredential(QStringLiteral("Database"), value); }
    void setUserName(const QString &value) { setCredential(QStringLiteral("User_Name"), value); }
    void setPassword(const QString &value) { setCredential(QStringLiteral("Password"), value); }

    bool connected() const { return m_connected && !m_broken; }
    void open();          // connects, then runs the after-connect event
    void close();
    void ensureOpen();    // automatic connect of queries and statements
    QSqlDatabase database() const; // raises when closed

    // Raises the error of a failed statement. A session found dead is closed first, so that the next
    // action connects again and runs the set-up, and the error says so in words instead of the driver's
    // (EConnectionLost); so does an error the driver explains (a statement cancelled on the server, a
    // wait past the limit: EDatabaseTimeout, also when the library itself gave up on a silent server).
    [[noreturn]] void raiseError(const QString &driverMessage, const QSqlError &error = QSqlError());

    // Bounds the blocking calls into the driver made while it lives (each call that follows a Wait's
    // construction, and the destruction of the driver's results made under it) by the wait limit plus
    // a margin: past it, the session is interrupted, the call returns with an error that raiseError
    // gives as a wait past the limit, and the session is dropped. Nested waits refresh the deadline.
    class Wait {
    public:
        explicit Wait(Connection &connection);
        ~Wait();
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;

    private:
        Connection &m_connection;
    };

    const DataTypeMap &typeMap() const { return m_typeMap; }
    DataTypeMap &typeMap() { return m_typeMap; }

    std::function<void(Connection &)> beforeConnect;
    std::function<void(Connection &)> afterConnect;

    // Blanks and control characters off both ends, as the credentials are kept.
    static QString trimmedValue(const QString &value);

signals:
    void connectedChanged(bool connected);

private:
    void setCredential(const QString &name, const QString &value);
    void changed();

    QString m_name;
    QString m_handleName;
    std::shared_ptr<ConnectionDriver> m_driver;
    ConnectionParams m_params;
    DataTypeMap m_typeMap;
    bool m_connected = false;
    bool m_broken = false; // the session died; closed at the next action, once its queries are gone
    QThread *m_thread = nullptr; // the thread that opened the handle
    std::unique_ptr<WaitWatch> m_watch; // while open, when the driver can interrupt its session
    int m_waits = 0;                    // Wait objects alive (on the session's thread)
};
