/*
 * Presents the source's dataset as a flat table: m_columnFields holds the dataset index of each
 * visible field, m_rows the row count last announced to views. A state change of the source resets
 * the model; a data change becomes row insertions or removals plus one dataChanged over every
 * cell. Values are read from the dataset at each data() call, and only the check column writes
 * back, through edit and post. fetchMore sets m_fetching so that rows arriving meanwhile are
 * inserted as an appended packet.
 */
#include "platform/widgets/DataSetModel.h"

#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DataSource.h"

void DataSetModel::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::stateChanged, this, &DataSetModel::rebuild);
        connect(m_source, &DataSource::dataChanged, this, &DataSetModel::onDataChanged);
    }
    // A null source still rebuilds, leaving no rows and no columns.
    rebuild();
}

void DataSetModel::rebuild()
{
    beginResetModel();
    m_columnFields.clear();
    m_rows = 0;
    if (m_source && m_source->active()) {
        const DataSet *data = m_source->dataSet();
        // Columns keep the dataset's field order: with field 1 of four hidden, m_columnFields is
        // {0, 2, 3}. Visibility is read only here.
        for (int i = 0; i < data->fieldCount(); ++i)
            if (data->field(i).visible())
                m_columnFields.push_back(i);
        m_rows = data->recordCount();
    }
    endResetModel();
}

void DataSetModel::onDataChanged()
{
    // Rows that came at the end (a packet) are inserted, so that a view keeps its place.
    const int now = m_source && m_source->active() ? m_source->dataSet()->recordCount() : 0;
    // A packet during fetchMore: with m_rows 50 and 100 records, rows 50 to 99 are inserted.
    if (m_fetching && now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
        return;
    }
    // With no columns known, only a full rebuild reads the fields; the row path below would keep
    // zero columns.
    if (m_columnFields.empty()) {
        rebuild();
        return;
    }
    // Same columns, other rows (a filter, an index, an edit): the view keeps its column widths.
    if (now < m_rows) {
        beginRemoveRows({}, now, m_rows - 1);
        m_rows = now;
        endRemoveRows();
    } else if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
    // Any row may differ after a filter or edit, so every cell is marked; zero rows are skipped
    // since index(-1, ...) would be invalid.
    if (now > 0)
        emit dataChanged(index(0, 0), index(now - 1, int(m_columnFields.size()) - 1));
}

Field *DataSetModel::fieldAt(int column) const
{
    // Null whenever the source is missing or closed, so callers check the result.
    if (!m_source || !m_source->active() || column < 0 || size_t(column) >= m_columnFields.size())
        return nullptr;
    return &m_source->dataSet()->field(m_columnFields[size_t(column)]);
}

int DataSetModel::columnOf(const QString &fieldName) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (fieldAt(c)->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataSetModel::setTitle(const QString &fieldName, const QString &title)
{
    // Stored under the upper-cased name, which headerData also looks up, and kept even when the
    // field is not shown now.
    m_titles.insert(fieldName.toUpper(), title);
    if (const int c = columnOf(fieldName); c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void DataSetModel::setCheckField(const QString &fieldName)
{
    m_checkField = fieldName;
    // Rebuild so views read the check column's flags and values again.
    rebuild();
}

bool DataSetModel::isCheckColumn(int column) const
{
    const Field *f = fieldAt(column);
    return f && !m_checkField.isEmpty() && f->fieldName().compare(m_checkField, Qt::CaseInsensitive) == 0;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columnFields.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const Field *field = fieldAt(index.column());
    // The dataset may hold fewer records than m_rows until onDataChanged catches up; such rows
    // read as empty.
    if (!field || index.row() >= m_source->dataSet()->recordCount())
        return {};
    const Variant value = m_source->dataSet()->value(index.row(), field->index());
    if (isCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return (value.isNumber() && value.toDouble() == 1) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        // The check column shows a box only, no text.
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return Field::textOf(value, field->dataType());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (value.isNumber() ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !isCheckColumn(index.column()))
        return false;
    DataSet *data = m_source->dataSet();
    // Toggling moves the dataset's cursor to that row, then edits, sets 1 or 0 and posts.
    data->moveTo(index.row());
    data->edit();
    fieldAt(index.column())->setValue(Variant(value.toInt() == Qt::Checked ? 1 : 0));
    data->post();
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Checkable only; the flags never make a cell editable as text.
    if (isCheckColumn(index.column()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return QString(); // the row indicator carries no numbers
    const Field *field = fieldAt(section);
    if (!field)
        return {};
    const auto title = m_titles.constFind(field->fieldName().toUpper());
    return title != m_titles.constEnd() ? *title : field->displayLabel();
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    const auto *client = m_source ? qobject_cast<ClientDataSet *>(m_source->dataSet()) : nullptr;
    // Packets come only for a top-level request with on-demand fetching on and an open client
    // dataset that reports more rows.
    return !parent.isValid() && m_fetchOnDemand && client && client->active() && client->hasMoreRows();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    auto *client = qobject_cast<ClientDataSet *>(m_source->dataSet());
    // Set around the packet request so onDataChanged inserts the new rows instead of treating them
    // as another change.
    m_fetching = true;
    LibraryApplication::runGuarded([client] { client->getNextPacket(); });
    m_fetching = false;
}
