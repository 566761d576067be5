// R213_ExportaPlanilha as hosts meet it, through the plain C host (c_host) in a process of its own per
// case: two shipments from two threads at once, files it did not make never replaced, a full disk,
// parameters and a company refused; each failure keeps the earlier file and leaves no temporary.
#include "HostTestKit.h"

#include <dirent.h>
#include <sstream>
#include <sys/mount.h>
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

size_t entries(const std::string &dir)
{
    size_t n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

std::string lines(const std::string &empresa, const std::string &destino, const std::string &pedido, const std::string &file,
                  const std::string &data = "14/03/2025")
{
    return "EMPRESA=" + empresa + "\nDATA=" + data + "\nDESTINO=" + destino + "\nPEDIDO=" + pedido + "\nARQUIVO=" + file + "\n";
}

// A part of the file (the sheet's XML by default), as a person unzipping the file would read it.
std::string sheetXml(const std::string &xlsx, const std::string &part = "xl/worksheets/sheet1.xml")
{
    const std::string xml = xlsx + ".xml";
    if (kit::run("unzip -p " + shellQuote(xlsx) + " " + part + " >" + shellQuote(xml) + " 2>/dev/null") != 0)
        return std::string();
    return readAll(xml);
}

// The texts of a part's text elements, each as [text].
std::string cellTexts(const std::string &xml)
{
    std::string texts;
    for (size_t at = xml.find("<t"); at != std::string::npos; at = xml.find("<t", at + 1)) {
        const size_t open = xml.find('>', at);
        if (open == std::string::npos || (xml[at + 2] != '>' && xml[at + 2] != ' '))
            continue;
        texts += "[" + xml.substr(open + 1, xml.find("</t>", open) - open - 1) + "]";
    }
    return texts;
}

// The number format of a cell ("B2") as the workbook declares it: "0", "#,##0", ...
std::string numberFormatOf(const std::string &xlsx, const std::string &cell)
{
    const std::string sheet = sheetXml(xlsx), styles = sheetXml(xlsx, "xl/styles.xml");
    const size_t at = sheet.find("<c r=\"" + cell + "\" s=\"");
    if (at == std::string::npos)
        return "none";
    const int style = std::stoi(sheet.substr(at + cell.size() + 11));
    size_t xf = styles.find("<cellXfs");
    for (int i = 0; i <= style && xf != std::string::npos; ++i)
        xf = styles.find("<xf ", xf + 1);
    if (xf == std::string::npos)
        return "none";
    const size_t at_id = styles.find("numFmtId=\"", xf);
    const std::string id = styles.substr(at_id + 10, styles.find('"', at_id + 10) - at_id - 10);
    if (id == "1" || id == "3") // built in
        return id == "1" ? "0" : "#,##0";
    const size_t own = styles.find("<numFmt numFmtId=\"" + id + "\" formatCode=\"");
    if (own == std::string::npos)
        return "format " + id;
    const size_t code = own + 32 + id.size();
    return styles.substr(code, styles.find('"', code) - code);
}

struct CHost {
    const kit::StandIn &db;
    std::string handOffFile;
    explicit CHost(const kit::StandIn &standIn) : db(standIn), handOffFile(standIn.dir + "/conexao.txt")
    {
        kit::writeFile(handOffFile, db.handOff("1"));
    }
    int run(const std::vector<std::string> &exports, const std::string &env = "", const std::string &scenario = "planilha") const
    {
        std::string cmd = env + " " + shellQuote(C_HOST) + " " + shellQuote(R213_LIB_PATH) + " " + scenario + " "
                          + shellQuote(handOffFile);
        for (const std::string &e : exports)
            cmd += " " + shellQuote(e);
        return kit::run(cmd + " >" + shellQuote(db.dir + "/c_host.log") + " 2>&1");
    }
    std::string log() const { return readAll(db.dir + "/c_host.log"); }
};
} // namespace

