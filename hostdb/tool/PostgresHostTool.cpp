/*
 * Administers a PostgreSQL host database through administrator sessions from adminSession. init
 * creates the database from template0 and makes or resets the login and role in the cluster. It
 * then runs the table, routine and role scripts, loads the sample plant through COPY writers if
 * asked, builds the indexes, grants the schemas to the role and gathers statistics. If any step
 * after the database's creation fails, init drops the database again. setRolePassword reruns the
 * role script and rewrites the role's verifier in one transaction on an existing database, and sql
 * runs a script and prints every result row tab-separated.
 */
#include "PostgresHostTool.h"

#include "PostgresBulkInsert.h"
#include "engine/PasswordHash.h"
#include "engine/HostNames.h"
#include "engine/PgConnection.h"
#include "engine/PostgresAddress.h"
#include "platform/Errors.h"

#include <QFile>
#include <list>

namespace {
const QStringList hostSchemas{QStringLiteral("velka"), QStringLiteral("velka_fis"), QStringLiteral("velka_pec"),
                              QStringLiteral("velka_pcp"), QStringLiteral("velka_ven")};

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Recurso %1 não encontrado.").arg(path));
    return QString::fromUtf8(file.readAll());
}

// The name is lower-cased because PostgreSQL folds unquoted names to lower case, so the quoted
// name used later matches the same name written unquoted. $ and # are refused here on top of
// isPlainIdentifier's check.
QString roleName(const QString &name, const QString &what)
{
    const QString lower = name.trimmed().toLower();
    if (!HostNames::isPlainIdentifier(lower) || lower.contains(QLatin1Char('$')) || lower.contains(QLatin1Char('#')))
        throw Error(QStringLiteral("Nome de %1 inválido: use letras, dígitos e _, começando por letra.").arg(what));
    return lower;
}

std::unique_ptr<PgConnection> adminSession(const PostgresAddress &a, const QString &database, const QString &user,
                                           const QString &password)
{
    // Without a password the administrator comes in through the local socket.
    return std::make_unique<PgConnection>(password.isEmpty() ? QString() : a.host, a.port, database, user, password);
}

// The name goes in as the bound parameter $1, never into the SQL text.
bool exists(PgConnection &db, const QString &sql, const QString &name)
{
    return db.exec(sql, {name}).rows() > 0;
}

// The login and the application role live in the cluster and may already exist for another stand-in:
// then their passwords and attributes are set again, never a second role made.
void ensureRoles(PgConnection &admin, const QString &login, const QString &password, const QString &role,
                 const QString &database)
{
    const QString l = admin.quoteIdentifier(login), r = admin.quoteIdentifier(role);
    // The login may already exist. A login that holds any of these administrator attributes is
    // refused, so it never gets the role or a new password. The server returns booleans as text
    // here, hence the comparison with "t".
    const PgResult existing = admin.exec(QStringLiteral("select rolsuper or rolcreaterole or rolcreatedb or rolreplication "
                                                        "or rolbypassrls from pg_roles where rolname = $1"), {login});
    if (existing.rows() > 0 && existing.value(0, 0) == QLatin1String("t"))
        throw Error(QStringLiteral("O usuário %1 já existe no servidor com poderes de administrador; escolha outro.").arg(login));
    if (!exists(admin, QStringLiteral("select 1 from pg_roles where rolname = $1"), role))
        admin.exec(QStringLiteral("create role %1 nologin noinherit").arg(r));
    else
        admin.exec(QStringLiteral("alter role %1 nologin noinherit").arg(r));
    // Only the password's SCRAM verifier travels to the server.
    const QString verifier = admin.quoteLiteral(admin.encryptPassword(password, login));
    // The login reaches the schemas only by taking the role (SET ROLE), never by inheriting it.
    admin.exec(QStringLiteral("%1 role %2 with login noinherit password %3")
                   .arg(existing.rows() > 0 ? QStringLiteral("alter") : QStringLiteral("create"), l, verifier));
    // This grant is the only way the noinherit login reaches the role, by SET ROLE.
    admin.exec(QStringLiteral("grant %1 to %2").arg(r, l));
    const QString d = admin.quoteIdentifier(database);
    // public loses every right on the new database, and the login gets only connect and temporary.
    // temporary is what lets each session create its own temporary clausula_in table.
    admin.exec(QStringLiteral("revoke all on database %1 from public").arg(d));
    admin.exec(QStringLiteral("grant connect, temporary on database %1 to %2").arg(d, l));
}

