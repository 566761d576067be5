#include "platform/widgets/DataSetModel.h"

#include "platform/widgets/DataSource.h"

void DataSetModel::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::stateChanged, this, &DataSetModel::rebuild);
        connect(m_source, &DataSource::dataChanged, this, &DataSetModel::rebuild);
    }
    rebuild();
}

void DataSetModel::rebuild()
{
    beginResetModel();
    m_columnFields.clear();
    if (m_source && m_source->active()) {
        const DataSet *data = m_source->dataSet();
        for (int i = 0; i < data->fieldCount(); ++i)
            if (data->field(i).visible())
                m_columnFields.push_back(i);
    }
    endResetModel();
}

Field *DataSetModel::fieldAt(int column) const
{
    if (!m_source || !m_source->active() || column < 0 || size_t(column) >= m_columnFields.size())
        return nullptr;
    return &m_source->dataSet()->field(m_columnFields[size_t(column)]);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_source || !m_source->active())
        return 0;
    return m_source->dataSet()->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columnFields.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const Field *field = fieldAt(index.column());
    if (!field || index.row() >= rowCount())
        return {};
    const Variant value = m_source->dataSet()->value(index.row(), field->index());
    switch (role) {
    case Qt::DisplayRole:
        if (value.type() == Variant::Type::DateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy")
                                                        : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        }
        return value.toString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (value.isNumber() ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return QString(); // the row indicator carries no numbers
    const Field *field = fieldAt(section);
    return field ? QVariant(field->displayLabel()) : QVariant();
}
