#pragma once
// "HOST:PORT/DBNAME", the form a plant's administrator writes for the host database on PostgreSQL.
#include <QString>

struct PostgresAddress {
    QString host;
    int port = 5432;
    QString database;

    // Raises a clear error when the text is not HOST[:PORT]/DBNAME with a plain database name.
    static PostgresAddress parse(const QString &text);
    QString text() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }
};
