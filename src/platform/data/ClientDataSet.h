#pragma once
// A dataset provider reads a source dataset into data packets; a client dataset keeps what it has
// fetched in memory. With a packet size of -1 opening fetches every row at once; with any other
// size it fetches that many rows and the rest packet by packet, as its readers ask for them.
// The loaded rows can be filtered, indexed, searched by key and edited locally; the database is
// never written.
#include "platform/data/DataSet.h"
#include "platform/data/Query.h"

#include <QSet>
#include <functional>
#include <map>

class DataSetProvider : public QObject {
    Q_OBJECT
public:
    enum Option { poAllowCommandText = 0x1 };

    explicit DataSetProvider(QObject *parent = nullptr) : QObject(parent) {}
    void setDataSet(DataSet *source) { m_source = source; }
    DataSet *dataSet() const { return m_source; }
    void setOptions(int options) { m_options = options; }
    int options() const { return m_options; }

    struct Packet {
        std::vector<FieldDef> fields;
        std::vector<Row> rows;
        bool complete = true; // false while the source holds more rows
    };
    // Opens the source when closed (and closes it again afterwards), copying every row.
    Packet getData();
    // Starts a fetch for a client: its statement text (only with poAllowCommandText) and the
    // values of its parameters go to the source query, then the first packet is read.
    // packetRecords -1 reads every row.
    Packet open(const QString &commandText, const Params &params, int packetRecords);
    // The next rows of the fetch that open() started; false once the source is exhausted.
    bool fetchNext(int count, std::vector<Row> &rows);
    void closeFetch();

private:
    Query *sourceQuery() const;

    DataSet *m_source = nullptr;
    int m_options = 0;
};

class ClientDataSet : public DataSet {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr) : DataSet(parent) {}
    ~ClientDataSet() override;

    // The provider is looked up by name among the siblings of this dataset (its owner's children).
    void setProviderName(const QString &name) { m_providerName = name; }
    const QString &providerName() const { return m_providerName; }
    void setProvider(DataSetProvider *provider) { m_provider = provider; }
    DataSetProvider *provider() const;

    // Statement text handed to the provider at open (empty: the source's own statement).
    void setCommandText(const QString &text) { m_commandText = text; }
    const QString &commandText() const { return m_commandText; }
    Params &params() { return m_params; }

    // Rows per packet; -1 fetches every row at open.
    void setPacketRecords(int count) { m_packetRecords = count; }
    int packetRecords() const { return m_packetRecords; }
    bool hasMoreRows() const { return m_fetching; }
    // Fetches the next packet; returns the number of rows it brought.
    int getNextPacket();
    // Every row fetched so far, filters ignored.
    int fetchedCount() const { return int(m_data.size()); }

    // The dataset's own filter: a row is kept when the predicate holds (while Filtered is on).
    using RowFilter = std::function<bool(const Row &)>;
    void setFilter(RowFilter filter);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    // Filters of a reader (a grid's column headers): per field, the shown texts to keep.
    void setColumnFilter(int field, const QSet<QString> &keep);
    void clearColumnFilter(int field);
    void clearColumnFilters();
    const std::map<int, QSet<QString>> &columnFilters() const { return m_columnFilters; }
    // Distinct shown texts of a field among the fetched rows, sorted.
    QStringList distinctTexts(int field) const;

    // Index: the loaded rows in the order of these fields.
    struct IndexKey {
        int field;
        bool descending = false;
    };
    void setIndex(std::vector<IndexKey> keys);
    const std::vector<IndexKey> &index() const { return m_index; }
    // Field names separated by ";", all ascending.
    void setIndexFieldNames(const QString &names);
    // Goes to the first row whose first index field is key, or else to the nearest row after it
    // (the last row when every key is smaller).
    void findNearest(const Variant &key);

    // Drops every loaded row and closes.
    void emptyDataSet();

    // Orders two values the way an index does: Null first, numbers by value, texts, dates.
    static int compare(const Variant &a, const Variant &b);

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override;
    void doClose() override;
    void valueWritten(int row, int column, const Variant &value) override;

private:
    bool keeps(const Row &row) const;
    std::vector<Row> buildView();
    void rebuildView();
    void sortOrder();

    QString m_providerName;
    DataSetProvider *m_provider = nullptr;
    QString m_commandText;
    Params m_params;
    int m_packetRecords = -1;
    bool m_fetching = false;

    std::vector<Row> m_data;      // every fetched row, in fetch order
    std::vector<int> m_order;     // m_data in index order
    std::vector<int> m_viewToData; // shown row -> m_data
    std::vector<FieldType> m_types;

    RowFilter m_filter;
    bool m_filtered = false;
    std::map<int, QSet<QString>> m_columnFilters;
    std::vector<IndexKey> m_index;
};

// The query -> provider -> client dataset chain that lists and search grids read through, each piece
// named as the window declares it and owned by owner.
struct ClientChain {
    Query *query = nullptr;
    DataSetProvider *provider = nullptr;
    ClientDataSet *clientDataSet = nullptr;
};
ClientChain makeClientChain(QObject *owner, Connection *connection, const QString &queryName,
                            const QString &providerName, const QString &clientDataSetName);
