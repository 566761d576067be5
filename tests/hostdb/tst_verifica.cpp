// r213-host verifica on the sample plant of the engine under test (R213_TEST_ENGINE): the sound
// stand-in passes every point; a stand-in broken one way fails on that point's line and on no other.
#include "TestStandIn.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Role name written into every configuration file that verifica hands to the host program.
const QString kRole = QStringLiteral("VELKA_USER");

// Outcome of one run. exitCode stays -1 when a file could not be written or the run did not finish
// in time; linhas holds the non-empty lines of standard output.
struct Resultado {
    int exitCode = -1;
    QStringList linhas;
};
} // namespace

class TestVerifica : public QObject {
    Q_OBJECT

    QString engine() const { return TestStandIn::engineUnderTest(); }

    // Writes a configuration naming the engine and the role with its password, plus a hand-off
    // file of CRLF-separated KEY=value lines with server, user, password and default company 1. It
    // then runs the host program's verifica command with R213_CONFIG pointing at the
    // configuration. The temporary directory lives until this returns, after the process has
    // finished.
    Resultado verifica(const TestStandIn &standIn)
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("r213.ini"));
        const QString handOff = dir.filePath(QStringLiteral("conexao.txt"));
        QFile c(config), h(handOff);
        if (!c.open(QIODevice::WriteOnly) || !h.open(QIODevice::WriteOnly))
            return {};
        c.write(QStringLiteral("[banco]\nmotor=%1\n[papel]\nnome=%2\nsenha=%3\n").arg(standIn.engine, kRole, standIn.rolePassword).toUtf8());
        h.write(QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=1\r\n")
                    .arg(standIn.database, standIn.user, standIn.password)
                    .toUtf8());
        c.close();
        h.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R213_CONFIG"), config);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(R213_HOST), {QStringLiteral("verifica"), QStringLiteral("--handoff"), handOff});
        // Waits up to 300000 ms, five minutes. On time-out an empty Resultado comes back, and its
        // exit code of -1 fails the caller's checks.
        if (!p.waitForFinished(300000))
            return {};
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Standard error is only printed to explain a failure; it is never checked.
        if (!err.trimmed().isEmpty())
            qInfo().noquote() << err;
        return {p.exitCode(), out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
    }

    // Keeps lines that start with the prefix and a space, so OK matches OK Driver do banco but not
    // a word that merely begins with OK.
    static QStringList linhasCom(const QStringList &linhas, const QString &prefixo)
    {
        QStringList found;
        for (const QString &l : linhas)
            if (l.startsWith(prefixo + QLatin1Char(' ')))
                found << l;
        return found;
    }

    // Changes the role's password on the server, as an administrator would.
    static void trocaSenhaDoPapel(TestStandIn &standIn)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R213_HOSTDB_ROLE_PASSWORD"), QStringLiteral("outra-senha-do-papel-9"));
        env.insert(QStringLiteral("R213_HOSTDB_ADMIN_PASSWORD"), TestStandIn::sandbox().adminPassword);
        p.setProcessEnvironment(env);
        p.start(TestStandIn::toolPath(), {QStringLiteral("papel"), QStringLiteral("--engine"), standIn.engine,
                                          QStringLiteral("--database"), standIn.database});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

private slots:
    void soundStandInPasses()
    {
        TestStandIn standIn(QStringLiteral("r213_verifica"));
        // Loads sample plant 0 and grants company 1, the same company the hand-off file names as
        // default.
        standIn.loadSamplePlant(0);
        standIn.grantCompany(1);
        const Resultado r = verifica(standIn);
        QVERIFY2(r.exitCode == 0, qPrintable(r.linhas.join(u'\n')));
        // Twelve points, each reported as an OK line, from the database driver first to the server
        // clock last.
        QCOMPARE(r.linhas.size(), 12);
        QCOMPARE(linhasCom(r.linhas, QStringLiteral("OK")).size(), 12);
        QVERIFY(r.linhas.first().startsWith(QStringLiteral("OK Driver do banco")));
        QVERIFY(r.linhas.last().startsWith(QStringLiteral("OK Relógio do servidor")));
        // The blocks that write the keys were undone and the check's own key removed: a second
        // session of the same login finds the stand-in as it was, and so does a second check.
        QCOMPARE(verifica(standIn).exitCode, 0);
    }

    void brokenStandInFailsOnItsLine_data()
    {
        QTest::addColumn<QString>("quebra");
        QTest::addColumn<QString>("ponto");
        const bool postgres = engine() == QLatin1String("postgres");
        // SQLite's routines are functions the stand-in's driver registers on every session: none can be
        // missing there.
        if (postgres)
            QTest::newRow("rotina removida") << QStringLiteral("drop function velka.get_empresa()")
                                             << QStringLiteral("SET_EMPRESA e Get_Empresa");
        QTest::newRow("coluna renomeada") << QStringLiteral("alter table velka_ven.produto rename column codigo_produto to codigo")
                                          << QStringLiteral("Tabelas e colunas");
        // To allow a repeated id, Postgres drops the primary key, while SQLite rebuilds the table
        // with create table as select, which copies rows but no key. The insert then copies the
        // row with the smallest id.
        QTest::newRow("id_item_pedido_lote repetido")
            << (postgres ? QStringLiteral("alter table velka_ven.item_pedido_lote drop constraint item_pedido_lote_pkey;\n")
                         : QStringLiteral("create table velka_ven.copia_ipl as select * from velka_ven.item_pedido_lote;\n"
                                          "drop table velka_ven.item_pedido_lote;\n"
                                          "alter table velka_ven.copia_ipl rename to item_pedido_lote;\n"))
                   + QStringLiteral("insert into velka_ven.item_pedido_lote (id_item_pedido_lote, sequencial_item_pedido, "
                                    "sequencial_produto, peso) select id_item_pedido_lote, sequencial_item_pedido, "
                                    "sequencial_produto, peso from velka_ven.item_pedido_lote where id_item_pedido_lote = "
                                    "(select min(id_item_pedido_lote) from velka_ven.item_pedido_lote)")
            << QStringLiteral("item_pedido_lote.id_item_pedido_lote");
        // An empty quebra selects the role password change instead of SQL.
        QTest::newRow("senha do papel trocada") << QString() << QStringLiteral("Papel da aplicação");
    }
    void brokenStandInFailsOnItsLine()
    {
        QFETCH(QString, quebra);
        QFETCH(QString, ponto);
        TestStandIn standIn(QStringLiteral("r213_verifica"));
        standIn.loadSamplePlant(0);
        standIn.grantCompany(1);
        if (quebra.isEmpty())
            trocaSenhaDoPapel(standIn);
        else
            standIn.sql(quebra);
        const Resultado r = verifica(standIn);
        // Exit code 1 with still twelve lines means a failing point does not stop the later ones.
        // Exactly one line must read FALHA followed by the point name and a colon.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.linhas.size(), 12);
        const QStringList falhas = linhasCom(r.linhas, QStringLiteral("FALHA"));
        QVERIFY2(falhas.size() == 1 && falhas.first().startsWith(QStringLiteral("FALHA ") + ponto + u':'),
                 qPrintable(r.linhas.join(u'\n')));
        // The role's password appears in no line.
        QVERIFY(!r.linhas.join(u'\n').contains(standIn.rolePassword));
    }
};

QTEST_GUILESS_MAIN(TestVerifica)
#include "tst_verifica.moc"
