#include "plugin/Library.h"

#include "engine/HostDrivers.h"
#include "integration/UMapeamentoDadosParaJSON.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/app/ProcessExit.h"
#include "platform/data/Query.h"
#include "platform/data/WaitWatch.h"
#include "platform/report/PdfSignature.h"
#include "platform/report/ReportFileNames.h"
#include "plugin/ExportRequest.h"
#include "plugin/ExportSessions.h"
#include "plugin/HandOff.h"
#include "plugin/Verifica.h"
#include "reports/R213Run.h"
#include "reports/U_RControlePreEmbarqueV2.h"
#include "search/C_PesquisaGlobal7.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QThread>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// What a headless export needs to open a session of its own on any thread: the configuration and
// the connection parameters of the last hand-off. Written on the loading thread, read anywhere.
struct SessionSource {
    LibraryConfig config;
    ConnectionParams params;
    std::uint64_t number; // changes with the hand-off or the configuration: kept sessions of another are stale
};
std::mutex g_sourceMutex;
std::optional<SessionSource> g_source;
std::uint64_t g_sourceNumber = 0;
bool g_configChanged = true; // a data module was (re)created since the source was last set
// The last hand-off was refused: nothing runs as the earlier user until a valid one arrives.
bool g_handOffRefused = false;

const QString &refusedHandOffMessage()
{
    static const QString message =
        QStringLiteral("Nenhuma conexão válida foi entregue à biblioteca: o último texto de conexão (DBSyncXE) foi "
                       "recusado. Entre no sistema de novo ou chame DBSyncXE com um texto válido.");
    return message;
}

// Owns the data module; Global_Library is the library-wide reference to it.
ProcessExit::LoadedLifetime<TGlobal_Library> g_dataModule;

void createDataModule()
{
    {
        const std::lock_guard<std::mutex> lock(g_sourceMutex);
        g_configChanged = true; // the configuration is read again
    }
    g_dataModule.owner() = std::make_unique<TGlobal_Library>(LibraryConfig::load());
    Global_Library = g_dataModule.owner().get();
}

// The reference is emptied before the module is destroyed.
void destroyDataModule()
{
    Global_Library = nullptr;
    g_dataModule.owner().reset();
}

// The export sessions kept between exports, for the library's loaded life.
ProcessExit::LoadedLifetime<ExportSessions> g_exportSessions;

ExportSessions &exportSessions()
{
    if (!g_exportSessions.owner())
        throw Error(QStringLiteral("A biblioteca R213 não foi iniciada: carregue-a de novo."));
    return *g_exportSessions.owner();
}

// Sets what export sessions connect with; any change closes the sessions kept for the old one.
void setSessionSource(const TGlobal_Library *module, const ConnectionParams *params)
{
    std::uint64_t dropped = 0;
    {
        const std::lock_guard<std::mutex> lock(g_sourceMutex);
        const bool same = module && params && g_source && !g_configChanged && g_source->params == *params;
        if (!same) {
            ++g_sourceNumber;
            dropped = g_sourceNumber;
        }
        if (module && params)
            g_source = SessionSource{module->config(), *params, g_sourceNumber};
        else
            g_source.reset();
        g_configChanged = false;
    }
    if (dropped && g_exportSessions.owner())
        exportSessions().dropAll(dropped);
}

SessionSource sessionSource()
{
    const std::lock_guard<std::mutex> lock(g_sourceMutex);
    if (g_handOffRefused)
        throw Error(refusedHandOffMessage());
    if (!g_source)
        throw Error(QStringLiteral("A biblioteca ainda não recebeu a conexão: chame DBSyncXE antes de exportar."));
    return *g_source;
}

// Windows, the application object and the main connection belong to the thread that loaded the library.
void requireLibraryThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        throw Error(QStringLiteral("Esta função da biblioteca R213 só pode ser chamada na thread que carregou a "
                                   "biblioteca (a thread da interface). Exportações para PDF e planilha podem "
                                   "ser feitas de qualquer thread."));
}

TGlobal_Library &dataModule()
{
    requireLibraryThread();
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit): carregue-a de novo."));
    return *Global_Library;
}

// The data module for work done as the handed-over user: refused while the last hand-off was refused.
TGlobal_Library &handedOverModule()
{
    TGlobal_Library &module = dataModule();
    bool refused = false;
    {
        const std::lock_guard<std::mutex> lock(g_sourceMutex);
        refused = g_handOffRefused;
    }
    if (refused)
        throw Error(refusedHandOffMessage());
    return module;
}

void setHandOffRefused(bool refused)
{
    const std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_handOffRefused = refused;
}

// A refused hand-off must not leave the earlier user's session in use: a host that ignores the error
// would go on printing as that user. The main connection closes and forgets its credentials, and every
// kept export session closes with the session source.
void dropIdentity(TGlobal_Library &module)
{
    Connection &connection = *module.DBXConnection;
    connection.close();
    for (const QString &name : {QStringLiteral("Database"), QStringLiteral("User_Name"), QStringLiteral("Password"),
                                kDefaultCompany})
        connection.removeParam(name);
    setSessionSource(nullptr, nullptr);
    setHandOffRefused(true);
}

