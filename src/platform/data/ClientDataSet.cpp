#include "platform/data/ClientDataSet.h"

#include "platform/Errors.h"

DataSetProvider::Packet DataSetProvider::getData()
{
    if (!m_source)
        throw Error(QStringLiteral("Provider %1 sem conjunto de dados.").arg(objectName()));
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

DataSetProvider *ClientDataSet::provider() const
{
    if (m_provider)
        return m_provider;
    if (parent() && !m_providerName.isEmpty())
        return parent()->findChild<DataSetProvider *>(m_providerName, Qt::FindDirectChildrenOnly);
    return nullptr;
}

void ClientDataSet::doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows)
{
    DataSetProvider *p = provider();
    if (!p)
        throw Error(QStringLiteral("Missing data provider or data packet"));
    DataSetProvider::Packet packet = p->getData();
    defs = std::move(packet.fields);
    rows = std::move(packet.rows);
}
