#pragma once
// The host database on PostgreSQL: parameter Database is "HOST:PORT/DBNAME", User_Name and Password
// the login. Every session gets its own temporary CLAUSULA_IN (pg_temp.clausula_in), which the
// server drops when the session ends, also when the client dies without a word.
#include "platform/data/ConnectionDriver.h"

class PostgresHostDriver : public ConnectionDriver {
public:
    QString engine() const override { return QStringLiteral("postgres"); }
    QSqlDatabase open(const QString &connectionName, const ConnectionParams &params) override;
    bool isBroken(const QSqlDatabase &db) const override;
    QString explainError(const QSqlError &error, const ConnectionParams &params) const override;
    bool isWaitLimit(const QSqlError &error) const override;
    std::function<void()> interrupter(const QSqlDatabase &db) const override;
    QString serverName(const ConnectionParams &params) const override;
};
