// r213-hostdb: creates the host database stand-in and runs SQL on it.
//
//   r213-hostdb init --engine sqlite --database FILE --user USER --password PASS --role-password RP
//                    [--role VELKA_USER] [--sample] [--scale N] [--force]
//   r213-hostdb sql  --engine sqlite --database FILE [--file SCRIPT]
//   r213-hostdb init --engine postgres --database HOST:PORT/DBNAME --user USER --password PASS
//                    --role-password RP [--role VELKA_USER] [--admin-user postgres] [--sample] [--scale N] [--force]
//   r213-hostdb sql  --engine postgres --database HOST:PORT/DBNAME [--admin-user postgres] [--file SCRIPT]
//   r213-hostdb papel --engine sqlite|postgres --database ... --role-password RP [--role VELKA_USER]
//                    [--admin-user postgres]
//
// The passwords may come from R213_HOSTDB_PASSWORD and R213_HOSTDB_ROLE_PASSWORD instead, so that
// they do not show in the list of processes; the PostgreSQL administrator's comes from
// R213_HOSTDB_ADMIN_PASSWORD (without it, the local socket).
#include "PostgresHostTool.h"
#include "SamplePlant.h"
#include "SqlRunner.h"
#include "engine/HostNames.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "platform/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {
// A separate type so that main can tell wrong usage, exit code 2, from other failures, exit code
// 1.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Flushed after each line so messages appear at once, even when stdout is a pipe.
void say(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// An option given with an empty value counts as missing.
QString required(const QCommandLineParser &p, const QString &option)
{
    const QString value = p.value(option);
    if (value.isEmpty())
        throw UsageError(QStringLiteral("Informe --%1.").arg(option));
    return value;
}

// A password from its option, else from its environment variable.
QString secret(const QCommandLineParser &p, const QString &option, const char *variable)
{
    QString value = p.value(option);
    if (value.isEmpty())
        value = qEnvironmentVariable(variable);
    // The option wins over the variable; only when both are empty is the password refused.
    if (value.isEmpty())
        throw UsageError(QStringLiteral("Informe --%1 ou a variável de ambiente %2.").arg(option, QLatin1String(variable)));
    return value;
}

// The engine option defaults to sqlite; any value other than sqlite or postgres is a usage error.
bool isPostgres(const QCommandLineParser &p)
{
    const QString engine = p.value(QStringLiteral("engine"));
    if (engine != QLatin1String("sqlite") && engine != QLatin1String("postgres"))
        throw UsageError(QStringLiteral("Motor desconhecido: \"%1\" (use sqlite ou postgres).").arg(engine));
    return engine == QLatin1String("postgres");
}

// detail follows the generation time, e.g. how it splits into loading and indexing.
void printSummary(const SampleSummary &summary, double seconds, const QString &detail = QString())
{
    QStringList orders;
    for (qint64 o : summary.pedidos)
        orders << QString::number(o);
    // Qt replaces the lowest remaining placeholder first, so after %1 to %3 the two-argument arg
    // fills %4 with the destination and %5 with the joined orders, e.g. "1001, 1002"; the last two
    // calls fill %6 and %7.
    say(QStringLiteral("Exemplo: empresa %1, faturamento %2, destino %3 (%4), pedidos %5: %6 caixas de %7 produtos.")
            .arg(summary.empresa)
            .arg(summary.dataFaturamento.toString(QStringLiteral("dd/MM/yyyy")))
            .arg(summary.idDestinoAbate)
            .arg(summary.destino, orders.join(QStringLiteral(", ")))
            .arg(summary.caixasEmbarque)
            .arg(summary.produtosEmbarque));
    // seconds prints with one decimal, e.g. 12.345 becomes "12.3"; detail follows the "s"
    // directly, so it starts with its own space.
    say(QStringLiteral("Histórico: %1 registros de abate, %2 caixas; gerado em %3 s%4.")
            .arg(summary.registrosAbate)
            .arg(summary.caixas)
            .arg(seconds, 0, 'f', 1)
            .arg(detail));
}

// An administrator session that is closed and removed whatever happens.
class AdminSession {
public:
    // Every session uses the same connection name, so only one can be open at a time in the
    // process.
    explicit AdminSession(const QString &file) : m_db(SqliteHostDriver::openAdministrator(name(), file)) {}
    // The session is closed and its own handle dropped before removeDatabase, because Qt warns and
    // keeps the connection in use while any QSqlDatabase still refers to it.
    ~AdminSession()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name());
    }
    const QSqlDatabase &db() const { return m_db; }

