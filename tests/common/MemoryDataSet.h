#pragma once
// A dataset over rows held by the test: the smallest fixture a data-aware control can read.
#include "platform/data/DataSet.h"

class MemoryDataSet : public DataSet {
public:
    MemoryDataSet(std::vector<FieldDef> fields, std::vector<Row> rows, QObject *parent = nullptr)
        : DataSet(parent), m_fields(std::move(fields)), m_rows(std::move(rows))
    {
    }

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override
    {
        defs = m_fields;
        rows = m_rows;
    }

private:
    std::vector<FieldDef> m_fields;
    std::vector<Row> m_rows;
};

inline FieldDef fieldDef(const QString &name, FieldType type)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    return def;
}
