// The R213 statements on a small hand-made shipment, run through a real login session with the
// parameter names, types and values the report window binds: the scratch keys of a run, the main
// rows and the check rows of a product. Every expected row below was worked out by hand from the
// fixture. The same fixture and the same expected rows on every engine (R213_TEST_ENGINE).
#include "engine/HostDrivers.h"
#include "reports/R213Run.h"
#include "common/TestStandIn.h"
#include "platform/Errors.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <algorithm>

using Rows = QList<QStringList>;

// The window's selection parameters.
struct Shipment {
    double empresa;
    // Billing date of the shipment; the expected rows differ between 13/03/2025 and 14/03/2025
    // only through the pedido rows of the fixture billed on each.
    QDate data;
    // Zero selects every destination, as the data rows named "every destination" show; any other
    // value keeps only that destination's orders.
    double destino;
    // Zero selects every order of the company, date and destination; an order of another date or
    // company gives no keys at all.
    double pedido;
};
// Registered so that QTest::addColumn<Shipment> and QFETCH can carry a whole selection in a data
// row.
Q_DECLARE_METATYPE(Shipment)

namespace {
// The shipment, naming only the columns the statements read.
//   Company 1 (with parametros) bills orders 500, 501 and 502 to UNIAO EUROPEIA and 503 to CHINA on
//   14/03/2025, and 504 to UNIAO EUROPEIA on 13/03/2025; company 2 (no parametros, no UF) bills 505.
//   Production tables 1..5; table 1 supplied four boxes of the shipment (1001..1004).
//   Slaughter lot 41 (10/03/2025) holds two pens whose schedule check gives the same counts; lot 42
//   (11/03/2025) one animal; lot 43 is company 1's CHINA lot, lot 44 company 2's.
//   Nulls where the host allows them: company 3 and destination 3 without a name, product 13
//   without a description, box 1013 without a print date.
const char *const kFixture = R"sql(
insert into velka_fis.empresa (codigo_empresa, razao_social, cidade, uf, sif) values
  (1, 'FRIGORIFICO BOI DOURADO LTDA', 'ARAGUAINA', 'TO', 4507),
  (2, 'FRIGORIFICO VALE DO ARAGUAIA S/A', 'BARRA DO GARCAS', null, 3125),
  (3, null, null, null, null),
  (4, 'ABATEDOURO SEM PERMISSAO', null, null, null);
insert into velka_pec.parametros (codigo_empresa, utiliza_desclassificacao_banda) values (1, 'N');
insert into velka_pec.destino_abate (id_destino_abate, descricao, sigla, tipo_destino) values
  (1, 'UNIAO EUROPEIA', 'UE', 'D'), (2, 'CHINA', 'CN', 'D'), (3, null, 'XX', 'D'), (5, 'MERCADO INTERNO', 'MI', 'I');
insert into velka_ven.produto (sequencial_produto, codigo_produto, descricao, especie_volume) values
  (10, 20102, 'PICANHA RESFRIADA', 'CX'),
  (11, 20103, 'ALCATRA COMPLETA', 'CX'),
  (12, 20199, 'ALCATRA COMPLETA', 'SC'),
  (13, 20113, null, 'CX');
insert into velka_ven.ordem_venda (id_ordem_venda, id_destino_abate) values (100, 1), (102, 2), (103, 1);
insert into velka_ven.pedido (sequencial_pedido, codigo_empresa, data_faturamento) values
  (500, 1, '2025-03-14'), (501, 1, '2025-03-14'), (502, 1, '2025-03-14'), (503, 1, '2025-03-14'),
  (504, 1, '2025-03-13'), (505, 2, '2025-03-14');
insert into velka_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, id_ordem_venda) values
  (600, 500, 100), (601, 500, 100), (602, 501, 100), (603, 501, 100), (604, 502, 100),
  (605, 503, 102), (606, 504, 100), (607, 505, 103), (608, 503, 102);
insert into velka_ven.item_pedido_lote (id_item_pedido_lote, sequencial_item_pedido, sequencial_produto, peso) values
  (700, 600, 10, 100.5), (701, 600, 10, 20), (702, 601, 11, 30), (703, 602, 12, 12.25),
  (704, 603, 10, 50), (705, 604, 11, 40), (706, 605, 10, 60), (707, 606, 10, 70), (708, 607, 10, 80), (709, 608, 13, 5);