private:
    static QString name() { return QStringLiteral("r213-hostdb"); }
    QSqlDatabase m_db;
};

// Without --scale the result is 0, the small plant; a given value must be a whole number from 1 to
// 50, so "--scale 0" or "--scale x" is refused.
int scaleOf(const QCommandLineParser &p)
{
    int scale = 0;
    if (p.isSet(QStringLiteral("scale"))) {
        bool ok = false;
        scale = p.value(QStringLiteral("scale")).toInt(&ok);
        if (!ok || scale < 1 || scale > 50)
            throw UsageError(QStringLiteral("--scale espera um número inteiro de 1 a 50."));
    }
    return scale;
}

int initPostgres(const QCommandLineParser &p)
{
    PostgresInitOptions o;
    o.database = required(p, QStringLiteral("database"));
    o.adminUser = p.value(QStringLiteral("admin-user"));
    o.adminPassword = qEnvironmentVariable("R213_HOSTDB_ADMIN_PASSWORD");
    o.user = required(p, QStringLiteral("user"));
    o.role = p.value(QStringLiteral("role"));
    o.password = secret(p, QStringLiteral("password"), "R213_HOSTDB_PASSWORD");
    o.rolePassword = secret(p, QStringLiteral("role-password"), "R213_HOSTDB_ROLE_PASSWORD");
    o.scale = scaleOf(p);
    // Any scale implies the sample, as in the SQLite path.
    o.sample = p.isSet(QStringLiteral("sample")) || o.scale > 0;
    o.force = p.isSet(QStringLiteral("force"));
    QElapsedTimer clock;
    clock.start();
    // The clock covers the whole PostgreSQL creation, so the printed time includes more than the
    // sample load.
    const SampleSummary summary = PostgresHostTool::init(o);
    say(QStringLiteral("Base criada: %1 (esquemas velka, velka_fis, velka_pec, velka_pcp, velka_ven).").arg(o.database));
    say(QStringLiteral("Usuário %1 e papel %2 com senha.").arg(o.user.toLower(), o.role.toLower()));
    if (o.sample)
        printSummary(summary, double(clock.elapsed()) / 1000.0);
    return 0;
}