// The role's SCRAM verifier (never the password, nor anything that answers a challenge by itself).
void writeRoleVerifier(PgConnection &db, const QString &role, const QString &rolePassword)
{
    const RoleVerifier v = RoleVerifier::create(rolePassword);
    // The key bytes travel as hex text that the server decodes, and the iteration count is cast
    // from text. A second call for the same name overwrites the existing row with the new
    // verifier.
    db.exec(QStringLiteral("insert into velka_motor.senha_papel (nome, sal, iteracoes, chave_guardada, chave_servidor) "
                           "values ($1, decode($2, 'hex'), $3::integer, decode($4, 'hex'), decode($5, 'hex')) "
                           "on conflict (nome) do update set sal = excluded.sal, iteracoes = excluded.iteracoes, "
                           "chave_guardada = excluded.chave_guardada, chave_servidor = excluded.chave_servidor"),
            {role, QString::fromLatin1(v.salt.toHex()), QString::number(v.iterations),
             QString::fromLatin1(v.storedKey.toHex()), QString::fromLatin1(v.serverKey.toHex())});
}

void grantSchemas(PgConnection &db, const QString &role, const QString &login, const QString &rolePassword)
{
    const QString r = db.quoteIdentifier(role);
    // "on all tables in schema" covers only the tables that exist when it runs, which is why init
    // calls grantSchemas after the scripts and the sample load.
    for (const QString &schema : hostSchemas) {
        db.exec(QStringLiteral("revoke all on schema %1 from public").arg(schema));
        db.exec(QStringLiteral("revoke execute on all functions in schema %1 from public").arg(schema));
        db.exec(QStringLiteral("grant usage on schema %1 to %2").arg(schema, r));
        db.exec(QStringLiteral("grant select on all tables in schema %1 to %2").arg(schema, r));
        db.exec(QStringLiteral("grant execute on all functions in schema %1 to %2").arg(schema, r));
    }
    // Outside the five schemas, this is the only function granted to the role.
    db.exec(QStringLiteral("grant execute on function velka_motor.sysdate() to %1").arg(r));
    writeRoleVerifier(db, role, rolePassword);
    // Grants the login, upper-cased like the names on the SQLite side, every company in the
    // company table at this point. Without sample rows, no company is granted. Rows that already
    // exist stay as they are.
    db.exec(QStringLiteral("insert into velka.usuario_empresa (usuario, codigo_empresa, data_inclusao) "
                           "select upper($1), codigo_empresa, current_date from velka_fis.empresa "
                           "on conflict do nothing"),
            {login});
}

SampleSummary loadSample(PgConnection &db, int scale)
{
    // The writers are kept in a std::list because emplace_back never moves its existing elements.
    // Each Forward holds a reference to its writer, and a growing vector could leave that
    // reference dangling.
    std::list<PostgresBulkInsert> writers;
    // The generator's writers forward to ones kept here, flushed once the plant is generated.
    class Forward : public BulkInsert {
    public:
        explicit Forward(PostgresBulkInsert &to) : m_to(to) {}

    protected:
        void write(const std::vector<Value> &values) override { m_to.append(values); }

    private:
        PostgresBulkInsert &m_to;
    };
    const SampleSummary summary = SamplePlant(scale).load([&](const char *sql) -> std::unique_ptr<BulkInsert> {
        writers.emplace_back(db, sql);
        return std::make_unique<Forward>(writers.back());
    });
    // Each writer still holds its last partial batch, which reaches the server only here, as one
    // COPY for each writer that has rows left.
    for (PostgresBulkInsert &w : writers)
        w.flush();
    return summary;
}
} // namespace

