// The field-mapping tables: lookups, order, row counts and release at unload.
#include "integration/UMapeamentoDadosParaJSON.h"

#include <QTest>

namespace {
// Returns a reference to the global pointer itself, not the table, so callers see the pointer go
// null after release; releaseDestroysEverything depends on that.
const std::unique_ptr<TTabelaMapeamento> &tableNamed(const QByteArray &name)
{
    // Holds the addresses of the global pointers, which stay the same across build and release, so
    // one static array serves every test.
    static const std::pair<const char *, const std::unique_ptr<TTabelaMapeamento> *> tables[] = {
        {"MapeamentoLoteAbate", &MapeamentoLoteAbate},
        {"MapeamentoNotasFiscais", &MapeamentoNotasFiscais},
        {"MapeamentoClassificacao", &MapeamentoClassificacao},
        {"MapeamentoCarcacaPesoLote", &MapeamentoCarcacaPesoLote},
        {"MapeamentoCarcacaPeso", &MapeamentoCarcacaPeso},
        {"MapeamentoCarcacaLote", &MapeamentoCarcacaLote},
        {"MapeamentoLoteFornecedor", &MapeamentoLoteFornecedor},
        {"MapeamentoLadoCarcaca", &MapeamentoLadoCarcaca},
    };
    for (const auto &[tableName, reference] : tables) {
        // QByteArray compared with a C string checks the exact bytes, so a misspelled table name
        // falls through to the fatal error below.
        if (name == tableName)
            return *reference;
    }
    // qFatal aborts the whole run, which is why the function needs no return after the loop.
    qFatal("unknown table %s", name.constData());
}
} // namespace

class TstIntegration : public QObject {
    Q_OBJECT

private slots:
    void init() { buildIntegrationMappings(); }
    // Also runs after releaseDestroysEverything, which has already released the tables, so release
    // is called a second time on empty pointers there.
    void cleanup() { releaseIntegrationMappings(); }

    void lookupFindsFirstEntry_data();
    void lookupFindsFirstEntry();
    void walkingMeetsEverySingleSpaceEntry();
    void rowCounts_data();
    void rowCounts();
    void releaseDestroysEverything();
};

void TstIntegration::lookupFindsFirstEntry_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("row"); // 1-based; 0 = not found
    QTest::addColumn<QString>("key");
    // The kind is kept as an int so the enum value can be compared through QCOMPARE.
    QTest::addColumn<int>("kind");

    QTest::newRow("DATA_ABATE in LoteAbate") << QByteArray("MapeamentoLoteAbate") << "DATA_ABATE" << 2
                                             << "dt_abate" << int(tpDate);
    QTest::newRow("DATA_ABATE in CarcacaPeso") << QByteArray("MapeamentoCarcacaPeso") << "DATA_ABATE" << 1
                                               << "in_dt_abate" << int(tpDate);
    // The single-space name appears five times in this table, and lookup returns the earliest of
    // them, at row 7.
    QTest::newRow("single space: first of five") << QByteArray("MapeamentoLoteAbate") << " " << 7
                                                  << "faz_num_lar_lau" << int(tpString);
    QTest::newRow("in_dif as column and key") << QByteArray("MapeamentoClassificacao") << "in_dif" << 22
                                              << "in_dif" << int(tpString);
    QTest::newRow("numeric kind") << QByteArray("MapeamentoClassificacao") << "id_destino_mercado" << 6
                                  << "in_id_destino_mercado" << int(tpNumeric);
    QTest::newRow("last row of last table") << QByteArray("MapeamentoLadoCarcaca") << "nr_lado" << 4
                                            << "in_nr_lado" << int(tpInteger);
    // Lookup matches letter case exactly, so the lower-case spelling finds nothing (row 0).
    QTest::newRow("letter case counts") << QByteArray("MapeamentoLoteAbate") << "data_abate" << 0 << ""
                                        << 0;
    // An empty name must not match the single-space entries.
    QTest::newRow("empty name is not a space") << QByteArray("MapeamentoLoteAbate") << "" << 0 << "" << 0;
}

