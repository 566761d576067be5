// The export path as a host without Qt drives it: load, DBSyncXE, SetEmpresa, R213_ExportaPDF, LibExit,
// unload; the PDF read back with pdftotext the way a person reads the page.
#include "HostTestKit.h"

#include <dirent.h>
#include <sstream>
#include <vector>

using kit::check;
using kit::has;
using kit::readAll;

namespace {
// Runs pdftotext with -layout into pdf + ".txt" and splits the text at each form feed, which
// pdftotext writes after every page. A failed conversion returns no pages.
std::vector<std::string> pdfPages(const std::string &pdf)
{
    const std::string text = pdf + ".txt";
    if (kit::run("pdftotext -layout '" + pdf + "' '" + text + "'") != 0)
        return {};
    std::ifstream in(text);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> pages;
    std::string page;
    for (const char c : all.str()) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    // Text after the last form feed becomes a page only if it is non-empty, so "A\fB\f" gives two
    // pages, not three.
    if (!page.empty())
        pages.push_back(page);
    return pages;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Each search restarts one character past the previous match, so matches may overlap: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The line after the one holding `what`.
std::string lineAfter(const std::string &text, const std::string &what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return std::string();
    // begin is the newline that ends the matched line. end is the next newline, or npos on the
    // last line, in which case substr takes everything to the end.
    const size_t begin = text.find('\n', at);
    const size_t end = text.find('\n', begin + 1);
    return begin == std::string::npos ? std::string() : text.substr(begin + 1, end - begin - 1);
}
// Counts the names in a folder, leaving out "." and "..". A folder that cannot be opened counts 0.
size_t entries(const std::string &folder)
{
    size_t n = 0;
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != ".." ? 1 : 0;
        closedir(d);
    }
    return n;
}

// A selection with nothing shipped: return 2 with a sentence naming it, no file written, an earlier file
// kept; the same from both exports and from r213-host (exit status 2, the sentence on stderr).
void emptySelectionsWriteNothing(HostLibrary &lib, const kit::StandIn &db)
{
    struct Case {
        const char *what, *lines, *sentence;
    };
    const std::vector<Case> cases = {
        {"a date with no shipment", "EMPRESA=1\nDATA=01/01/2001\nDESTINO=1\n",
         "Nenhum registro para a empresa 1, destino 1, data 01/01/2001: o arquivo não foi gravado."},
        {"a destination with nothing shipped that day", "EMPRESA=1\nDATA=14/03/2025\nDESTINO=2\n",
         "Nenhum registro para a empresa 1, destino 2, data 14/03/2025: o arquivo não foi gravado."},
        {"an order not in the shipment", "EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nPEDIDO=123\n",
         "Nenhum registro para a empresa 1, destino 1, data 14/03/2025, pedido 123: o arquivo não foi gravado."},
    };
    struct Export {
        const char *name;
        // One function-pointer type holds both exports, since both take the parameter text and
        // return the status.
        decltype(&::R213_ExportaPDF) call;
        std::string file, earlier;
    };
    const std::vector<Export> exports = {
        {"R213_ExportaPDF", lib.R213_ExportaPDF, db.dir + "/vazio-pdf/r213.pdf", "%PDF-1.4\n% relatório anterior\n"},
        {"R213_ExportaPlanilha", lib.R213_ExportaPlanilha, db.dir + "/vazio-planilha/r213.xlsx", std::string("PK\x03\x04 anterior", 14)},
    };
    for (const Export &e : exports)
        for (const Case &c : cases) {
            // The folder is everything before the last '/' of the target file.
            const std::string folder = e.file.substr(0, e.file.rfind('/'));
            // A folder that already exists from an earlier pass is fine here, so mkdir's result is
            // not checked.
            mkdir(folder.c_str(), 0755);
            // Removing the file first lets noFile prove that the first call wrote nothing.
            std::remove(e.file.c_str());
            const int fresh = e.call((std::string(c.lines) + "ARQUIVO=" + e.file).c_str());
            const std::string freshError = lib.lastError();
            const bool noFile = !std::ifstream(e.file).good();
            // The earlier content is planted before the second call, which must leave it byte for
            // byte.
            kit::writeFile(e.file, e.earlier);
            const int over = e.call((std::string(c.lines) + "ARQUIVO=" + e.file).c_str());
            // Both calls must return 2 and leave the exact sentence in lastError. entries(folder)
            // == 1 also proves that no partial or temporary file was left next to the kept one.
            check(fresh == 2 && over == 2 && noFile && freshError == c.sentence && lib.lastError() == c.sentence
                      && readAll(e.file) == e.earlier && entries(folder) == 1,
                  std::string(e.name) + ": " + c.what + " returns 2, writes no file and keeps the earlier one",
                  std::to_string(fresh) + "/" + std::to_string(over) + ": " + lib.lastError());
        }
    // The next export of a shipment clears the message.
    check(lib.R213_ExportaPDF(("EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nARQUIVO=" + db.dir + "/cheio.pdf").c_str()) == 0
              && lib.lastError().empty(),
          "an export with rows after an empty one succeeds with no message", lib.lastError());

    // The command-line host reads the hand-off from a file named by --handoff, not from memory.
    const std::string handOffFile = db.dir + "/conexao.txt";
    kit::writeFile(handOffFile, db.handOff("1"));
    for (const char *command : {"pdf", "planilha"}) {
        const std::string out = db.dir + "/host-vazio." + (std::string(command) == "pdf" ? "pdf" : "xlsx");
        // stderr goes to host.err so that the sentence can be read back; stdout is discarded.
        const int status = kit::run(std::string(R213_HOST) + " " + command + " --handoff '" + handOffFile
                                    + "' --empresa 1 --data 01/01/2001 --destino 1 --arquivo '" + out + "' 2>'"
                                    + db.dir + "/host.err' >/dev/null");
        const std::string err = readAll(db.dir + "/host.err");
        // cases[0] is the same selection (company 1, destination 1, 01/01/2001), so its sentence
        // is the one expected.
        check(status == 2 && has(err, cases[0].sentence) && !std::ifstream(out).good(),
              std::string("r213-host ") + command + " prints the sentence and exits 2 for an empty selection",
              std::to_string(status) + ": " + err);
    }
}
} // namespace

