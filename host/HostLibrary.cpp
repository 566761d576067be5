/*
 * Loads a shared library with dlopen and resolves its exported functions into member pointers. The
 * path comes from the constructor argument or, when that is empty, from defaultPath, which tries
 * R213_LIB, then two files relative to the running program, then a bare name. A failed load, or
 * any of four required symbols missing, records m_loadError and leaves no handle; the other nine
 * pointers may stay null. unload, also run by the destructor, closes the handle and nulls it.
 */
#include "HostLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

std::string HostLibrary::programFolder()
{
    char exe[PATH_MAX] = {};
    // readlink does not add a terminating NUL, so only the n returned bytes are used; on failure
    // the path is empty, rfind finds no slash, and "." is returned, while /opt/x/bin/app gives
    // /opt/x/bin.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, size_t(n)) : std::string();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string HostLibrary::defaultPath()
{
    // An empty R213_LIB counts as unset.
    if (const char *env = std::getenv("R213_LIB"); env && *env)
        return env;
    // In the build tree the library sits beside the program; installed (or unpacked from the
    // packages into any folder) it sits in the library folder of the same prefix.
    const std::string folder = programFolder();
    for (const std::string &candidate : {folder + "/libr213.so", folder + "/" R213_LIBDIR_FROM_BINDIR "/libr213.so.0"})
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    return "libr213.so.0"; // the dynamic loader's own search
}

HostLibrary::HostLibrary(const std::string &path)
{
    const std::string file = path.empty() ? defaultPath() : path;
    // RTLD_NOW makes unresolved dependencies fail here, not at the first call.
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *e = dlerror();
        m_loadError = e ? e : "dlopen falhou";
        return;
    }
    auto resolve = [this](auto &fn, const char *name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(m_handle, name)); };
    resolve(DBSyncXE, "DBSyncXE");
    resolve(SetEmpresa, "SetEmpresa");
    resolve(LibExit, "LibExit");
    resolve(R213_UltimoErro, "R213_UltimoErro");
    resolve(R213_EmpresaSessao, "R213_EmpresaSessao");
    resolve(Ex_F_RControlePreEmbarqueV2, "Ex_F_RControlePreEmbarqueV2");
    resolve(R213_ExportaPDF, "R213_ExportaPDF");
    resolve(R213_ExportaPlanilha, "R213_ExportaPlanilha");
    resolve(R213_ExecutaLaco, "R213_ExecutaLaco");
    resolve(R213_Pesquisa, "R213_Pesquisa");
    resolve(R213_Verifica, "R213_Verifica");
    resolve(R213_Certificados, "R213_Certificados");
    resolve(R213_VerificaAssinatura, "R213_VerificaAssinatura");
    // Only these four are required.
    if (!DBSyncXE || !SetEmpresa || !LibExit || !R213_UltimoErro) {
        m_loadError = "a biblioteca não exporta DBSyncXE, SetEmpresa, LibExit e R213_UltimoErro";
        unload();
    }
}

HostLibrary::~HostLibrary()
{
    unload();
}

void HostLibrary::unload()
{
    if (m_handle)
        dlclose(m_handle);
    // Nulling the handle makes a second unload, or the destructor after a failed load, do nothing.
    m_handle = nullptr;
}
