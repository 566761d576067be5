#pragma once
// Creating and administering a stand-in on SQLite: files and tables, logins, the role's password,
// company grants and the server clock's offset. Every function works on an administrator session.
#include <QSqlDatabase>
#include <QString>

namespace SqliteHostSetup {
enum class Indexes { Now, Later };

// Creates the main file and the five schema files beside it with every table (and the indexes
// unless Later). Refuses when any of the files exists, unless replace (then they are removed first).
void create(const QString &mainFile, bool replace, Indexes indexes = Indexes::Now);
// Removes the main file and its schema files.
void remove(const QString &mainFile);
void createIndexes(const QSqlDatabase &admin);

// Adds the login or changes its password (a salted hash; the password itself is not kept).
void setLogin(const QSqlDatabase &admin, const QString &user, const QString &password);
void setRolePassword(const QSqlDatabase &admin, const QString &role, const QString &password);
void grantCompany(const QSqlDatabase &admin, const QString &user, qint64 codigoEmpresa);
// Moves the server clock this many seconds away from the machine's.
void setClockOffset(const QSqlDatabase &admin, qint64 seconds);

// Runs every statement of a script (no parameters); raises with SQLite's message.
void executeScript(const QSqlDatabase &db, const QString &script);
} // namespace SqliteHostSetup