int main()
{
    const kit::StandIn db("--sample");
    HostLibrary lib(R213_LIB_PATH);
    const std::string handOff = db.handOff("1");
    lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
    // SetEmpresa follows DBSyncXE because the company can only be set on an open connection, as
    // tst_exports checks.
    lib.SetEmpresa(1);
    check(lib.lastError().empty(), "connect and set the company", lib.lastError());

    const std::string pdf = db.dir + "/r213.pdf";
    const int rc = lib.R213_ExportaPDF(("EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nPEDIDO=0\nARQUIVO=" + pdf).c_str());
    check(rc == 0 && lib.lastError().empty(), "R213_ExportaPDF writes the sample shipment", lib.lastError());
    const std::vector<std::string> pages = pdfPages(pdf);
    // The sample has 8 products and each starts at least one page, so fewer than 8 pages means a
    // product is missing.
    check(pages.size() >= 8, "at least one page per product (8 products)", std::to_string(pages.size()) + " pages");

    // Both flags start true only when there are pages, so an empty PDF fails both checks instead
    // of passing vacuously.
    bool headed = !pages.empty();
    bool footed = !pages.empty();
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string &p = pages[i];
        headed = headed && has(p, "FRIGORIFICO BOI DOURADO LTDA") && has(p, "ARAGUAINA-TO") && has(p, "SIF 4507")
                 && has(p, "RELATÓRIO DE PRÉ-EMBARQUE DE CARNE FRESCA EXPORTADAS PARA UNIAO EUROPEIA")
                 && has(p, "Produto:");
        // Pages are numbered from 1: index 0 must say "Página 1".
        footed = footed && has(p, "ORVALUME Software") && has(p, "Usuário: OPERADOR") && has(p, "Emissão:")
                 && has(p, "Página " + std::to_string(i + 1));
    }
    check(headed, "every page is headed by the company lines, the title with the destination and the product");
    check(footed, "every page has the footer with the user, the printing time and the page word");

    const std::string first = pages.empty() ? std::string() : pages[0];
    // The second half of the caption must be on the line after the one holding "Verificação de
    // PH".
    check(has(lineAfter(first, "Verificação de PH"), "PSO/PHS"), "a caption holding a carriage return prints on two lines");
    // Three slaughter dates per type: the caption shows on the first row of its run only.
    const size_t tables = count(first, "Síntese do Abate");
    // Each caption must appear exactly once per table even though three rows carry it, which shows
    // that equal captions were merged.
    check(tables >= 1 && count(first, "Escala Abate") == tables && count(first, "Calha de Sangria") == tables,
          "equal captions merge down the check table", std::to_string(tables) + " tables");
    check(has(first, "Pedido: 900001") && has(first, "Volume:") && has(first, "Peso:"),
          "the group header shows the order, boxes and weight");

    emptySelectionsWriteNothing(lib, db);

    // The parameters have no DESTINO line at all, so the export must refuse and name the missing
    // line.
    const int noDestination = lib.R213_ExportaPDF(("EMPRESA=1\nDATA=14/03/2025\nARQUIVO=" + db.dir + "/x.pdf").c_str());
    check(noDestination != 0 && has(lib.lastError(), "Informe DESTINO"),
          "no destination is refused naming the DESTINO line", lib.lastError());

    lib.LibExit();
    lib.unload();
    // LibExit must come before unload; loaded() is then expected to be false.
    check(!lib.loaded(), "LibExit and unload after the export");
    return kit::finish();
}
