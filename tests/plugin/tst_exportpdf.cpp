// The export path as a host without Qt drives it: load, DBSyncXE, SetEmpresa, R213_ExportaPDF, LibExit,
// unload; the PDF read back with pdftotext the way a person reads the page.
#include "HostTestKit.h"

#include <sstream>
#include <vector>

using kit::check;

namespace {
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
    if (!page.empty())
        pages.push_back(page);
    return pages;
}

bool has(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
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
    const size_t begin = text.find('\n', at);
    const size_t end = text.find('\n', begin + 1);
    return begin == std::string::npos ? std::string() : text.substr(begin + 1, end - begin - 1);
}
} // namespace

int main()
{
    const kit::StandIn db("--sample");
    HostLibrary lib(R213_LIB_PATH);
    const std::string handOff = db.handOff("1");
    lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
    lib.SetEmpresa(1);
    check(lib.lastError().empty(), "connect and set the company", lib.lastError());

    const std::string pdf = db.dir + "/r213.pdf";
    const int rc = lib.R213_ExportaPDF(("EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nPEDIDO=0\nARQUIVO=" + pdf).c_str());
    check(rc == 0 && lib.lastError().empty(), "R213_ExportaPDF writes the sample shipment", lib.lastError());
    const std::vector<std::string> pages = pdfPages(pdf);
    check(pages.size() >= 8, "at least one page per product (8 products)", std::to_string(pages.size()) + " pages");

    bool headed = !pages.empty();
    bool footed = !pages.empty();
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string &p = pages[i];
        headed = headed && has(p, "FRIGORIFICO BOI DOURADO LTDA") && has(p, "ARAGUAINA-TO") && has(p, "SIF 4507")
                 && has(p, "RELATÓRIO DE PRÉ-EMBARQUE DE CARNE FRESCA EXPORTADAS PARA UNIAO EUROPEIA")
                 && has(p, "Produto:");
        footed = footed && has(p, "ORVALUME Software") && has(p, "Usuário: OPERADOR") && has(p, "Emissão:")
                 && has(p, "Página " + std::to_string(i + 1));
    }
    check(headed, "every page is headed by the company lines, the title with the destination and the product");
    check(footed, "every page has the footer with the user, the printing time and the page word");

    const std::string first = pages.empty() ? std::string() : pages[0];
    check(has(lineAfter(first, "Verificação de PH"), "PSO/PHS"), "a caption holding a carriage return prints on two lines");
    // Three slaughter dates per type: the caption shows on the first row of its run only.
    const size_t tables = count(first, "Síntese do Abate");
    check(tables >= 1 && count(first, "Escala Abate") == tables && count(first, "Calha de Sangria") == tables,
          "equal captions merge down the check table", std::to_string(tables) + " tables");
    check(has(first, "Pedido: 900001") && has(first, "Volume:") && has(first, "Peso:"),
          "the group header shows the order, boxes and weight");

    const std::string empty = db.dir + "/vazio.pdf";
    lib.R213_ExportaPDF(("EMPRESA=1\nDATA=01/01/2001\nDESTINO=1\nARQUIVO=" + empty).c_str());
    const std::vector<std::string> blank = pdfPages(empty);
    bool blankPage = blank.size() == 1;
    for (const char c : blank.empty() ? std::string() : blank[0])
        blankPage = blankPage && (c == ' ' || c == '\n');
    check(lib.lastError().empty() && blankPage, "a date with no shipment gives one blank page",
          lib.lastError() + " / " + std::to_string(blank.size()) + " pages");

    const int noDestination = lib.R213_ExportaPDF(("EMPRESA=1\nDATA=14/03/2025\nARQUIVO=" + db.dir + "/x.pdf").c_str());
    check(noDestination != 0 && has(lib.lastError(), "Informe DESTINO"),
          "no destination is refused naming the DESTINO line", lib.lastError());

    lib.LibExit();
    lib.unload();
    check(!lib.loaded(), "LibExit and unload after the export");
    return kit::finish();
}
