// The library's exported functions. No exception crosses this boundary: each export keeps the error
// text of its thread for R213_UltimoErro(), which is empty after a call that succeeded.
#include "platform/Errors.h"
#include "plugin/Library.h"

#include <cmath>
#include <string>

#define R213_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
thread_local std::string t_lastError;

template<typename F>
bool guarded(F &&call)
{
    t_lastError.clear();
    try {
        call();
        return true;
    } catch (const EAbort &) {
        t_lastError = "Operação cancelada.";
    } catch (const Error &e) {
        t_lastError = e.message().toStdString();
    } catch (const std::exception &e) {
        t_lastError = e.what();
    } catch (...) {
        t_lastError = "Erro desconhecido.";
    }
    if (t_lastError.empty())
        t_lastError = "Erro desconhecido.";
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
    return t_lastError.c_str();
}

// The session's current company, for hosts that show it; NaN with R213_UltimoErro() set on failure.
R213_EXPORT double R213_EmpresaSessao(void)
{
    double company = std::nan("");
    guarded([&] { company = Library::empresaSessao(); });
    return company;
}
