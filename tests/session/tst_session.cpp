// The data module on a real SQLite stand-in: the session set-up and its order, the server helpers
// and the daily log file.
#include "engine/HostDrivers.h"
#include "engine/HostNames.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "platform/Errors.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/Query.h"
#include "session/U_Global_Library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {
// Login that initTestCase stores in the host database and that makeModule sets on every connection
// it configures.
const QString kUser = QStringLiteral("operador");
const QString kPassword = QStringLiteral("s3nha=forte");
// Role password that initTestCase stores for VELKA_USER; tests pass it to makeModule when the role
// should be accepted.
const QString kRolePassword = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012");

// Records the routine calls each session runs, in order.
class RecordingDriver : public SqliteHostDriver {
public:
    // Opens through the base driver, then installs a statement trace on that connection's raw
    // SQLite handle. Only connections opened by this driver are traced, so calls holds only their
    // statements.
    QSqlDatabase open(const QString &name, const ConnectionParams &params) override
    {
        QSqlDatabase db = SqliteHostDriver::open(name, params);
        sqlite3_trace_v2(sqliteHandle(db), SQLITE_TRACE_STMT, &RecordingDriver::trace, &calls);
        return db;
    }
    // Names of the velka_set_ routines, in the order their statements started. A statement adds at
    // most one entry, and the tests compare this list with the expected set-up order.
    QStringList calls;

private:
    // Under SQLITE_TRACE_STMT, x is the statement's SQL text, and context is the calls list given
    // when the trace was set. SQLite also reports trigger entries under this mask as text
    // beginning with "--", so those are skipped and a routine inside a trigger is not counted
    // twice.
    static int trace(unsigned, void *context, void *, void *x)
    {
        const QString sql = QString::fromUtf8(static_cast<const char *>(x));
        // Static, so the pattern is compiled once for every traced statement; only the first match
        // in the text is recorded.
        static const QRegularExpression routine(QStringLiteral("velka_set_\\w+"));
        const QRegularExpressionMatch m = routine.match(sql);
        if (m.hasMatch() && !sql.startsWith(QLatin1String("--")))
            static_cast<QStringList *>(context)->append(m.captured());
        return 0;
    }
};
} // namespace

// All tests share one temporary host database. A test that calls the free helpers points
// Global_Library at its own module first and sets it back to nullptr afterwards, so no later test
// reaches a destroyed module.
class TestSession : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Main database file inside m_dir. It is set in initTestCase and removed with the directory.
    QString m_database;

    // Returns a connection that is configured but not opened, so a test can still add parameters
    // such as DEFAULT COMPANY before open(). A driver passed here replaces the connection's own,
    // which lets recording tests see the statements.
    std::unique_ptr<TGlobal_Library> makeModule(const QString &rolePassword,
                                                std::shared_ptr<RecordingDriver> driver = nullptr)
    {
        LibraryConfig config;
        config.rolePassword = rolePassword;
        auto module = std::make_unique<TGlobal_Library>(config);
        if (driver)
            module->DBXConnection->setDriver(driver);
        module->DBXConnection->setDatabase(m_database);
        module->DBXConnection->setUserName(kUser);
        module->DBXConnection->setPassword(kPassword);
        return module;
    }

    // Callers close the returned connection and call removeDatabase("admin") only after the
    // QSqlDatabase goes out of scope. Removing it while a handle still exists makes Qt warn that
    // the connection is still in use.
    QSqlDatabase admin()
    {
        return SqliteHostDriver::openAdministrator(QStringLiteral("admin"), m_database);
    }

