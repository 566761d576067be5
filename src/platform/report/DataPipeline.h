#pragma once
// A report's view of a dataset: the rows a band reads, fields looked up without regard to case,
// and the field declarations (type, size, alignment) the layout was designed against.
#include "platform/data/DataSet.h"

#include <QPointer>
#include <QString>
#include <vector>

class DataPipeline {
public:
    struct FieldDeclaration {
        QString name;
        FieldType type = FieldType::String;
        int size = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit DataPipeline(QString name, DataSet *dataSet = nullptr);

    const QString &name() const { return m_name; }
    void setDataSet(DataSet *dataSet) { m_dataSet = dataSet; }
    DataSet *dataSet() const { return m_dataSet; }

    void declareField(const QString &name, FieldType type, int size = 0, Qt::Alignment alignment = Qt::AlignLeft);
    const FieldDeclaration *declaredField(const QString &name) const; // without regard to case
    const std::vector<FieldDeclaration> &declaredFields() const { return m_declared; }

    // Opens the dataset when it is closed; the report reads open pipelines only.
    void ensureOpen();
    bool active() const { return m_dataSet && m_dataSet->active(); }
    int recordCount() const { return active() ? m_dataSet->recordCount() : 0; }
    int recNo() const { return active() ? m_dataSet->recNo() : -1; }
    void moveTo(int row);

    // The field of the current row; nullptr when the dataset has no such field.
    Field *field(const QString &name) const;
    // Value of the current row; Null when closed, empty or unknown field.
    Variant value(const QString &name) const;
    // Value of any row without moving the cursor.
    Variant valueAt(int row, const QString &name) const;

private:
    QString m_name;
    QPointer<DataSet> m_dataSet;
    std::vector<FieldDeclaration> m_declared;
};
