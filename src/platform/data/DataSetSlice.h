#pragma once
// The rows of another dataset that hold one number in its key column, read from memory. A statement
// that gives every key's rows at once runs once (when the slice first opens), and each key's rows
// are then shown from its result, in its order, without the key column: the slice has the columns
// of the statement that reads one key.
#include "platform/data/DataSet.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <vector>

class DataSetSlice : public DataSet {
    Q_OBJECT
public:
    explicit DataSetSlice(QObject *parent = nullptr);

    // The source is not owned. Reopening it (another run) makes the slice read its new rows.
    void setSource(DataSet *source, const QString &keyField);
    DataSet *source() const { return m_source; }
    // The key whose rows the next open shows; a key the source does not hold gives no rows.
    void setKey(double key) { m_key = key; }
    double key() const { return m_key; }

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override;

private:
    void buildIndex();

    QPointer<DataSet> m_source;
    QString m_keyField;
    double m_key = 0;
    int m_keyColumn = -1;
    bool m_indexed = false;
    QHash<double, std::vector<int>> m_rowsOfKey; // source rows per key, in the source's order
};
