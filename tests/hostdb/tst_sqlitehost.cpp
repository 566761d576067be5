// The SQLite stand-in of the host database: logins, the role, private scratch keys and routines.
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString loginPassword = QStringLiteral("Senha-Do-Analista-7");
const QString rolePassword = QStringLiteral("PAPEL0123456789ABCDEFGHIJKLMN");

// Runs one statement; returns its first column of the first row, or raises with the engine's text.
QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EDatabaseError(q.lastError().text());
    // Statements that return no row, such as insert, delete, begin or rollback, yield a null
    // QVariant, so callers run them through this helper and ignore the result.
    return q.next() ? q.value(0) : QVariant();
}
} // namespace

// Builds one host file in a temporary directory for the whole run and checks it two ways: through
// raw QSqlDatabase sessions opened by SqliteHostDriver, and through the library's Connection,
// Statement and Query. QTest runs the slots in the order they are declared. cleanup drops every
// named connection after each test and each data row, so tests can reuse the names s, a and b
// freely.
class TestSqliteHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void missingFileIsNeverCreated();
    void login_data();
    void login();
    void roleAndAuthorizer_data();
    void roleAndAuthorizer();
    void passwordTablesStayHidden();
    void scratchKeysArePrivate();
    void routines_data();
    void routines();
    void companyOfSession();
    void permissaoEmpresa();
    void serverClockOffset();
    void sessionSetUpThroughConnection();
    void busyFileWaitsUpToTheWaitLimit();
    void sqliteFailuresLeadInPortuguese_data();
    void sqliteFailuresLeadInPortuguese();

private:
    // Opens a user session under the given connection name. The defaults give the analista login,
    // and a refused login raises EDatabaseError.
    QSqlDatabase login(const QString &name, const QString &user = QStringLiteral("analista"),
                       const QString &password = loginPassword);
    // Opens the administrator session named admin. It seeds data and changes tables that user
    // sessions may not touch.
    QSqlDatabase admin();

    // Deleted with its files when the test object goes away; m_file is the host file inside it,
    // which every test shares.
    QTemporaryDir m_dir;
    QString m_file;
};

void TestSqliteHost::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("host.db"));
    SqliteHostSetup::create(m_file, false);
    // Seeding goes through the administrator session: two logins with their own passwords, the
    // role's password, one company grant each, and the two companies that later counts expect as
    // 2.
    QSqlDatabase db = admin();
    SqliteHostSetup::setLogin(db, QStringLiteral("analista"), loginPassword);
    SqliteHostSetup::setLogin(db, QStringLiteral("OUTRO"), QStringLiteral("outra-senha"));
    SqliteHostSetup::setRolePassword(db, QStringLiteral("VELKA_USER"), rolePassword);
    SqliteHostSetup::grantCompany(db, QStringLiteral("ANALISTA"), 1);
    SqliteHostSetup::grantCompany(db, QStringLiteral("OUTRO"), 2);
    scalar(db, QStringLiteral("insert into velka_fis.empresa (codigo_empresa, razao_social) values (1, 'UM'), (2, 'DOIS')"));
}

void TestSqliteHost::cleanup()
{
    // Each connection is closed and removed, admin included, so no QSqlDatabase keeps the file
    // open or its name registered when the next test or data row starts. database(name, false)
    // fetches a connection without opening it.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase TestSqliteHost::login(const QString &name, const QString &user, const QString &password)
{
    // The driver receives the file path and the credentials through these three keys only.
    ConnectionParams params;
    params.setValue(QStringLiteral("Database"), m_file);
    params.setValue(QStringLiteral("User_Name"), user);
    params.setValue(QStringLiteral("Password"), password);
    SqliteHostDriver driver;
    return driver.open(name, params);
}

QSqlDatabase TestSqliteHost::admin()
{
    return SqliteHostDriver::openAdministrator(QStringLiteral("admin"), m_file);
}

void TestSqliteHost::missingFileIsNeverCreated()
{
    // A plain SQLite open would create a missing file. The driver must instead refuse with a
    // message containing não encontrado, leave no file behind and register no connection named s.
    const QString missing = m_dir.filePath(QStringLiteral("nao-existe.db"));
    ConnectionParams params;
    params.setValue(QStringLiteral("Database"), missing);
    params.setValue(QStringLiteral("User_Name"), QStringLiteral("analista"));
    params.setValue(QStringLiteral("Password"), loginPassword);
    SqliteHostDriver driver;
    try {
        driver.open(QStringLiteral("s"), params);
        QFAIL("opened a missing file");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("não encontrado")), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("s")));
}