// The four values of a hand-off text, each within its bound; raises for a text that is refused.
struct HandOffValues {
    QString database, user, password, company;
};

// Opens a connection; a failed connect says which database it tried and what to check. A server that
// did not answer, or that ended the session while it was set up, is said as such: the login was not
// at fault.
void openConnection(Connection &connection)
{
    try {
        connection.open();
    } catch (const EDatabaseTimeout &) {
        throw;
    } catch (const EConnectionLost &) {
        throw;
    } catch (const EDatabaseError &e) {
        if (connection.connected())
            throw; // the session set-up failed: its own message says which step
        QString reason = e.message().trimmed();
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        throw EDatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados \"%1\": %2. Verifique o "
                                            "servidor, o usuário e a senha enviados pelo sistema.")
                                 .arg(Connection::trimmedValue(connection.params().value(QStringLiteral("Database"))),
                                      reason));
    }
}

QString handOffValue(const HandOff &handOff, const QString &name)
{
    const QString value = handOff.value(name);
    if (value.size() > kMaxParameterValue)
        throw Error(QStringLiteral("O valor de %1 no texto de conexão é longo demais (mais de %2 caracteres).")
                        .arg(name).arg(kMaxParameterValue));
    return value;
}

HandOffValues readHandOff(const char *handOffText)
{
    const HandOff handOff(boundedHostText(handOffText, QStringLiteral("O texto de conexão")));
    return {handOffValue(handOff, QStringLiteral("SERVER NAME")), handOffValue(handOff, QStringLiteral("USER NAME")),
            handOffValue(handOff, QStringLiteral("PASSWORD")), handOffValue(handOff, kDefaultCompany)};
}

// The sentence of an export whose selection has no rows.
QString emptySelectionMessage(const R213Selection &selection)
{
    QString what = QStringLiteral("a empresa %1, destino %2, data %3")
                       .arg(selection.codigo_empresa, 0, 'f', 0)
                       .arg(selection.id_destino_abate, 0, 'f', 0)
                       .arg(selection.data.toString(QStringLiteral("dd/MM/yyyy")));
    if (selection.sequencial_pedido != 0)
        what += QStringLiteral(", pedido %1").arg(selection.sequencial_pedido, 0, 'f', 0);
    return QStringLiteral("Nenhum registro para %1: o arquivo não foi gravado.").arg(what);
}

// One export on a session: opened and set up when new, the company's permission, the run, the writer.
int runOnSession(Connection &connection, const SessionSource &source, const ExportRequest &request,
                 const Library::HeadlessWriter &write)
{
    openConnection(connection);
    if (!PermissaoEmpresa(connection, source.config.engine, request.selection.codigo_empresa))
        throw Error(QStringLiteral("O usuário %1 não tem permissão para a empresa %2: o relatório não foi gerado.")
                        .arg(Connection::trimmedValue(source.params.value(QStringLiteral("User_Name"))).toUpper())
                        .arg(request.selection.codigo_empresa, 0, 'f', 0));

    R213Run run(&connection, source.config.engine);
    run.execute(request.selection);
    // A blank page or a header-only sheet would pass for a shipment with nothing in it.
    if (run.Q_Relatorio->isEmpty())
        throw EmptySelection(emptySelectionMessage(request.selection));
    return write(run, request, source.config);
}

// One export on a leased session, handed back for the next export when it worked or only found no rows.
int exportOn(ExportSessions::Lease &lease, const SessionSource &source, const ExportRequest &request,
             const Library::HeadlessWriter &write)
{
    try {
        const int written = runOnSession(lease.connection(), source, request, write);
        lease.keep();
        return written;
    } catch (const EmptySelection &) {
        lease.keep();
        throw;
    }
}

} // namespace

