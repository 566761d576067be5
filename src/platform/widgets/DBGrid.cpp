#include "platform/widgets/DBGrid.h"

#include "platform/widgets/DataSetModel.h"
#include "platform/widgets/DataSource.h"

#include <QHeaderView>

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumWidth(12);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::followCursor);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { moveCursor(current); });
}

void DBGrid::setDataSource(DataSource *source)
{
    if (DataSource *old = m_model->dataSource())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSource(source);
    if (source)
        connect(source, &DataSource::scrolled, this, &DBGrid::followCursor);
}

DataSource *DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::refreshColumns()
{
    m_model->rebuild();
}

int DBGrid::fieldCount() const
{
    return m_model->columnCount();
}

int DBGrid::selectedIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= fieldCount())
        return;
    m_selectedColumn = column;
    if (m_model->rowCount() == 0)
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(m_model->index(row, column));
}

void DBGrid::followCursor()
{
    const DataSource *source = m_model->dataSource();
    if (!source || !source->active() || m_model->rowCount() == 0 || fieldCount() == 0)
        return;
    const int row = std::max(0, source->dataSet()->recNo());
    const int column = currentIndex().isValid() ? currentIndex().column() : m_selectedColumn;
    if (currentIndex().row() != row || !currentIndex().isValid())
        setCurrentIndex(m_model->index(row, std::min(column, fieldCount() - 1)));
}

void DBGrid::moveCursor(const QModelIndex &current)
{
    if (current.isValid())
        m_selectedColumn = current.column();
    DataSource *source = m_model->dataSource();
    if (current.isValid() && source && source->active() && source->dataSet()->recNo() != current.row())
        source->dataSet()->moveTo(current.row());
}