int init(const QCommandLineParser &p)
{
    const QString file = required(p, QStringLiteral("database"));
    // The user and role names are upper-cased before they are checked and used.
    const QString user = required(p, QStringLiteral("user")).toUpper();
    const QString role = p.value(QStringLiteral("role")).toUpper();
    const QString password = secret(p, QStringLiteral("password"), "R213_HOSTDB_PASSWORD");
    const QString rolePassword = secret(p, QStringLiteral("role-password"), "R213_HOSTDB_ROLE_PASSWORD");
    // The names are checked before anything is created, so a bad name leaves no file behind.
    if (!HostNames::isPlainIdentifier(user))
        throw UsageError(QStringLiteral("Nome de usuário inválido: use letras, dígitos, _, $ ou #, começando por letra."));
    if (!HostNames::isPlainIdentifier(role))
        throw UsageError(QStringLiteral("Nome de papel inválido: use letras, dígitos, _, $ ou #, começando por letra."));
    const int scale = scaleOf(p);
    const bool sample = p.isSet(QStringLiteral("sample")) || scale > 0;
    // An existing file is refused unless --force is given; with it, create is told to replace the
    // file.
    if (!p.isSet(QStringLiteral("force")) && QFile::exists(file))
        throw UsageError(QStringLiteral("O banco de dados %1 já existe; use --force para substituí-lo.").arg(file));

    QElapsedTimer clock;
    clock.start();
    // Indexes::Later leaves the indexes out until createIndexes below, so the bulk load does not
    // maintain them row by row.
    SqliteHostSetup::create(file, p.isSet(QStringLiteral("force")), SqliteHostSetup::Indexes::Later);
    SampleSummary summary;
    double loadSeconds = 0;
    // Any failure from here on removes the database files and rethrows, so no half-built database
    // remains.
    try {
        AdminSession admin(file);
        // A fresh file loaded in one go needs no journal: on failure the files are removed.
        QString pragmas;
        for (const QString &schema : QStringList{QStringLiteral("main")} + HostNames::schemaNames())
            pragmas += QStringLiteral("pragma %1.journal_mode = off; pragma %1.synchronous = off; pragma %1.cache_size = -131072;").arg(schema);
        SqliteHostSetup::executeScript(admin.db(), pragmas);
        // The begin opens the transaction SamplePlant::load expects to run inside; it stays open
        // through indexing, login and grants until the commit below.
        SqliteHostSetup::executeScript(admin.db(), QStringLiteral("pragma temp_store = memory; begin"));
        if (sample)
            summary = SamplePlant(scale).load(admin.db());
        // The load time is taken here, so it includes creating the file as well as the sample
        // rows; the rest of the time goes to indexes and the steps after them.
        loadSeconds = double(clock.elapsed()) / 1000.0;
        SqliteHostSetup::createIndexes(admin.db());
        SqliteHostSetup::setLogin(admin.db(), user, password);
        SqliteHostSetup::setRolePassword(admin.db(), role, rolePassword);
        QSqlQuery companies(admin.db());
        if (!companies.exec(QStringLiteral("select codigo_empresa from velka_fis.empresa order by 1")))
            throw EDatabaseError(companies.lastError().text());
        while (companies.next())
            SqliteHostSetup::grantCompany(admin.db(), user, companies.value(0).toLongLong());
        // finish releases the select so that no statement is still running when the commit
        // executes.
        companies.finish();
        // analysis_limit makes analyze sample at most about 1000 rows per index, keeping it short
        // at large scales.
        SqliteHostSetup::executeScript(admin.db(), QStringLiteral("commit; pragma analysis_limit = 1000; analyze"));
    } catch (...) {
        SqliteHostSetup::remove(file);
        throw;
    }

    say(QStringLiteral("Base criada: %1 (esquemas em %1.velka, %1.velka_fis, %1.velka_pec, %1.velka_pcp, %1.velka_ven).").arg(file));
    say(QStringLiteral("Usuário %1 e papel %2 com senha.").arg(user, role));
    if (sample) {
        // The indexing figure is the remainder: e.g. 12.3 s in all with 8.1 s of load prints
        // "índices 4.2 s".
        const double seconds = double(clock.elapsed()) / 1000.0;
        printSummary(summary, seconds, QStringLiteral(" (carga %1 s, índices %2 s)")
                                           .arg(loadSeconds, 0, 'f', 1)
                                           .arg(seconds - loadSeconds, 0, 'f', 1));
    }
    return 0;
}

// The role's password on an existing stand-in: a new one, or on PostgreSQL the verifier of a
// stand-in made by an earlier version of the tool.
int rolePassword(const QCommandLineParser &p)
{
    const QString database = required(p, QStringLiteral("database"));
    // The role is passed to PostgreSQL as given, but upper-cased for SQLite and in the message.
    const QString role = p.value(QStringLiteral("role"));
    const QString password = secret(p, QStringLiteral("role-password"), "R213_HOSTDB_ROLE_PASSWORD");
    if (isPostgres(p)) {
        PostgresHostTool::setRolePassword(database, p.value(QStringLiteral("admin-user")),
                                          qEnvironmentVariable("R213_HOSTDB_ADMIN_PASSWORD"), role, password);
    } else {
        // A missing file is a usage error pointing to init, checked before any session is opened
        // on that path.
        if (!QFile::exists(database))
            throw UsageError(QStringLiteral("O banco de dados %1 não existe; crie-o com r213-hostdb init.").arg(database));
        AdminSession admin(database);
        SqliteHostSetup::setRolePassword(admin.db(), role.toUpper(), password);
    }
    say(QStringLiteral("Senha do papel %1 gravada em %2.").arg(role.toUpper(), database));
    return 0;
}

