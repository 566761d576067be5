/*
 * Shows one key's rows of a source dataset through an index from key to source row numbers.
 * setSource hooks the source's opened, closed and dataChanged signals so that each of them marks
 * the index stale. doOpen opens the source, rebuilds the index only when it is stale, and copies
 * the chosen key's rows without the key column. setKey takes effect at the next open.
 */
#include "platform/data/DataSetSlice.h"

#include "platform/Errors.h"

DataSetSlice::DataSetSlice(QObject *parent) : DataSet(parent) {}

void DataSetSlice::setSource(DataSet *source, const QString &keyField)
{
    // Drops every connection from the old source to this slice, so the old source's signals no
    // longer mark the index stale.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_keyField = keyField;
    m_indexed = false;
    // New rows in the source: the index is rebuilt at the next open.
    if (source) {
        connect(source, &DataSet::opened, this, [this] { m_indexed = false; });
        connect(source, &DataSet::closed, this, [this] { m_indexed = false; });
        connect(source, &DataSet::dataChanged, this, [this] { m_indexed = false; });
    }
}

void DataSetSlice::buildIndex()
{
    m_rowsOfKey.clear();
    // fieldByName raises when the key field is missing; the map was already cleared, so no stale
    // rows stay indexed.
    m_keyColumn = m_source->fieldByName(m_keyField).index();
    const std::vector<Row> &rows = m_source->rows();
    for (int r = 0; r < int(rows.size()); ++r) {
        const Variant &key = rows[size_t(r)].at(m_keyColumn);
        // Rows with a Null key are left out. Keys are compared as doubles, so an integer 7 and a
        // 7.0 share one bucket.
        if (!key.isNull())
            m_rowsOfKey[key.toDouble()].push_back(r);
    }
    m_indexed = true;
}

void DataSetSlice::doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows)
{
    if (!m_source)
        throw Error(QStringLiteral("%1: no source dataset").arg(objectName()));
    m_source->open(); // the one pass, when it has not run yet
    if (!m_indexed)
        buildIndex();

    for (int c = 0; c < m_source->fieldCount(); ++c)
        if (c != m_keyColumn)
            defs.push_back(m_source->field(c).def());
    const auto found = m_rowsOfKey.constFind(m_key);
    // A key with no rows still has the column definitions filled, so the slice opens with fields
    // and no rows.
    if (found == m_rowsOfKey.cend())
        return;
    const std::vector<Row> &source = m_source->rows();
    rows.reserve(found->size());
    for (const int r : *found) {
        const Row &whole = source[size_t(r)];
        Row row;
        // One column less than the source, since the key column is dropped.
        row.reserve(whole.size() - 1);
        for (int c = 0; c < whole.size(); ++c)
            if (c != m_keyColumn)
                row.push_back(whole.at(c));
        rows.push_back(std::move(row));
    }
}
