/*
 * Keeps a table of engine drivers by name, reads and writes "Name=Value" parameter lines, and runs
 * the open and close life of one Qt SQL handle per Connection. A Connection gets a unique handle
 * name at construction; open() asks its driver for a QSqlDatabase under that name, builds a
 * WaitWatch when the driver offers an interrupter, and records the opening thread. Wait objects
 * count nested blocking calls and arm the watch. When the watch fires or the driver finds the
 * session dead, the connection is marked broken rather than closed, so connected() turns false and
 * the next open() closes and reconnects. raiseError turns a failed statement into
 * EDatabaseTimeout, EConnectionLost or EDatabaseError.
 */
#include "platform/data/Connection.h"

#include "platform/Errors.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/WaitWatch.h"

#include <QHash>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <mutex>

namespace {
// Guards the factory table, so that add and create may run on different threads.
std::mutex g_driversMutex;

QHash<QString, ConnectionDrivers::Factory> &driverFactories()
{
    // A function-local static is built on its first call, so a registration made during other
    // static initialization still finds it constructed; it starts with only the oracle entry,
    // mapped to Qt's QOCI driver.
    static QHash<QString, ConnectionDrivers::Factory> factories{
        {QStringLiteral("oracle"),
         [] { return std::make_shared<QtSqlConnectionDriver>(QStringLiteral("oracle"), QStringLiteral("QOCI")); }}};
    return factories;
}
} // namespace

void ConnectionDrivers::add(const QString &engine, Factory factory)
{
    const std::lock_guard<std::mutex> lock(g_driversMutex);
    driverFactories().insert(engine, std::move(factory));
}

std::shared_ptr<ConnectionDriver> ConnectionDrivers::create(const QString &engine)
{
    // The factory is copied out under the lock and called after the lock is released, so a factory
    // that itself calls add does not deadlock on the non-recursive mutex.
    Factory factory;
    {
        const std::lock_guard<std::mutex> lock(g_driversMutex);
        factory = driverFactories().value(engine);
    }
    // value() gives an empty std::function for an engine never added, and that case raises here.
    if (!factory)
        throw EDatabaseError(QStringLiteral("O motor de banco de dados \"%1\" não está disponível nesta "
                                            "biblioteca.").arg(engine));
    return factory();
}

// Linear search where the first matching line wins; a line's name is the text before its first
// '=', or the whole line when it has none, so "USER_NAME" finds "User_Name=abc".
int ConnectionParams::indexOf(const QString &name) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        const int eq = line.indexOf(QLatin1Char('='));
        const QString lineName = eq < 0 ? line : line.left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ConnectionParams::value(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return QString();
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    // Only the first '=' splits, so "Database=a=b" yields "a=b"; a line without '=' counts as
    // present but yields an empty value, which only has() tells apart from a missing name.
    return eq < 0 ? QString() : line.mid(eq + 1);
}

void ConnectionParams::setValue(const QString &name, const QString &value)
{
    // The stored name is the one passed in, so writing "user_name" over "User_Name=x" keeps the
    // line's position but changes its case.
    const QString line = name + QLatin1Char('=') + value;
    const int i = indexOf(name);
    if (i < 0)
        m_lines.append(line);
    else
        m_lines[i] = line;
}

void ConnectionParams::remove(const QString &name)
{
    const int i = indexOf(name);
    // Only the first matching line goes; any later duplicate stays.
    if (i >= 0)
        m_lines.removeAt(i);
}

QString ConnectionDriver::serverName(const ConnectionParams &params) const
{
    return params.value(QStringLiteral("Database"));
}

QString ConnectionDriver::waitLimitMessage(const ConnectionParams &params, const QString &detail) const
{
    // The placeholders take, in order, the server name, the wait limit in seconds and the trimmed
    // detail.
    return QStringLiteral("O servidor de banco de dados %1 não concluiu a consulta dentro da espera máxima de %2 s "
                          "([banco] espera_maxima da configuração). Verifique se outra sessão está bloqueando as "
                          "tabelas do relatório (uma transação aberta, uma manutenção) e se o servidor está "
                          "respondendo; nada foi gravado desta vez, tente de novo.\nDetalhe: %3")
        .arg(serverName(params))
        .arg(waitLimit())
        .arg(detail.trimmed());
}