insert into velka_pcp.tabela_pcp (id_tabela_pcp) values (1), (2), (3), (4), (5);
insert into velka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, data_abate, rastreabilidade) values
  (1, 1, '2025-03-10', 'RT-0310'), (2, 2, '2025-03-11', 'RT-0311'), (3, 3, '2025-03-12', 'RT-0312'),
  (4, 4, '2025-03-09', 'RT-0309'), (5, 5, '2025-03-10', 'RT-C2');
insert into velka_pcp.lote_entrada (id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, sequencial_produto,
                                    id_item_pedido_lote, data_impressa, peso) values
  (1001, 1, 1, 10, 700, '2025-03-12 08:00:00', 10.5),
  (1002, 1, 1, 10, 700, '2025-03-12 08:00:00', 11.5),
  (1003, 1, 1, 10, 701, '2025-03-12 09:30:00', 12),
  (1011, 1, 1, 10, null, '2025-03-12 09:30:00', 1200.5),
  (1012, 1, 1, 10, null, '2025-04-02 10:00:00', 0.25),
  (1004, 1, 1, 11, 702, '2025-03-12 08:00:00', 30),
  (1005, 2, 2, 12, 703, '2025-03-13 07:00:00', 12.25),
  (1013, 2, 2, 12, null, null, 0),
  (1006, 2, 2, 10, 704, '2025-03-13 07:00:00', 50),
  (1007, 2, 2, 11, 705, '2025-03-13 07:00:00', 40),
  (1008, 3, 3, 10, 706, '2025-03-13 07:00:00', 60),
  (1014, 3, 3, 13, 709, '2025-03-13 07:00:00', 5),
  (1009, 4, 4, 10, 707, '2025-03-11 07:00:00', 70),
  (1010, 5, 5, 10, 708, '2025-03-12 10:00:00', 80);
-- Quarters entering deboning, weighed under the production orders of tables 1, 2, 3 and 5.
insert into velka_pcp.lote_entrada (id_lote_entrada) values (9001), (9002), (9003), (9004), (9005), (9006);
insert into velka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) values
  (800, 1), (801, 1), (802, 2), (803, 3), (804, 5);
insert into velka_pec.pesagem_desossa (id_ordem_producao, id_lote_entrada) values
  (800, 9001), (800, 9002), (801, 9003), (802, 9004), (803, 9005), (804, 9006);
insert into velka_pcp.quarteio (id_lote_entrada, id_registro_abate) values
  (9001, 1), (9002, 1), (9003, 2), (9004, 5), (9005, 7), (9006, 6);
insert into velka_pec.lote_abate (id_lote_abate, id_destino_abate) values (41, 1), (42, 1), (43, 2), (44, 1);
insert into velka_pec.registro_abate (id_registro_abate, id_lote_abate, codigo_empresa, data_abate, id_destino_abate,
                                      procedencia_curral, procedencia_calha, procedencia_final, procedencia_camara) values
  (1, 41, 1, '2025-03-10', 1, 1, 1, 1, 1),
  (2, 41, 1, '2025-03-10', 1, 1, 2, 2, null),
  (3, 41, 1, '2025-03-10', 1, 2, 1, 1, 1),
  (4, 41, 1, '2025-03-10', 1, 2, null, 3, 3),
  (5, 42, 1, '2025-03-11', 1, 1, 1, 1, 1),
  (7, 43, 1, '2025-03-12', 2, 2, 2, 2, 2),
  (6, 44, 2, '2025-03-10', 1, 1, 1, 1, 1);
)sql";

// Values as texts: numbers without trailing zeros, dates as ISO dates, Null as "<null>".
QString text(const Variant &v)
{
    // Each value becomes one comparable text, so the expected rows can be written by hand and read
    // the same on every engine.
    switch (v.type()) {
    case Variant::Type::Null: return QStringLiteral("<null>");
    case Variant::Type::Integer:
    // Integers and doubles share one form with up to 15 significant digits: 30.0 prints "30" and
    // 12.25 prints "12.25", whichever numeric type the driver returns.
    case Variant::Type::Double: return QString::number(v.toDouble(), 'g', 15);
    // Only the date is kept, so a timestamp compares as "2025-03-09" whatever time part the engine
    // attaches.
    case Variant::Type::DateTime: return v.toDateTime().date().toString(Qt::ISODate);
    // Text leaves the switch and falls to toString below.
    case Variant::Type::Text: break;
    }
    return v.toString();
}