void TestSqliteHost::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The accepted row with capitals and blanks shows that the user name is trimmed and compared
    // regardless of case. The password must be the one stored for that very user.
    QTest::newRow("right") << "analista" << loginPassword << true;
    QTest::newRow("user in capitals, blanks around") << "  ANALISTA " << loginPassword << true;
    QTest::newRow("wrong password") << "analista" << "Senha-Errada-9" << false;
    QTest::newRow("another user's password") << "analista" << "outra-senha" << false;
    QTest::newRow("unknown user") << "ninguem" << loginPassword << false;
    // An empty user or an empty password is refused with the same message as a wrong one.
    QTest::newRow("missing user") << "" << loginPassword << false;
    QTest::newRow("missing password") << "analista" << "" << false;
}

void TestSqliteHost::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    try {
        // Every accepted login reports velka_user() as ANALISTA in capitals, even the row typed
        // with blanks around it.
        QSqlDatabase db = login(QStringLiteral("s"), user, password);
        QVERIFY(accepted);
        QCOMPARE(scalar(db, QStringLiteral("select velka_user()")).toString(), QStringLiteral("ANALISTA"));
    } catch (const EDatabaseError &e) {
        // Each refused row must carry this same fixed text, whatever was wrong, and must leave no
        // connection s registered.
        QVERIFY2(!accepted, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("s")));
    }
}

void TestSqliteHost::roleAndAuthorizer_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    // A lower-case role name is accepted. A wrong or empty password, an unknown role and a name
    // holding quote and comment characters are all refused.
    QTest::newRow("right") << "VELKA_USER" << rolePassword << true;
    QTest::newRow("role name in small letters") << "velka_user" << rolePassword << true;
    QTest::newRow("wrong password") << "VELKA_USER" << "PAPELERRADO" << false;
    QTest::newRow("empty password") << "VELKA_USER" << "" << false;
    QTest::newRow("unknown role") << "OUTRO_PAPEL" << rolePassword << false;
    QTest::newRow("not an identifier") << "VELKA_USER') --" << rolePassword << false;
}

void TestSqliteHost::roleAndAuthorizer()
{
    QFETCH(QString, role);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    QSqlDatabase db = login(QStringLiteral("s"));
    // Before any role is enabled, reading companies or grants and inserting a company must all
    // raise.
    const QStringList reads{QStringLiteral("select count(*) from velka_fis.empresa"),
                            QStringLiteral("select razao_social from velka_fis.empresa"),
                            QStringLiteral("select count(1) from velka.usuario_empresa")};
    for (const QString &sql : reads)
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, scalar(db, sql));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             scalar(db, QStringLiteral("insert into velka_fis.empresa (codigo_empresa) values (9)")));

    QSqlQuery q(db);
    // Name and password are bound rather than spliced into the SQL, so the not-an-identifier row
    // reaches velka_set_role as a plain string.
    QVERIFY(q.prepare(QStringLiteral("select velka_set_role(:nome, :senha)")));
    q.bindValue(QStringLiteral(":nome"), role);
    q.bindValue(QStringLiteral(":senha"), password);
    const bool ok = q.exec();
    QCOMPARE(ok, enabled);
    if (!ok) {
        const QString message = q.lastError().databaseText();
        QVERIFY2(message.startsWith(QStringLiteral("ORA-01979: senha ausente ou inválida para a função")), qPrintable(message));
        // The empty password is skipped because every string contains the empty string.
        if (!password.isEmpty())
            QVERIFY(!message.contains(password));
        // Only for the known role name must the refusal end with that name; the other rows leave
        // the tail unchecked.
        if (role == QStringLiteral("VELKA_USER"))
            QVERIFY(message.endsWith(QStringLiteral("VELKA_USER")));
        // A failed attempt must leave the session as locked as before.
        for (const QString &sql : reads)
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, scalar(db, sql));
    } else {
        // With the role on, the two companies and the two grants seeded in initTestCase are
        // visible.
        QCOMPARE(scalar(db, reads.at(0)).toInt(), 2);
        QCOMPARE(scalar(db, QStringLiteral("select count(1) from velka.usuario_empresa")).toInt(), 2);
    }
}

