#pragma once
// The report run through the library, as the benchmarks time it: the run object's key statements and
// main query, then the check rows of every product group, as the group header event shows them (the
// first product's reads every product's rows in one pass).
#include "platform/data/DataSetSlice.h"
#include "platform/data/Query.h"
#include "reports/R213Run.h"

#include <QElapsedTimer>

struct LibraryRunFigures {
    double seconds = 0;
    int mainRows = 0;
    int products = 0;
    qint64 checkRows = 0;
};

inline LibraryRunFigures runThroughLibrary(Connection *connection, const QString &engine, const R213Selection &shipment)
{
    R213Run run(connection, engine); // statement texts and the report's declaration: outside the clock
    LibraryRunFigures f;
    QElapsedTimer timer;
    timer.start();
    run.execute(shipment);
    Query &relatorio = *run.Q_Relatorio;
    DataSetSlice &registros = *run.Q_Registros;
    f.mainRows = relatorio.recordCount();
    const int agrupamento = relatorio.fieldByName(QStringLiteral("agrupamento")).index();
    const int produto = relatorio.fieldByName(QStringLiteral("sequencial_produto")).index();
    for (int r = 0; r < relatorio.recordCount(); ++r) {
        if (r > 0 && relatorio.value(r, agrupamento).toDouble() == relatorio.value(r - 1, agrupamento).toDouble())
            continue;
        registros.close();
        registros.setKey(relatorio.value(r, produto).toDouble());
        registros.open();
        f.checkRows += registros.recordCount();
        ++f.products;
    }
    f.seconds = timer.nsecsElapsed() / 1e9;
    return f;
}