QSqlDatabase QtSqlConnectionDriver::open(const QString &connectionName, const ConnectionParams &params)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_qtDriver, connectionName);
    if (!db.isValid()) {
        // The registration is removed before raising, so the same connection name can be added
        // again on the next attempt.
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("Driver de banco de dados %1 não disponível.").arg(m_qtDriver));
    }
    // The driver's own connect identifier (PostgreSQL goes through its host driver, not this one).
    const QString database = params.value(QStringLiteral("Database"));
    db.setDatabaseName(database);
    db.setUserName(params.value(QStringLiteral("User_Name")));
    db.setPassword(params.value(QStringLiteral("Password")));
    if (!db.open()) {
        const QString message = db.lastError().text();
        // The local handle is emptied before removeDatabase, so no QSqlDatabase copy still refers
        // to the connection while Qt removes it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(message);
    }
    return db;
}

Connection::Connection(const QString &connectionName, std::shared_ptr<ConnectionDriver> driver, QObject *parent)
    : QObject(parent), m_name(connectionName), m_driver(std::move(driver))
{
    // One atomic counter is shared by every Connection, so each handle name such as "main#3" is
    // distinct even when two connections share a name or are built on different threads.
    static std::atomic<int> counter{0};
    m_handleName = QStringLiteral("%1#%2").arg(connectionName).arg(++counter);
}

Connection::~Connection()
{
    close();
}

void Connection::setDriver(std::shared_ptr<ConnectionDriver> driver)
{
    // Closes first, so the old driver's aboutToClose runs on the handle that driver opened.
    close();
    m_driver = std::move(driver);
}

QString Connection::engine() const
{
    return m_driver ? m_driver->engine() : QString();
}

QString Connection::trimmedValue(const QString &value)
{
    int begin = 0;
    int end = value.size();
    // Treats every code point at or below U+0020 as blank: spaces, tabs, line breaks and other
    // control characters, but no other Unicode space; " abc\t" becomes "abc".
    while (begin < end && value.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && value.at(end - 1).unicode() <= ' ')
        --end;
    return value.mid(begin, end - begin);
}

void Connection::changed()
{
    // Tests m_connected, not connected(), so a broken session is closed here as well.
    if (m_connected)
        close();
}

void Connection::setParams(const ConnectionParams &params)
{
    // Whole-list comparison, so the same lines in another order or another name case still count
    // as a change.
    if (params == m_params)
        return;
    changed();
    m_params = params;
}

void Connection::setParam(const QString &name, const QString &value)
{
    changed();
    m_params.setValue(name, value);
}

void Connection::removeParam(const QString &name)
{
    // Removing a line that is not there changes nothing.
    if (!m_params.has(name))
        return;
    changed();
    m_params.remove(name);
}

void Connection::setCredential(const QString &name, const QString &value)
{
    const QString trimmed = trimmedValue(value);
    // An unchanged value is no change, and an absent name with an empty value is not added; a held
    // name given an empty value becomes "Name=" and closes the connection.
    if (m_params.has(name) && m_params.value(name) == trimmed)
        return;
    if (!m_params.has(name) && trimmed.isEmpty())
        return;
    changed();
    m_params.setValue(name, trimmed);
}

void Connection::open()
{
    // A broken session is closed first, so the reopen below builds a fresh handle.
    if (m_broken)
        close();
    if (m_connected)
        return;
    if (!m_driver)
        throw EDatabaseError(QStringLiteral("Conexão %1 sem motor de banco de dados.").arg(m_name));
    // Runs while still disconnected, so a handler that sets parameters on this connection causes
    // no close, and the driver reads what it set.
    if (beforeConnect)
        beforeConnect(*this);
    // The driver raises on failure, leaving the connection closed with no watch and no thread
    // recorded.
    const QSqlDatabase db = m_driver->open(m_handleName, m_params);
    if (std::function<void()> interrupt = m_driver->interrupter(db))
        m_watch = std::make_unique<WaitWatch>(
            std::chrono::seconds(m_driver->waitLimit() + ConnectionDriver::waitMarginSeconds), std::move(interrupt));
    m_thread = QThread::currentThread();
    m_connected = true;
    emit connectedChanged(true);
    // The connection stays open when the after-connect step fails.
    if (afterConnect)
        afterConnect(*this);
}