// Rows keep the query's own order, so any comparison with these rows checks order as well as
// content.
Rows rowsOf(const Query &query)
{
    Rows rows;
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < query.fieldCount(); ++c)
            row << text(query.value(r, c));
        rows << row;
    }
    return rows;
}

// Lower-cased so the expected column lists can be written in lower case whatever case the driver
// reports.
QStringList columnsOf(const Query &query)
{
    QStringList names;
    for (int c = 0; c < query.fieldCount(); ++c)
        names << query.field(c).fieldName().toLower();
    return names;
}

// Column values of one main row: the company's three, the order's and product's, the counts.
QStringList mainRow(const QStringList &empresa, const QString &pedido, const QString &produto, const QString &codigo,
                    const QString &descricao, const QString &especie, const QString &destino,
                    const QStringList &quantidades)
{
    // The product appears twice, first as agrupamento and again as sequencial_produto, and the
    // destination twice, as descricao_destino and titulo_relatorio, making the sixteen columns
    // mainRows checks: 1 + 3 + 6 + 4 + 2.
    return QStringList{produto} + empresa + QStringList{pedido, produto, codigo, descricao, especie, destino}
        + quantidades + QStringList{destino, QStringLiteral("OPERADOR")};
}
// Company 1 of the fixture: the name, city and UF joined by a dash, and the SIF number after "SIF
// ".
const QStringList kBoiDourado{"FRIGORIFICO BOI DOURADO LTDA", "ARAGUAINA-TO", "SIF 4507"};
// Company 2 has no UF, so the location ends in the bare dash.
const QStringList kValeDoAraguaia{"FRIGORIFICO VALE DO ARAGUAIA S/A", "BARRA DO GARCAS-", "SIF 3125"};

// The descricao_tipo texts expected for types 1 to 7, some with a carriage return kept inside the
// caption.
const QString kEscala = QStringLiteral("Escala Abate");
const QString kCalha = QStringLiteral("Calha de Sangria");
const QString kSintese = QStringLiteral("Síntese do Abate");
const QString kPh = QStringLiteral("Verificação de PH\rPSO/PHS");
const QString kDesossa = QStringLiteral("Síntese de Desossa\r(Produção)");
const QString kExpedicao = QStringLiteral("Conferência de \rExpedição");
const QString kEstoque = QStringLiteral("Estoque de Produção");
} // namespace

// One session and fixture serve every slot; the key table keeps whatever the last selection wrote,
// so each slot runs its own selection before reading.
class TestR213Queries : public QObject {
    Q_OBJECT

    std::unique_ptr<TestStandIn> m_standIn;
    // Holds the connection every query here uses; it is published as Global_Library in
    // initTestCase and withdrawn before it is destroyed.
    std::unique_ptr<TGlobal_Library> m_module;

    Connection *connection() { return m_module->DBXConnection; }

    // Both key statements, bound the way the report window binds them.
    void runSelection(const Shipment &s)
    {
        // Q_InsereOP runs first and alone receives the selection; Q_InsereRegistroAbate then runs
        // with no parameter bound here.
        for (const QString &component : {QStringLiteral("Q_InsereOP"), QStringLiteral("Q_InsereRegistroAbate")}) {
            Statement statement(connection());
            statement.setSql(m_module->sql(component));
            if (component == QLatin1String("Q_InsereOP"))
                bind(statement.params(), s);
            statement.execute();
        }
    }

    // Goes through R213Run::bindSelection with the engine, so names, types and values are the ones
    // the report window binds rather than a copy of them.
    void bind(Params &params, const Shipment &s)
    {
        R213Run::bindSelection(params, R213Selection{s.empresa, s.data, s.destino, s.pedido}, m_standIn->engine);
    }

    // All rows of the key table as "chave:numero", sorted and space-separated, e.g. "1:1 1:2 2:41
    // 2:42 3:999" after the main shipment.
    QString keys()
    {
        Query query(connection());
        query.setSql(QStringLiteral("select chave || ':' || numero from %1 order by chave, numero").arg(m_standIn->keyTable()));
        query.open();
        QStringList list;
        for (const QStringList &row : rowsOf(query))
            list << row.first();
        return list.join(QLatin1Char(' '));
    }

