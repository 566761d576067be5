#pragma once
// A data source joins data-aware controls to a dataset. Controls listen to the source, not to the
// dataset, so the dataset behind a window's controls can be swapped in one place.
#include "platform/data/DataSet.h"

#include <QObject>
#include <QPointer>

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr) : QObject(parent) {}
    DataSource(DataSet *dataSet, QObject *parent) : QObject(parent) { setDataSet(dataSet); }

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    // True when a dataset is attached and open.
    bool active() const { return m_dataSet && m_dataSet->active(); }

signals:
    // The dataset was opened, closed or replaced: controls rebuild what they show.
    void stateChanged();
    void scrolled();
    void dataChanged();

private:
    QPointer<DataSet> m_dataSet;
};
