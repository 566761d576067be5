// A disk that is full for a moment, the way storage engines are tested: every write the library
// makes to a file of an export is made to fail in turn with ENOSPC (once, and three times in a row),
// by a shim loaded with LD_PRELOAD (write_failures.c). Each outcome is either success with a
// complete file (the same text as a run without failures), or rc 1 with the earlier file byte for
// byte as it was, no temporary file left and a message naming the file and the system's cause in
// the user's language. The page store likewise: a write it cannot make keeps the page in memory.
#include "../report/ReportFixture.h"
#include "platform/report/ReportPageStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <locale.h>
#include <unistd.h>

namespace {

using Arm = void (*)(const char *, long, long);
using Counted = long (*)();

Arm armShim()
{
    return reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "r213_falhas_arma"));
}

QString readText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Output of a program; its exit code in rc (-1 when it did not run).
QByteArray run(const QString &program, const QStringList &arguments, int &rc, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(180000);
    rc = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// What a reader sees in a PDF, without the printing time of its footer.
QString readerText(const QString &pdf)
{
    int rc = 0;
    const QByteArray text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, rc);
    return rc == 0 ? QString::fromUtf8(text).remove(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d(:\\d\\d)?"))) : QString();
}

// The sheet of a spreadsheet, as stored; empty when the file does not pass unzip's test.
QByteArray sheetOf(const QString &xlsx)
{
    int rc = 0;
    run(QStringLiteral("unzip"), {QStringLiteral("-tq"), xlsx}, rc);
    if (rc != 0)
        return QByteArray();
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")}, rc);
}

struct Export {
    const char *command;       // r213-host's
    const char *extension;
    QByteArray earlier;        // what ARQUIVO holds before each run
    QString (*content)(const QString &file); // what must be equal to the good run's
    bool sign = false;         // --assinar, with the test's certificate
};

QString sheetContent(const QString &file)
{
    return QString::fromUtf8(sheetOf(file));
}

} // namespace

class TestWriteFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(armShim(), "o teste roda com a biblioteca de falhas de escrita (LD_PRELOAD)");
        QVERIFY(m_dir.isValid());
        // The user's language: Brazilian Portuguese, made here (the machine need not have it).
        const QString locales = m_dir.filePath(QStringLiteral("locales"));
        QDir().mkpath(locales);
        int rc = 0;
        const QByteArray made = run(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"),
                                                                  QStringLiteral("UTF-8"), locales + QStringLiteral("/pt_BR.UTF-8")}, rc);
        QVERIFY2(QFileInfo(locales + QStringLiteral("/pt_BR.UTF-8/LC_MESSAGES")).exists(), made.constData());
        qputenv("LOCPATH", QFile::encodeName(locales));
        const locale_t portuguese = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "pt_BR.UTF-8", locale_t(nullptr));
        QVERIFY(portuguese);
        m_noSpace = QString::fromUtf8(strerror_l(ENOSPC, portuguese));
        freelocale(portuguese);
        QVERIFY2(m_noSpace != QLatin1String("No space left on device"), qPrintable(m_noSpace));

        // The sample plant: its shipment of 14/03/2025 fills pages enough for both painters.
        const QString database = m_dir.filePath(QStringLiteral("host.db"));
        run(QStringLiteral(R213_HOSTDB_TOOL), {QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("sqlite"),
                                               QStringLiteral("--database"), database, QStringLiteral("--user"), QStringLiteral("operador"),
                                               QStringLiteral("--password"), QStringLiteral("senha-1"), QStringLiteral("--role-password"),
                                               QStringLiteral("PAPEL0123456789"), QStringLiteral("--sample")}, rc);
        QCOMPARE(rc, 0);
        m_config = m_dir.filePath(QStringLiteral("r213.ini"));
        QVERIFY(writeBytes(m_config, "[banco]\nmotor=sqlite\n[papel]\nnome=VELKA_USER\nsenha=PAPEL0123456789\n"));
        m_handOff = m_dir.filePath(QStringLiteral("conexao.txt"));
        QVERIFY(writeBytes(m_handOff, "SERVER NAME=" + QFile::encodeName(database)
                                          + "\r\nUSER NAME=operador\r\nPASSWORD=senha-1\r\nDEFAULT COMPANY=1\r\n"));
        // A throwaway certificate database with a self-signed certificate, for the signed export.
        const QString nss = m_dir.filePath(QStringLiteral("nss"));
        QVERIFY(QDir().mkpath(nss));
        QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("ruido")), QByteArray(64, 'r') + QByteArray::number(QDateTime::currentMSecsSinceEpoch())));
        run(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + nss, QStringLiteral("--empty-password")}, rc);
        QCOMPARE(rc, 0);
        run(QStringLiteral("certutil"), {QStringLiteral("-S"), QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("sql:") + nss, QStringLiteral("-n"),
                                         QStringLiteral("Falhas"), QStringLiteral("-s"), QStringLiteral("CN=Planta Falhas,C=BR"), QStringLiteral("-t"),
                                         QStringLiteral("CT,C,C"), QStringLiteral("-k"), QStringLiteral("rsa"), QStringLiteral("-g"), QStringLiteral("2048"),
                                         QStringLiteral("-Z"), QStringLiteral("SHA256"), QStringLiteral("-v"), QStringLiteral("12"), QStringLiteral("-z"),
                                         m_dir.filePath(QStringLiteral("ruido"))}, rc);
        QCOMPARE(rc, 0);
        m_signedConfig = m_dir.filePath(QStringLiteral("r213-assinado.ini"));
        QVERIFY(writeBytes(m_signedConfig, readBytes(m_config) + "[assinatura]\nnss=" + QFile::encodeName(nss) + "\ncertificado=Falhas\n"));
        m_runtime = m_dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void everyWriteOfAnExportFailsInTurn_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("PDF in painter parts") << 0;
        QTest::newRow("spreadsheet") << 1;
        QTest::newRow("signed PDF") << 2;
    }
    void everyWriteOfAnExportFailsInTurn()
    {
        QFETCH(int, which);
        static const Export exports[] = {
            {"pdf", "pdf", QByteArray("%PDF-1.4\n% o relatório anterior\n"), &readerText},
            {"planilha", "xlsx", QByteArray("PK\x03\x04 a planilha anterior", 25), &sheetContent},
            {"pdf", "pdf", QByteArray("%PDF-1.4\n% o relatório anterior\n"), &readerText, true},
        };
        const Export &e = exports[which];
        const QString out = m_dir.filePath(QLatin1String(e.command) + (e.sign ? QStringLiteral("-assinado") : QString()));
        QVERIFY(QDir().mkpath(out));
        const QString target = out + QStringLiteral("/r213.") + QLatin1String(e.extension);
        const QString countFile = m_dir.filePath(QStringLiteral("contagem"));

        // The run without failures: what every successful run must give, and how many writes it makes.
        // The PDF's pages go to both painters' parts (the threads take runs as they come: asked again
        // in the rare case one thread took them all).
        int rc = 0;
        QByteArray output;
        for (int attempt = 0; attempt < 5; ++attempt) {
            QFile::remove(target);
            output = exportRun(e, out, target, 0, 0, countFile, rc, true);
            QVERIFY2(rc == 0, output.constData());
            QSet<QString> parts;
            for (const QString &line : QString::fromUtf8(output).split(u'\n'))
                if (line.contains(QStringLiteral("/r213-")) && line.endsWith(QStringLiteral(".pdf")))
                    parts.insert(line.section(QStringLiteral(": "), 1));
            if (which != 0 || parts.size() >= 2)
                break;
            QVERIFY2(attempt < 4, "as páginas foram todas para uma só parte do PDF");
        }
        const QString good = e.content(target);
        QVERIFY(!good.trimmed().isEmpty());
        const int writes = readText(countFile).trimmed().toInt();
        QVERIFY2(writes >= 3, qPrintable(QStringLiteral("%1 escritas contadas").arg(writes)));

        int failures = 0;
        for (const int inARow : {1, 3}) {
            for (int first = 1; first <= writes; ++first) {
                const QString what = QStringLiteral("%1: escritas %2 a %3 de %4 falham").arg(QLatin1String(e.command)).arg(first)
                                         .arg(first + inARow - 1).arg(writes);
                QVERIFY(writeBytes(target, e.earlier));
                output = exportRun(e, out, target, first, inARow, countFile, rc);
                const QString message = QString::fromUtf8(output);
                const QStringList left = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                QVERIFY2(left == QStringList{QFileInfo(target).fileName()},
                         qPrintable(what + QStringLiteral(": ficaram ") + left.join(u' ')));
                if (rc == 0) {
                    QVERIFY2(e.content(target) == good, qPrintable(what + QStringLiteral(": rc 0 com um arquivo diferente")));
                    continue;
                }
                ++failures;
                QVERIFY2(rc == 1, qPrintable(what + QStringLiteral(": rc %1: ").arg(rc) + message));
                QVERIFY2(readBytes(target) == e.earlier, qPrintable(what + QStringLiteral(": o arquivo anterior mudou")));
                // The cause as the system says it; libxlsxwriter checks no write to its own temporary
                // files and keeps no cause: a sheet that came out incomplete says so instead.
                // poppler keeps no cause either: a signed copy that is not the document whole says so.
                const bool cause = message.contains(m_noSpace)
                                   || (which == 1 && message.contains(QStringLiteral("a planilha gravada ficou incompleta")))
                                   || (e.sign && message.contains(QStringLiteral("O PDF assinado em")))
                                   || (e.sign && message.contains(QStringLiteral("Não foi possível assinar o PDF")));
                QVERIFY2(message.contains(u'"' + target + u'"') && cause, qPrintable(what + QStringLiteral(": ") + message));
            }
        }
        QVERIFY2(failures > 0, "nenhuma falha de escrita chegou à exportação");
    }

    // The page store sets pages aside to its file: a write that fails there keeps the page (and those
    // after it) in memory; every page still comes back as it was generated.
    void pageStoreKeepsWhatTheDiskRefused()
    {
        const std::vector<int> checks(12, 90);
        ShipmentReport reference{checks};
        const auto pages = reference.generateAll();
        const QString folder = m_dir.filePath(QStringLiteral("paginas"));
        QVERIFY(QDir().mkpath(folder));
        const Arm arm = armShim();
        const auto counted = reinterpret_cast<Counted>(dlsym(RTLD_DEFAULT, "r213_falhas_contadas"));
        QVERIFY(counted);
        arm(QFile::encodeName(folder).constData(), 0, 0);
        {
            ReportPageStore store(1, folder);
            for (const auto &page : pages)
                store.add(std::make_unique<ReportPage>(*page));
        }
        const long writes = counted();
        QVERIFY(writes > 3);
        for (const long inARow : {1L, 3L}) {
            for (long first = 1; first <= writes; ++first) {
                arm(QFile::encodeName(folder).constData(), first, inARow);
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("não aceitou mais dados .*%1").arg(QRegularExpression::escape(m_noSpaceHere()))));
                ReportPageStore store(1, folder);
                for (const auto &page : pages)
                    store.add(std::make_unique<ReportPage>(*page));
                QVERIFY(store.residentCount() > ReportPageStore::alwaysResident); // the refused pages stayed
                for (int n = store.size(); n >= 1; --n) {
                    const ReportPage *kept = store.page(n);
                    QVERIFY(kept);
                    QCOMPARE(kept->textBuffer, pages[size_t(n - 1)]->textBuffer);
                    QCOMPARE(kept->items.size(), pages[size_t(n - 1)]->items.size());
                    QVERIFY(std::memcmp(kept->items.data(), pages[size_t(n - 1)]->items.data(),
                                        kept->items.size() * sizeof(DisplayItem)) == 0);
                }
            }
        }
        arm("", 0, 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

private:
    // The export through r213-host, in Portuguese, with writes first..first+inARow-1 under the output
    // folder failing (0: none); the painters' parts go to the same folder.
    QByteArray exportRun(const Export &e, const QString &out, const QString &target, int first, int inARow,
                         const QString &countFile, int &rc, bool listWrites = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (listWrites)
            env.insert(QStringLiteral("R213_FALHA_LISTA"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(R213_WRITE_SHIM));
        env.insert(QStringLiteral("R213_CONFIG"), e.sign ? m_signedConfig : m_config);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), out);
        env.insert(QStringLiteral("R213_FALHA_PASTA"), out);
        env.insert(QStringLiteral("R213_FALHA_PRIMEIRA"), QString::number(first));
        env.insert(QStringLiteral("R213_FALHA_QUANTAS"), QString::number(inARow));
        env.insert(QStringLiteral("R213_FALHA_CONTAGEM"), countFile);
        QStringList arguments{QLatin1String(e.command), QStringLiteral("--handoff"), m_handOff, QStringLiteral("--empresa"),
                              QStringLiteral("1"), QStringLiteral("--data"), QStringLiteral("14/03/2025"), QStringLiteral("--destino"),
                              QStringLiteral("1"), QStringLiteral("--arquivo"), target};
        if (e.sign)
            arguments << QStringLiteral("--assinar");
        return run(QStringLiteral(R213_HOST), arguments, rc, env);
    }

    // ENOSPC in this process's own locale (the page store's warning).
    QString m_noSpaceHere() const { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

    QTemporaryDir m_dir;
    QString m_noSpace;
    QString m_config;
    QString m_signedConfig;
    QString m_handOff;
    QString m_runtime;
};

int main(int argc, char **argv)
{
    // The shim must be there before the first write: without it the test starts itself again with it.
    if (!armShim() && qEnvironmentVariableIsEmpty("R213_FALHA_REINICIADO")) {
        qputenv("LD_PRELOAD", R213_WRITE_SHIM);
        qputenv("R213_FALHA_REINICIADO", "1");
        execv("/proc/self/exe", argv);
        return 3;
    }
    qunsetenv("LD_PRELOAD"); // the programs this test starts get it only when asked for
    QApplication app(argc, argv);
    TestWriteFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writefailures.moc"
