/*
 * Builds the data module that owns the library's main connection and a second connection derived
 * from it, and runs the session set-up for each new session. The constructor validates the
 * configuration, creates both connections over one shared driver, and attaches RunSessionSetUp to
 * every connect of the main one; MakeSessionConnection attaches the same set-up to a standalone
 * connection. The set-up enables the application role, either through a SCRAM-SHA-256 challenge
 * and answer when the engine's SessaoPapel text binds a proof, or through a single statement. It
 * then applies the language settings and sets the company from the connection's "DEFAULT COMPANY"
 * parameter. The free query functions reach the main connection through Global_Library and throw
 * once it is gone; SaveLog appends lines to a daily file under logFolder.
 */
#include "session/U_Global_Library.h"

#include "platform/Errors.h"
#include "platform/app/DiskFile.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/Query.h"
#include "platform/data/ScramSha256.h"
#include "sql/SqlTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

// mainConnection checks this pointer before GetEmpresaSessao and GetDataHoraServidor use it.
TGlobal_Library *Global_Library = nullptr;

namespace {

// Whole numbers reported as narrow decimals arrive as the narrowest integer; wide decimals as doubles.
void addTypeMapRules(DataTypeMap &map)
{
    // The BCD rules split widths 0–2, 3–4 and 5–8, with the second range pinned to 0, into
    // Shortint, Smallint and Integer; FMTBcd with 1 to 38 in the second range becomes Float, and
    // DateTime maps to itself over any range.
    map.add({FieldType::FMTBcd, 0, 38, 1, 38, FieldType::Float});
    map.add({FieldType::BCD, 0, 2, 0, 0, FieldType::Shortint});
    map.add({FieldType::BCD, 3, 4, 0, 0, FieldType::Smallint});
    map.add({FieldType::BCD, 5, 8, 0, 0, FieldType::Integer});
    map.add({FieldType::DateTime, 0, INT_MAX, 0, INT_MAX, FieldType::DateTime});
}

// The "DEFAULT COMPANY" text as a number with the workstation's decimal separator; group separators
// make it no number, as does anything else that is not plainly one.
double defaultCompany(const QString &text)
{
    // Uses the default locale: under pt_BR "1,5" gives 1.5, while "1.000", "abc", an empty text or
    // a non-finite result give 0.
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

Connection &mainConnection()
{
    // Turns a call after release into a clear error instead of a null dereference.
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit) ou não foi iniciada."));
    return *Global_Library->DBXConnection;
}
} // namespace

TGlobal_Library::TGlobal_Library(LibraryConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("Global_Library"));
    // Runs before anything is built, so a bad configuration leaves no connection behind.
    m_config.validate();
    // Both connections share this driver and therefore one wait limit.
    const std::shared_ptr<ConnectionDriver> driver = m_config.makeDriver();
    DBXConnection = new Connection(QStringLiteral("OracleConnection"), driver, this);
    DBXConnection->setObjectName(QStringLiteral("DBXConnection"));
    DBXConnection->setParam(QStringLiteral("DriverID"), QStringLiteral("Ora"));
    addTypeMapRules(DBXConnection->typeMap());
    // Every connect of the main connection, including reconnects, runs the full session set-up.
    DBXConnection->afterConnect = [this](Connection &c) { DBXConnectionAfterConnect(c); };

    SQLconectionThreads = new Connection(QStringLiteral("OracleConnection"), driver, this);
    SQLconectionThreads->setObjectName(QStringLiteral("SQLconectionThreads"));
    // Starts with empty parameters; SQLconectionThreadsBeforeConnect fills them from the main
    // connection at each connect.
    SQLconectionThreads->setParams(ConnectionParams());
    SQLconectionThreads->beforeConnect = [this](Connection &c) { SQLconectionThreadsBeforeConnect(c); };
    FormCreate();
}

TGlobal_Library::~TGlobal_Library()
{
    // The second connection is closed before the main one; both are QObject children of this
    // module and are deleted with it.
    SQLconectionThreads->close();
    DBXConnection->close();
}

QString TGlobal_Library::sql(const QString &component) const
{
    // Throws through sqlText when the engine has no such component.
    return sqlText(m_config.engine, component);
}

void TGlobal_Library::FormCreate()
{
    SQLconectionThreads->close();
}

