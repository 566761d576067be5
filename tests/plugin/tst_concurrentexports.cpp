// Exports from several threads at once, each thread several times in a row (so that each reuses its
// own session), PDF and spreadsheet mixed, while the loading thread hands over a new connection text
// twice (closing the sessions kept so far). Every file holds its own shipment. scripts/test runs this
// program a second time built with ThreadSanitizer, which fails it on any data race.
#include "HostTestKit.h"

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

using kit::check;
using kit::has;
using kit::readAll;

namespace {
struct Shipment {
    std::string lines; // without ARQUIVO
    std::string title; // what its PDF says and the other's does not
};
} // namespace

int main(int argc, char **argv)
{
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const kit::StandIn db("--sample");
    const std::vector<Shipment> shipments = {
        {"EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nPEDIDO=900002\n", "EXPORTADAS PARA UNIAO EUROPEIA"},
        {"EMPRESA=1\nDATA=09/03/2025\nDESTINO=2\n", "EXPORTADAS PARA CHINA"},
    };
    // Never unloaded: the process ends with the library loaded, as most hosts do (unloading is
    // tst_loadunload's; ThreadSanitizer's exit handlers cannot follow an unloaded library's).
    HostLibrary &lib = *new HostLibrary(R213_LIB_PATH);
    lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
    check(lib.lastError().empty(), "connect", lib.lastError());

    std::atomic<int> failures{0};
    std::vector<std::string> errors(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                const Shipment &s = shipments[size_t((t + r) % 2)];
                const bool sheet = (t + r) % 3 == 2;
                const std::string file = db.dir + "/t" + std::to_string(t) + "-" + std::to_string(r) + (sheet ? ".xlsx" : ".pdf");
                const int rc = sheet ? lib.R213_ExportaPlanilha((s.lines + "ARQUIVO=" + file).c_str())
                                     : lib.R213_ExportaPDF((s.lines + "ARQUIVO=" + file).c_str());
                if (rc != 0) {
                    ++failures;
                    errors[size_t(t)] = lib.lastError();
                }
            }
        });
    // The loading thread changes the hand-off meanwhile: kept sessions go, leased ones when handed back.
    for (const char *company : {"2", "1"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lib.DBSyncXE(nullptr, nullptr, db.handOff(company).c_str());
    }
    for (std::thread &w : workers)
        w.join();
    std::string detail;
    for (const std::string &e : errors)
        detail += e.empty() ? "" : e + "; ";
    check(failures == 0, std::to_string(threads) + " threads x " + std::to_string(rounds) + " exports succeed", detail);

    bool own = true;
    for (int t = 0; t < threads; ++t)
        for (int r = 0; r < rounds; ++r) {
            if ((t + r) % 3 == 2)
                continue; // spreadsheets: written and checked elsewhere
            const std::string pdf = db.dir + "/t" + std::to_string(t) + "-" + std::to_string(r) + ".pdf";
            kit::run("pdftotext -layout '" + pdf + "' '" + pdf + ".txt' 2>/dev/null");
            const std::string text = readAll(pdf + ".txt");
            const Shipment &mine = shipments[size_t((t + r) % 2)], &other = shipments[size_t((t + r + 1) % 2)];
            own = own && has(text, mine.title) && !has(text, other.title);
        }
    check(own, "every PDF holds its own shipment and nothing of the other");
    lib.LibExit();
    // Straight out, past the exit handlers: under ThreadSanitizer its own exit-handler wrapper calls the
    // library's process-exit handler without its argument. Races stop the run where they occur.
    const int rc = kit::finish();
    std::cout.flush();
    _exit(rc);
}
