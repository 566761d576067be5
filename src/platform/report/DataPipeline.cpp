/*
 * Wraps a DataSet held through a QPointer, so once it is unset or destroyed, reads give nullptr,
 * Null, 0 or -1 instead of touching it. Field declarations are kept apart from the dataset for the
 * layout.
 */
#include "platform/report/DataPipeline.h"

DataPipeline::DataPipeline(QString name, DataSet *dataSet) : m_name(std::move(name)), m_dataSet(dataSet) {}

void DataPipeline::declareField(const QString &name, FieldType type, int size, Qt::Alignment alignment)
{
    m_declared.push_back({name, type, size, alignment});
}

const DataPipeline::FieldDeclaration *DataPipeline::declaredField(const QString &name) const
{
    // Linear search; when names repeat apart from case, the first declared wins.
    for (const FieldDeclaration &d : m_declared)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void DataPipeline::ensureOpen()
{
    if (m_dataSet && !m_dataSet->active())
        m_dataSet->open();
}

void DataPipeline::moveTo(int row)
{
    // The move is skipped when the cursor already stands on the row.
    if (active() && m_dataSet->recNo() != row)
        m_dataSet->moveTo(row);
}

Field *DataPipeline::field(const QString &name) const
{
    return active() ? m_dataSet->findField(name) : nullptr;
}

Variant DataPipeline::value(const QString &name) const
{
    const Field *f = field(name);
    return f ? f->value() : Variant();
}

Variant DataPipeline::valueAt(int row, const QString &name) const
{
    const Field *f = field(name);
    // Rows outside 0 to recordCount()-1 give Null.
    if (!f || row < 0 || row >= m_dataSet->recordCount())
        return Variant();
    return m_dataSet->value(row, f->index());
}