void TGlobal_Library::DBXConnectionAfterConnect(Connection &connection)
{
    RunSessionSetUp(connection, m_config);
}

namespace {
QString roleRefusal(const LibraryConfig &config)
{
    // The same refusal is used whenever the answer statement does not report the role as enabled.
    return QStringLiteral("ORA-01979: senha ausente ou inválida para a função %1").arg(config.roleName.toUpper());
}

// The role's keys for a salt and iteration count. RFC 5802 lets a client keep ClientKey and ServerKey
// for the next exchange with the same salt: only a process's first set-up pays for PBKDF2, every
// export session after it answers at once. They stay in memory, beside the password they come from.
ScramSha256::Keys roleKeys(const QString &password, const QByteArray &salt, int iterations)
{
    struct Kept {
        QString password;
        QByteArray salt;
        int iterations;
        ScramSha256::Keys keys;
    };
    static QMutex mutex;
    // Most recent first and at most four entries. The lookup runs under the lock, but derive runs
    // outside it, so two threads that miss at the same time may both derive and store the same
    // entry.
    static std::deque<Kept> kept;
    {
        const QMutexLocker lock(&mutex);
        for (const Kept &k : kept)
            if (k.iterations == iterations && k.salt == salt && k.password == password)
                return k.keys;
    }
    ScramSha256::Keys keys = ScramSha256::derive(password, salt, iterations);
    const QMutexLocker lock(&mutex);
    kept.push_front({password, salt, iterations, keys});
    // A fifth distinct salt, password or count pushes out the oldest entry.
    if (kept.size() > 4)
        kept.pop_back();
    return keys;
}

// The role's password proven without sending it (SCRAM-SHA-256): the engine's first statement takes
// a nonce of ours and hands out the salt, the iterations and a one-time challenge; the answer is the
// proof of ScramSha256.h, and the server's signature in return proves that it holds the verifier.
void answerRoleChallenge(Connection &connection, const LibraryConfig &config, const QStringList &statements)
{
    // The SessaoPapel text must split into exactly the challenge statement and the answer
    // statement.
    if (statements.size() != 2)
        throw Error(QStringLiteral("Comando SessaoPapel do motor %1 incompleto.").arg(config.engine));
    const QString server = connection.driver().serverName(connection.params());
    const QString role = config.roleName.toUpper();
    QByteArray clientNonce(24, Qt::Uninitialized);
    // 24 random bytes written as six 32-bit words and sent as 48 hex characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(clientNonce.data()), clientNonce.size() / 4);
    QByteArray salt, nonce;
    qint64 iterations = 0;
    {
        Query challenge(&connection);
        challenge.setSql(statements.at(0));
        challenge.paramByName(QStringLiteral("papel")).value = config.roleName;
        challenge.paramByName(QStringLiteral("cliente")).value = QString::fromLatin1(clientNonce.toHex());
        challenge.open();
        salt = QByteArray::fromHex(challenge.fieldByName(QStringLiteral("SAL")).asString().toLatin1());
        iterations = challenge.fieldByName(QStringLiteral("ITERACOES")).value().toInt64();
        nonce = QByteArray::fromHex(challenge.fieldByName(QStringLiteral("DESAFIO")).asString().toLatin1());
    }
    // A server that asks for too little work would make a logged exchange cheap to guess from; one
    // that asks for too much would stall the caller.
    if (!ScramSha256::acceptableIterations(iterations)) {
        const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
        throw EDatabaseError(QStringLiteral("O servidor de banco de dados %1 pediu %2 iterações para a senha do papel %3; "
                                            "a biblioteca aceita de %4 a %5. Grave a senha do papel de novo no servidor "
                                            "(r213-hostdb papel).")
                                 .arg(server, brazil.toString(iterations), role,
                                      brazil.toString(ScramSha256::minimumIterations),
                                      brazil.toString(ScramSha256::maximumIterations)));
    }
    // 16 bytes means at least 32 hex characters from the server for each value.
    if (salt.size() < 16 || nonce.size() < 16)
        throw EDatabaseError(QStringLiteral("O servidor de banco de dados %1 mandou um desafio inválido para o papel %2 "
                                            "(sal ou desafio curto demais).")
                                 .arg(server, role));
    const ScramSha256::Keys keys = roleKeys(config.rolePassword, salt, int(iterations));
    // The client nonce, server nonce, salt and count bound into this message make the proof valid
    // for this exchange only.
    const QByteArray message = ScramSha256::authMessage(config.roleName, clientNonce, nonce, salt, int(iterations));

    qint64 enabled = 0;
    QByteArray signature;
    try {
        Query answer(&connection);
        answer.setSql(statements.at(1));
        answer.paramByName(QStringLiteral("papel")).value = config.roleName;
        answer.paramByName(QStringLiteral("desafio")).value = QString::fromLatin1(nonce.toHex());
        answer.paramByName(QStringLiteral("prova")).value = QString::fromLatin1(ScramSha256::clientProof(keys, message).toHex());
        answer.open();
        enabled = answer.fieldByName(QStringLiteral("HABILITADO")).value().toInt64();
        signature = QByteArray::fromHex(answer.fieldByName(QStringLiteral("ASSINATURA")).asString().toLatin1());
    } catch (...) {
        // The proof was sent and its check did not end: the session goes, and with it the challenge,
        // which is bound to that session, so that nothing of this exchange can be answered again.
        connection.close();
        throw;
    }
    // Any value but 1 counts as refusal.
    if (enabled != 1)
        throw EDatabaseError(roleRefusal(config));
    // The expected signature is recomputed from the cached ServerKey and compared with sameBytes;
    // on a mismatch the session is closed so that no one keeps using it with the role.
    if (!ScramSha256::sameBytes(signature, ScramSha256::serverSignature(keys.serverKey, message))) {
        connection.close();
        throw EDatabaseError(QStringLiteral("O servidor de banco de dados %1 não comprovou que conhece a senha do papel %2 "
                                            "(a assinatura do servidor não confere); a conexão foi encerrada. Verifique se "
                                            "o endereço leva ao servidor certo e se a senha do papel foi gravada nele com "
                                            "r213-hostdb.")
                                 .arg(server, role));
    }
}

} // namespace

