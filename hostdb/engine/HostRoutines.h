#pragma once
// Per-connection state of a stand-in session and the routines and authorizer that use it.
// Internal to the engine: the driver creates one HostSession per opened handle.
#include "OracleFormat.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

struct sqlite3;

struct HostSession {
    sqlite3 *db = nullptr;
    QString user;             // login name in upper case, as the host's USER gives it
    bool roleEnabled = false; // the role grants reading and writing the five schemas
    NlsSettings nls = NlsSettings::american();
    std::variant<std::monostate, qint64, double> empresa; // SET_EMPRESA; empty until set
    QSet<QByteArray> hostTables; // table names of the five schemas, in small letters
    int internalDepth = 0;    // > 0 while a routine runs its own statements (definer's rights)
};

namespace HostRoutines {
// Registers every velka_* routine on db, each holding a share of session.
void install(sqlite3 *db, const std::shared_ptr<HostSession> &session);
// Denies the five schemas until the role is enabled, and the password tables always.
// The session must outlive the handle (the routines' shares keep it alive until close).
void installAuthorizer(sqlite3 *db, HostSession *session);
// The printable traceability code of a company's slaughter date (FORMATA_COD_RASTREABILIDADE).
QString traceabilityCode(qint64 empresa, const QString &sif, const QDate &abate);
} // namespace HostRoutines
