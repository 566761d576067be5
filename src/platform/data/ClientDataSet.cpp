/*
 * Loads rows from a source data set into an in-memory client data set that sorts and filters them.
 * DataSetProvider packs field definitions and rows from its source; when the source is a closed
 * Query, it opens a cursor and hands the rows over in packets. ClientDataSet keeps every fetched
 * row in m_data, puts their indices in index-key order in m_order, and maps each visible row back
 * to m_data through m_viewToData. Every change to the index, a filter or the data rebuilds the
 * view and passes it on with replaceRows or appendRows. makeClientChain creates a query, a
 * provider and a client under one owner and links the client to the provider by name.
 */
#include "platform/data/ClientDataSet.h"

#include "platform/Errors.h"

#include <algorithm>
#include <numeric>

DataSetProvider::Packet DataSetProvider::getData()
{
    if (!m_source)
        throw Error(QStringLiteral("Provider %1 sem conjunto de dados.").arg(objectName()));
    // The source is returned in the state it was found: it is opened only for the copy and closed
    // again.
    const bool wasActive = m_source->active();
    if (!wasActive)
        m_source->open();
    Packet packet;
    for (int i = 0; i < m_source->fieldCount(); ++i)
        packet.fields.push_back(m_source->field(i).def());
    packet.rows = m_source->rows();
    if (!wasActive)
        m_source->close();
    return packet;
}

Query *DataSetProvider::sourceQuery() const
{
    return qobject_cast<Query *>(m_source);
}

DataSetProvider::Packet DataSetProvider::open(const QString &commandText, const Params &params, int packetRecords)
{
    if (!m_source)
        throw Error(QStringLiteral("Provider %1 sem conjunto de dados.").arg(objectName()));
    Query *query = sourceQuery();
    if (!commandText.isEmpty()) {
        if (!(m_options & poAllowCommandText) || !query)
            throw Error(QStringLiteral("O provedor %1 não aceita texto de comando.").arg(objectName()));
        query->setSql(commandText);
    }
    if (query) {
        // Only parameters the query already declares take values; other names are ignored, and an
        // Unknown type keeps the query's own type.
        for (const Param &p : params.all())
            if (Param *target = query->params().find(p.name)) {
                target->value = p.value;
                if (p.dataType != FieldType::Unknown)
                    target->dataType = p.dataType;
            }
    }
    // A source that is not a query, or is already open, is copied whole.
    if (!query || m_source->active())
        return getData();
    Packet packet;
    packet.fields = query->openCursor();
    // fetch returns true while more rows may follow, so the packet is complete only when it
    // returns false.
    packet.complete = !query->fetch(packetRecords, packet.rows);
    return packet;
}

bool DataSetProvider::fetchNext(int count, std::vector<Row> &rows)
{
    Query *query = sourceQuery();
    // Returns false once there is no cursor, which ends the client's fetching.
    return query && query->cursorOpen() && query->fetch(count, rows);
}

void DataSetProvider::closeFetch()
{
    if (Query *query = sourceQuery())
        query->closeCursor();
}

ClientDataSet::~ClientDataSet() = default;

DataSetProvider *ClientDataSet::provider() const
{
    if (m_provider)
        return m_provider;
    // Without an explicit provider, it looks for a sibling with the given name; makeClientChain
    // gives the provider and the client the same parent for this.
    if (parent() && !m_providerName.isEmpty())
        return parent()->findChild<DataSetProvider *>(m_providerName, Qt::FindDirectChildrenOnly);
    return nullptr;
}

void ClientDataSet::doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows)
{
    DataSetProvider *p = provider();
    if (!p)
        throw Error(QStringLiteral("Missing data provider or data packet"));
    DataSetProvider::Packet packet = p->open(m_commandText, m_params, m_packetRecords);
    // Fetching stays on while the provider's cursor may still hold rows.
    m_fetching = !packet.complete;
    // Field types are kept so column filters and distinctTexts can turn values into the texts the
    // user sees.
    m_types.clear();
    for (const FieldDef &f : packet.fields)
        m_types.push_back(f.type);
    defs = std::move(packet.fields);
    m_data = std::move(packet.rows);
    sortOrder();
    rows = buildView();
}

