#include "SqliteHostDriver.h"

#include "HostNames.h"
#include "HostRoutines.h"
#include "PasswordHash.h"
#include "platform/Errors.h"
#include "platform/data/Connection.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

namespace {
const QString loginRefused = QStringLiteral("ORA-01017: usuário/senha inválidos; logon negado");

// A URI that opens an existing file read-write and never creates one.
QString existingFileUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=rw");
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw EDatabaseError(q.lastError().text());
}

void checkLogin(const QSqlDatabase &db, const QString &user, const QString &password)
{
    if (user.isEmpty() || password.isEmpty())
        throw EDatabaseError(loginRefused);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select sal, hash, iteracoes from main.usuario_banco where nome = ?")))
        throw EDatabaseError(q.lastError().text());
    q.addBindValue(user);
    if (!q.exec())
        throw EDatabaseError(q.lastError().text());
    PasswordHash stored;
    if (q.next())
        stored = PasswordHash{q.value(0).toByteArray(), q.value(1).toByteArray(), q.value(2).toInt()};
    if (!stored.matches(password))
        throw EDatabaseError(loginRefused);
}
} // namespace

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString SqliteHostDriver::schemaFile(const QString &mainFile, const QString &schema)
{
    return mainFile + QLatin1Char('.') + schema;
}

QSqlDatabase SqliteHostDriver::open(const QString &connectionName, const ConnectionParams &params)
{
    return openSession(connectionName, params.value(QStringLiteral("Database")), m_access,
                       Connection::trimmedValue(params.value(QStringLiteral("User_Name"))).toUpper(),
                       params.value(QStringLiteral("Password")), waitLimit());
}

bool SqliteHostDriver::isWaitLimit(const QSqlError &error) const
{
    // SQLite's busy and locked codes: another session held the file past the wait limit.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6;
}

QString SqliteHostDriver::explainError(const QSqlError &error, const ConnectionParams &params) const
{
    // SQLite's own texts are English: the sentence the user reads comes first, SQLite's text after it.
    const QString database = Connection::trimmedValue(params.value(QStringLiteral("Database")));
    const QString detail = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                     : error.databaseText().trimmed();
    const int code = error.nativeErrorCode().toInt() & 0xff; // extended codes keep the primary one in the low byte
    QString sentence;
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        sentence = QStringLiteral("O banco de dados %1 ficou ocupado por outra sessão além da espera máxima de %2 s "
                                  "([banco] espera_maxima da configuração). Verifique se outro programa está gravando "
                                  "nesse arquivo e tente de novo; nada foi gravado desta vez.")
                       .arg(database)
                       .arg(waitLimit());
        break;
    case 13: // SQLITE_FULL
        sentence = QStringLiteral("Não há mais espaço no disco do banco de dados %1: libere espaço e tente de novo; "
                                  "nada foi gravado desta vez.").arg(database);
        break;
    case 8: // SQLITE_READONLY
        sentence = QStringLiteral("O banco de dados %1 não aceita gravação (arquivo ou pasta somente leitura): confira "
                                  "as permissões e tente de novo.").arg(database);
        break;
    case 10: // SQLITE_IOERR
    case 14: // SQLITE_CANTOPEN
        sentence = QStringLiteral("Erro de leitura ou gravação no arquivo do banco de dados %1: confira o disco e as "
                                  "permissões e tente de novo.").arg(database);
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        sentence = QStringLiteral("O arquivo do banco de dados %1 está danificado ou não é um banco de dados do "
                                  "sistema: consulte o administrador.").arg(database);
        break;
    default:
        return QString(); // no cause of its own: describeError puts the step first
    }
    return detail.isEmpty() ? sentence : QStringLiteral("%1\nDetalhe: %2").arg(sentence, detail);
}

QString SqliteHostDriver::describeError(const QSqlError &error, const ConnectionParams &) const
{
    // Qt's sentence for the step that failed (in the user's language) first, SQLite's English after it.
    const QString step = error.driverText().trimmed();
    const QString detail = error.databaseText().trimmed();
    if (step.isEmpty() || detail.isEmpty())
        return QString();
    return QStringLiteral("%1.\nDetalhe: %2").arg(step.endsWith(QLatin1Char('.')) ? step.chopped(1) : step, detail);
}

