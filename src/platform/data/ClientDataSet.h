#pragma once
// A dataset provider reads a source dataset into a data packet; a client dataset keeps such a
// packet in memory. Opening a client dataset fetches every row of its provider at once.
#include "platform/data/DataSet.h"

class DataSetProvider : public QObject {
    Q_OBJECT
public:
    explicit DataSetProvider(QObject *parent = nullptr) : QObject(parent) {}
    void setDataSet(DataSet *source) { m_source = source; }
    DataSet *dataSet() const { return m_source; }

    struct Packet {
        std::vector<FieldDef> fields;
        std::vector<Row> rows;
    };
    // Opens the source when closed (and closes it again afterwards), copying every row.
    Packet getData();

private:
    DataSet *m_source = nullptr;
};

class ClientDataSet : public DataSet {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr) : DataSet(parent) {}
    // The provider is looked up by name among the siblings of this dataset (its owner's children).
    void setProviderName(const QString &name) { m_providerName = name; }
    const QString &providerName() const { return m_providerName; }
    void setProvider(DataSetProvider *provider) { m_provider = provider; }
    DataSetProvider *provider() const;

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override;

private:
    QString m_providerName;
    DataSetProvider *m_provider = nullptr;
};