void ClientDataSet::doClose()
{
    // The cursor is closed only while it may still be open; the index and the filters survive the
    // close.
    if (m_fetching)
        if (DataSetProvider *p = provider())
            p->closeFetch();
    m_fetching = false;
    m_data.clear();
    m_order.clear();
    m_viewToData.clear();
}

int ClientDataSet::getNextPacket()
{
    if (!active() || !m_fetching)
        return 0;
    DataSetProvider *p = provider();
    std::vector<Row> rows;
    try {
        // A negative packet size asks for all remaining rows.
        m_fetching = p && p->fetchNext(m_packetRecords < 0 ? -1 : m_packetRecords, rows);
    } catch (...) {
        // The source failed mid-result (its cursor is closed): nothing more will come.
        m_fetching = false;
        throw;
    }
    const int fetched = int(rows.size());
    if (fetched == 0)
        return 0;
    const size_t first = m_data.size();
    m_data.insert(m_data.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // With an index, new rows may belong anywhere, so the whole order is sorted again and the view
    // rebuilt.
    if (!m_index.empty()) {
        sortOrder();
        rebuildView();
        return fetched;
    }
    std::vector<Row> shown;
    // Without an index, new rows go at the end in arrival order; for example, with 50 rows held
    // and 20 fetched, indices 50 to 69 are added and only those that pass the filters are shown.
    for (size_t i = first; i < m_data.size(); ++i) {
        m_order.push_back(int(i));
        if (keeps(m_data[i])) {
            m_viewToData.push_back(int(i));
            shown.push_back(m_data[i]);
        }
    }
    appendRows(std::move(shown));
    return fetched;
}

bool ClientDataSet::keeps(const Row &row) const
{
    if (m_filtered && m_filter && !m_filter(row))
        return false;
    // A column filter keeps a row only when the row's displayed text for that field is among the
    // kept texts.
    for (const auto &[field, keep] : m_columnFilters)
        if (!keep.contains(Field::textOf(row.at(field), m_types.at(size_t(field)))))
            return false;
    return true;
}

std::vector<Row> ClientDataSet::buildView()
{
    m_viewToData.clear();
    std::vector<Row> rows;
    const bool all = !(m_filtered && m_filter) && m_columnFilters.empty();
    // Memory is reserved only when every row will pass, since otherwise the count is unknown.
    rows.reserve(all ? m_order.size() : 0);
    for (int i : m_order) {
        const Row &row = m_data[size_t(i)];
        if (all || keeps(row)) {
            m_viewToData.push_back(i);
            rows.push_back(row);
        }
    }
    return rows;
}

void ClientDataSet::rebuildView()
{
    if (active())
        replaceRows(buildView());
}

void ClientDataSet::sortOrder()
{
    m_order.resize(m_data.size());
    // The order starts as arrival order; the stable sort keeps rows with equal keys in that order.
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_index.empty())
        return;
    std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        // Keys are compared in turn, and the first one that differs decides.
        for (const IndexKey &k : m_index) {
            const int c = compare(m_data[size_t(a)].at(k.field), m_data[size_t(b)].at(k.field));
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

void ClientDataSet::setFilter(RowFilter filter)
{
    m_filter = std::move(filter);
    // A filter that is set while filtering is off is only stored.
    if (m_filtered)
        rebuildView();
}

void ClientDataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (m_filter)
        rebuildView();
}

void ClientDataSet::setColumnFilter(int field, const QSet<QString> &keep)
{
    m_columnFilters[field] = keep;
    // Replaces the kept set for that field; rebuildView does nothing while the data set is closed.
    rebuildView();
}

void ClientDataSet::clearColumnFilter(int field)
{
    if (m_columnFilters.erase(field))
        rebuildView();
}

void ClientDataSet::clearColumnFilters()
{
    if (m_columnFilters.empty())
        return;
    m_columnFilters.clear();
    rebuildView();
}

QStringList ClientDataSet::distinctTexts(int field) const
{
    if (field < 0 || size_t(field) >= m_types.size())
        return {};
    QSet<QString> seen;
    std::vector<Variant> values;
    for (const Row &row : m_data) {
        const QString text = Field::textOf(row.at(field), m_types[size_t(field)]);
        // Values are deduplicated by their displayed text, keeping the first value seen for each
        // text.
        if (!seen.contains(text)) {
            seen.insert(text);
            values.push_back(row.at(field));
        }
    }
    // Sorting the values rather than the texts orders numbers and dates by value.
    std::sort(values.begin(), values.end(), [](const Variant &a, const Variant &b) { return compare(a, b) < 0; });
    QStringList texts;
    for (const Variant &v : values)
        texts << Field::textOf(v, m_types[size_t(field)]);
    return texts;
}

void ClientDataSet::setIndex(std::vector<IndexKey> keys)
{
    m_index = std::move(keys);
    // A closed data set only stores the keys; doOpen applies them when it sorts.
    if (!active())
        return;
    sortOrder();
    rebuildView();
}

void ClientDataSet::setIndexFieldNames(const QString &names)
{
    std::vector<IndexKey> keys;
    for (const QString &name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys.push_back({fieldByName(name.trimmed()).index(), false});
    setIndex(std::move(keys));
}

void ClientDataSet::findNearest(const Variant &key)
{
    if (m_index.empty())
        throw Error(QStringLiteral("O conjunto de dados não tem índice."));
    if (isEmpty())
        return;
    const IndexKey k = m_index.front();
    const auto &shown = rows();
    // The search uses only the first key and relies on the view following m_order; with ascending
    // values 1, 3, 5 and key 4, it lands on the row holding 5.
    const auto it = std::partition_point(shown.begin(), shown.end(), [&](const Row &row) {
        const int c = compare(row.at(k.field), key);
        return k.descending ? c > 0 : c < 0;
    });
    // A key past every row moves to the last row.
    moveTo(it == shown.end() ? recordCount() - 1 : int(it - shown.begin()));
}

void ClientDataSet::emptyDataSet()
{
    m_data.clear();
    if (active())
        replaceRows({});
    close();
}

void ClientDataSet::valueWritten(int row, int column, const Variant &value)
{
    if (row >= 0 && size_t(row) < m_viewToData.size())
        m_data[size_t(m_viewToData[size_t(row)])][column] = value;
}

int ClientDataSet::compare(const Variant &a, const Variant &b)
{
    const auto rank = [](const Variant &v) {
        switch (v.type()) {
        case Variant::Type::Null: return 0;
        case Variant::Type::Integer:
        case Variant::Type::Double: return 1;
        case Variant::Type::Text: return 2;
        case Variant::Type::DateTime: return 3;
        }
        return 0;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    // Values of different kinds order by rank: nulls, then numbers, then texts, then dates.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.type()) {
    case Variant::Type::Null: return 0;
    case Variant::Type::Integer:
        if (b.type() == Variant::Type::Integer) {
            const qint64 x = a.toInt64(), y = b.toInt64();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // An integer compared with a double is compared as a double; for example, 2 against 2.5
        // gives -1.
        [[fallthrough]];
    case Variant::Type::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The result may be any negative or positive number, and callers only use its sign.
    case Variant::Type::Text: return QString::compare(a.toString(), b.toString());
    case Variant::Type::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

ClientChain makeClientChain(QObject *owner, Connection *connection, const QString &queryName,
                            const QString &providerName, const QString &clientDataSetName)
{
    ClientChain chain;
    chain.query = new Query(connection, owner);
    chain.query->setObjectName(queryName);
    chain.provider = new DataSetProvider(owner);
    chain.provider->setObjectName(providerName);
    chain.provider->setDataSet(chain.query);
    chain.clientDataSet = new ClientDataSet(owner);
    chain.clientDataSet->setObjectName(clientDataSetName);
    chain.clientDataSet->setProviderName(providerName);
    return chain;
}
