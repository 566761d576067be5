#pragma once
// Loads libr213.so with dlopen and resolves its exports, as a host ERP does. No Qt here.
#include <string>

class HostLibrary {
public:
    // path empty: libr213.so beside this program, or R213_LIB when set.
    explicit HostLibrary(const std::string &path = std::string());
    ~HostLibrary();
    HostLibrary(const HostLibrary &) = delete;
    HostLibrary &operator=(const HostLibrary &) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string &loadError() const { return m_loadError; }
    void unload();

    void (*DBSyncXE)(void *, void *, const char *) = nullptr;
    void (*SetEmpresa)(double) = nullptr;
    void (*LibExit)() = nullptr;
    const char *(*R213_UltimoErro)() = nullptr;
    double (*R213_EmpresaSessao)() = nullptr;
    void (*Ex_F_RControlePreEmbarqueV2)(void *, unsigned char) = nullptr;
    int (*R213_ExportaPDF)(const char *) = nullptr;
    void (*R213_ExecutaLaco)() = nullptr;
    int (*R213_Pesquisa)(const char *, char *, int) = nullptr;

    // The last error the library kept for this thread ("" after a call that succeeded).
    std::string lastError() const { return R213_UltimoErro ? R213_UltimoErro() : std::string(); }

    static std::string defaultPath();

private:
    void *m_handle = nullptr;
    std::string m_loadError;
};
