// Every product's check rows in one pass against one statement per product, on r213-hostdb's sample
// plants: the run's in-memory check rows of each product of the documented shipment equal, row by
// row and column by column, what Q_Registros gives for that product. On every engine
// (R213_TEST_ENGINE); the plant-scale shipment (one year of history, 40 products) is the one the
// benchmarks time.
#include "common/TestStandIn.h"
#include "engine/HostDrivers.h"
#include "platform/data/DataSetSlice.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "reports/R213Run.h"
#include "session/U_Global_Library.h"

#include <QtTest>

using Rows = QList<QStringList>;

namespace {
QString text(const Variant &v)
{
    switch (v.type()) {
    case Variant::Type::Null: return QStringLiteral("<null>");
    case Variant::Type::Integer:
    case Variant::Type::Double: return QString::number(v.toDouble(), 'g', 15);
    case Variant::Type::DateTime: return v.toDateTime().toString(Qt::ISODate);
    case Variant::Type::Text: break;
    }
    return v.toString();
}

Rows rowsOf(const DataSet &data)
{
    Rows rows;
    for (int r = 0; r < data.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < data.fieldCount(); ++c)
            row << data.field(c).fieldName().toLower() + u'=' + text(data.value(r, c));
        rows << row;
    }
    return rows;
}
} // namespace

class TestR213OnePass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerHostDrivers(); }

    void sameRowsAsOneStatementPerProduct_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("products");
        QTest::newRow("sample plant") << 0 << 8;
        QTest::newRow("plant-scale shipment, one year of history") << 1 << 40;
    }
    void sameRowsAsOneStatementPerProduct()
    {
        QFETCH(int, scale);
        QFETCH(int, products);
        TestStandIn standIn(QStringLiteral("r213_onepass"));
        standIn.loadSamplePlant(scale);
        standIn.grantCompany(1);
        LibraryConfig config;
        config.engine = standIn.engine;
        config.rolePassword = standIn.rolePassword;
        TGlobal_Library module(config);
        Connection *connection = module.DBXConnection;
        connection->setDatabase(standIn.database);
        connection->setUserName(standIn.user);
        connection->setPassword(standIn.password);
        connection->open();

        R213Run run(connection, standIn.engine);
        run.execute(R213Selection{1, QDate(2025, 3, 14), 1, 0});
        Query &main = *run.Q_Relatorio;
        const int productColumn = main.fieldByName(QStringLiteral("sequencial_produto")).index();
        QList<double> seen;
        qint64 checkRows = 0;
        for (int r = 0; r < main.recordCount(); ++r) {
            const double product = main.value(r, productColumn).toDouble();
            if (seen.contains(product))
                continue;
            seen << product;
            run.Q_Registros->close();
            run.Q_Registros->setKey(product);
            run.Q_Registros->open();

            Query perProduct(connection);
            perProduct.setSql(module.sql(QStringLiteral("Q_Registros")));
            Param &p = perProduct.paramByName(QStringLiteral("sequencial_produto"));
            p.dataType = FieldType::Float;
            p.value = product;
            perProduct.open();
            QVERIFY(perProduct.recordCount() > 0);
            QCOMPARE(rowsOf(*run.Q_Registros), rowsOf(perProduct));
            checkRows += perProduct.recordCount();
        }
        QCOMPARE(seen.size(), products);
        // Every row of the one pass belongs to a product of the main rows.
        QCOMPARE(qint64(run.Q_RegistrosTodos->recordCount()), checkRows);
        QCOMPARE(run.Q_RegistrosTodos->fieldCount(), run.Q_Registros->fieldCount() + 1);
    }
};

QTEST_GUILESS_MAIN(TestR213OnePass)
#include "tst_r213onepass.moc"
