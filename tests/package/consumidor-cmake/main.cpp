// A host built with find_package(R213): connects with a hand-off file and writes the sample
// shipment's report to a PDF. Usage: consumidor HANDOFF PDF
#include <r213.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
bool failed(const char *call)
{
    const std::string error = R213_UltimoErro();
    if (error.empty())
        return false;
    std::cerr << call << ": " << error << '\n';
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "uso: consumidor CONEXAO PDF\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream handOff;
    handOff << in.rdbuf();
    DBSyncXE(nullptr, nullptr, handOff.str().c_str());
    if (failed("DBSyncXE"))
        return 1;
    const std::string parameters =
        std::string("EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nARQUIVO=") + argv[2] + "\n";
    if (const int rc = R213_ExportaPDF(parameters.c_str()); rc != 0) {
        std::cerr << "R213_ExportaPDF " << rc << ": " << R213_UltimoErro() << '\n';
        return 1;
    }
    LibExit();
    return failed("LibExit") ? 1 : 0;
}
