// Load, DBSyncXE, LibExit and unload many times in one process: no crash, no error, and (under
// valgrind) nothing of the library's own left allocated.
#include "HostTestKit.h"

int main(int argc, char **argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
    const kit::StandIn db;
    const std::string text = db.handOff("1");
    int clean = 0;
    for (int i = 0; i < cycles; ++i) {
        HostLibrary lib(R213_LIB_PATH);
        if (!lib.loaded()) {
            std::cerr << lib.loadError() << '\n';
            break;
        }
        lib.DBSyncXE(nullptr, nullptr, text.c_str());
        const bool connected = lib.lastError().empty() && lib.R213_EmpresaSessao() == 1;
        lib.LibExit();
        lib.unload();
        clean += connected ? 1 : 0;
    }
    kit::check(clean == cycles, std::to_string(cycles) + " cycles of load, DBSyncXE, LibExit, unload",
               std::to_string(clean) + " clean");
    return kit::finish();
}
