// r213-hostdb: creating a stand-in with the sample plant, refusing to overwrite it, and running SQL on it.
#include "engine/HostNames.h"
#include "engine/SqliteHostDriver.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Reaches the tool only through the environment; initTestCase checks that neither password appears
// in the tool's output.
const QString userPassword = QStringLiteral("analista-123");
const QString rolePassword = QStringLiteral("ROLE0123456789ABCDEFGHIJKLMNO");

// exitCode stays -1 when the tool crashes or is killed.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool built at R213_HOSTDB_TOOL and feeds input on standard input. Both password
// variables are first removed from the inherited environment, so a row without passwords really
// has none. Closing the write channel lets a tool that reads standard input see its end. The call
// waits up to 120000 ms, two minutes, and reports an abnormal exit as -1.
Run tool(const QStringList &args, const QByteArray &input = {}, bool withPasswords = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("R213_HOSTDB_PASSWORD"));
    env.remove(QStringLiteral("R213_HOSTDB_ROLE_PASSWORD"));
    if (withPasswords) {
        env.insert(QStringLiteral("R213_HOSTDB_PASSWORD"), userPassword);
        env.insert(QStringLiteral("R213_HOSTDB_ROLE_PASSWORD"), rolePassword);
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(R213_HOSTDB_TOOL), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the first column of every row, in order. A failed statement throws EDatabaseError with
// the driver's message instead of returning an empty list.
QStringList column(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw EDatabaseError(q.lastError().text());
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}
} // namespace

class TestHostDbTool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void sqlRoundTrip_data();
    void sqlRoundTrip();
    void sampleServesTheDocumentedShipment();

private:
    // Lives as long as the test object, so the file made in initTestCase is shared by every later
    // test.
    QTemporaryDir m_dir;
    QString m_file;
};

// Creates the SQLite database with the sample once for all tests. The run must succeed, announce
// the example shipment, keep both passwords out of its output and leave one file per schema.
void TestHostDbTool::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("host.db"));
    const Run r = tool({QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("sqlite"), QStringLiteral("--database"),
                        m_file, QStringLiteral("--user"), QStringLiteral("analista"), QStringLiteral("--sample")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("Exemplo: empresa 1, faturamento 14/03/2025, destino 1 (UNIAO EUROPEIA)")), qPrintable(r.out));
    QVERIFY(!r.out.contains(userPassword) && !r.out.contains(rolePassword));
    for (const QString &schema : HostNames::schemaNames())
        QVERIFY(QFile::exists(SqliteHostDriver::schemaFile(m_file, schema)));
}

void TestHostDbTool::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withPasswords");
    QTest::addColumn<QString>("message");
    const QString other = m_dir.filePath(QStringLiteral("outro.db"));
    // m_file is read here, which works because QtTest runs initTestCase before the data functions
    // of the tests.
    QTest::newRow("existing stand-in") << QStringList{"init", "--database", m_file, "--user", "analista"} << true << "já existe";
    QTest::newRow("no passwords") << QStringList{"init", "--database", other, "--user", "analista"} << false << "R213_HOSTDB_PASSWORD";
    QTest::newRow("user not an identifier")
        << QStringList{"init", "--database", other, "--user", "x'; drop table y"} << true << "Nome de usuário inválido";
    QTest::newRow("postgres with a file for a server")
        << QStringList{"init", "--engine", "postgres", "--database", other, "--user", "analista"} << true
        << "use HOST:PORTA/BANCO";
    QTest::newRow("postgres database name that is not an identifier")
        << QStringList{"init", "--engine", "postgres", "--database", "127.0.0.1:5432/x\"; drop", "--user", "analista"}
        << true << "Servidor PostgreSQL inválido";
    QTest::newRow("sql on a missing file") << QStringList{"sql", "--database", other} << true << "não encontrado";
}

// Each refusal gets "select 1;" on standard input. It must exit nonzero, name the reason on
// standard error and leave no second database file behind.
void TestHostDbTool::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withPasswords);
    QFETCH(QString, message);
    const Run r = tool(args, "select 1;", withPasswords);
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("outro.db"))));
    // The existing stand-in still opens with its sample.
    QCOMPARE(tool({"sql", "--database", m_file}, "select count(*) from velka_fis.empresa;").out, QStringLiteral("3\n"));
}

