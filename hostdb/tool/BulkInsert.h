#pragma once
// A prepared INSERT run once per row on the raw SQLite handle: the fast path of the sample load.
#include <QByteArray>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

class BulkInsert {
public:
    BulkInsert(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " em: " + sql);
    }
    ~BulkInsert() { sqlite3_finalize(m_stmt); }
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    template<typename... Values>
    void row(const Values &...values)
    {
        int index = 0;
        (bind(++index, values), ...);
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
    }

private:
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, int v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    void bind(int i, const QByteArray &v) { sqlite3_bind_text(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
    void bind(int i, const char *v) { sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT); }
    void bind(int i, std::nullopt_t) { sqlite3_bind_null(m_stmt, i); }
    template<typename T>
    void bind(int i, const std::optional<T> &v)
    {
        if (v)
            bind(i, *v);
        else
            sqlite3_bind_null(m_stmt, i);
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};
