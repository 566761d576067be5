// The library's exported functions. No exception crosses this boundary: each export keeps the error
// text of its thread for R213_UltimoErro(), which is empty after a call that succeeded.
#define R213_BUILDING_LIBRARY
#include "r213.h"

#include "platform/Errors.h"
#include "plugin/Library.h"
#include "platform/app/ProcessExit.h"

#include <QString>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>


namespace {
// A plain buffer, not a std::string: a thread-local with a destructor would keep the library from
// unloading at dlclose.
thread_local char t_lastError[8192];

// Keeps the message as valid UTF-8, cut at a character boundary when it does not fit.
void keepError(const QString &text)
{
    const QByteArray message = text.isEmpty() ? QByteArrayLiteral("Erro desconhecido.") : text.toUtf8();
    size_t n = std::min(size_t(message.size()), sizeof t_lastError - 1);
    if (n < size_t(message.size()))
        while (n > 0 && (static_cast<unsigned char>(message.at(qsizetype(n))) & 0xC0) == 0x80)
            --n;
    std::memcpy(t_lastError, message.constData(), n);
    t_lastError[n] = '\0';
}

// What a guarded call gives back: done, failed with its message kept, or (exports only) nothing to write.
enum Outcome : int { Done = 0, Failed = 1, NothingToWrite = 2 };

template<typename F>
Outcome guarded(F &&call)
{
    t_lastError[0] = '\0';
    try {
        call();
        return Done;
    } catch (const EAbort &) {
        keepError(QStringLiteral("Operação cancelada."));
    } catch (const EmptySelection &e) {
        keepError(e.message());
        return NothingToWrite;
    } catch (const Error &e) {
        keepError(e.message());
    } catch (const std::bad_alloc &) {
        keepError(QStringLiteral("Memória insuficiente para concluir a operação."));
    } catch (const std::exception &e) {
        // Invalid UTF-8 in a foreign message becomes replacement characters, never broken bytes.
        keepError(QString::fromUtf8(e.what()));
    } catch (...) {
        keepError(QString());
    }
    return Failed;
}

// A call from the host: guarded, and the host's main is running (see ProcessExit::watchFromHost).
template<typename F>
Outcome hostCall(F &&call)
{
    ProcessExit::watchFromHost();
    return guarded(std::forward<F>(call));
}

__attribute__((constructor)) void libraryLoad()
{
    ProcessExit::watch();
    // A failure here must not escape into dlopen; the exports report it when called.
    guarded([] { Library::startUp(); });
}

__attribute__((destructor)) void libraryUnload()
{
    // At process exit there is nothing to give back, and Qt can no longer be torn down safely.
    if (ProcessExit::started())
        return;
    guarded([] { Library::unload(); });
}
} // namespace

void DBSyncXE(void *, void *, const char *parametros) noexcept
{
    hostCall([&] { Library::dbSync(parametros); });
}

void SetEmpresa(double codigo_empresa) noexcept
{
    hostCall([&] { Library::setEmpresa(codigo_empresa); });
}

void LibExit(void) noexcept
{
    hostCall([] { Library::exit(); });
}

const char *R213_UltimoErro(void) noexcept
{
    return t_lastError;
}

void Ex_F_RControlePreEmbarqueV2(void *, unsigned char modal) noexcept
{
    hostCall([&] { Library::openReportWindow(modal != 0); });
}

// The calls that answer into a host buffer carry a failure's message there too; the kept error stays.
static int failedInto(char *saida, int tamanho) noexcept
{
    try {
        Library::copyToHost(QString::fromUtf8(t_lastError), saida, tamanho);
    } catch (...) {
    }
    return -1;
}

int R213_ExportaPDF(const char *parametros) noexcept
{
    return hostCall([&] { Library::exportPdf(parametros); });
}

int R213_ExportaPlanilha(const char *parametros) noexcept
{
    return hostCall([&] { Library::exportSpreadsheet(parametros); });
}

int R213_Pesquisa(const char *parametros, char *saida, int tamanho) noexcept
{
    bool picked = false;
    if (hostCall([&] { picked = Library::pesquisa(parametros, saida, tamanho); }) == Done)
        return picked ? 0 : 1;
    return failedInto(saida, tamanho);
}

int R213_Verifica(const char *conexao, char *saida, int tamanho) noexcept
{
    int rc = 1;
    if (hostCall([&] { rc = Library::verifica(conexao, saida, tamanho); }) == Done)
        return rc;
    return failedInto(saida, tamanho);
}

int R213_Certificados(char *saida, int tamanho) noexcept
{
    int count = 0;
    if (hostCall([&] { count = Library::certificates(saida, tamanho); }) == Done)
        return count;
    return failedInto(saida, tamanho);
}

int R213_VerificaAssinatura(const char *arquivo, char *saida, int tamanho) noexcept
{
    bool valid = false;
    if (hostCall([&] { valid = Library::verifySignature(arquivo, saida, tamanho); }) == Done)
        return valid ? 0 : 1;
    return failedInto(saida, tamanho);
}

void R213_ExecutaLaco(void) noexcept
{
    hostCall([] { Library::runEventLoop(); });
}

double R213_EmpresaSessao(void) noexcept
{
    double company = std::nan("");
    hostCall([&] { company = Library::empresaSessao(); });
    return company;
}
