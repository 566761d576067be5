/*
 * Runs each statement of a SQL script in turn on the SQLite handle under a Qt session, writing
 * each result row to a stdio stream. It prepares one statement at a time and resumes at the tail
 * SQLite reports. The first failure to prepare or step throws std::runtime_error with SQLite's
 * message, and the statements after it never run.
 */
#include "SqlRunner.h"

#include "engine/SqliteHostDriver.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>

void runSqlScript(const QSqlDatabase &db, const QString &script, std::FILE *out)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        throw std::runtime_error("sessão sem acesso ao SQLite");
    // The UTF-8 buffer must outlive the loop, because next and tail point into it.
    const QByteArray text = script.toUtf8();
    const char *next = text.constData();
    while (next && *next) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        // A length of -1 reads up to the NUL terminator; tail comes back just past the first
        // complete statement in that text.
        if (sqlite3_prepare_v2(handle, next, -1, &stmt, &tail) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(handle));
        next = tail;
        if (!stmt)
            continue; // blanks or a comment
        const int columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    std::fputc('\t', out);
                // A NULL column returns a null pointer and writes nothing; the byte count is read
                // after the text so it measures that same conversion.
                if (const unsigned char *value = sqlite3_column_text(stmt, c))
                    std::fwrite(value, 1, size_t(sqlite3_column_bytes(stmt, c)), out);
            }
            std::fputc('\n', out);
        }
        // The message is copied before finalize, which may replace the text sqlite3_errmsg points
        // to.
        const std::string error = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        if (!error.empty())
            throw std::runtime_error(error);
    }
    std::fflush(out);
}
