#pragma once
// r213-hostdb on PostgreSQL: a stand-in is one database of a cluster (HOST:PORT/DBNAME). The
// administrator logs in as --admin-user (default postgres) with R213_HOSTDB_ADMIN_PASSWORD, or on
// the local socket when that variable is empty.
#include "SamplePlant.h"

#include <QString>

struct PostgresInitOptions {
    QString database;       // HOST:PORT/DBNAME
    QString adminUser = QStringLiteral("postgres");
    QString adminPassword;
    QString user;
    QString password;
    QString role = QStringLiteral("VELKA_USER");
    QString rolePassword;
    bool sample = false;
    int scale = 0;
    bool force = false;
};

namespace PostgresHostTool {
// Creates the database (dropping it first with force), the schemas, routines and grants, the login
// and the application role (or sets their passwords and grants when the cluster already has them),
// the role's password and, with sample, the sample plant loaded through COPY.
SampleSummary init(const PostgresInitOptions &o);
// Writes the role's password check again on an existing stand-in: the current routines and tables
// (replacing those of earlier versions, keeping the server's secret) and the role's verifier for
// rolePassword, in one transaction. Also how the role's password is changed.
void setRolePassword(const QString &database, const QString &adminUser, const QString &adminPassword,
                     const QString &role, const QString &rolePassword);
// Runs a script on an administrator session of the database and prints the rows of each statement.
void sql(const QString &database, const QString &adminUser, const QString &adminPassword, const QString &script,
         std::FILE *out);
} // namespace PostgresHostTool