void EnableRole(Connection &connection, const LibraryConfig &config)
{
    QString role = sqlText(config.engine, QStringLiteral("SessaoPapel"));
    // A "prova" parameter in the engine's text selects the challenge path; any other text is run
    // as one statement.
    if (parameterNames(role).contains(QStringLiteral("prova"), Qt::CaseInsensitive)) {
        answerRoleChallenge(connection, config, splitStatements(role));
        return;
    }
    Statement statement(&connection);
    // Engines that cannot bind the role statement get the validated, quoted values written in.
    role.replace(QStringLiteral("%PAPEL%"), config.roleName);
    role.replace(QStringLiteral("%SENHA%"), config.rolePassword);
    statement.setSql(role);
    if (Param *p = statement.params().find(QStringLiteral("papel")))
        p->value = config.roleName;
    if (Param *p = statement.params().find(QStringLiteral("senha")))
        p->value = config.rolePassword;
    statement.execute();
}

void RunSessionSetUp(Connection &connection, const LibraryConfig &config)
{
    // Each execute throws on failure, so a step runs only if the ones before it succeeded.
    EnableRole(connection, config);

    Statement statement(&connection);
    statement.setSql(sqlText(config.engine, QStringLiteral("SessaoNls")));
    statement.execute();

    statement.setSql(sqlText(config.engine, QStringLiteral("SetEmpresa")));
    statement.paramByName(QStringLiteral("empresa")).dataType = FieldType::Float;
    // A connection without a "DEFAULT COMPANY" line yields empty text and therefore company 0.
    statement.paramByName(QStringLiteral("empresa")).value = defaultCompany(connection.params().value(kDefaultCompany));
    statement.execute();
}

std::unique_ptr<Connection> MakeSessionConnection(const LibraryConfig &config, const ConnectionParams &params)
{
    // Not parented and never validated here; the caller owns the connection through the
    // unique_ptr.
    auto connection = std::make_unique<Connection>(QStringLiteral("OracleConnection"), config.makeDriver());
    addTypeMapRules(connection->typeMap());
    connection->setParams(params);
    // The configuration is captured by value, so the connection keeps its own copy after the
    // caller's goes away.
    connection->afterConnect = [config](Connection &c) { RunSessionSetUp(c, config); };
    return connection;
}

