// One workstation exporting again and again, the way a host does: load libr213.so, DBSyncXE once, then
// RUNS calls of R213_ExportaPDF on the same thread. Prints the first export's time, the median of the
// others and the exports a minute; asserts nothing.
//
//   bench_exportloop HANDOFF_FILE RUNS OUTPUT_FOLDER [EXPORT_LINES]
//   (EXPORT_LINES without ARQUIVO; default: the documented shipment, company 1, 14/03/2025, destination 1)
#include "HostLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "uso: bench_exportloop CONEXAO RODADAS PASTA [LINHAS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream handOff;
    handOff << in.rdbuf();
    const int runs = std::max(1, std::atoi(argv[2]));
    const std::string folder = argv[3];
    std::string lines = argc > 4 ? argv[4] : "EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\n";
    if (!lines.empty() && lines.back() != '\n')
        lines += '\n';

    HostLibrary lib; // libr213.so beside the program, or R213_LIB
    if (!lib.loaded()) {
        std::fprintf(stderr, "%s\n", lib.loadError().c_str());
        return 1;
    }
    lib.DBSyncXE(nullptr, nullptr, handOff.str().c_str());
    if (!lib.lastError().empty()) {
        std::fprintf(stderr, "DBSyncXE: %s\n", lib.lastError().c_str());
        return 1;
    }
    const auto processorSeconds = [] {
        rusage use {};
        getrusage(RUSAGE_SELF, &use);
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    };
    const double processorBefore = processorSeconds();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        const std::string file = folder + "/exp" + std::to_string(i % 2) + ".pdf";
        const auto t0 = Clock::now();
        const int rc = lib.R213_ExportaPDF((lines + "ARQUIVO=" + file + "\n").c_str());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (rc != 0) {
            std::fprintf(stderr, "R213_ExportaPDF: %s\n", lib.lastError().c_str());
            return 1;
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> rest(ms.begin() + 1, ms.end());
    std::sort(rest.begin(), rest.end());
    const double median = rest.empty() ? ms[0] : rest[rest.size() / 2];
    std::printf("first %.1f ms, then median %.1f ms (fastest %.1f, slowest %.1f); %d exports in %.2f s = %.0f a minute; "
                "processor %.0f ms an export in this process\n",
                ms[0], median, rest.empty() ? ms[0] : rest.front(), rest.empty() ? ms[0] : rest.back(), runs, total,
                runs * 60.0 / total, (processorSeconds() - processorBefore) * 1000 / runs);
    lib.LibExit();
    return 0;
}
