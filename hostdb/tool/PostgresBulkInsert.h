#pragma once
#include "BulkInsert.h"

#include <QString>

class PgConnection;

// Rows of one INSERT text gathered in COPY's text format and sent by COPY in batches of a few
// megabytes; constants of the VALUES list (such as 'F') are written into every row.
class PostgresBulkInsert : public BulkInsert {
public:
    PostgresBulkInsert(PgConnection &db, const char *insertSql);
    ~PostgresBulkInsert() override;
    void append(const std::vector<Value> &values);
    void flush();

protected:
    void write(const std::vector<Value> &values) override { append(values); }

private:
    PgConnection &m_db;
    QString m_copy;
    std::vector<std::optional<QByteArray>> m_slots; // empty: the next value; else the constant
    QByteArray m_buffer;
};