bool PermissaoEmpresa(Connection &connection, const QString &engine, double codigo_empresa)
{
    Query query(&connection);
    query.setSql(sqlText(engine, QStringLiteral("PermissaoEmpresa")));
    Param &empresa = query.paramByName(QStringLiteral("empresa"));
    empresa.dataType = FieldType::Float;
    empresa.value = codigo_empresa;
    query.open();
    const Field &permitido = query.fieldByName(QStringLiteral("PERMITIDO"));
    // A null or any value other than 1 means no permission.
    return !permitido.isNull() && permitido.value().toInt64() == 1;
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(Connection &connection)
{
    // Copied at each connect, so later changes to the main connection's parameters are picked up.
    ConnectionParams params = DBXConnection->params();
    params.setValue(QStringLiteral("EnableBCD"), QStringLiteral("False"));
    connection.setParams(params);
}

void TGlobal_Library::SetEmpresa(double codigo_empresa)
{
    Statement statement(DBXConnection);
    // Uses the same SetEmpresa text as the set-up, so it replaces the company set at connect for
    // the main session.
    statement.setSql(sql(QStringLiteral("SetEmpresa")));
    Param &empresa = statement.paramByName(QStringLiteral("empresa"));
    empresa.dataType = FieldType::Float;
    empresa.value = codigo_empresa;
    statement.execute();
}

QString TGlobal_Library::logFolder()
{
    // Resolves the running executable rather than the library, so logs go beside the host program.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(program).absolutePath() + QStringLiteral("/LogPDV/");
}

void TGlobal_Library::SaveLog(const QString &msg, const QString &Nome)
{
    // The prefix names a file inside LogPDV and nothing else.
    if (Nome.contains(QLatin1Char('/')) || Nome.contains(QLatin1Char('\\')) || Nome.contains(QLatin1String(".."))
        || Nome.contains(QChar(0)))
        throw Error(QStringLiteral("Nome de arquivo de log inválido: \"%1\". Use um nome sem pastas.").arg(Nome));
    const QString folder = logFolder();
    // If the folder cannot be made, nothing is written and nothing is thrown; every later failure
    // throws.
    if (!QDir().mkpath(folder))
        return;
    const QString day = clock().toString(QStringLiteral("yyMMdd"));
    // yyMMdd gives six digits, so an empty Nome produces Notificacoes_, then those digits, then
    // .txt, one file per day.
    const QString fileName = (Nome.isEmpty() ? QStringLiteral("Notificacoes_") : Nome) + day + QStringLiteral(".txt");

    QString text;
    // INICIO is checked first, so a message containing both markers gets the single line break;
    // neither marker line gets a timestamp.
    if (msg.contains(QLatin1String("INICIO")))
        text = msg + QStringLiteral("\r\n");
    else if (msg.contains(QLatin1String("FIM")))
        text = msg + QStringLiteral("\r\n\r\n");
    else
        text = clock().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" - ") + msg + QStringLiteral("\r\n");

    // Opening, every write and the close checked; a failure says the file and the system's cause.
    const QString path = folder + fileName;
    const auto failed = [&path](int code) {
        return EInOutError(QStringLiteral("Erro de entrada/saída %1 no arquivo de log \"%2\": %3.")
                               .arg(code).arg(path, systemErrorText(code)),
                           code);
    };
    // O_APPEND adds every write at the end of the file; a new file gets 0666 reduced by the
    // process umask.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw failed(errno);
    const QByteArray bytes = text.toLocal8Bit();
    // writeAll returns a non-zero error code on failure; the descriptor is closed before the
    // throw.
    if (const int code = writeAll(fd, bytes.constData(), bytes.size())) {
        ::close(fd);
        throw failed(code);
    }
    if (::close(fd) != 0)
        throw failed(errno);
}

Variant GetEmpresaSessao()
{
    Query query(&mainConnection());
    query.setSql(Global_Library->sql(QStringLiteral("GetEmpresa")));
    query.open();
    const Field &empresa = query.fieldByName(QStringLiteral("EMPRESA"));
    // A null company reads as 0.
    return Variant(empresa.isNull() ? 0 : int(empresa.value().toInt64()));
}

QDateTime GetDataHoraServidor()
{
    Query query(&mainConnection());
    query.setSql(Global_Library->sql(QStringLiteral("DataHoraServidor")));
    query.open();
    const QDateTime value = query.fieldByName(QStringLiteral("Data")).asDateTime();
    query.close();
    return value;
}
