#pragma once
// A table model over a data source's dataset: one column per visible field, one row per record.
// It resets whenever the dataset opens, closes or changes, and grows when a packet of rows comes.
// A field named as the check field shows as a check box (1 ticked, 0 clear) that the user can
// toggle; nothing else is editable. A client dataset that holds more rows than it has fetched
// hands them out packet by packet as a view asks for more.
#include <QAbstractTableModel>
#include <QHash>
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
    // The column that shows a field (by name, without regard to case); -1 when none does.
    int columnOf(const QString &fieldName) const;

    // Titles set here win over the fields' labels (by field name, without regard to case).
    void setTitle(const QString &fieldName, const QString &title);
    void clearTitles() { m_titles.clear(); }
    void setCheckField(const QString &fieldName);
    const QString &checkField() const { return m_checkField; }
    // Packets: a view scrolled to the end asks for the next one.
    void setFetchOnDemand(bool on) { m_fetchOnDemand = on; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void onDataChanged();
    bool isCheckColumn(int column) const;

    QPointer<DataSource> m_source;
    std::vector<int> m_columnFields; // field index shown in each column
    QHash<QString, QString> m_titles; // upper-cased field name -> title
    QString m_checkField;
    bool m_fetchOnDemand = false;
    int m_rows = 0;
    bool m_fetching = false;
};