private slots:
    void initTestCase()
    {
        registerHostDrivers();
        m_database = m_dir.filePath(QStringLiteral("host.db"));
        SqliteHostSetup::create(m_database, false);
        {
            QSqlDatabase db = admin();
            SqliteHostSetup::setLogin(db, kUser, kPassword);
            SqliteHostSetup::setRolePassword(db, QStringLiteral("VELKA_USER"), kRolePassword);
            db.close();
        }
        // Called outside the block above, once db no longer exists.
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }

    // Opening runs three routines in a fixed order: the role, then the language parameters, then
    // the company. The company comes from DEFAULT COMPANY, so it reads back as 12.
    void setUpRunsRoleThenLanguageThenCompany()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto module = makeModule(kRolePassword, driver);
        module->DBXConnection->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
        module->DBXConnection->open();
        QCOMPARE(driver->calls, (QStringList{"velka_set_role", "velka_set_nls_parameters", "velka_set_empresa"}));
        Global_Library = module.get();
        QCOMPARE(GetEmpresaSessao().toInt(), 12);
        Global_Library = nullptr;
    }

    // The workstation's decimal comma; group separators make the text no number at all.
    void defaultCompanyTextUnderPortugueseLocale_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("company");
        QTest::newRow("whole") << "12" << 12;
        QTest::newRow("group separator") << "1.000" << 0;
        QTest::newRow("decimal comma") << "3,0" << 3;
        QTest::newRow("word") << "doze" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    // With pt_BR as the default locale, "3,0" reads as 3. "1.000", a word and an empty text all
    // give 0. The old default is restored before QCOMPARE, because a failed QCOMPARE returns at
    // once and would leave pt_BR set for the next rows.
    void defaultCompanyTextUnderPortugueseLocale()
    {
        QFETCH(QString, text);
        QFETCH(int, company);
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        auto module = makeModule(kRolePassword);
        module->DBXConnection->setParam(QStringLiteral("DEFAULT COMPANY"), text);
        module->DBXConnection->open();
        Global_Library = module.get();
        const int read = GetEmpresaSessao().toInt();
        Global_Library = nullptr;
        QLocale::setDefault(previous);
        QCOMPARE(read, company);
    }

    void unreadableConfigurationAndForeignFilesSayWhatFailed()
    {
        const QString ini = m_dir.filePath(QStringLiteral("r213.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[papel]\nsenha=X\n");
        file.close();
        // Clears every permission bit so that opening the file for reading fails.
        QFile::setPermissions(ini, QFileDevice::Permissions());
        // A process that can still open the file, as root can, cannot produce the unreadable case,
        // so that check is skipped.
        if (!QFile(ini).open(QIODevice::ReadOnly)) { // root reads anything
            try {
                LibraryConfig::fromFile(ini);
                QFAIL("an unreadable configuration was read");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(QStringLiteral("Não foi possível ler o arquivo de configuração")),
                         qPrintable(e.message()));
            }
        }
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // A main file that is no database is named as such, not blamed on the first schema.
        const QString notDb = m_dir.filePath(QStringLiteral("texto.db"));
        QFile text(notDb);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // 4096 bytes with no SQLite header, so the engine refuses the main file itself.
        text.write(QByteArray(4096, 'x'));
        text.close();
        // The schema files are copied from the working database. Only the main file is bad, and
        // the error must name that file instead of a schema.
        for (const QString &schema : HostNames::schemaNames())
            QFile::copy(SqliteHostDriver::schemaFile(m_database, schema), SqliteHostDriver::schemaFile(notDb, schema));
        auto module = makeModule(kRolePassword);
        module->DBXConnection->setDatabase(notDb);
        try {
            module->DBXConnection->open();
            QFAIL("a text file opened as a database");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("não é um banco de dados")), qPrintable(e.message()));
        }
    }

    // A wrong role password stops the set-up at its first step, so the other two routines never
    // run. The error text does not repeat the wrong password, and the connection stays open.
    void refusedRoleStopsTheSetUpAndLeavesTheConnectionOpen()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto module = makeModule(QStringLiteral("SENHAERRADA"), driver);
        module->DBXConnection->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
        try {
            module->DBXConnection->open();
            QFAIL("the role was enabled with a wrong password");
        } catch (const EDatabaseError &e) {
            QVERIFY2(!e.message().contains(QLatin1String("SENHAERRADA")), qPrintable(e.message()));
        }
        QVERIFY(module->DBXConnection->connected());
        QCOMPARE(driver->calls, QStringList{"velka_set_role"});
        // Later queries find it open; the set-up does not run again.
        Global_Library = module.get();
        // The company was never set, so it reads 0. The trace still holds one call, which shows
        // that this query did not run open's set-up again.
        QCOMPARE(GetEmpresaSessao().toInt(), 0);
        QCOMPARE(driver->calls.size(), 1);
        Global_Library = nullptr;
    }

    // Each row holds a character that would alter the role statement if pasted into it: a double
    // quote, a semicolon, a newline.
    void roleSettingsThatCouldChangeTheStatementAreRefused_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("password");
        QTest::newRow("quote in password") << "VELKA_USER" << "X\" IDENTIFIED BY \"Y";
        QTest::newRow("statement in role name") << "VELKA_USER; DROP" << "X";
        QTest::newRow("newline in password") << "VELKA_USER" << "AB\nC";
    }
    void roleSettingsThatCouldChangeTheStatementAreRefused()
    {
        QFETCH(QString, role);
        QFETCH(QString, password);
        LibraryConfig config;
        config.roleName = role;
        config.rolePassword = password;
        try {
            // The constructor is expected to throw, with a message that never echoes the password.
            TGlobal_Library module(config);
            QFAIL("accepted");
        } catch (const Error &e) {
            QVERIFY(!e.message().contains(password));
        }
    }

    // [banco] espera_maxima: whole seconds from 1 to a day reach the driver; no value means 120;
    // anything else is refused, never taken as "no limit".
    void waitLimitSetting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("seconds"); // 0: refused
        QTest::newRow("absent") << "" << 120;
        QTest::newRow("three") << "espera_maxima=3" << 3;
        QTest::newRow("blanks around") << "espera_maxima= 45 " << 45;
        QTest::newRow("zero") << "espera_maxima=0" << 0;
        QTest::newRow("negative") << "espera_maxima=-5" << 0;
        QTest::newRow("word") << "espera_maxima=infinita" << 0;
        QTest::newRow("fraction") << "espera_maxima=2.5" << 0;
        // 86400 seconds make one day, so 86401 is the first value refused at the top end.
        QTest::newRow("past a day") << "espera_maxima=86401" << 0;
    }
    // Each row rewrites the file from scratch (Truncate), holding only the [banco] section and the
    // row's line. fromFile reads even bad values without complaint; validate is what refuses them,
    // naming the key. Accepted rows reach makeDriver: an absent value gives 120, and " 45 " is
    // trimmed to 45.
    void waitLimitSetting()
    {
        QFETCH(QString, line);
        QFETCH(int, seconds);
        const QString ini = m_dir.filePath(QStringLiteral("espera.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[banco]\nmotor=sqlite\n" + line + "\n").toUtf8());
        file.close();
        const LibraryConfig config = LibraryConfig::fromFile(ini);
        if (seconds == 0) {
            try {
                config.validate();
                QFAIL("accepted");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(QLatin1String("espera_maxima")), qPrintable(e.message()));
            }
            return;
        }
        config.validate();
        QCOMPARE(config.makeDriver()->waitLimit(), seconds);
    }

    void serverHelpers()
    {
        auto module = makeModule(kRolePassword);
        Global_Library = module.get();
        // A session whose company is null reads 0.
        Statement clear(module->DBXConnection);
        // Passing null clears the session's company, and GetEmpresaSessao then reads 0.
        clear.setSql(QStringLiteral("select velka_set_empresa(null)"));
        clear.execute();
        QCOMPARE(GetEmpresaSessao().toInt(), 0);

        {
            QSqlDatabase db = admin();
            // Moves the server clock 10801 seconds (3 h 1 s) ahead. GetDataHoraServidor must be
            // ahead of the local clock by that amount, give or take 2 seconds for the time between
            // the two reads.
            SqliteHostSetup::setClockOffset(db, 3 * 3600 + 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        const qint64 ahead = QDateTime::currentDateTime().secsTo(GetDataHoraServidor());
        QVERIFY2(qAbs(ahead - (3 * 3600 + 1)) <= 2, qPrintable(QString::number(ahead)));
        Global_Library = nullptr;
    }

    void saveLogWritesDailyFilesInLogPDV()
    {
        TGlobal_Library module{LibraryConfig()};
        const QString folder = TGlobal_Library::logFolder();
        // Starts from an empty folder, so the count of two files at the end counts only this
        // test's files.
        QDir(folder).removeRecursively();
        QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 1));
        // SaveLog takes its time from clock, so file names and stamps are fixed. Changing now
        // later changes the day used.
        module.clock = [&] { return now; };

        module.SaveLog(QStringLiteral("INICIO da pesagem"), QStringLiteral("Balanca"));
        module.SaveLog(QStringLiteral("lote 12 pesado"), QStringLiteral("Balanca"));
        module.SaveLog(QStringLiteral("inicio em minúsculas"), QStringLiteral("Balanca"));
        module.SaveLog(QStringLiteral("FIM"), QStringLiteral("Balanca"));
        now = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
        module.SaveLog(QStringLiteral("aviso"), QString());

        // A log file's name is the name passed plus the clock's two-digit year, month and day.
        // Every line ends in CRLF. A text beginning with INICIO and the text FIM are written
        // unstamped, and FIM adds an empty line. Lowercase "inicio" is stamped like any other
        // line.
        QFile balanca(folder + QStringLiteral("Balanca240305.txt"));
        QVERIFY(balanca.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(balanca.readAll()),
                 QStringLiteral("INICIO da pesagem\r\n"
                                "05/03/2024 09:07:01 - lote 12 pesado\r\n"
                                "05/03/2024 09:07:01 - inicio em minúsculas\r\n"
                                "FIM\r\n\r\n"));
        // An empty name logs to Notificacoes_, with an underscore before the date part.
        QFile notificacoes(folder + QStringLiteral("Notificacoes_240131.txt"));
        QVERIFY(notificacoes.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(notificacoes.readAll()), QStringLiteral("31/01/2024 23:59:59 - aviso\r\n"));

        // Names with "..", a forward slash or a backslash throw instead of writing anywhere.
        for (const QString &nome : {QStringLiteral("../fora"), QStringLiteral("a/b"), QStringLiteral("a\\b")})
            QVERIFY_THROWS_EXCEPTION(Error, module.SaveLog(QStringLiteral("x"), nome));
        // Only the Balanca and Notificacoes files exist, so none of the refused names created a
        // file.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("../fora240131.txt")));
        QDir(folder).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
