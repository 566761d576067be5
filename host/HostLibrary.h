#pragma once
// Loads libr213.so with dlopen and resolves its exports, as a host ERP does. No Qt here.
#include "r213.h"

#include <string>

class HostLibrary {
public:
    // path empty: defaultPath().
    explicit HostLibrary(const std::string &path = std::string());
    ~HostLibrary();
    HostLibrary(const HostLibrary &) = delete;
    HostLibrary &operator=(const HostLibrary &) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string &loadError() const { return m_loadError; }
    void unload();

    // Typed from the one declaration in r213.h, so a changed signature fails to compile here.
    decltype(&::DBSyncXE) DBSyncXE = nullptr;
    decltype(&::SetEmpresa) SetEmpresa = nullptr;
    decltype(&::LibExit) LibExit = nullptr;
    decltype(&::R213_UltimoErro) R213_UltimoErro = nullptr;
    decltype(&::R213_EmpresaSessao) R213_EmpresaSessao = nullptr;
    decltype(&::Ex_F_RControlePreEmbarqueV2) Ex_F_RControlePreEmbarqueV2 = nullptr;
    decltype(&::R213_ExportaPDF) R213_ExportaPDF = nullptr;
    decltype(&::R213_ExportaPlanilha) R213_ExportaPlanilha = nullptr;
    decltype(&::R213_ExecutaLaco) R213_ExecutaLaco = nullptr;
    decltype(&::R213_Pesquisa) R213_Pesquisa = nullptr;
    decltype(&::R213_Verifica) R213_Verifica = nullptr;
    decltype(&::R213_Certificados) R213_Certificados = nullptr;
    decltype(&::R213_VerificaAssinatura) R213_VerificaAssinatura = nullptr;

    // The last error the library kept for this thread ("" after a call that succeeded).
    std::string lastError() const { return R213_UltimoErro ? R213_UltimoErro() : std::string(); }

    // R213_LIB when set; else libr213.so beside this program (the build tree), else the installed
    // library of this program's prefix, else the one the dynamic loader finds.
    static std::string defaultPath();
    // The folder this program's file is in (r213-hostdb is installed beside r213-host).
    static std::string programFolder();

private:
    void *m_handle = nullptr;
    std::string m_loadError;
};
