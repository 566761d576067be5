#pragma once
// Row writers of the sample load, one per INSERT text ("insert into T (c, ...) values (?, ..., 'F')"):
// on SQLite a prepared statement run once per row on the raw handle; on PostgreSQL rows gathered in
// COPY's text format and sent in large batches.
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class BulkInsert {
public:
    using Value = std::variant<std::nullopt_t, qint64, double, QByteArray>;
    virtual ~BulkInsert() = default;

    template<typename... Values>
    void row(const Values &...values)
    {
        m_values.clear();
        (add(values), ...);
        write(m_values);
    }

protected:
    virtual void write(const std::vector<Value> &values) = 0;

private:
    void add(qint64 v) { m_values.emplace_back(v); }
    void add(int v) { m_values.emplace_back(qint64(v)); }
    void add(double v) { m_values.emplace_back(v); }
    void add(const QByteArray &v) { m_values.emplace_back(v); }
    void add(const char *v) { m_values.emplace_back(QByteArray(v)); }
    void add(std::nullopt_t) { m_values.emplace_back(std::nullopt); }
    template<typename T>
    void add(const std::optional<T> &v)
    {
        if (v)
            add(*v);
        else
            m_values.emplace_back(std::nullopt);
    }

    std::vector<Value> m_values;
};

// Makes the writer of one INSERT text.
using BulkInsertFactory = std::function<std::unique_ptr<BulkInsert>(const char *insertSql)>;