void Connection::close()
{
    if (!m_connected)
        return;
    m_watch.reset(); // before the socket it would shut down is closed
    // Qt hands a handle only to the thread that opened it. A session whose thread has let go of it (an
    // export session closed at LibExit, or whose thread has ended) is closed by removing its handle:
    // the last reference closes the session from here.
    if (QThread::currentThread() == m_thread) {
        // Fetches the handle without opening it when it is closed.
        QSqlDatabase db = QSqlDatabase::database(m_handleName, false);
        if (m_driver)
            m_driver->aboutToClose(db);
        db.close();
    }
    // Runs on every thread, so the handle name is free for the next open.
    QSqlDatabase::removeDatabase(m_handleName);
    m_connected = false;
    // Clearing the broken flag too leaves a later open() starting from a plain closed state.
    m_broken = false;
    emit connectedChanged(false);
}

void Connection::ensureOpen()
{
    if (!connected())
        open();
}

QSqlDatabase Connection::database() const
{
    // Also raises for a broken session, because connected() is then false.
    if (!connected())
        throw EDatabaseError(QStringLiteral("Conexão %1 fechada.").arg(m_name));
    return QSqlDatabase::database(m_handleName, false);
}

Connection::Wait::Wait(Connection &connection) : m_connection(connection)
{
    // Each nested Wait re-arms the watch, which refreshes the deadline for the inner call.
    ++m_connection.m_waits;
    if (m_connection.m_watch)
        m_connection.m_watch->arm();
}

Connection::Wait::~Wait()
{
    // Only the outermost Wait, which brings the count to zero, disarms the watch; inner ones just
    // leave.
    if (--m_connection.m_waits > 0 || !m_connection.m_watch)
        return;
    m_connection.m_watch->disarm();
    // Interrupted just as the call returned: the session is gone all the same.
    if (m_connection.m_watch->fired() && m_connection.connected()) {
        m_connection.m_broken = true;
        emit m_connection.connectedChanged(false);
    }
}

void Connection::raiseError(const QString &driverMessage, const QSqlError &error)
{
    // Checked first, so an error that follows the library's own interrupt is reported as a wait
    // past the limit, not as a lost session or a driver error.
    if (m_watch && m_watch->fired()) {
        // The library gave up on a server that did not answer: the session is closed by the next action.
        if (connected()) {
            m_broken = true;
            emit connectedChanged(false);
        }
        throw EDatabaseTimeout(m_driver->waitLimitMessage(
            m_params, QStringLiteral("o servidor não respondeu em %1 s; a biblioteca encerrou a sessão e a próxima "
                                     "ação conecta de novo.")
                          .arg(m_driver->waitLimit() + ConnectionDriver::waitMarginSeconds)));
    }
    bool broken = false;
    if (connected() && m_driver) {
        // The liveness probe runs under its own Wait, so a silent server cannot block it past the
        // deadline either.
        const Wait wait(*this); // the driver may ask the server whether the session still lives
        broken = m_driver->isBroken(QSqlDatabase::database(m_handleName, false));
    }
    if (broken) {
        const QString server = m_driver->serverName(m_params);
        // The handle is closed by the next action: queries of the failed call still hold it now.
        m_broken = true;
        emit connectedChanged(false);
        throw EConnectionLost(QStringLiteral("A conexão com o servidor de banco de dados %1 foi perdida (o servidor "
                                            "reiniciou, encerrou a sessão ou a rede caiu). Nada foi gravado desta vez; "
                                            "tente de novo, a próxima ação conecta outra vez.\nDetalhe: %2")
                                 .arg(server, driverMessage.trimmed()), true);
    }
    const QString explained = m_driver && error.isValid() ? m_driver->explainError(error, m_params) : QString();
    if (!explained.isEmpty()) {
        // Of the explained errors, only those the driver calls a wait past the limit raise
        // EDatabaseTimeout.
        if (m_driver->isWaitLimit(error))
            throw EDatabaseTimeout(explained);
        throw EDatabaseError(explained, true);
    }
    const QString described = m_driver && error.isValid() ? m_driver->describeError(error, m_params) : QString();
    // Last resort: the driver's rearranged text when it gives one, else the message the caller
    // passed.
    throw EDatabaseError(described.isEmpty() ? driverMessage : described);
}