QSqlDatabase SqliteHostDriver::openAdministrator(const QString &connectionName, const QString &mainFile)
{
    return openSession(connectionName, mainFile, Access::Administrator, QString(), QString(), 5);
}

QSqlDatabase SqliteHostDriver::openSession(const QString &connectionName, const QString &mainFile, Access access,
                                           const QString &user, const QString &password, int waitSeconds)
{
    if (mainFile.isEmpty())
        throw EDatabaseError(QStringLiteral("Banco de dados não informado."));
    if (!QFileInfo(mainFile).isFile())
        throw EDatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(mainFile));
    for (const QString &schema : HostNames::schemaNames()) {
        if (!QFileInfo(schemaFile(mainFile, schema)).isFile())
            throw EDatabaseError(QStringLiteral("Arquivo do esquema %1 não encontrado: %2")
                                     .arg(schema.toUpper(), schemaFile(mainFile, schema)));
    }
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        if (!db.isValid())
            throw EDatabaseError(QStringLiteral("Driver de banco de dados QSQLITE não disponível."));
        // Another session writing is waited for up to the wait limit before "database is locked".
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(qint64(waitSeconds) * 1000));
        db.setDatabaseName(existingFileUri(mainFile));
        if (!db.open())
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                                     .arg(mainFile, db.lastError().text()));
        QSqlQuery q(db);
        // SQLite opens any file lazily: read it once so a file that is no database is named as such.
        if (!q.exec(QStringLiteral("select count(*) from main.sqlite_master")))
            throw EDatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados do sistema ou está danificado "
                                                "(%2). Confira o SERVER NAME enviado pelo sistema.")
                                     .arg(mainFile, q.lastError().databaseText()));
        for (const QString &schema : HostNames::schemaNames()) {
            // The schema names are our own constants; only the file name is bound.
            if (!q.prepare(QStringLiteral("attach database ? as %1").arg(schema)))
                throw EDatabaseError(q.lastError().text());
            q.addBindValue(existingFileUri(schemaFile(mainFile, schema)));
            if (!q.exec())
                throw EDatabaseError(QStringLiteral("Não foi possível anexar o esquema %1: %2")
                                         .arg(schema.toUpper(), q.lastError().text()));
        }
        // The session keeps the pages a report run reads (a few MB at plant scale) instead of reading
        // them from the files again on every run; the cache grows only as pages are read.
        for (const QString &schema : HostNames::schemaNames())
            run(q, QStringLiteral("pragma %1.cache_size = -16384").arg(schema));
        // Scratch keys are private to the session: a TEMP table lives and dies with this handle.
        run(q, QStringLiteral("create temp table clausula_in (chave integer not null, numero integer not null)"));
        run(q, QStringLiteral("create index temp.clausula_in_chave_numero on clausula_in (chave, numero)"));

        auto session = std::make_shared<HostSession>();
        session->db = sqliteHandle(db);
        if (!session->db)
            throw EDatabaseError(QStringLiteral("Driver QSQLITE sem acesso ao SQLite."));
        for (const QString &schema : HostNames::schemaNames()) {
            run(q, QStringLiteral("select lower(name) from %1.sqlite_master where type = 'table'").arg(schema));
            while (q.next())
                session->hostTables.insert(q.value(0).toString().toUtf8());
        }
        if (access == Access::Login) {
            checkLogin(db, user, password);
            session->user = user;
        } else {
            session->user = QStringLiteral("SYSTEM");
            session->roleEnabled = true;
        }
        q.finish();
        HostRoutines::install(session->db, session);
        if (access == Access::Login)
            HostRoutines::installAuthorizer(session->db, session.get());
        return db;
    } catch (const OracleError &e) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QString::fromUtf8(e.what()));
    } catch (...) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}