int sql(const QCommandLineParser &p)
{
    const QString file = required(p, QStringLiteral("database"));
    const bool postgres = isPostgres(p);
    // The whole script, from --file or else all of standard input, is read before any connection
    // is made.
    QString script;
    if (p.isSet(QStringLiteral("file"))) {
        QFile f(p.value(QStringLiteral("file")));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Não foi possível ler %1: %2").arg(f.fileName(), f.errorString()));
        script = QString::fromUtf8(f.readAll());
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw Error(QStringLiteral("Não foi possível ler a entrada padrão."));
        script = QString::fromUtf8(in.readAll());
    }
    if (postgres) {
        PostgresHostTool::sql(file, p.value(QStringLiteral("admin-user")), qEnvironmentVariable("R213_HOSTDB_ADMIN_PASSWORD"),
                              script, stdout);
        return 0;
    }
    // On SQLite the script runs through runSqlScript, which stops at the first failing statement
    // and throws.
    AdminSession admin(file);
    runSqlScript(admin.db(), script, stdout);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // The application object comes first: the parser and the Qt SQL sessions below need it.
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Cria a base que faz o papel do banco do ERP e executa SQL nela.\n"
        "  init  cria a base (usuário, papel, amostra)\n"
        "  sql   executa comandos SQL do arquivo ou da entrada padrão\n"
        "  papel grava a senha do papel numa base que já existe (no PostgreSQL, também a\n"
        "        verificação da senha de uma base criada por uma versão anterior)\n"
        "As senhas podem vir de R213_HOSTDB_PASSWORD e R213_HOSTDB_ROLE_PASSWORD; a do administrador\n"
        "do PostgreSQL vem de R213_HOSTDB_ADMIN_PASSWORD (sem ela, o soquete local)."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("init, sql ou papel"));
    p.addOptions({
        {QStringLiteral("engine"), QStringLiteral("Motor: sqlite ou postgres."), QStringLiteral("motor"), QStringLiteral("sqlite")},
        {QStringLiteral("database"), QStringLiteral("Arquivo principal da base (sqlite) ou HOST:PORTA/BANCO (postgres)."), QStringLiteral("base")},
        {QStringLiteral("admin-user"), QStringLiteral("Administrador do PostgreSQL."), QStringLiteral("usuário"), QStringLiteral("postgres")},
        {QStringLiteral("user"), QStringLiteral("Usuário de login a criar."), QStringLiteral("usuário")},
        {QStringLiteral("password"), QStringLiteral("Senha do usuário (ou R213_HOSTDB_PASSWORD)."), QStringLiteral("senha")},
        {QStringLiteral("role"), QStringLiteral("Nome do papel."), QStringLiteral("papel"), QStringLiteral("VELKA_USER")},
        {QStringLiteral("role-password"), QStringLiteral("Senha do papel (ou R213_HOSTDB_ROLE_PASSWORD)."), QStringLiteral("senha")},
        {QStringLiteral("sample"), QStringLiteral("Carrega a amostra de um frigorífico.")},
        {QStringLiteral("scale"), QStringLiteral("Anos de histórico da amostra (implica --sample)."), QStringLiteral("N")},
        {QStringLiteral("force"), QStringLiteral("Substitui uma base que já exista.")},
        {QStringLiteral("file"), QStringLiteral("Script SQL (sem ele, a entrada padrão)."), QStringLiteral("script")},
    });
    // process handles --help itself and ends the program on options it cannot parse, before the
    // try block.
    p.process(app);
    try {
        const QStringList args = p.positionalArguments();
        if (args.size() != 1)
            throw UsageError(QStringLiteral("Informe um comando: init, sql ou papel."));
        // The engine is checked before dispatch, so a bad engine is reported whatever the command.
        const bool postgres = isPostgres(p);
        if (args.first() == QLatin1String("init"))
            return postgres ? initPostgres(p) : init(p);
        if (args.first() == QLatin1String("sql"))
            return sql(p);
        if (args.first() == QLatin1String("papel"))
            return rolePassword(p);
        throw UsageError(QStringLiteral("Comando desconhecido: %1").arg(args.first()));
    } catch (const UsageError &e) {
        std::fprintf(stderr, "r213-hostdb: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "r213-hostdb: %s\n", e.what());
        return 1;
    }
}
