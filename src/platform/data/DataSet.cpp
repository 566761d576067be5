#include "platform/data/DataSet.h"

#include "platform/Errors.h"

DataSet::DataSet(QObject *parent) : QObject(parent) {}
DataSet::~DataSet() = default;

void DataSet::open()
{
    if (m_active)
        return;
    std::vector<FieldDef> defs;
    std::vector<Row> rows;
    doOpen(defs, rows);
    buildFields(std::move(defs));
    m_rows = std::move(rows);
    m_active = true;
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emit opened();
    emit scrolled();
}

void DataSet::close()
{
    if (!m_active)
        return;
    doClose();
    m_active = false;
    m_rows.clear();
    m_fields.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    emit closed();
}

void DataSet::refresh()
{
    close();
    open();
}

void DataSet::setContent(std::vector<FieldDef> defs, std::vector<Row> rows)
{
    buildFields(std::move(defs));
    m_rows = std::move(rows);
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void DataSet::buildFields(std::vector<FieldDef> defs)
{
    m_fields.clear();
    m_fields.reserve(defs.size());
    for (size_t i = 0; i < defs.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(this, int(i), std::move(defs[i])));
}

Field *DataSet::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &DataSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

void DataSet::emitMoved()
{
    emit scrolled();
}

void DataSet::first()
{
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emitMoved();
}

void DataSet::last()
{
    m_cursor = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
    emitMoved();
}

void DataSet::next()
{
    if (m_cursor + 1 < int(m_rows.size())) {
        ++m_cursor;
        m_bof = false;
        m_eof = false;
        emitMoved();
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
        m_eof = false;
        emitMoved();
    } else {
        m_bof = true;
    }
}

void DataSet::moveTo(int row)
{
    if (m_rows.empty())
        return;
    m_cursor = std::clamp(row, 0, int(m_rows.size()) - 1);
    m_bof = m_cursor == 0;
    m_eof = false;
    emitMoved();
}

bool DataSet::locate(const QString &fieldName, const Variant &value)
{
    const Field &f = fieldByName(fieldName);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Variant &v = m_rows[i].at(f.index());
        const bool equal = (v.isNumber() && value.isNumber()) ? v.toDouble() == value.toDouble() : v == value;
        if (equal) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

void DataSet::setValue(int row, int column, const Variant &value)
{
    m_rows.at(size_t(row))[column] = value;
    emit dataChanged();
}