void TestSqliteHost::passwordTablesStayHidden()
{
    QSqlDatabase db = login(QStringLiteral("s"));
    // The role is enabled first, so the refusals below come from the tables' own protection and
    // not from a missing role.
    scalar(db, QStringLiteral("select velka_set_role('VELKA_USER', '%1')").arg(rolePassword));
    // Reading the hash column, counting role passwords, deleting logins and attaching another file
    // must each raise.
    for (const QString &sql : {QStringLiteral("select hash from main.usuario_banco"),
                               QStringLiteral("select count(*) from papel_banco"),
                               QStringLiteral("delete from main.usuario_banco"),
                               QStringLiteral("attach database 'x.db' as copia")})
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, scalar(db, sql));
}

void TestSqliteHost::scratchKeysArePrivate()
{
    QSqlDatabase a = login(QStringLiteral("a"));
    QSqlDatabase b = login(QStringLiteral("b"));
    // Session a stores three numbers under keys 1 and 2. Session b then adds key 1 and deletes key
    // 2, but only in its own temp table.
    scalar(a, QStringLiteral("insert into temp.clausula_in (chave, numero) values (1, 10), (1, 11), (2, 20)"));
    scalar(b, QStringLiteral("insert into temp.clausula_in (chave, numero) values (1, 99)"));
    scalar(b, QStringLiteral("delete from temp.clausula_in where chave = 2"));
    // The inner order by fixes the order group_concat sees, so a reads exactly 10,11,20, untouched
    // by b's insert and delete.
    QCOMPARE(scalar(a, QStringLiteral("select group_concat(numero) from (select numero from temp.clausula_in order by 1)")).toString(),
             QStringLiteral("10,11,20"));
    QCOMPARE(scalar(b, QStringLiteral("select group_concat(numero) from temp.clausula_in")).toString(), QStringLiteral("99"));
    // A new session starts with no keys of its own.
    a.close();
    // The handle is released before removeDatabase, because Qt warns that the connection is still
    // in use while a QSqlDatabase refers to it.
    a = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("a"));
    a = login(QStringLiteral("a"));
    QCOMPARE(scalar(a, QStringLiteral("select count(*) from temp.clausula_in")).toInt(), 0);
}

void TestSqliteHost::routines_data()
{
    QTest::addColumn<bool>("brazilian"); // after velka_set_nls_parameters()
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    // Mask shared by the weight rows. After velka_set_nls_parameters the G and D positions print
    // as dot and comma; otherwise they print as comma and dot, as the American row shows. Weight
    // rows have no leading blank.
    const QString weight = QStringLiteral("'FM999G999G999G990D990'");
    auto row = [](const char *name, bool br, const QString &expr, const QVariant &expected) {
        QTest::newRow(name) << br << expr << expected;
    };
    row("weight 1234.5", true, "velka_to_char_fmt(1234.5, " + weight + ")", "1.234,500");
    row("weight 0.5", true, "velka_to_char_fmt(0.5, " + weight + ")", "0,500");
    row("weight 0", true, "velka_to_char_fmt(0, " + weight + ")", "0,000");
    row("weight millions", true, "velka_to_char_fmt(1234567.891, " + weight + ")", "1.234.567,891");
    row("weight negative", true, "velka_to_char_fmt(-1234.5, " + weight + ")", "-1.234,500");
    // 2.0005 and 0.1 + 0.2 are not exact as binary doubles. The rows require decimal half-up
    // rounding: 2.0005 gives 2,001, and 999.9996 carries into 1.000,000.
    row("weight rounds decimals half up", true, "velka_to_char_fmt(2.0005, " + weight + ")", "2,001");
    row("weight rounds into integer", true, "velka_to_char_fmt(999.9996, " + weight + ")", "1.000,000");
    row("weight sum of doubles", true, "velka_to_char_fmt(0.1 + 0.2, " + weight + ")", "0,300");
    row("weight American", false, "velka_to_char_fmt(1234.5, " + weight + ")", "1,234.500");
    row("weight of null", true, "velka_to_char_fmt(null, " + weight + ")", QVariant());
    // With the other masks a blank precedes the digits, and a literal comma and dot print as
    // written even under the Brazilian setting.
    row("literal separators keep their characters", true, "velka_to_char_fmt(1234.5, '9,999.99')", " 1,234.50");
    row("code 1", true, "velka_to_char_fmt(1, '09')", " 01");
    row("code 12", true, "velka_to_char_fmt(12, '09')", " 12");
    // 123 needs three digits but '09' holds two, so the result is all # signs, three of them here.
    row("code 123 too wide", true, "velka_to_char_fmt(123, '09')", "###");
    row("code given as real", true, "velka_to_char_fmt(7.0, '09')", " 07");
    row("default integer", true, "velka_to_char(42)", "42");
    row("default whole real", true, "velka_to_char(42.0)", "42");
    row("default Brazilian", true, "velka_to_char(1234.5)", "1234,5");
    row("default American", false, "velka_to_char(1234.5)", "1234.5");
    // The default form drops the zero before the separator: 0.25 prints as ,25 under the Brazilian
    // setting.
    row("default below one", true, "velka_to_char(0.25)", ",25");
    row("default zero", true, "velka_to_char(0)", "0");
    row("default negative", true, "velka_to_char(-3.75)", "-3,75");
    row("default null", true, "velka_to_char(null)", QVariant());
    // Brazilian dates print day/month/two-digit year. A time part, with or without seconds, a T
    // separator or a fraction, is accepted and dropped.
    row("date Brazilian", true, "velka_to_char_data('2024-03-05')", "05/03/24");
    row("date-time Brazilian", true, "velka_to_char_data('2024-03-05 14:30:00')", "05/03/24");
    row("date-time to the minute", true, "velka_to_char_data('2024-03-05 14:30')", "05/03/24");
    row("date-time with T and fraction", true, "velka_to_char_data('2024-03-05T23:59:59.250')", "05/03/24");
    // Without the Brazilian setting, the same date prints with a dash-separated month abbreviation
    // in capitals.
    row("date American", false, "velka_to_char_data('2024-03-05')", "05-MAR-24");
    row("date null", true, "velka_to_char_data(null)", QVariant());
    row("traceability code", true, "velka_formata_cod_rastreabilidade(1, 4507, '2024-03-05')", "BR4507-06524-01");
    // Every row with a null argument expects SQL null back, not an empty string.
    row("traceability code of null date", true, "velka_formata_cod_rastreabilidade(1, 4507, null)", QVariant());
    row("user", true, "velka_user()", "ANALISTA");
}