    // Returned open and owned by the caller.
    std::unique_ptr<Query> relatorio(const Shipment &s)
    {
        auto query = std::make_unique<Query>(connection());
        query->setSql(m_module->sql(QStringLiteral("Q_Relatorio")));
        bind(query->params(), s);
        query->open();
        return query;
    }

    // Q_Registros is bound only by product, yet the same product 10 gives different rows for
    // companies 1 and 2: its result follows the keys of the last runSelection, so callers run a
    // selection first.
    Rows registros(double produto)
    {
        Query query(connection());
        query.setSql(m_module->sql(QStringLiteral("Q_Registros")));
        Param &p = query.paramByName(QStringLiteral("sequencial_produto"));
        // The type is set explicitly to Float, as it is bound for a product key.
        p.dataType = FieldType::Float;
        p.value = produto;
        query.open();
        return rowsOf(query);
    }

    // Built once: company 1, 14/03/2025, destination 1, every order; the baseline several slots
    // run before their own selection.
    static const Shipment &mainShipment()
    {
        static const Shipment s{1, QDate(2025, 3, 14), 1, 0};
        return s;
    }

private slots:
    void initTestCase()
    {
        registerHostDrivers();
        m_standIn = std::make_unique<TestStandIn>(QStringLiteral("r213_queries"));
        m_standIn->sql(QString::fromUtf8(kFixture));
        for (qint64 empresa : {1, 2, 3})
            m_standIn->grantCompany(empresa);

        LibraryConfig config;
        config.engine = m_standIn->engine;
        config.rolePassword = m_standIn->rolePassword;
        m_module = std::make_unique<TGlobal_Library>(config);
        connection()->setDatabase(m_standIn->database);
        connection()->setUserName(m_standIn->user);
        connection()->setPassword(m_standIn->password);
        connection()->open();
        // Cleared again in cleanupTestCase before the module is reset, so the pointer never
        // outlives the module.
        Global_Library = m_module.get();

        // Another report's key: the run touches only keys 1 and 2.
        Statement other(connection());
        // Key 3 belongs to no run here; every expected key list ends in "3:999", showing that a
        // run rewrites only keys 1 and 2.
        other.setSql(QStringLiteral("insert into %1 (chave, numero) values (3, 999)").arg(m_standIn->keyTable()));
        other.execute();
    }

    void cleanupTestCase()
    {
        Global_Library = nullptr;
        m_module.reset();
    }

