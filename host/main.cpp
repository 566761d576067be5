// r213-host: a small host program that loads libr213.so and drives its exports, the way the ERP does.
#include "HostLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
int usage()
{
    std::cerr << "uso:\n"
                 "  r213-host conectar --handoff ARQUIVO [--empresa N]\n"
                 "      conecta com o texto de conexão do arquivo, define a empresa (opcional)\n"
                 "      e mostra a empresa da sessão\n";
    return 2;
}

bool readFile(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

// Reports the library's error for the call just made; true when there was one.
bool failed(const HostLibrary &lib, const char *call)
{
    const std::string error = lib.lastError();
    if (error.empty())
        return false;
    std::cerr << call << ": " << error << '\n';
    return true;
}

int connect(const std::vector<std::string> &args)
{
    std::string handOffPath;
    std::string company;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--handoff" && i + 1 < args.size())
            handOffPath = args[++i];
        else if (args[i] == "--empresa" && i + 1 < args.size())
            company = args[++i];
        else
            return usage();
    }
    if (handOffPath.empty())
        return usage();
    std::string handOff;
    if (!readFile(handOffPath, &handOff)) {
        std::cerr << "não foi possível ler o arquivo de conexão " << handOffPath << '\n';
        return 1;
    }
    HostLibrary lib;
    if (!lib.loaded()) {
        std::cerr << "não foi possível carregar a biblioteca: " << lib.loadError() << '\n';
        return 1;
    }
    int rc = 0;
    lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
    if (failed(lib, "DBSyncXE"))
        rc = 1;
    if (rc == 0 && !company.empty()) {
        char *end = nullptr;
        const double code = std::strtod(company.c_str(), &end);
        if (!end || *end) {
            std::cerr << "empresa inválida: " << company << '\n';
            rc = 2;
        } else {
            lib.SetEmpresa(code);
            if (failed(lib, "SetEmpresa"))
                rc = 1;
        }
    }
    if (rc == 0 && lib.R213_EmpresaSessao) {
        const double session = lib.R213_EmpresaSessao();
        if (failed(lib, "R213_EmpresaSessao"))
            rc = 1;
        else
            std::cout << "Empresa da sessão: " << static_cast<long long>(std::llround(session)) << '\n';
    }
    lib.LibExit();
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "conectar")
        return connect(args);
    return usage();
}
