/*
 * Relays a dataset's signals to controls: opening, closing and destruction all become
 * stateChanged, while scrolls and data changes pass through, so controls follow whatever dataset
 * is attached.
 */
#include "platform/widgets/DataSource.h"

void DataSource::setDataSet(DataSet *dataSet)
{
    // The same dataset again emits nothing.
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::opened, this, &DataSource::stateChanged);
        connect(m_dataSet, &DataSet::closed, this, &DataSource::stateChanged);
        connect(m_dataSet, &DataSet::scrolled, this, &DataSource::scrolled);
        connect(m_dataSet, &DataSet::dataChanged, this, &DataSource::dataChanged);
        // A dataset destroyed under the source leaves controls with nothing to show.
        connect(m_dataSet, &QObject::destroyed, this, &DataSource::stateChanged);
    }
    // Also emitted for a null dataset, so controls clear what they show.
    emit stateChanged();
}
