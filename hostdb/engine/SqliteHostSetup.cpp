#include "SqliteHostSetup.h"

#include "HostNames.h"
#include "PasswordHash.h"
#include "SqliteHostDriver.h"
#include "platform/Errors.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <sqlite3.h>

namespace {
// Reads a Qt resource (the ":/" paths below) as UTF-8 text in one piece. A missing resource raises
// Error instead of yielding an empty script.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Recurso %1 não encontrado.").arg(path));
    return QString::fromUtf8(file.readAll());
}

// The main file comes first, then one file per name in HostNames::schemaNames(), in that order,
// each named by SqliteHostDriver::schemaFile: "host.db" gives "host.db" and then
// "host.db.<schema>" for each schema.
QStringList allFiles(const QString &mainFile)
{
    QStringList files{mainFile};
    for (const QString &schema : HostNames::schemaNames())
        files << SqliteHostDriver::schemaFile(mainFile, schema);
    return files;
}

void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw EDatabaseError(q.lastError().text());
}

// The name is trimmed and upper-cased, so " ana " is stored as "ANA". The driver upper-cases
// User_Name before checkLogin looks it up, so the stored name has to be in this form to match.
QString checkedName(const QString &name, const QString &what)
{
    const QString upper = name.trimmed().toUpper();
    if (!HostNames::isPlainIdentifier(upper))
        throw Error(QStringLiteral("Nome de %1 inválido: use letras, dígitos, _, $ ou #, começando por letra.").arg(what));
    return upper;
}

void storeHash(const QSqlDatabase &admin, const QString &table, const QString &name, const QString &password)
{
    if (password.isEmpty())
        throw Error(QStringLiteral("Senha vazia não é permitida."));
    const PasswordHash h = PasswordHash::create(password);
    QSqlQuery q(admin);
    // table is one of our two constant names, never outside input.
    q.prepare(QStringLiteral("insert or replace into main.%1 (nome, sal, hash, iteracoes) values (?, ?, ?, ?)").arg(table));
    q.addBindValue(name);
    q.addBindValue(h.salt);
    q.addBindValue(h.hash);
    q.addBindValue(h.iterations);
    exec(q);
}
} // namespace

void SqliteHostSetup::executeScript(const QSqlDatabase &db, const QString &script)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        throw EDatabaseError(QStringLiteral("Sessão sem acesso ao SQLite."));
    char *message = nullptr;
    // sqlite3_exec runs the statements of the script one after another, whereas a QSqlQuery runs
    // only one. It stops at the first statement that fails and does not undo the statements before
    // it.
    if (sqlite3_exec(handle, script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
        // SQLite allocates this message, so it must be released with sqlite3_free. That call also
        // accepts null, which is the case when the text came from sqlite3_errmsg.
        sqlite3_free(message);
        throw EDatabaseError(text);
    }
}

void SqliteHostSetup::remove(const QString &mainFile)
{
    for (const QString &file : allFiles(mainFile)) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
    }
}

void SqliteHostSetup::create(const QString &mainFile, bool replace, Indexes indexes)
{
    const QStringList files = allFiles(mainFile);
    for (const QString &file : files) {
        // Every file is checked before any file is created. A refusal when replace is false
        // therefore leaves all existing files untouched.
        if (QFile::exists(file)) {
            if (!replace)
                throw Error(QStringLiteral("O banco de dados %1 já existe.").arg(mainFile));
            if (!QFile::remove(file))
                throw Error(QStringLiteral("Não foi possível substituir o arquivo %1.").arg(file));
        }
    }
    try {
        for (const QString &file : files) {
            QFile f(file);
            // The files are created empty because openAdministrator opens them through a "mode=rw"
            // URI that never creates a file, and it refuses any main or schema file that is
            // missing. NewOnly makes this fail if a file has appeared since the removal above.
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw Error(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(file, f.errorString()));
        }
        // A fresh name keeps this session apart from every other named connection in the process.
        const QString name = QStringLiteral("r213-hostdb-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase admin = SqliteHostDriver::openAdministrator(name, mainFile);
            executeScript(admin, resourceText(QStringLiteral(":/hostdb/sqlite.sql")));
            if (indexes == Indexes::Now)
                createIndexes(admin);
            admin.close();
        }
        // removeDatabase runs only after the block has closed, so the admin handle that still
        // referred to the connection is already gone.
        QSqlDatabase::removeDatabase(name);
    } catch (...) {
        remove(mainFile);
        throw;
    }
}

void SqliteHostSetup::createIndexes(const QSqlDatabase &admin)
{
    executeScript(admin, resourceText(QStringLiteral(":/hostdb/sqlite-indices.sql")));
}

void SqliteHostSetup::setLogin(const QSqlDatabase &admin, const QString &user, const QString &password)
{
    storeHash(admin, QStringLiteral("usuario_banco"), checkedName(user, QStringLiteral("usuário")), password);
}

void SqliteHostSetup::setRolePassword(const QSqlDatabase &admin, const QString &role, const QString &password)
{
    storeHash(admin, QStringLiteral("papel_banco"), checkedName(role, QStringLiteral("papel")), password);
}

void SqliteHostSetup::grantCompany(const QSqlDatabase &admin, const QString &user, qint64 codigoEmpresa)
{
    QSqlQuery q(admin);
    // On a uniqueness conflict, "or ignore" keeps the existing row and its first date. The date is
    // the machine's local date.
    q.prepare(QStringLiteral("insert or ignore into velka.usuario_empresa (usuario, codigo_empresa, data_inclusao) "
                             "values (?, ?, date('now', 'localtime'))"));
    q.addBindValue(checkedName(user, QStringLiteral("usuário")));
    q.addBindValue(codigoEmpresa);
    exec(q);
}

void SqliteHostSetup::setClockOffset(const QSqlDatabase &admin, qint64 seconds)
{
    QSqlQuery q(admin);
    // There is no where clause: every row of the table gets the offset, and an empty table stays
    // unchanged without any error.
    q.prepare(QStringLiteral("update main.relogio_servidor set deslocamento_segundos = ?"));
    q.addBindValue(seconds);
    exec(q);
}
