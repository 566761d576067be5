#include "HostLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

std::string HostLibrary::defaultPath()
{
    if (const char *env = std::getenv("R213_LIB"); env && *env)
        return env;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, size_t(n)) : std::string();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "/libr213.so";
}

HostLibrary::HostLibrary(const std::string &path)
{
    const std::string file = path.empty() ? defaultPath() : path;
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
    m_handle = nullptr;
}
