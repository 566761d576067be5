/*
 * Wraps one INSERT prepared once in the constructor. write binds a row's values by position, steps
 * and resets the statement, and the destructor finalizes it.
 */
#include "SqliteBulkInsert.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>

SqliteBulkInsert::SqliteBulkInsert(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " em: " + sql);
}

SqliteBulkInsert::~SqliteBulkInsert()
{
    sqlite3_finalize(m_stmt);
}

void SqliteBulkInsert::write(const std::vector<Value> &values)
{
    // SQLite parameters count from 1, so i is incremented before each bind.
    int i = 0;
    for (const Value &v : values) {
        ++i;
        if (const auto *n = std::get_if<qint64>(&v))
            sqlite3_bind_int64(m_stmt, i, *n);
        else if (const auto *d = std::get_if<double>(&v))
            sqlite3_bind_double(m_stmt, i, *d);
        else if (const auto *t = std::get_if<QByteArray>(&v))
            sqlite3_bind_text(m_stmt, i, t->constData(), int(t->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(m_stmt, i);
    }
    if (sqlite3_step(m_stmt) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // The reset lets the next row reuse the prepared statement.
    sqlite3_reset(m_stmt);
}
