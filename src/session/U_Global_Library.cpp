#include "session/U_Global_Library.h"

#include "platform/Errors.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/Query.h"
#include "sql/SqlTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <climits>
#include <cmath>

TGlobal_Library *Global_Library = nullptr;

namespace {

// Whole numbers reported as narrow decimals arrive as the narrowest integer; wide decimals as doubles.
void addTypeMapRules(DataTypeMap &map)
{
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
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

Connection &mainConnection()
{
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit) ou não foi iniciada."));
    return *Global_Library->DBXConnection;
}
} // namespace

TGlobal_Library::TGlobal_Library(LibraryConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("Global_Library"));
    m_config.validate();
    const std::shared_ptr<ConnectionDriver> driver = m_config.makeDriver();
    DBXConnection = new Connection(QStringLiteral("OracleConnection"), driver, this);
    DBXConnection->setObjectName(QStringLiteral("DBXConnection"));
    DBXConnection->setParam(QStringLiteral("DriverID"), QStringLiteral("Ora"));
    addTypeMapRules(DBXConnection->typeMap());
    DBXConnection->afterConnect = [this](Connection &c) { DBXConnectionAfterConnect(c); };

    SQLconectionThreads = new Connection(QStringLiteral("OracleConnection"), driver, this);
    SQLconectionThreads->setObjectName(QStringLiteral("SQLconectionThreads"));
    SQLconectionThreads->setParams(ConnectionParams());
    SQLconectionThreads->beforeConnect = [this](Connection &c) { SQLconectionThreadsBeforeConnect(c); };
    FormCreate();
}

TGlobal_Library::~TGlobal_Library()
{
    SQLconectionThreads->close();
    DBXConnection->close();
}

QString TGlobal_Library::sql(const QString &component) const
{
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

void RunSessionSetUp(Connection &connection, const LibraryConfig &config)
{
    Statement statement(&connection);
    QString role = sqlText(config.engine, QStringLiteral("SessaoPapel"));
    // Engines that cannot bind the role statement get the validated, quoted values written in.
    role.replace(QStringLiteral("%PAPEL%"), config.roleName);
    role.replace(QStringLiteral("%SENHA%"), config.rolePassword);
    statement.setSql(role);
    if (Param *p = statement.params().find(QStringLiteral("papel")))
        p->value = config.roleName;
    if (Param *p = statement.params().find(QStringLiteral("senha")))
        p->value = config.rolePassword;
    statement.execute();

    statement.setSql(sqlText(config.engine, QStringLiteral("SessaoNls")));
    statement.execute();

    statement.setSql(sqlText(config.engine, QStringLiteral("SetEmpresa")));
    statement.paramByName(QStringLiteral("empresa")).dataType = FieldType::Float;
    statement.paramByName(QStringLiteral("empresa")).value = defaultCompany(connection.params().value(kDefaultCompany));
    statement.execute();
}

std::unique_ptr<Connection> MakeSessionConnection(const LibraryConfig &config, const ConnectionParams &params)
{
    auto connection = std::make_unique<Connection>(QStringLiteral("OracleConnection"), config.makeDriver());
    addTypeMapRules(connection->typeMap());
    connection->setParams(params);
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
    return !permitido.isNull() && permitido.value().toInt64() == 1;
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(Connection &connection)
{
    ConnectionParams params = DBXConnection->params();
    params.setValue(QStringLiteral("EnableBCD"), QStringLiteral("False"));
    connection.setParams(params);
}

void TGlobal_Library::SetEmpresa(double codigo_empresa)
{
    Statement statement(DBXConnection);
    statement.setSql(sql(QStringLiteral("SetEmpresa")));
    Param &empresa = statement.paramByName(QStringLiteral("empresa"));
    empresa.dataType = FieldType::Float;
    empresa.value = codigo_empresa;
    statement.execute();
}

QString TGlobal_Library::logFolder()
{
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
    if (!QDir().mkpath(folder))
        return;
    const QString day = clock().toString(QStringLiteral("yyMMdd"));
    const QString fileName = (Nome.isEmpty() ? QStringLiteral("Notificacoes_") : Nome) + day + QStringLiteral(".txt");

    QString text;
    if (msg.contains(QLatin1String("INICIO")))
        text = msg + QStringLiteral("\r\n");
    else if (msg.contains(QLatin1String("FIM")))
        text = msg + QStringLiteral("\r\n\r\n");
    else
        text = clock().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" - ") + msg + QStringLiteral("\r\n");

    QFile file(folder + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const int code = errno;
        throw EInOutError(QStringLiteral("I/O error %1: %2").arg(code).arg(file.errorString()), code);
    }
    const QByteArray bytes = text.toLocal8Bit();
    if (file.write(bytes) != bytes.size()) {
        const int code = errno;
        throw EInOutError(QStringLiteral("I/O error %1: %2").arg(code).arg(file.errorString()), code);
    }
    file.close();
}

Variant GetEmpresaSessao()
{
    Query query(&mainConnection());
    query.setSql(Global_Library->sql(QStringLiteral("GetEmpresa")));
    query.open();
    const Field &empresa = query.fieldByName(QStringLiteral("EMPRESA"));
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