void TestSqliteHost::routines()
{
    QFETCH(bool, brazilian);
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    // Each row opens a fresh session, so a setting made by an earlier row never carries over.
    QSqlDatabase db = login(QStringLiteral("s"));
    if (brazilian)
        scalar(db, QStringLiteral("select velka_set_nls_parameters()"));
    const QVariant actual = scalar(db, QStringLiteral("select ") + expression);
    // Nullness is compared first because null and an empty string share an empty toString. Values
    // are then compared as text, so an integer 42 and the text 42 both match.
    QCOMPARE(actual.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(actual.toString(), expected.toString());
}

void TestSqliteHost::companyOfSession()
{
    QSqlDatabase a = login(QStringLiteral("a"));
    QSqlDatabase b = login(QStringLiteral("b"));
    // A new session has no company, and the value set in one session stays in that session only.
    QVERIFY(scalar(a, QStringLiteral("select velka_get_empresa()")).isNull());
    QSqlQuery q(a);
    QVERIFY(q.prepare(QStringLiteral("select velka_set_empresa(:empresa)")));
    // Bound as the real 12.0 and read back as 12, so a whole real comes back without its fraction.
    q.bindValue(QStringLiteral(":empresa"), 12.0);
    QVERIFY(q.exec());
    const QVariant empresa = scalar(a, QStringLiteral("select velka_get_empresa()"));
    QCOMPARE(empresa.toString(), QStringLiteral("12"));
    QVERIFY(scalar(b, QStringLiteral("select velka_get_empresa()")).isNull());
}

void TestSqliteHost::permissaoEmpresa()
{
    QSqlDatabase analista = login(QStringLiteral("a"));
    QSqlDatabase outro = login(QStringLiteral("b"), QStringLiteral("outro"), QStringLiteral("outra-senha"));
    // The routine runs with its owner's rights: no role needed to ask for permission.
    QCOMPARE(scalar(analista, QStringLiteral("select velka_permissao_empresa(1)")).toInt(), 1);
    // The routine answers 1 or 0. analista holds only company 1 and outro only company 2; 1.0
    // counts as 1, and null gets 0.
    QCOMPARE(scalar(analista, QStringLiteral("select velka_permissao_empresa(2)")).toInt(), 0);
    QCOMPARE(scalar(analista, QStringLiteral("select velka_permissao_empresa(1.0)")).toInt(), 1);
    QCOMPARE(scalar(analista, QStringLiteral("select velka_permissao_empresa(null)")).toInt(), 0);
    QCOMPARE(scalar(outro, QStringLiteral("select velka_permissao_empresa(1)")).toInt(), 0);
    QCOMPARE(scalar(outro, QStringLiteral("select velka_permissao_empresa(2)")).toInt(), 1);
    // A grant an ERP wrote in small letters grants as well.
    QSqlDatabase adm = admin();
    // The admin session adds a lower-case grant, and outro's open session sees it at once without
    // reconnecting.
    scalar(adm, QStringLiteral("insert into velka.usuario_empresa (usuario, codigo_empresa) values ('outro', 3)"));
    QCOMPARE(scalar(outro, QStringLiteral("select velka_permissao_empresa(3)")).toInt(), 1);
    QCOMPARE(scalar(analista, QStringLiteral("select velka_permissao_empresa(3)")).toInt(), 0);
    // The added grant is removed so the grant table again holds only the two seeded rows.
    scalar(adm, QStringLiteral("delete from velka.usuario_empresa where codigo_empresa = 3"));
}

void TestSqliteHost::serverClockOffset()
{
    QSqlDatabase db = login(QStringLiteral("s"));
    auto serverOffset = [&] {
        const QDateTime server = QDateTime::fromString(scalar(db, QStringLiteral("select velka_sysdate()")).toString(),
                                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return QDateTime::currentDateTime().secsTo(server);
    };
    QVERIFY(qAbs(serverOffset()) < 60);
    QSqlDatabase adm = admin();
    // An offset written straight into the table, 3 * 3600 + 60 = 10860 seconds, must show at once
    // in the already open user session.
    scalar(adm, QStringLiteral("update main.relogio_servidor set deslocamento_segundos = 3 * 3600 + 60"));
    QVERIFY(qAbs(serverOffset() - (3 * 3600 + 60)) < 60);
    // The offset goes back to zero so later tests read the plain clock.
    SqliteHostSetup::setClockOffset(adm, 0);
    QVERIFY(qAbs(serverOffset()) < 60);
}

// The library's own connection and statements over the stand-in: set-up after every connect,
// and a reconnect that starts a fresh session.
void TestSqliteHost::sessionSetUpThroughConnection()
{
    Connection conn(QStringLiteral("OracleConnection"), std::make_shared<SqliteHostDriver>());
    conn.setDatabase(m_file);
    conn.setUserName(QStringLiteral("analista"));
    conn.setPassword(loginPassword);
    // afterConnect runs on every connect, here enabling the role and the Brazilian number format.
    // Without it the count below would raise and numero would read 2.5.
    conn.afterConnect = [](Connection &c) {
        Statement role(&c);
        role.setSql(QStringLiteral("select velka_set_role(:nome, :senha)"));
        role.paramByName(QStringLiteral("nome")).value = QStringLiteral("VELKA_USER");
        role.paramByName(QStringLiteral("senha")).value = rolePassword;
        role.execute();
        Statement nls(&c);
        nls.setSql(QStringLiteral("select velka_set_nls_parameters()"));
        nls.execute();
    };
    Query q(&conn);
    q.setSql(QStringLiteral("select velka_get_empresa() empresa, velka_to_char(2.5) numero, count(*) empresas "
                            "from velka_fis.empresa"));
    q.open(); // connects by itself
    // Three fields prove the set-up ran: no company yet, 2,5 with the Brazilian separator, and 2
    // companies readable through the role.
    QVERIFY(q.fieldByName(QStringLiteral("empresa")).isNull());
    QCOMPARE(q.fieldByName(QStringLiteral("numero")).value().toString(), QStringLiteral("2,5"));
    QCOMPARE(q.fieldByName(QStringLiteral("empresas")).value().toInt(), 2);

    Statement company(&conn);
    company.setSql(QStringLiteral("select velka_set_empresa(:empresa)"));
    // The company is set through a second Statement on the same connection, so the refresh below
    // sees 12 in the same session.
    company.paramByName(QStringLiteral("empresa")).value = 12.0;
    company.execute();
    q.refresh();
    QCOMPARE(q.fieldByName(QStringLiteral("empresa")).value().toInt(), 12);

    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")); // closes the connection
    QVERIFY(!conn.connected());
    // The refresh reconnects, which starts a new session: the company is null again. afterConnect
    // also ran again, or reading velka_fis.empresa would have raised.
    q.refresh();
    QVERIFY(q.fieldByName(QStringLiteral("empresa")).isNull());
    conn.close();
    // Closing the Connection must unregister its QSqlDatabase name; this is checked before cleanup
    // would remove it anyway.
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

QTEST_GUILESS_MAIN(TestSqliteHost)

// Another session holding the files: the library's session waits up to [banco] espera_maxima, then
// fails in words naming the file and the setting; once the files are free the same session reads.
// SQLite's texts are English: the user's sentence comes first and SQLite's text follows "Detalhe:",
// whatever step failed.
void TestSqliteHost::sqliteFailuresLeadInPortuguese_data()
{
    // The code column is text because QSqlError carries the native error code as a string.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<bool>("explained");
    QTest::newRow("disk full") << "13" << "database or disk is full" << "Não há mais espaço no disco" << true;
    QTest::newRow("locked") << "5" << "database is locked" << "O banco de dados" << true;
    QTest::newRow("extended I/O error") << "778" << "disk I/O error" << "Erro de leitura ou gravação" << true;
    // explained marks the rows for which the library has a sentence of its own. This last row has
    // none, so its lead is the driver text given below with a period added.
    QTest::newRow("any other") << "1" << "no such table: nada" << "Não foi possível obter a linha." << false;
}

void TestSqliteHost::sqliteFailuresLeadInPortuguese()
{
    QFETCH(QString, code);
    QFETCH(QString, sqlite);
    QFETCH(QString, lead);
    QFETCH(bool, explained);
    Connection conn(QStringLiteral("OracleConnection"), std::make_shared<SqliteHostDriver>());
    conn.setDatabase(m_file);
    // The QSqlError carries the driver text as its text and SQLite's English text as its database
    // text. raiseError turns it into the thrown EDatabaseError.
    const QSqlError error(QStringLiteral("Não foi possível obter a linha"), sqlite, QSqlError::StatementError, code);
    try {
        conn.raiseError(error.text(), error);
    } catch (const EDatabaseError &e) {
        // For disk full, the message must begin with Não há mais espaço no disco and end with a
        // line reading Detalhe: database or disk is full.
        QVERIFY2(e.message().startsWith(lead), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(QStringLiteral("\nDetalhe: ") + sqlite), qPrintable(e.message()));
        QCOMPARE(e.explained(), explained);
    }
}

void TestSqliteHost::busyFileWaitsUpToTheWaitLimit()
{
    auto driver = std::make_shared<SqliteHostDriver>();
    // A one-second limit keeps the failing open short, and the message must quote it as 1 s.
    driver->setWaitLimit(1);
    Connection conn(QStringLiteral("OracleConnection"), driver);
    conn.setDatabase(m_file);
    conn.setUserName(QStringLiteral("analista"));
    conn.setPassword(loginPassword);
    // Only the role is enabled, which is enough to read velka_fis.empresa once the lock is gone.
    conn.afterConnect = [](Connection &c) {
        Statement role(&c);
        role.setSql(QStringLiteral("select velka_set_role('VELKA_USER', :senha)"));
        role.paramByName(QStringLiteral("senha")).value = rolePassword;
        role.execute();
    };
    // Connecting before the lock is taken lets the role set-up succeed, so only the later query
    // meets the busy file.
    conn.open();
    QSqlDatabase adm = admin();
    // begin exclusive in the admin session holds the file, so the user session cannot read it
    // until the rollback.
    scalar(adm, QStringLiteral("begin exclusive"));
    Query q(&conn);
    q.setSql(QStringLiteral("select count(*) empresas from velka_fis.empresa"));
    QString message;
    // The failure is caught and kept rather than verified here. That way the rollback below runs
    // before any check could end the test with the lock still held.
    try {
        q.open();
    } catch (const EDatabaseError &e) {
        message = e.message();
    }
    scalar(adm, QStringLiteral("rollback"));
    QVERIFY2(message.contains(m_file) && message.contains(QLatin1String("espera_maxima"))
                 && message.contains(QLatin1String("1 s")) && message.startsWith(QLatin1String("O banco de dados"))
                 && message.endsWith(QLatin1String("\nDetalhe: database is locked")),
             qPrintable(message));
    // The same query on the same Connection now reads, which shows the failed open left the
    // session usable.
    q.open();
    QCOMPARE(q.fieldByName(QStringLiteral("empresas")).value().toInt(), 2);
}

#include "tst_sqlitehost.moc"
