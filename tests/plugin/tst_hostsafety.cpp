// The library as a demanding host meets it: a plain C program (c_host) that exits with the library still
// loaded, runs with no screen or an unreachable one, exports from two threads at once; exports that must
// fail without touching the file they were given; parameters that are not what they seem; a company the
// login may not use. Crashes show as signals, so every case runs in a process of its own.
#include "HostTestKit.h"

#include <sys/mount.h>
#include <cmath>
#include <dirent.h>
#include <sstream>
#include <vector>

using kit::check;
using kit::has;
using kit::readAll;

namespace {
std::string shellQuote(const std::string &s)
{
    std::string q = "'";
    for (const char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string pdfText(const std::string &pdf)
{
    const std::string txt = pdf + ".txt";
    if (kit::run("pdftotext -layout " + shellQuote(pdf) + " " + shellQuote(txt) + " 2>/dev/null") != 0)
        return std::string();
    return readAll(txt);
}

std::vector<std::string> folderEntries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string exportLines(const std::string &empresa, const std::string &data, const std::string &destino,
                        const std::string &pedido, const std::string &arquivo)
{
    std::string text;
    if (!empresa.empty())
        text += "EMPRESA=" + empresa + "\n";
    text += "DATA=" + data + "\n";
    if (!destino.empty())
        text += "DESTINO=" + destino + "\n";
    if (!pedido.empty())
        text += "PEDIDO=" + pedido + "\n";
    return text + "ARQUIVO=" + arquivo + "\n";
}

struct CHost {
    const kit::StandIn &db;
    std::string handOffFile;

    explicit CHost(const kit::StandIn &standIn) : db(standIn), handOffFile(standIn.dir + "/conexao.txt")
    {
        kit::writeFile(handOffFile, db.handOff("1"));
    }

    // Runs c_host with a scenario; env is put before the command (e.g. "env -u DISPLAY").
    int run(const std::string &scenario, const std::vector<std::string> &args = {}, const std::string &env = "",
            const std::string &log = "") const
    {
        std::string cmd = env + " " + shellQuote(C_HOST) + " " + shellQuote(R213_LIB_PATH) + " " + scenario + " "
                          + shellQuote(handOffFile);
        for (const std::string &a : args)
            cmd += " " + shellQuote(a);
        cmd += " >" + shellQuote(log.empty() ? db.dir + "/c_host.log" : log) + " 2>&1";
        return kit::run(cmd);
    }
    std::string lastLog() const { return readAll(db.dir + "/c_host.log"); }
};

const std::string kEuropa = "EXPORTADAS PARA UNIAO EUROPEIA";
const std::string kChina = "EXPORTADAS PARA CHINA";
} // namespace

int main()
{
    const kit::StandIn db("--sample");
    const CHost host(db);
    const std::string shipmentEU = exportLines("1", "14/03/2025", "1", "", db.dir + "/ue.pdf");

    // Exit with the library still loaded after each sequence of calls: status 0, no signal.
    const std::vector<std::pair<std::string, std::vector<std::string>>> sequences = {
        {"nada", {}},
        {"conectar", {}},
        {"exportar", {shipmentEU}},
        {"janela", {}},  // offscreen chosen by the host: windows are allowed
        {"libexit", {}},
        {"descarregar", {}},
    };
    for (const auto &[scenario, args] : sequences) {
        const int rc = host.run(scenario, args, "env QT_QPA_PLATFORM=offscreen");
        check(rc == 0, "exit after \"" + scenario + "\" ends with status 0 and no signal",
              "status " + std::to_string(rc) + ": " + host.lastLog());
    }

    // No screen, or one that cannot be reached: offscreen, the window refused with a message, the export done.
    for (const std::string &env : {std::string("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:97"),
                                   std::string("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DISPLAY")}) {
        const std::string pdf = db.dir + "/semtela.pdf";
        std::remove(pdf.c_str());
        const int rc = host.run("sem-tela", {exportLines("1", "14/03/2025", "1", "", pdf)}, env);
        check(rc == 0 && has(host.lastLog(), "janela: Não há tela") && has(pdfText(pdf), kEuropa),
              "with " + env.substr(env.rfind(' ') + 1) + " the window is refused and the export works",
              "status " + std::to_string(rc) + ": " + host.lastLog());
    }

    // Two threads exporting different shipments at once, several times: each PDF holds its own shipment.
    bool ownShipments = true;
    std::string threadDetail;
    for (int round = 0; round < 5 && ownShipments; ++round) {
        const std::string eu = db.dir + "/t-ue.pdf", cn = db.dir + "/t-cn.pdf";
        const int rc = host.run("threads", {exportLines("1", "14/03/2025", "1", "", eu),
                                            exportLines("1", "09/03/2025", "2", "", cn)});
        const std::string euText = pdfText(eu), cnText = pdfText(cn);
        ownShipments = rc == 0 && has(euText, kEuropa) && !has(euText, kChina) && has(cnText, kChina)
                       && !has(cnText, kEuropa);
        threadDetail = "round " + std::to_string(round) + ", status " + std::to_string(rc) + ": " + host.lastLog();
    }
    check(ownShipments, "two threads export two shipments at once, each into its own PDF; a window from another "
                        "thread is refused", threadDetail);

    // A full disk: a small tmpfs as root, else a file-size limit. The earlier file stays, no temporary is left.
    {
        const std::string full = db.dir + "/cheio";
        mkdir(full.c_str(), 0755);
        const bool tmpfs = geteuid() == 0 && mount("tmpfs", full.c_str(), "tmpfs", 0, "size=48k") == 0;
        const std::string target = full + "/r213.pdf";
        const std::string earlier = "%PDF-1.4\n% relatório anterior\n";
        kit::writeFile(target, earlier);
        const std::string env = tmpfs ? std::string() : std::string("sh -c 'trap \"\" XFSZ; ulimit -f 40; exec \"$0\" \"$@\"'");
        const int rc = host.run("exportar", {exportLines("1", "14/03/2025", "1", "", target)}, env);
        const std::vector<std::string> left = folderEntries(full);
        check(rc == 1 && has(host.lastLog(), "Erro ao gravar") && readAll(target) == earlier && left.size() == 1,
              std::string("a full disk (") + (tmpfs ? "tmpfs" : "ulimit -f")
                  + ") fails with a clear error, keeps the earlier file and leaves no temporary file",
              "status " + std::to_string(rc) + ", " + std::to_string(left.size()) + " files: " + host.lastLog());
        if (tmpfs)
            umount(full.c_str());
    }

    // Files the library did not make are never overwritten: the session's own database, any non-PDF.
    {
        const std::string before = readAll(db.database);
        const int rc = host.run("exportar", {exportLines("1", "14/03/2025", "1", "", db.database)});
        check(rc == 1 && has(host.lastLog(), "não é um PDF") && readAll(db.database) == before,
              "ARQUIVO naming the session's database file is refused and the file is untouched", host.lastLog());
    }

    // Bad parameters are refused with a message naming the line, and no file appears.
    {
        const std::string pdf = db.dir + "/invalido.pdf";
        struct Case {
            std::string empresa, destino, pedido, line;
        };
        const std::vector<Case> cases = {
            {"nan", "1", "", "EMPRESA"},   {"inf", "1", "", "EMPRESA"},    {"1e308", "1", "", "EMPRESA"},
            {"-1", "1", "", "EMPRESA"},    {"1.5", "1", "", "EMPRESA"},    {"0", "1", "", "EMPRESA"},
            {"", "1", "", "EMPRESA"},      {"1", "nan", "", "DESTINO"},    {"1", "-inf", "", "DESTINO"},
            {"1", "1.5", "", "DESTINO"},   {"1", "", "", "DESTINO"},       {"1", "1", "nan", "PEDIDO"},
            {"1", "1", "inf", "PEDIDO"},   {"1", "1", "0.4", "PEDIDO"},    {"1", "1", "-0", "PEDIDO"},
            {"1", "1", "900001.7", "PEDIDO"}, {"1", "1", "99999999999999999999", "PEDIDO"},
        };
        HostLibrary lib(R213_LIB_PATH);
        lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
        for (const Case &c : cases) {
            const int rc = lib.R213_ExportaPDF(exportLines(c.empresa, "14/03/2025", c.destino, c.pedido, pdf).c_str());
            const std::string error = lib.lastError();
            check(rc != 0 && has(error, c.line) && !std::ifstream(pdf).good(),
                  "EMPRESA=" + c.empresa + " DESTINO=" + c.destino + " PEDIDO=" + c.pedido + " is refused naming " + c.line,
                  error);
        }

        // SetEmpresa takes whole company codes only.
        lib.SetEmpresa(7);
        for (const double bad : {std::nan(""), HUGE_VAL, 2.5}) {
            lib.SetEmpresa(bad);
            check(!lib.lastError().empty() && lib.R213_EmpresaSessao() == 7,
                  "SetEmpresa(" + std::to_string(bad) + ") is refused and the company stays", lib.lastError());
        }
        // A second hand-off that changes nothing keeps the connection and the company SetEmpresa set.
        lib.DBSyncXE(nullptr, nullptr, db.handOff("").c_str());
        lib.SetEmpresa(7);
        lib.DBSyncXE(nullptr, nullptr, db.handOff("").c_str());
        check(lib.lastError().empty() && lib.R213_EmpresaSessao() == 7,
              "an unchanged hand-off without DEFAULT COMPANY leaves the session alone", lib.lastError());

        // Hand-off values past any sane size are refused before the login is tried, and a refused hand-off
        // drops the earlier user: nothing runs as them until a valid hand-off arrives.
        const std::vector<std::pair<std::string, std::string>> refusedHandOffs = {
            {"a 100 KB password", "SERVER NAME=" + db.database + "\nUSER NAME=operador\nPASSWORD="
                                      + std::string(100 * 1024, 'x') + "\n"},
            {"a DEFAULT COMPANY of 1,025 characters", db.handOff(std::string(1025, '1'))},
            {"a text over 64 KiB", db.handOff("1") + "OUTRA=" + std::string(65 * 1024, 'y') + "\n"},
        };
        for (const auto &[what, text] : refusedHandOffs) {
            lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
            const int before = lib.R213_ExportaPDF(exportLines("1", "14/03/2025", "1", "", pdf).c_str());
            std::remove(pdf.c_str());
            lib.DBSyncXE(nullptr, nullptr, text.c_str());
            const std::string refusal = lib.lastError();
            const int after = lib.R213_ExportaPDF(exportLines("1", "14/03/2025", "1", "", pdf).c_str());
            const std::string exportError = lib.lastError();
            lib.SetEmpresa(3);
            const std::string setError = lib.lastError();
            check(before == 0 && has(refusal, "longo demais") && after == 1 && !std::ifstream(pdf).good()
                      && has(exportError, "Nenhuma conexão válida") && has(setError, "Nenhuma conexão válida"),
                  std::string("a hand-off with ") + what + " is refused and drops the earlier user",
                  refusal + " | " + exportError + " | " + setError);
        }
        lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
        check(lib.lastError().empty() && lib.R213_ExportaPDF(exportLines("1", "14/03/2025", "1", "", pdf).c_str()) == 0,
              "a valid hand-off after a refused one works again", lib.lastError());
        std::remove(pdf.c_str());

        // Export lines that cannot be told apart or named are refused: a line given twice, a path whose
        // bytes are not text in the system's encoding.
        struct RefusedLines {
            std::string what, lines, expected;
        };
        const std::vector<RefusedLines> refusedLines = {
            {"EMPRESA given twice", "EMPRESA=1\n" + exportLines("2", "14/03/2025", "1", "", pdf), "mais de uma vez"},
            {"ARQUIVO given twice", exportLines("1", "14/03/2025", "1", "", pdf) + "ARQUIVO=" + db.dir + "/b.pdf\n",
             "mais de uma vez"},
            {"ARQUIVO with invalid bytes", exportLines("1", "14/03/2025", "1", "", db.dir + "/rel\xe1t\xf3rio.pdf"),
             "codificação"},
        };
        for (const RefusedLines &c : refusedLines) {
            const size_t filesBefore = folderEntries(db.dir).size();
            const int refused = lib.R213_ExportaPDF(c.lines.c_str());
            check(refused == 1 && has(lib.lastError(), c.expected) && folderEntries(db.dir).size() == filesBefore,
                  "an export with " + c.what + " is refused and writes nothing", lib.lastError());
        }

        // A company the login may not use is refused.
        db.sql("delete from velka.usuario_empresa where codigo_empresa = 2;");
        lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
        const int rc = lib.R213_ExportaPDF(exportLines("2", "14/03/2025", "2", "", pdf).c_str());
        check(rc != 0 && has(lib.lastError(), "não tem permissão para a empresa 2") && !std::ifstream(pdf).good(),
              "an export for a company the login may not use is refused", lib.lastError());

        // A database failure midway through the pages keeps the earlier PDF and leaves no temporary file.
        const std::string target = db.dir + "/meio/r213.pdf";
        mkdir((db.dir + "/meio").c_str(), 0755);
        const std::string earlier = "%PDF-1.4\n% relatório anterior\n";
        kit::writeFile(target, earlier);
        db.sql("alter table velka_pec.parametros rename to parametros_fora;");
        const int midway = lib.R213_ExportaPDF(exportLines("1", "14/03/2025", "1", "", target).c_str());
        check(midway != 0 && !lib.lastError().empty() && readAll(target) == earlier
                  && folderEntries(db.dir + "/meio").size() == 1,
              "a failure while the pages are drawn keeps the earlier file", lib.lastError());
        db.sql("alter table velka_pec.parametros_fora rename to parametros;");
        lib.LibExit();
    }
    return kit::finish();
}
