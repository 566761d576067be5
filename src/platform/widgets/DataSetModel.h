#pragma once
// A read-only table model over a data source's dataset: one column per visible field, one row per
// record. It resets whenever the dataset opens, closes or changes.
#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

class DataSource;
class Field;

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Reads the columns and rows again.
    void rebuild();
    // The field shown in a column; nullptr outside the columns.
    Field *fieldAt(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<DataSource> m_source;
    std::vector<int> m_columnFields; // field index shown in each column
};
