#pragma once
#include "BulkInsert.h"

struct sqlite3;

// A prepared INSERT run once per row on the raw SQLite handle: the fast path of the sample load.
class SqliteBulkInsert : public BulkInsert {
public:
    SqliteBulkInsert(sqlite3 *db, const char *sql);
    ~SqliteBulkInsert() override;

protected:
    void write(const std::vector<Value> &values) override;

private:
    sqlite3 *m_db;
    struct sqlite3_stmt *m_stmt = nullptr;
};