void TstIntegration::lookupFindsFirstEntry()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, column);
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(int, kind);

    const TTabelaMapeamento &t = *tableNamed(table);
    // indexOf is 0-based and gives -1 when the name is missing, so adding one lines it up with the
    // row column (for example, -1 + 1 = 0).
    QCOMPARE(t.indexOf(column) + 1, row);
    const TDeDadosParaJSON *mapping = t.find(column);
    if (row == 0) {
        QVERIFY(!mapping);
        return;
    }
    QVERIFY(mapping);
    // find must hand back the very object held at that row, not an equal one, which ties find to
    // indexOf.
    QCOMPARE(mapping, t.at(row - 1).mapeamento.get());
    QCOMPARE(mapping->NomeColunaDataSet(), column);
    QCOMPARE(mapping->NomeColunaAPI(), key);
    QCOMPARE(int(mapping->TipoDoCampoJSON()), kind);
}

void TstIntegration::walkingMeetsEverySingleSpaceEntry()
{
    QStringList keys;
    // Walking every entry in order reaches all five single-space rows, including the four that a
    // lookup by name can never return.
    for (const TTabelaMapeamento::Entry &entry : *MapeamentoLoteAbate) {
        if (entry.texto == QLatin1String(" "))
            keys << entry.mapeamento->NomeColunaAPI();
    }
    QCOMPARE(keys, QStringList({"faz_num_lar_lau", "faz_num_licenca_ambiental", "faz_num_licenca_operacao",
                                "faz_num_sisbov", "dt_alteracao_escala"}));
}

void TstIntegration::rowCounts_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("rows");
    // These counts add up to 87, the total checked in releaseDestroysEverything.
    QTest::newRow("LoteAbate") << QByteArray("MapeamentoLoteAbate") << 36;
    QTest::newRow("NotasFiscais") << QByteArray("MapeamentoNotasFiscais") << 3;
    QTest::newRow("Classificacao") << QByteArray("MapeamentoClassificacao") << 23;
    QTest::newRow("CarcacaPesoLote") << QByteArray("MapeamentoCarcacaPesoLote") << 5;
    QTest::newRow("CarcacaPeso") << QByteArray("MapeamentoCarcacaPeso") << 4;
    QTest::newRow("CarcacaLote") << QByteArray("MapeamentoCarcacaLote") << 4;
    QTest::newRow("LoteFornecedor") << QByteArray("MapeamentoLoteFornecedor") << 8;
    QTest::newRow("LadoCarcaca") << QByteArray("MapeamentoLadoCarcaca") << 4;
}

void TstIntegration::rowCounts()
{
    QFETCH(QByteArray, table);
    QFETCH(int, rows);
    QCOMPARE(tableNamed(table)->count(), rows);
}

void TstIntegration::releaseDestroysEverything()
{
    // 36 + 3 + 23 + 5 + 4 + 4 + 8 + 4 = 87, so every mapping object from the build done in init
    // must be alive now.
    QCOMPARE(TDeDadosParaJSON::liveInstances(), 36 + 3 + 23 + 5 + 4 + 4 + 8 + 4);
    releaseIntegrationMappings();
    // Zero live instances and null pointers together show that release destroys the objects and
    // also clears the globals.
    QCOMPARE(TDeDadosParaJSON::liveInstances(), 0);
    for (const char *name : {"MapeamentoLoteAbate", "MapeamentoNotasFiscais", "MapeamentoClassificacao",
                             "MapeamentoCarcacaPesoLote", "MapeamentoCarcacaPeso", "MapeamentoCarcacaLote",
                             "MapeamentoLoteFornecedor", "MapeamentoLadoCarcaca"})
        QVERIFY2(!tableNamed(name), name);

    // A library loaded again in the same process builds the same tables afresh.
    buildIntegrationMappings();
    // A rebuild after release must give working tables again, not pointers left null.
    QCOMPARE(MapeamentoLoteAbate->find("DATA_ABATE")->NomeColunaAPI(), QString("dt_abate"));
    releaseIntegrationMappings();
    // The rebuilt objects are destroyed too, so cleanup's extra release starts from zero.
    QCOMPARE(TDeDadosParaJSON::liveInstances(), 0);
}

QTEST_APPLESS_MAIN(TstIntegration)
#include "tst_integration.moc"
