#pragma once
// Runs a script of SQL statements on a session, printing the rows of every statement that returns
// some, one line per row with the columns separated by tabs (NULL prints as nothing).
#include <QSqlDatabase>
#include <QString>
#include <cstdio>

void runSqlScript(const QSqlDatabase &db, const QString &script, std::FILE *out);
