// Signed against unsigned PDF exports of one shipment, through the real export the way a host calls
// it: load libr213.so, DBSyncXE once, then RUNS pairs of R213_ExportaPDF calls on the same thread,
// one without and one with ASSINAR=1 (the certificate of the configuration's [assinatura]), in turn.
// Prints the medians, their ratio and the size the signature adds; asserts nothing.
//
//   bench_signedexport HANDOFF_FILE RUNS OUTPUT_FOLDER [EXPORT_LINES]
//   (EXPORT_LINES without ARQUIVO; default: company 1, 14/03/2025, destination 1, every order)
#include "HostLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time of this process, every thread: less disturbed than the clock by other programs.
double processorMs()
{
    rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return (double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e6 + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec)) / 1e3;
}

long long fileSize(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "uso: bench_signedexport CONEXAO RODADAS PASTA [LINHAS]\n");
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

    HostLibrary lib;
    if (!lib.loaded()) {
        std::fprintf(stderr, "%s\n", lib.loadError().c_str());
        return 1;
    }
    lib.DBSyncXE(nullptr, nullptr, handOff.str().c_str());
    if (!lib.lastError().empty()) {
        std::fprintf(stderr, "DBSyncXE: %s\n", lib.lastError().c_str());
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const std::string plain = folder + "/sem-assinatura.pdf";
    const std::string signedFile = folder + "/assinado.pdf";
    std::vector<double> unsignedCpu, signedCpu;
    const auto exportOnce = [&](const std::string &file, bool sign) {
        const double cpu0 = processorMs();
        const auto t0 = Clock::now();
        const int rc = lib.R213_ExportaPDF((lines + "ARQUIVO=" + file + "\n" + (sign ? "ASSINAR=1\n" : "")).c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        (sign ? signedCpu : unsignedCpu).push_back(processorMs() - cpu0);
        if (rc != 0) {
            std::fprintf(stderr, "R213_ExportaPDF%s: %s\n", sign ? " (ASSINAR=1)" : "", lib.lastError().c_str());
            std::exit(1);
        }
        return ms;
    };
    // A first pair outside the figures: it opens the session and NSS.
    exportOnce(plain, false);
    exportOnce(signedFile, true);
    std::vector<double> unsignedMs, signedMs;
    unsignedCpu.clear();
    signedCpu.clear();
    for (int i = 0; i < runs; ++i) {
        unsignedMs.push_back(exportOnce(plain, false));
        signedMs.push_back(exportOnce(signedFile, true));
    }
    const double u = median(unsignedMs), s = median(signedMs);
    const double uc = median(unsignedCpu), sc = median(signedCpu);
    std::printf("processor time: unsigned median %.1f ms, signed %.1f ms; ratio %.3f (signing adds %.1f ms)\n", uc, sc,
                sc / uc, sc - uc);
    const long long plainBytes = fileSize(plain), signedBytes = fileSize(signedFile);
    std::printf("unsigned export: median %.1f ms; signed: median %.1f ms; ratio %.3f (signing adds %.1f ms); %d runs each\n",
                u, s, s / u, s - u, runs);
    std::printf("file: %lld bytes unsigned, %lld signed: the signature adds %lld bytes (%.1f KB)\n", plainBytes, signedBytes,
                signedBytes - plainBytes, (signedBytes - plainBytes) / 1024.0);
    std::vector<char> out(4096);
    const int verified = lib.R213_VerificaAssinatura(signedFile.c_str(), out.data(), int(out.size()));
    std::printf("R213_VerificaAssinatura: %d, %s\n", verified, std::string(out.data()).substr(0, std::string(out.data()).find('\n')).c_str());
    lib.LibExit();
    return 0;
}