SampleSummary PostgresHostTool::init(const PostgresInitOptions &o)
{
    const PostgresAddress a = PostgresAddress::parse(o.database);
    const QString login = roleName(o.user, QStringLiteral("usuário"));
    const QString role = roleName(o.role, QStringLiteral("papel"));
    if (login == role)
        throw Error(QStringLiteral("O usuário e o papel precisam ter nomes diferentes."));
    if (o.password.isEmpty() || o.rolePassword.isEmpty())
        throw Error(QStringLiteral("Senha vazia não é permitida."));

    const auto maintenance = adminSession(a, QStringLiteral("postgres"), o.adminUser, o.adminPassword);
    const QString d = maintenance->quoteIdentifier(a.database);
    // "with (force)" also disconnects other sessions on that database, which would otherwise block
    // the drop.
    if (exists(*maintenance, QStringLiteral("select 1 from pg_database where datname = $1"), a.database)) {
        if (!o.force)
            throw Error(QStringLiteral("O banco de dados %1 já existe; use --force para substituí-lo.").arg(a.text()));
        maintenance->exec(QStringLiteral("drop database %1 with (force)").arg(d));
    }
    // template0 is used because a new database can take an encoding other than its template's only
    // when it is copied from template0.
    maintenance->exec(QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(d));
    SampleSummary summary;
    try {
        // From here on, a failure drops the new database. Roles already made in the cluster stay,
        // and the next init sets them again.
        ensureRoles(*maintenance, login, o.password, role, a.database);
        const auto db = adminSession(a, a.database, o.adminUser, o.adminPassword);
        db->execScript(resourceText(QStringLiteral(":/hostdb/postgres.sql")));
        db->execScript(resourceText(QStringLiteral(":/hostdb/postgres-routines.sql")));
        db->execScript(resourceText(QStringLiteral(":/hostdb/postgres-papel.sql")));
        // The sample loads when sample is set or a positive scale is given; the scale is passed on
        // unchanged.
        if (o.sample || o.scale > 0)
            summary = loadSample(*db, o.scale);
        // The indexes are built only after the rows are loaded, so COPY fills tables that have no
        // indexes yet.
        db->execScript(resourceText(QStringLiteral(":/hostdb/postgres-indices.sql")));
        grantSchemas(*db, role, login, o.rolePassword);
        // Gathers planner statistics on the new tables, including any sample rows.
        db->exec(QStringLiteral("analyze"));
    } catch (...) {
        // A failure of the cleanup itself is swallowed, so the exception that caused the cleanup
        // is the one rethrown.
        try {
            maintenance->exec(QStringLiteral("drop database if exists %1 with (force)").arg(d));
        } catch (...) {
        }
        throw;
    }
    return summary;
}

void PostgresHostTool::setRolePassword(const QString &database, const QString &adminUser, const QString &adminPassword,
                                       const QString &roleOption, const QString &rolePassword)
{
    const PostgresAddress a = PostgresAddress::parse(database);
    const QString role = roleName(roleOption, QStringLiteral("papel"));
    if (rolePassword.isEmpty())
        throw Error(QStringLiteral("Senha vazia não é permitida."));
    const auto db = adminSession(a, a.database, adminUser, adminPassword);
    // Both the role and the schema checked by name here must exist; the verifier table that
    // writeRoleVerifier writes to lives in that schema.
    if (!exists(*db, QStringLiteral("select 1 from pg_roles where rolname = $1"), role)
        || db->exec(QStringLiteral("select 1 from pg_namespace where nspname = 'velka_motor'")).rows() == 0)
        throw Error(QStringLiteral("O banco de dados %1 não tem o papel %2 de uma base criada pelo r213-hostdb; "
                                   "crie-a com r213-hostdb init.")
                        .arg(a.text(), role));
    // One transaction: a failure leaves the earlier check as it was.
    db->exec(QStringLiteral("begin"));
    try {
        db->execScript(resourceText(QStringLiteral(":/hostdb/postgres-papel.sql")));
        writeRoleVerifier(*db, role, rolePassword);
        db->exec(QStringLiteral("commit"));
    } catch (...) {
        try {
            db->exec(QStringLiteral("rollback"));
        } catch (...) {
        }
        throw;
    }
}

void PostgresHostTool::sql(const QString &database, const QString &adminUser, const QString &adminPassword,
                           const QString &script, std::FILE *out)
{
    const PostgresAddress a = PostgresAddress::parse(database);
    const auto db = adminSession(a, a.database, adminUser, adminPassword);
    // execScript yields one result per statement. Each row is printed with a tab between columns
    // and a newline after it, and NULL prints as an empty field, the same as an empty string.
    for (const PgResult &r : db->execScript(script)) {
        for (int row = 0; row < r.rows(); ++row) {
            for (int c = 0; c < r.columns(); ++c) {
                if (c > 0)
                    std::fputc('\t', out);
                if (!r.isNull(row, c))
                    std::fputs(r.value(row, c).toUtf8().constData(), out);
            }
            std::fputc('\n', out);
        }
    }
    // Flushed so that all the output is written out before returning, including when out is a pipe
    // or a file.
    std::fflush(out);
}