    // The window's lists: companies the login may see, by name, a company without a name last;
    // export destinations (in no stated order, so compared sorted).
    void lists_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<Rows>("expected");
        // Company 3, with a null name, still gets a row with an empty name and sorts last; company
        // 4 is absent because the login was never granted it.
        QTest::newRow("companies") << "Q_Empresa" << true
                                   << Rows{{"1", "( 01) FRIGORIFICO BOI DOURADO LTDA"},
                                           {"2", "( 02) FRIGORIFICO VALE DO ARAGUAIA S/A"},
                                           {"3", "( 03) "}};
        // Destination 5, with type 'I', is not listed; destination 3's null description leaves
        // only "  (3)".
        QTest::newRow("destinations") << "Q_Destino" << false
                                      << Rows{{"1", "UNIAO EUROPEIA  (1)", "UE"},
                                              {"2", "CHINA  (2)", "CN"},
                                              {"3", "  (3)", "XX"}};
    }
    void lists()
    {
        QFETCH(QString, component);
        QFETCH(bool, ordered);
        QFETCH(Rows, expected);
        Query query(connection());
        query.setSql(m_module->sql(component));
        query.open();
        Rows rows = rowsOf(query);
        // Destinations come in no stated order, so both sides are compared sorted.
        if (!ordered)
            std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, expected);
    }

    // Worked trace for the first row: orders 500 to 502 reach boxes of tables 1 and 2; table 1's
    // production orders 800 and 801 weigh quarters 9001 to 9003, which come from slaughter records
    // 1, 1 and 2, all of lot 41, so lot 41 is written once; table 2 reaches record 5 and lot 42.
    void keysOfARunReplaceThoseOfTheRunBefore_data()
    {
        QTest::addColumn<Shipment>("shipment");
        QTest::addColumn<QString>("expected");
        const QDate day(2025, 3, 14);
        QTest::newRow("every order: table 1 of four boxes and lot 41 of three quarters held once")
            << Shipment{1, day, 1, 0} << "1:1 1:2 2:41 2:42 3:999";
        QTest::newRow("one order") << Shipment{1, day, 1, 501} << "1:2 2:42 3:999";
        QTest::newRow("every destination") << Shipment{1, day, 0, 0} << "1:1 1:2 1:3 2:41 2:42 2:43 3:999";
        QTest::newRow("other destination") << Shipment{1, day, 2, 0} << "1:3 2:43 3:999";
        // On 13/03 order 504 reaches box 1009 of table 4, which has no production order, so no lot
        // key follows.
        QTest::newRow("other date, a table without production orders")
            << Shipment{1, QDate(2025, 3, 13), 1, 0} << "1:4 3:999";
        QTest::newRow("order of another date") << Shipment{1, day, 1, 504} << "3:999";
        QTest::newRow("order of another company") << Shipment{1, day, 0, 505} << "3:999";
        // Company 2's order 505 reaches box 1010 of table 5, production order 804, quarter 9006,
        // record 6 and so lot 44.
        QTest::newRow("other company") << Shipment{2, day, 0, 0} << "1:5 2:44 3:999";
        QTest::newRow("nothing billed that day") << Shipment{1, QDate(2025, 3, 15), 1, 0} << "3:999";
    }
    // The main shipment runs first, so each row proves its keys replace the earlier ones; "one
    // order" must drop 1:1 and 2:41.
    void keysOfARunReplaceThoseOfTheRunBefore()
    {
        QFETCH(Shipment, shipment);
        QFETCH(QString, expected);
        runSelection(mainShipment());
        runSelection(shipment);
        QCOMPARE(keys(), expected);
    }

    // The delete and the insert of a key are one call: when the insert fails, the key keeps the rows
    // of the run before.
    void aFailedInsertKeepsTheKeysOfTheRunBefore()
    {
        // Starts from the main shipment's keys, which the failing run must leave as they are.
        runSelection(mainShipment());
        // Trigger bodies hold semicolons and cannot be prepared: each text goes to the session as it is.
        const bool postgres = m_standIn->engine == QLatin1String("postgres");
        const QStringList refuse = postgres
            // The login owns its temporary table; the role it took may not add a trigger to it.
            ? QStringList{"reset role",
                          "create function pg_temp.recusa_tabela_3() returns trigger language plpgsql as $$ begin "
                          "if new.chave = 1 and new.numero = 3 then raise exception 'recusada'; end if; return new; end $$",
                          "create trigger recusa_tabela_3 before insert on pg_temp.clausula_in for each row "
                          "execute function pg_temp.recusa_tabela_3()",
                          "set role velka_user"}
            : QStringList{"create temp trigger recusa_tabela_3 before insert on clausula_in "
                          "when new.chave = 1 and new.numero = 3 begin select raise(abort, 'recusada'); end"};
        const QStringList allow = postgres
            ? QStringList{"reset role", "drop trigger recusa_tabela_3 on pg_temp.clausula_in", "set role velka_user"}
            : QStringList{"drop trigger temp.recusa_tabela_3"};
        QSqlQuery raw(connection()->database());
        for (const QString &text : refuse)
            QVERIFY2(raw.exec(text), qPrintable(raw.lastError().text()));
        // Every destination would add table 3 as key 1:3, the one row the trigger refuses, so
        // Q_InsereOP throws and the loop stops before Q_InsereRegistroAbate.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, runSelection(Shipment{1, QDate(2025, 3, 14), 0, 0}));
        for (const QString &text : allow)
            QVERIFY2(raw.exec(text), qPrintable(raw.lastError().text()));
        // Key 1 still holds tables 1 and 2, so its delete did not survive the failed insert; key 2
        // is untouched because its statement never ran.
        QCOMPARE(keys(), QStringLiteral("1:1 1:2 2:41 2:42 3:999"));
    }

    // Worked numbers for order 500's PICANHA: boxes 1001 and 1002 of lot 700 (100.5) and 1003 of
    // lot 701 (20) give 3 boxes and 100.5 × 2 + 20 = 221; order 501's box 1006 (50) brings the
    // product total to 4 boxes and 271.
    void mainRows_data()
    {
        QTest::addColumn<Shipment>("shipment");
        QTest::addColumn<Rows>("expected");
        const QDate day(2025, 3, 14);
        const QString ue = QStringLiteral("UNIAO EUROPEIA");
        const QString alcatra = QStringLiteral("ALCATRA COMPLETA");
        const QString picanha = QStringLiteral("PICANHA RESFRIADA");
        // Products 11 and 12 share a description and interleave by order; products 10 and 11 each
        // have two orders with the same totals; order 500's four PICANHA boxes come from two order
        // item lots, the one of two boxes weighing 100.5 counted once per box.
        QTest::newRow("one destination, every order")
            << Shipment{1, day, 1, 0}
            << Rows{mainRow(kBoiDourado, "500", "11", "20103", alcatra, "CX", ue, {"1", "2", "30", "70"}),
                    mainRow(kBoiDourado, "501", "12", "20199", alcatra, "SC", ue, {"1", "1", "12.25", "12.25"}),
                    mainRow(kBoiDourado, "502", "11", "20103", alcatra, "CX", ue, {"1", "2", "40", "70"}),
                    mainRow(kBoiDourado, "500", "10", "20102", picanha, "CX", ue, {"3", "4", "221", "271"}),
                    mainRow(kBoiDourado, "501", "10", "20102", picanha, "CX", ue, {"1", "4", "50", "271"})};
        // With one order the totals cover that order only, so PICANHA's total equals its own 1 box
        // and 50.
        QTest::newRow("one order")
            << Shipment{1, day, 1, 501}
            << Rows{mainRow(kBoiDourado, "501", "12", "20199", alcatra, "SC", ue, {"1", "1", "12.25", "12.25"}),
                    mainRow(kBoiDourado, "501", "10", "20102", picanha, "CX", ue, {"1", "1", "50", "50"})};
        // Order 503's CHINA box of 60 raises PICANHA's totals to 5 boxes and 331 across all
        // destinations.
        QTest::newRow("every destination: each row titled with its own")
            << Shipment{1, day, 0, 0}
            << Rows{mainRow(kBoiDourado, "500", "11", "20103", alcatra, "CX", ue, {"1", "2", "30", "70"}),
                    mainRow(kBoiDourado, "501", "12", "20199", alcatra, "SC", ue, {"1", "1", "12.25", "12.25"}),
                    mainRow(kBoiDourado, "502", "11", "20103", alcatra, "CX", ue, {"1", "2", "40", "70"}),
                    mainRow(kBoiDourado, "500", "10", "20102", picanha, "CX", ue, {"3", "5", "221", "331"}),
                    mainRow(kBoiDourado, "501", "10", "20102", picanha, "CX", ue, {"1", "5", "50", "331"}),
                    mainRow(kBoiDourado, "503", "10", "20102", picanha, "CX", "CHINA", {"1", "5", "60", "331"}),
                    mainRow(kBoiDourado, "503", "13", "20113", "<null>", "CX", "CHINA", {"1", "1", "5", "5"})};
        // Product 13's null description shows as "<null>" and its row comes after PICANHA's.
        QTest::newRow("other destination, a product without description last")
            << Shipment{1, day, 2, 0}
            << Rows{mainRow(kBoiDourado, "503", "10", "20102", picanha, "CX", "CHINA", {"1", "1", "60", "60"}),
                    mainRow(kBoiDourado, "503", "13", "20113", "<null>", "CX", "CHINA", {"1", "1", "5", "5"})};
        // Company 2 has no UF, so the location keeps the city and the trailing dash.
        QTest::newRow("company without UF: the city and the dash still show")
            << Shipment{2, day, 0, 0}
            << Rows{mainRow(kValeDoAraguaia, "505", "10", "20102", picanha, "CX", ue, {"1", "1", "80", "80"})};
        QTest::newRow("nothing billed that day") << Shipment{1, QDate(2025, 3, 15), 1, 0} << Rows{};
    }
    // The keys are written first, in the same order as a run, before the main statement is opened.
    void mainRows()
    {
        QFETCH(Shipment, shipment);
        QFETCH(Rows, expected);
        runSelection(shipment);
        const std::unique_ptr<Query> query = relatorio(shipment);
        QCOMPARE(columnsOf(*query),
                 (QStringList{"agrupamento", "estabelecimento", "localizacao", "sif", "sequencial_pedido",
                              "sequencial_produto", "codigo_produto", "descricao_produto", "especie_volume",
                              "descricao_destino", "quantidade_caixa", "quantidade_caixa_total", "peso",
                              "peso_total", "titulo_relatorio", "usuario"}));
        QCOMPARE(rowsOf(*query), expected);
    }

    // Worked numbers for table 1's 12/03 boxes: 1001, 1002, 1003 and the unloaded 1011 weigh 10.5
    // + 11.5 + 12 + 1200.5 = 1234.5, shown in the Brazilian locale as "1.234,500"; the three
    // loaded boxes give 34 for expedition and 1011 alone gives 1200.5 for stock.
    void checkRows_data()
    {
        QTest::addColumn<Shipment>("shipment");
        QTest::addColumn<double>("produto");
        QTest::addColumn<Rows>("expected");
        // Lot 41: pens 1 and 2 each give one eligible and one ineligible schedule check (identical
        // rows, both counted); a null procedencia counts under the ELSE outcome; equal columns count
        // as ineligible in type 1 and eligible in types 2 to 4. Table 1's PICANHA boxes: two printed
        // at 08:00 and two at 09:30 of 12/03 (three loaded), one on 02/04 in stock, which sorts first
        // as text.
        QTest::newRow("company with parametros")
            << Shipment{1, QDate(2025, 3, 14), 1, 0} << 10.0
            << Rows{{"1", kEscala, "2025-03-09", "BR4507-06925-01", "-", "0", "-", "2", "2"},
                    {"1", kEscala, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "-", "1"},
                    {"2", kCalha, "2025-03-09", "BR4507-06925-01", "-", "0", "-", "1", "3"},
                    {"2", kCalha, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"3", kSintese, "2025-03-09", "BR4507-06925-01", "-", "0", "-", "3", "1"},
                    {"3", kSintese, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"4", kPh, "2025-03-09", "BR4507-06925-01", "-", "0", "-", "3", "1"},
                    {"4", kPh, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"5", kDesossa, "2025-03-09", "RT-0310", "02/04/25", "1", "0,250", "-", "-"},
                    {"5", kDesossa, "2025-03-09", "RT-0310", "12/03/25", "4", "1.234,500", "-", "-"},
                    {"5", kDesossa, "2025-03-10", "RT-0311", "13/03/25", "1", "50,000", "-", "-"},
                    {"6", kExpedicao, "2025-03-09", "RT-0310", "12/03/25", "3", "34,000", "-", "-"},
                    {"6", kExpedicao, "2025-03-10", "RT-0311", "13/03/25", "1", "50,000", "-", "-"},
                    {"7", kEstoque, "2025-03-09", "RT-0310", "12/03/25", "1", "1.200,500", "-", "-"},
                    {"7", kEstoque, "2025-03-10", "RT-0311", "13/03/25", "0", "-", "-", "-"}};
        // Company 2 has no parametros row, and its slaughter record 6 of lot 44 fills the other
        // types with one animal.
        QTest::newRow("company without parametros: no type 2")
            << Shipment{2, QDate(2025, 3, 14), 0, 0} << 10.0
            << Rows{{"1", kEscala, "2025-03-09", "BR3125-06925-02", "-", "0", "-", "-", "1"},
                    {"3", kSintese, "2025-03-09", "BR3125-06925-02", "-", "0", "-", "1", "-"},
                    {"4", kPh, "2025-03-09", "BR3125-06925-02", "-", "0", "-", "1", "-"},
                    {"5", kDesossa, "2025-03-09", "RT-C2", "12/03/25", "1", "80,000", "-", "-"},
                    {"6", kExpedicao, "2025-03-09", "RT-C2", "12/03/25", "1", "80,000", "-", "-"},
                    {"7", kEstoque, "2025-03-09", "RT-C2", "12/03/25", "0", "-", "-", "-"}};
        // Order 501 alone: table 2 and lot 42. One ALCATRA box loaded; another with no print date and
        // no weight, whose row comes last and has neither an expedition nor a stock row.
        QTest::newRow("a box without print date")
            << Shipment{1, QDate(2025, 3, 14), 1, 501} << 12.0
            << Rows{{"1", kEscala, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "-", "1"},
                    {"2", kCalha, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"3", kSintese, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"4", kPh, "2025-03-10", "BR4507-07025-01", "-", "0", "-", "1", "-"},
                    {"5", kDesossa, "2025-03-10", "RT-0311", "13/03/25", "1", "12,250", "-", "-"},
                    {"5", kDesossa, "2025-03-10", "RT-0311", "<null>", "1", "-", "-", "-"},
                    {"6", kExpedicao, "2025-03-10", "RT-0311", "13/03/25", "1", "12,250", "-", "-"},
                    {"7", kEstoque, "2025-03-10", "RT-0311", "13/03/25", "0", "-", "-", "-"}};
    }
    // The selection runs first because the rows of a product depend on the keys it writes.
    void checkRows()
    {
        QFETCH(Shipment, shipment);
        QFETCH(double, produto);
        QFETCH(Rows, expected);
        runSelection(shipment);
        QCOMPARE(registros(produto), expected);
    }

    // The one-pass statement gives every product of the run's main rows, and no other, exactly the
    // rows Q_Registros gives that product, in the same order.
    void onePassGivesEachProductItsRows_data()
    {
        QTest::addColumn<Shipment>("shipment");
        QTest::newRow("company with parametros, every order") << Shipment{1, QDate(2025, 3, 14), 1, 0};
        QTest::newRow("company without parametros, every destination") << Shipment{2, QDate(2025, 3, 14), 0, 0};
        QTest::newRow("one order, a box without print date") << Shipment{1, QDate(2025, 3, 14), 1, 501};
        QTest::newRow("another destination") << Shipment{1, QDate(2025, 3, 14), 2, 0};
        QTest::newRow("every destination of another date") << Shipment{1, QDate(2025, 3, 13), 0, 0};
        QTest::newRow("no main rows") << Shipment{1, QDate(2025, 3, 1), 0, 0};
    }
    // Main rows list their products in first-seen order; with no main rows the one-pass result
    // must be empty as well.
    void onePassGivesEachProductItsRows()
    {
        QFETCH(Shipment, shipment);
        runSelection(shipment);
        QStringList products;
        const std::unique_ptr<Query> main = relatorio(shipment);
        for (const QStringList &row : rowsOf(*main))
            if (!products.contains(row.at(5)))
                products << row.at(5); // sequencial_produto

        Query todos(connection());
        todos.setSql(m_module->sql(QStringLiteral("Q_RegistrosTodos")));
        bind(todos.params(), shipment);
        todos.open();
        QCOMPARE(columnsOf(todos),
                 (QStringList{"sequencial_produto", "tipo_relatorio", "descricao_tipo", "revisao_registro",
                              "codigo_rastreabilidade", "data_producao", "volumes", "peso_liquido", "habilitado",
                              "nao_habilitado"}));
        QMap<QString, Rows> rowsOfProduct;
        QStringList order;
        // The product column is taken off each row, leaving the nine columns Q_Registros returns,
        // so the groups compare with registros directly.
        for (QStringList row : rowsOf(todos)) {
            const QString product = row.takeFirst();
            if (!order.contains(product))
                order << product;
            rowsOfProduct[product] << row;
        }
        QStringList expectedOrder = products;
        std::sort(expectedOrder.begin(), expectedOrder.end(),
                  [](const QString &a, const QString &b) { return a.toDouble() < b.toDouble(); });
        QCOMPARE(order, expectedOrder);
        // rowsOfProduct.value gives an empty list for a product the one pass missed, and that
        // empty list fails the comparison with its rows.
        for (const QString &product : products)
            QCOMPARE(rowsOfProduct.value(product), registros(product.toDouble()));
    }

    // Runs the main shipment first so product 10 has rows whose columns can be read.
    void checkRowColumns()
    {
        runSelection(mainShipment());
        Query query(connection());
        query.setSql(m_module->sql(QStringLiteral("Q_Registros")));
        query.paramByName(QStringLiteral("sequencial_produto")).value = 10.0;
        query.open();
        QCOMPARE(columnsOf(query),
                 (QStringList{"tipo_relatorio", "descricao_tipo", "revisao_registro", "codigo_rastreabilidade",
                              "data_producao", "volumes", "peso_liquido", "habilitado", "nao_habilitado"}));
    }
};

// No widget is shown, so a console application is enough for these tests.
QTEST_GUILESS_MAIN(TestR213Queries)
#include "tst_r213queries.moc"
