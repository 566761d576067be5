#pragma once
// The shared data module: the library's two database connections and the session set-up that the
// host database requires on every new connection of the main one.
#include "platform/data/Connection.h"
#include "platform/data/Variant.h"
#include "session/LibraryConfig.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

class TGlobal_Library : public QObject {
    Q_OBJECT
public:
    explicit TGlobal_Library(LibraryConfig config, QObject *parent = nullptr);
    ~TGlobal_Library() override;

    // The main connection: every query and statement of the library runs on it.
    Connection *DBXConnection = nullptr;
    // Named for worker threads; nothing in the library opens it.
    Connection *SQLconectionThreads = nullptr;

    const LibraryConfig &config() const { return m_config; }
    // The statement text of a component for the configured engine.
    QString sql(const QString &component) const;

    void SetEmpresa(double codigo_empresa);
    void SaveLog(const QString &msg, const QString &Nome);

    // Where SaveLog writes ("LogPDV" beside the host's program file) and the clock it reads.
    static QString logFolder();
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    void FormCreate();
    void DBXConnectionAfterConnect(Connection &connection);
    void SQLconectionThreadsBeforeConnect(Connection &connection);

private:
    LibraryConfig m_config;
};

// The connection parameter line that carries the hand-off's company to the session set-up.
inline const QString kDefaultCompany = QStringLiteral("DEFAULT COMPANY");

// The session set-up every new main connection runs: application role, language settings, then the
// company of its "DEFAULT COMPANY" line; each step only after the one before succeeded.
void RunSessionSetUp(Connection &connection, const LibraryConfig &config);
// The set-up's first step alone: the application role with its password from the configuration.
void EnableRole(Connection &connection, const LibraryConfig &config);
// A closed connection like the main one (type map rules, session set-up on connect) with these
// parameters: a session of its own for a headless run on any thread.
std::unique_ptr<Connection> MakeSessionConnection(const LibraryConfig &config, const ConnectionParams &params);
// 1 from the host's permission routine: the connected login may work with the company.
bool PermissaoEmpresa(Connection &connection, const QString &engine, double codigo_empresa);

// The library-wide reference to the data module; empty before start-up and after LibExit.
extern TGlobal_Library *Global_Library;

// The session's current company (0 when none is set).
Variant GetEmpresaSessao();
// The database server's clock, to the second.
QDateTime GetDataHoraServidor();