int main()
{
    const kit::StandIn db("--sample");
    const CHost host(db);

    // Two destinations from two threads at once: each file holds its own shipment's rows.
    {
        const std::string eu = db.dir + "/ue.xlsx", cn = db.dir + "/cn.xlsx";
        const int rc = host.run({lines("1", "1", "0", eu), lines("1", "2", "0", cn, "09/03/2025")});
        const std::string euSheet = sheetXml(eu), cnSheet = sheetXml(cn);
        check(rc == 0 && has(euSheet, "<v>900002</v>") && !has(euSheet, "<v>240005</v>") && has(cnSheet, "<v>240005</v>")
                  && !has(cnSheet, "<v>900001</v>") && has(euSheet, "state=\"frozen\"") && has(euSheet, "<autoFilter"),
              "two threads write two shipments' spreadsheets at once", host.log());
        // Order numbers are identifiers: "0" (id 1), never "#,##0", while counts keep their separator.
        check(has(euSheet, "<c r=\"B2\"") && numberFormatOf(eu, "B2") == "0",
              "order numbers carry no group separator in the sheet", numberFormatOf(eu, "B2"));
        // Every text cell is one line, so that a column's filter lists clean values: the report's
        // two-line register names read as one line each.
        const std::string texts = cellTexts(euSheet + sheetXml(eu, "xl/sharedStrings.xml"));
        for (const char *name : {"Conferência de Expedição", "Síntese de Desossa (Produção)", "Registros Analisados"})
            check(has(texts, std::string("[") + name + "]"), std::string("the sheet holds \"") + name + "\" on one line",
                  texts);
        for (const char *breakChar : {"\n", "\r", "&#10;", "&#13;", "_x000D_", "_x000A_"})
            check(!has(texts, breakChar), std::string("no line break in any cell of the sheet: ") + breakChar, texts);
        const std::string book = sheetXml(eu, "xl/workbook.xml");
        check(has(book, "<sheet name=\"Controle Pré Embarque\""), "the sheet tab has a Portuguese name", book);
    }

    // One rule for the file's name in both exports: its format's extension (any case) or a refusal
    // naming both extensions; nothing is written under the foreign name nor under an appended one.
    struct Name {
        std::string scenario, file, message; // empty message: written
    };
    for (const Name &n : {Name{"planilha", "x.csv", "A planilha só é gravada num arquivo .xlsx, e \"x.csv\" tem a extensão .csv"},
                          Name{"planilha", "sem-extensao", "\"sem-extensao\" não tem extensão"},
                          Name{"planilha", "relatorio.pdf.part", "tem a extensão .part"},
                          Name{"planilha", "MAIUSCULAS.XLSX", ""},
                          Name{"exportar", "y.xlsx", "O PDF só é gravado num arquivo .pdf, e \"y.xlsx\" tem a extensão .xlsx"},
                          Name{"exportar", "R213.PDF", ""}}) {
        const std::string file = db.dir + "/" + n.file;
        const size_t files = entries(db.dir);
        const int rc = host.run({lines("1", "1", "0", file)}, "", n.scenario);
        const bool written = std::ifstream(file).good();
        const std::string seen = "rc " + std::to_string(rc) + (written ? ", written: " : ": ") + host.log();
        if (n.message.empty())
            check(rc == 0 && written, n.scenario + " writes " + n.file, seen);
        else
            check(rc == 1 && has(host.log(), n.message) && !written && entries(db.dir) == files,
                  n.scenario + " refuses " + n.file + " and writes nothing", seen);
    }

    // Files the library did not make are never replaced: the session's database, a PDF, a folder.
    struct Foreign {
        std::string what, file;
    };
    const std::string pdf = db.dir + "/relatorio.pdf";
    kit::writeFile(pdf, "%PDF-1.4\n% relatório\n");
    mkdir((db.dir + "/pasta.xlsx").c_str(), 0755);
    for (const Foreign &f : {Foreign{"the session's database", db.database}, Foreign{"a PDF", pdf},
                             Foreign{"a folder", db.dir + "/pasta.xlsx"}}) {
        const std::string before = readAll(f.file);
        const size_t files = entries(db.dir);
        const int rc = host.run({lines("1", "1", "0", f.file)});
        check(rc == 1 && (has(host.log(), "não é uma planilha") || has(host.log(), "é uma pasta"))
                  && readAll(f.file) == before && entries(db.dir) == files,
              "ARQUIVO naming " + f.what + " is refused and nothing is written", host.log());
    }

    // A full disk: a small tmpfs as root, else a file-size limit. The earlier file stays, no temporary.
    {
        const std::string full = db.dir + "/cheio";
        mkdir(full.c_str(), 0755);
        const bool tmpfs = geteuid() == 0 && mount("tmpfs", full.c_str(), "tmpfs", 0, "size=12k") == 0;
        const std::string target = full + "/r213.xlsx";
        const std::string earlier = std::string("PK\x03\x04", 4) + " planilha anterior";
        kit::writeFile(target, earlier);
        const std::string env = tmpfs ? std::string() : std::string("sh -c 'trap \"\" XFSZ; ulimit -f 8; exec \"$0\" \"$@\"'");
        const int rc = host.run({lines("1", "1", "0", target)}, env);
        check(rc == 1 && has(host.log(), "Erro ao gravar") && readAll(target) == earlier && entries(full) == 1,
              std::string("a full disk (") + (tmpfs ? "tmpfs" : "ulimit -f")
                  + ") fails with a clear error, keeps the earlier file and leaves no temporary", host.log());
        if (tmpfs)
            umount(full.c_str());
    }

    // Parameters and a company are refused as for the PDF, naming the line; no file appears.
    const std::string refused = db.dir + "/recusada.xlsx";
    struct Case {
        std::string empresa, destino, pedido, message;
    };
    db.sql("delete from velka.usuario_empresa where codigo_empresa = 2;");
    for (const Case &c : {Case{"nan", "1", "0", "EMPRESA"}, Case{"1", "1.5", "0", "DESTINO"}, Case{"1", "1", "0.4", "PEDIDO"},
                          Case{"2", "2", "0", "não tem permissão para a empresa 2"}}) {
        const int rc = host.run({lines(c.empresa, c.destino, c.pedido, refused)});
        check(rc == 1 && has(host.log(), c.message) && !std::ifstream(refused).good(),
              "EMPRESA=" + c.empresa + " DESTINO=" + c.destino + " PEDIDO=" + c.pedido + " is refused: " + c.message,
              host.log());
    }
    return kit::finish();
}
