// The library's exported functions. No exception crosses this boundary: each export keeps the error
// text of its thread for R213_UltimoErro(), which is empty after a call that succeeded.
#include "platform/Errors.h"
#include "plugin/Library.h"

#include <cmath>
#include <cstring>
#include <string>

#define R213_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// A plain buffer, not a std::string: a thread-local with a destructor would keep the library from
// unloading at dlclose.
thread_local char t_lastError[8192];

void keepError(const std::string &text)
{
    const std::string message = text.empty() ? std::string("Erro desconhecido.") : text;
    const size_t n = std::min(message.size(), sizeof t_lastError - 1);
    std::memcpy(t_lastError, message.data(), n);
    t_lastError[n] = '\0';
}

template<typename F>
bool guarded(F &&call)
{
    t_lastError[0] = '\0';
    try {
        call();
        return true;
    } catch (const EAbort &) {
        keepError("Operação cancelada.");
    } catch (const Error &e) {
        keepError(e.message().toStdString());
    } catch (const std::exception &e) {
        keepError(e.what());
    } catch (...) {
        keepError(std::string());
    }
    return false;
}

__attribute__((constructor)) void libraryLoad()
{
    Library::startUp();
}

__attribute__((destructor)) void libraryUnload()
{
    try {
        Library::unload();
    } catch (...) {
    }
}
} // namespace

R213_EXPORT void DBSyncXE(void *, void *, const char *parametros)
{
    guarded([&] { Library::dbSync(parametros); });
}

R213_EXPORT void SetEmpresa(double codigo_empresa)
{
    guarded([&] { Library::setEmpresa(codigo_empresa); });
}

R213_EXPORT void LibExit(void)
{
    guarded([] { Library::exit(); });
}

R213_EXPORT const char *R213_UltimoErro(void)
{
    return t_lastError;
}

R213_EXPORT void Ex_F_RControlePreEmbarqueV2(void *, unsigned char modal)
{
    guarded([&] { Library::openReportWindow(modal != 0); });
}

// Runs the report straight to a PDF file (EMPRESA, DATA dd/mm/yyyy, DESTINO, PEDIDO, ARQUIVO lines);
// 0 on success, non-zero with R213_UltimoErro() set otherwise.
R213_EXPORT int R213_ExportaPDF(const char *parametros)
{
    return guarded([&] { Library::exportPdf(parametros); }) ? 0 : 1;
}

// For hosts without an event loop of their own: runs the library's until its last window closes.
R213_EXPORT void R213_ExecutaLaco(void)
{
    guarded([] { Library::runEventLoop(); });
}

// The session's current company, for hosts that show it; NaN with R213_UltimoErro() set on failure.
R213_EXPORT double R213_EmpresaSessao(void)
{
    double company = std::nan("");
    guarded([&] { company = Library::empresaSessao(); });
    return company;
}