namespace Library {

void startUp()
{
    g_exportSessions.owner() = std::make_unique<ExportSessions>();
    buildIntegrationMappings();
    registerHostDrivers();
    LibraryApplication::instance().startUp();
    // The data module touches no database here; a bad configuration surfaces at the first call.
    try {
        createDataModule();
    } catch (const Error &) {
        destroyDataModule();
    }
    createSharedSearchDialogs();
}

void exit()
{
    requireLibraryThread();
    releaseSharedSearchDialogs();
    setSessionSource(nullptr, nullptr);
    destroyDataModule();
}

void unload()
{
    releaseSharedSearchDialogs();
    setSessionSource(nullptr, nullptr);
    g_exportSessions.owner().reset();
    destroyDataModule();
    // Every session is closed: the watchdog's thread ends before the library's code goes away.
    WaitWatch::stopThread();
    LibraryApplication::instance().shutDown();
    releaseIntegrationMappings();
}

void dbSync(const char *handOffText)
{
    requireLibraryThread();
    if (!Global_Library) {
        // A configuration that failed at load is read again so that its error reaches the host.
        createDataModule();
    }
    TGlobal_Library &module = dataModule();
    LibraryApplication::instance().mainWindow();
    HandOffValues values;
    try {
        values = readHandOff(handOffText);
    } catch (...) {
        dropIdentity(module);
        throw;
    }
    Connection &connection = *module.DBXConnection;
    connection.setDatabase(values.database);
    connection.setUserName(values.user);
    connection.setPassword(values.password);
    if (values.company.isEmpty())
        connection.removeParam(kDefaultCompany);
    else
        connection.setParam(kDefaultCompany, values.company);
    setHandOffRefused(false);
    setSessionSource(&module, &connection.params());
    openConnection(connection);
}

int verifica(const char *handOffText, char *saida, int tamanho)
{
    requireLibraryThread();
    const HandOffValues values = readHandOff(handOffText);
    LibraryConfig config = LibraryConfig::load();
    config.validate();
    ConnectionParams params;
    params.setValue(QStringLiteral("Database"), Connection::trimmedValue(values.database));
    params.setValue(QStringLiteral("User_Name"), Connection::trimmedValue(values.user));
    params.setValue(QStringLiteral("Password"), Connection::trimmedValue(values.password));
    params.setValue(kDefaultCompany, values.company);
    QStringList lines;
    bool every = true;
    for (const PontoVerificado &p : VerificaBanco(config, params)) {
        lines << p.linha();
        every = every && (p.estado == PontoVerificado::Estado::Ok || p.estado == PontoVerificado::Estado::Aviso);
    }
    copyToHost(lines.join(QLatin1Char('\n')), saida, tamanho);
    return every ? 0 : 1;
}

void setEmpresa(double codigo_empresa)
{
    TGlobal_Library &module = handedOverModule();
    if (!std::isfinite(codigo_empresa) || codigo_empresa != std::floor(codigo_empresa))
        throw Error(QStringLiteral("Código de empresa inválido: %1. Informe um número inteiro.")
                        .arg(codigo_empresa));
    module.SetEmpresa(codigo_empresa);
}

double empresaSessao()
{
    handedOverModule();
    return GetEmpresaSessao().toDouble();
}

void requireScreen()
{
    requireLibraryThread();
    if (LibraryApplication::instance().headless())
        throw Error(QStringLiteral("Não há tela disponível (DISPLAY ausente ou inacessível): a janela não pode ser "
                                   "aberta. Gere o relatório em PDF (R213_ExportaPDF) ou abra-o numa sessão com "
                                   "tela."));
}

void openReportWindow(bool modal)
{
    handedOverModule();
    requireScreen();
    LibraryApplication::instance().mainWindow();
    ShowReportWindow(TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>(), modal);
}

int exportPdf(const char *parameters)
{
    return runHeadless(parameters, {QStringLiteral("pdf"), FileKind::pdf()},
                       [](R213Run &run, const ExportRequest &request, const LibraryConfig &config) {
                           if (!request.sign)
                               return run.exportPdf(request.file);
                           return run.exportSignedPdf(request.file, config.signing(), nullptr);
                       });
}

int exportSpreadsheet(const char *parameters)
{
    return runHeadless(parameters, {QStringLiteral("xlsx"), FileKind::xlsx()},
                       [](R213Run &run, const ExportRequest &request, const LibraryConfig &) {
                           if (request.sign)
                               throw Error(QStringLiteral("ASSINAR=1 vale só para o PDF: a planilha não é assinada."));
                           return run.exportSpreadsheet(request.file);
                       });
}

// Every headless export: the lines checked, this thread's session, the company's permission, the run;
// only the writer differs.
int runHeadless(const char *parameters, const HeadlessFormat &format, const HeadlessWriter &write)
{
    const ExportRequest request = ExportRequest::parse(parameters);
    // Before any database work: an existing file that is not ours stays (said as such), and the file
    // is written under the name the host asked for or not at all (a foreign extension is refused).
    refuseForeignFile(request.file, format.kind);
    ReportFileNames::requireExtension(request.file, format.extension);
    const SessionSource source = sessionSource();
    const auto makeSession = [&source] { return MakeSessionConnection(source.config, source.params); };
    ExportSessions::Lease lease = exportSessions().take(source.number, makeSession);
    try {
        return exportOn(lease, source, request, write);
    } catch (const EDatabaseTimeout &) {
        throw; // another try would wait as long again
    } catch (const EDatabaseError &) {
        // A kept session the server dropped while it idled fails at its first statement, before any
        // file is touched: the export runs once more on a new session. Any other failure ends it.
        if (!lease.reused() || lease.connection().connected())
            throw;
    }
    ExportSessions::Lease fresh = exportSessions().take(source.number, makeSession);
    return exportOn(fresh, source, request, write);
}

void runEventLoop()
{
    requireLibraryThread();
    if (QApplication::topLevelWidgets().isEmpty())
        return;
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
}

} // namespace Library
