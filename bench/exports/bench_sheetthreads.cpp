// Two spreadsheets at once: the same shipment's check table written twice by R213_ExportaPlanilha,
// one after the other on one thread, then on two threads at the same time (each thread with its
// own kept session, as two host threads would have). Prints the medians and the ratio two threads / one thread
// (wanted at most 0.6 on two cores); asserts nothing.
//
//   bench_sheetthreads HANDOFF_FILE RUNS OUTPUT_FOLDER [EXPORT_LINES]
//   (EXPORT_LINES without ARQUIVO; default: company 1, 14/03/2025, destination 1)
#include "HostLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "uso: bench_sheetthreads CONEXAO RODADAS PASTA [LINHAS]\n");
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
    bool failed = false;
    const auto sheet = [&](int n) {
        if (lib.R213_ExportaPlanilha((lines + "ARQUIVO=" + folder + "/planilha" + std::to_string(n) + ".xlsx\n").c_str()) != 0) {
            std::fprintf(stderr, "R213_ExportaPlanilha: %s\n", lib.lastError().c_str());
            failed = true;
        }
    };
    using Clock = std::chrono::steady_clock;
    const auto elapsed = [](Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); };
    // The main thread and a second one, both kept for the whole run, so each keeps its ready session;
    // each exports once before anything is timed.
    std::binary_semaphore go(0), done(0);
    bool stop = false;
    std::thread second([&] {
        for (;;) {
            go.acquire();
            if (stop)
                return;
            sheet(1);
            done.release();
        }
    });
    const auto both = [&] {
        go.release();
        sheet(0);
        done.acquire();
    };
    both();
    // Processor time of the whole process: on a machine whose cores are busy with other work, two
    // threads cannot beat one however little they wait for each other; the processor time shows it.
    const auto processorMs = [] {
        rusage use {};
        getrusage(RUSAGE_SELF, &use);
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    };
    std::vector<double> oneThread, twoThreads;
    double oneCpu = 0, twoCpu = 0;
    for (int i = 0; i < runs && !failed; ++i) {
        auto t0 = Clock::now();
        double c0 = processorMs();
        sheet(0);
        sheet(1);
        oneThread.push_back(elapsed(t0));
        oneCpu += processorMs() - c0;
        t0 = Clock::now();
        c0 = processorMs();
        both();
        twoThreads.push_back(elapsed(t0));
        twoCpu += processorMs() - c0;
    }
    stop = true;
    go.release();
    second.join();
    if (failed)
        return 1;
    std::sort(oneThread.begin(), oneThread.end());
    std::sort(twoThreads.begin(), twoThreads.end());
    const double one = oneThread[oneThread.size() / 2], two = twoThreads[twoThreads.size() / 2];
    std::printf("two spreadsheets: one thread %.1f ms, two threads %.1f ms (medians of %d); two threads / one = %.2f "
                "(wanted <= 0.60); processor time a pair: %.0f ms on one thread, %.0f ms on two (%.2f cores busy)\n",
                one, two, runs, two / one, oneCpu / runs, twoCpu / runs, twoCpu / runs / two);
    lib.LibExit();
    return 0;
}