void TestHostDbTool::sqlRoundTrip_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("standard input") << false;
    QTest::newRow("script file") << true;
}

void TestHostDbTool::sqlRoundTrip()
{
    QFETCH(bool, fromFile);
    // The row with id 77 is deleted in the same script. The second data row can then insert it
    // again, and the shared file ends as it began.
    const QByteArray script =
        "-- a comment, then statements without and with rows\n"
        "insert into velka_pec.destino_abate (id_destino_abate, descricao, tipo_destino) values (77, 'TESTE', 'D');\n"
        "select id_destino_abate, descricao, sigla from velka_pec.destino_abate where id_destino_abate in (1, 77) order by 1;\n"
        "delete from velka_pec.destino_abate where id_destino_abate = 77;\n"
        "select count(*) from velka_pec.destino_abate where id_destino_abate = 77;";
    QStringList args{QStringLiteral("sql"), QStringLiteral("--engine"), QStringLiteral("sqlite"), QStringLiteral("--database"), m_file};
    Run r;
    if (fromFile) {
        const QString path = m_dir.filePath(QStringLiteral("script.sql"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        // With --file, standard input is left empty.
        r = tool(args + QStringList{QStringLiteral("--file"), path});
    } else {
        r = tool(args, script);
    }
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Each row prints its columns separated by tabs, ending with a newline. The null sigla of row
    // 77 prints as nothing after the last tab. The insert and the delete print nothing, and the
    // final count prints 0.
    QCOMPARE(r.out, QStringLiteral("1\tUNIAO EUROPEIA\tUE\n77\tTESTE\t\n0\n"));

    const Run bad = tool(args, "select * from velka_ven.nao_existe;");
    // A failing statement exits with 1 and passes on SQLite's "no such table" message.
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.contains(QStringLiteral("no such table")), qPrintable(bad.err));
}

// The documented example (company 1, billing date 2025-03-14, European Union) as a login session
// sees it: the company list, several products with one under two orders, and data for each check.
void TestHostDbTool::sampleServesTheDocumentedShipment()
{
    // Opens the database as a login session would, through the driver with user name and password.
    // It then sets the role, passing the role password as a bound value, and the session's number
    // and date parameters.
    ConnectionParams params;
    params.setValue(QStringLiteral("Database"), m_file);
    params.setValue(QStringLiteral("User_Name"), QStringLiteral("analista"));
    params.setValue(QStringLiteral("Password"), userPassword);
    SqliteHostDriver driver;
    QSqlDatabase db = driver.open(QStringLiteral("sessao"), params);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select velka_set_role('VELKA_USER', ?)"));
    q.addBindValue(rolePassword);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("select velka_set_nls_parameters()")));

    // Lists only the companies the permission function allows, ordered by name. The code formatted
    // with '09' shows a blank before its two digits, as in "( 03)".
    QCOMPARE(column(q, QStringLiteral("select '(' || velka_to_char_fmt(codigo_empresa, '09') || ') ' || razao_social "
                                      "from velka_fis.empresa where velka_permissao_empresa(codigo_empresa) = 1 order by razao_social")),
             QStringList({"( 03) CARNES PANTANAL INDUSTRIA E COMERCIO LTDA", "( 01) FRIGORIFICO BOI DOURADO LTDA",
                          "( 02) FRIGORIFICO VALE DO ARAGUAIA S/A"}));
    QCOMPARE(column(q, QStringLiteral("select descricao from velka_pec.destino_abate where tipo_destino = 'D' order by 1")),
             QStringList({"ARABIA SAUDITA", "CHILE", "CHINA", "UNIAO EUROPEIA"}));

    // Key 1: production tables of the shipment's boxes; key 2: slaughter lots deboned under them.
    QVERIFY(q.exec(QStringLiteral(
        "insert into temp.clausula_in (chave, numero) select distinct 1, l.id_tabela_pcp "
        "from velka_ven.pedido p join velka_ven.item_pedido ip on ip.sequencial_pedido = p.sequencial_pedido "
        "join velka_ven.ordem_venda ov on ov.id_ordem_venda = ip.id_ordem_venda "
        "join velka_ven.item_pedido_lote ipl on ipl.sequencial_item_pedido = ip.sequencial_item_pedido "
        "join velka_pcp.lote_entrada l on l.id_item_pedido_lote = ipl.id_item_pedido_lote "
        "where p.codigo_empresa = 1 and p.data_faturamento = '2025-03-14' and ov.id_destino_abate = 1")));
    // Reads the key 1 rows, so it must run after the insert above.
    QVERIFY(q.exec(QStringLiteral(
        "insert into temp.clausula_in (chave, numero) select 2, r.id_lote_abate "
        "from velka_pcp.ordem_producao o join velka_pec.pesagem_desossa p on p.id_ordem_producao = o.id_ordem_producao "
        "join velka_pcp.quarteio q on q.id_lote_entrada = p.id_lote_entrada "
        "join velka_pec.registro_abate r on r.id_registro_abate = q.id_registro_abate "
        "where o.id_tabela_pcp in (select numero from temp.clausula_in where chave = 1) group by r.id_lote_abate")));

    // Orders per product of the shipment: several products, at least one under two orders.
    const QStringList ordersPerProduct = column(q, QStringLiteral(
        "select count(distinct ip.sequencial_pedido) from velka_ven.pedido p "
        "join velka_ven.item_pedido ip on ip.sequencial_pedido = p.sequencial_pedido "
        "join velka_ven.ordem_venda ov on ov.id_ordem_venda = ip.id_ordem_venda "
        "where p.codigo_empresa = 1 and p.data_faturamento = '2025-03-14' and ov.id_destino_abate = 1 "
        "group by ip.sequencial_produto"));
    // The shipment must have at least five products, one of them counted under two orders.
    QVERIFY(ordersPerProduct.size() >= 5);
    QVERIFY(ordersPerProduct.contains(QStringLiteral("2")));

    // Each slaughter check finds eligible and ineligible carcasses in the key-2 lots.
    const QStringList checks{QStringLiteral("id_destino_abate = procedencia_calha"),
                             QStringLiteral("procedencia_curral = procedencia_calha"),
                             QStringLiteral("procedencia_calha = procedencia_final"),
                             QStringLiteral("procedencia_final = procedencia_camara")};
    // Grouping by coalesce(check, 0) turns a true comparison into 1 and a false or null one into
    // 0. Two groups mean the lots hold carcasses that pass the check and carcasses that fail it.
    for (const QString &check : checks) {
        const QStringList counts = column(q, QStringLiteral(
            "select count(*) from velka_pec.registro_abate where id_lote_abate in "
            "(select numero from temp.clausula_in where chave = 2) group by coalesce(%1, 0) order by 1").arg(check));
        QVERIFY2(counts.size() == 2, qPrintable(check));
    }
    // The parameters table holds exactly one row, for company 1.
    QCOMPARE(column(q, QStringLiteral("select codigo_empresa from velka_pec.parametros")), QStringList{"1"});

    // Production of the first product: boxes loaded, and print batches loaded only in part (stock).
    const QStringList batches = column(q, QStringLiteral(
        "select case when count(l.id_item_pedido_lote) = count(*) then 'carregado' "
        "when count(l.id_item_pedido_lote) = 0 then 'estoque' else 'parcial' end "
        "from velka_pcp.lote_entrada l join velka_pcp.item_tabela_pcp it on it.id_item_tabela_pcp = l.id_item_tabela_pcp "
        "where it.id_tabela_pcp in (select numero from temp.clausula_in where chave = 1) and l.sequencial_produto = 1 "
        "group by it.data_abate, it.rastreabilidade, l.data_impressa"));
    // A print batch of product 1 is 'carregado' when all its boxes have an order lot, 'estoque'
    // when none do and 'parcial' otherwise. The sample must have both fully and partly loaded
    // batches.
    QVERIFY(batches.contains(QStringLiteral("carregado")));
    QVERIFY(batches.contains(QStringLiteral("parcial")));
    // Releases the query's result set before the connection goes out of scope.
    q.finish();
}

// No widgets are used here, so a core application is enough.
QTEST_GUILESS_MAIN(TestHostDbTool)
#include "tst_hostdbtool.moc"
