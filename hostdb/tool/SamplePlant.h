#pragma once
// A realistic beef plant for the stand-in: companies, export destinations, products, slaughter lots
// and records, quarters weighed for deboning, production tables with their boxes, and orders that
// ship most boxes. Deterministic: the same scale always gives the same rows.
#include "BulkInsert.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

struct SampleSummary {
    // The documented shipment: one company's export orders of one billing date to one destination.
    qint64 empresa = 0;
    QDate dataFaturamento;
    qint64 idDestinoAbate = 0;
    QString destino;
    QList<qint64> pedidos;
    qint64 caixasEmbarque = 0;
    int produtosEmbarque = 0;
    // Totals of the whole history.
    qint64 registrosAbate = 0;
    qint64 caixas = 0;
};

class SamplePlant {
public:
    // Scale 0 is the small plant of the documented example (two weeks); scale N is N years of
    // history with a shipment of about 20,000 boxes over 40 products on the same billing date.
    explicit SamplePlant(int scale) : m_scale(scale) {}
    // Loads every row inside the caller's transaction; the tables must be empty.
    SampleSummary load(const QSqlDatabase &admin);
    // The same rows through any row writers (COPY on PostgreSQL).
    SampleSummary load(const BulkInsertFactory &insert);

    static QDate shipmentDate() { return QDate(2025, 3, 14); }

private:
    int m_scale;
};
