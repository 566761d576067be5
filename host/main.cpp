// r213-host: a small host program that loads libr213.so and drives its exports, the way the ERP does.
#include "HostLibrary.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
int usage()
{
    // Prints the command summary to stderr and returns 2, so any caller can return usage()
    // directly as the exit code for a malformed command line.
    std::cerr << "uso:\n"
                 "  r213-host conectar --handoff ARQUIVO [--empresa N]\n"
                 "      conecta com o texto de conexão do arquivo, define a empresa (opcional)\n"
                 "      e mostra a empresa da sessão\n"
                 "  r213-host relatorio --handoff ARQUIVO [--empresa N] [--nao-modal]\n"
                 "      abre a janela do relatório R213 (modal, ou não modal até ser fechada)\n"
                 "  r213-host pdf --handoff ARQUIVO --empresa N --data dd/mm/aaaa --destino D\n"
                 "                [--pedido P] --arquivo SAIDA.pdf [--assinar]\n"
                 "      gera o relatório direto em PDF, sem janela (sai com 2 quando não há registros);\n"
                 "      --assinar: assina o PDF com o certificado de [assinatura] em r213.ini\n"
                 "  r213-host certificados\n"
                 "      lista os certificados com chave privada do banco NSS de [assinatura] nss=\n"
                 "  r213-host verifica-assinatura ARQUIVO.pdf\n"
                 "      verifica a assinatura digital do PDF (sai com 0 só se válida e sobre o documento inteiro)\n"
                 "  r213-host pesquisa --handoff ARQUIVO [lista|multipla|grade|botao] [--sql TEXTO]\n"
                 "                [--pacote N] [--foto ARQUIVO.png]\n"
                 "      abre a pesquisa escolhida sobre as tabelas da base e mostra o que foi escolhido\n"
                 "  r213-host planilha --handoff ARQUIVO --empresa N --data dd/mm/aaaa --destino D\n"
                 "                [--pedido P] --arquivo SAIDA.xlsx\n"
                 "      grava a tabela de conferência do relatório numa planilha (XLSX), sem janela\n"
                 "      (sai com 2 quando não há registros)\n"
                 "  r213-host verifica --handoff ARQUIVO\n"
                 "      confere se o banco do arquivo de conexão tem tudo o que o relatório precisa:\n"
                 "      uma linha por ponto, sai com 0 quando todos estão certos e 1 quando algum falha\n"
                 "  r213-host demo [--pasta PASTA]\n"
                 "      cria a base de exemplo na pasta (work/demo) quando falta e abre o relatório;\n"
                 "      sem tela, grava o PDF do embarque de exemplo e mostra o caminho\n";
    return 2;
}

using Options = std::map<std::string, std::string>;

// "--name value" pairs and "--flag" switches; false on anything else.
bool parseOptions(const std::vector<std::string> &args, const std::vector<std::string> &flags, Options *out)
{
    // Each argument must start with "--". A name listed in flags is stored as "1"; any other name
    // takes the next argument as its value, and a repeated name keeps the last value. Example:
    // {"--empresa","3","--assinar"} with flag "assinar" gives empresa=3 and assinar=1.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.rfind("--", 0) != 0)
            return false;
        const std::string name = a.substr(2);
        bool isFlag = false;
        for (const std::string &f : flags)
            isFlag = isFlag || f == name;
        if (isFlag) {
            (*out)[name] = "1";
        } else {
            // A value-taking option in last place has nothing after it to read, so the whole
            // command line is rejected instead of storing an empty value.
            if (i + 1 >= args.size())
                return false;
            (*out)[name] = args[++i];
        }
    }
    return true;
}

bool readFile(const std::string &path, std::string *out)
{
    // Binary mode keeps the bytes as they are, including the \r\n line ends of a hand-off text.
    // The result is false only when the file cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

bool writePrivateFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Success needs two things: the stream stayed good through the write and close, and the mode
    // was then set to owner read/write only (0600).
    return out.good() && chmod(path.c_str(), 0600) == 0;
}

// Reports the library's error for the call just made; true when there was one.
bool failed(const HostLibrary &lib, const char *call)
{
    // An empty error string means the call succeeded, because the library's per-thread error is ""
    // after a successful call. So this must run right after the call it checks, before any other
    // library call.
    const std::string error = lib.lastError();
    if (error.empty())
        return false;
    std::cerr << call << ": " << error << '\n';
    return true;
}

// Loads the library and connects with the hand-off file; sets the company when given.
bool connectFrom(HostLibrary &lib, const std::string &handOffPath, const std::string &company)
{
    if (!lib.loaded()) {
        std::cerr << "não foi possível carregar a biblioteca: " << lib.loadError() << '\n';
        return false;
    }
    std::string handOff;
    if (!readFile(handOffPath, &handOff)) {
        std::cerr << "não foi possível ler o arquivo de conexão " << handOffPath << '\n';
        return false;
    }
    // DBSyncXE takes the hand-off text as its third argument, with the first two null. Its outcome
    // is read only through the library's last error.
    lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
    if (failed(lib, "DBSyncXE"))
        return false;
    if (!company.empty()) {
        // strtod leaves end at the first character it could not read, so the whole text must be a
        // number. Example: "12" and "1.5" pass, while "12a" stops at 'a' and is refused.
        char *end = nullptr;
        const double code = std::strtod(company.c_str(), &end);
        if (!end || *end) {
            std::cerr << "empresa inválida: " << company << '\n';
            return false;
        }
        lib.SetEmpresa(code);
        if (failed(lib, "SetEmpresa"))
            return false;
    }
    return true;
}

// Loads the library, connects from the hand-off file (setting the company when given), runs the
// command and releases the library again with LibExit.
template<typename Command>
int withSession(const std::string &handOffPath, const std::string &company, Command command)
{
    HostLibrary lib;
    // rc is 1 when loading, reading or connecting failed; otherwise it is the command's own code.
    // LibExit still runs whenever the library loaded, so a session that failed halfway is released
    // too.
    const int rc = connectFrom(lib, handOffPath, company) ? command(lib) : 1;
    if (lib.loaded())
        lib.LibExit();
    return rc;
}

std::string option(const Options &o, const char *name, const std::string &otherwise = std::string())
{
    // The fallback is used only when the name is absent; a present but empty value is returned as
    // it is.
    const auto it = o.find(name);
    return it == o.end() ? otherwise : it->second;
}

int connect(const Options &o)
{
    if (!o.count("handoff"))
        return usage();
    return withSession(o.at("handoff"), option(o, "empresa"), [](HostLibrary &lib) {
        const double session = lib.R213_EmpresaSessao();
        if (failed(lib, "R213_EmpresaSessao"))
            return 1;
        // The session company comes back as a double and is rounded to the nearest whole number
        // for printing, so 12.0 prints as 12.
        std::cout << "Empresa da sessão: " << static_cast<long long>(std::llround(session)) << '\n';
        return 0;
    });
}

int openReport(const Options &o)
{
    if (!o.count("handoff"))
        return usage();
    // The window is modal unless --nao-modal was given.
    const bool modal = !o.count("nao-modal");
    return withSession(o.at("handoff"), option(o, "empresa"), [modal](HostLibrary &lib) {
        lib.Ex_F_RControlePreEmbarqueV2(nullptr, modal ? 1 : 0);
        if (failed(lib, "Ex_F_RControlePreEmbarqueV2"))
            return 1;
        // With a non-modal window, R213_ExecutaLaco is called after opening it, so the library's
        // loop runs while the window is up.
        if (!modal)
            lib.R213_ExecutaLaco();
        return 0;
    });
}

// The export's parameter lines from the options; PDF and spreadsheet take the same ones.
std::string exportLines(const std::string &company, const std::string &date, const std::string &destination,
                        const std::string &order, const std::string &file, bool sign = false)
{
    // Builds one KEY=value line per parameter, each ended by \n, with ASSINAR=1 added only when
    // signing. Example: company "1", destination "1", order "0", file "a.pdf" give the EMPRESA=1,
    // DESTINO=1, PEDIDO=0 and ARQUIVO=a.pdf lines around the DATA line.
    return "EMPRESA=" + company + "\nDATA=" + date + "\nDESTINO=" + destination + "\nPEDIDO=" + order
           + "\nARQUIVO=" + file + "\n" + (sign ? "ASSINAR=1\n" : "");
}

// The export's own return code: 0 written, 2 nothing to write (no rows), 1 failed; the message is printed.
int exportResult(const HostLibrary &lib, const char *call, int rc)
{
    if (rc == 0)
        return 0;
    // When the library left no message, the raw code is printed, so a failure is never silent. Any
    // nonzero code other than 2 becomes 1. Example: rc 5 with no message prints "(código 5)" and
    // returns 1, while rc 2 returns 2.
    if (!failed(lib, call))
        std::cerr << call << ": falhou sem mensagem (código " << rc << ")\n";
    return rc == 2 ? 2 : 1;
}

int exportPdf(HostLibrary &lib, const std::string &company, const std::string &date, const std::string &destination,
              const std::string &order, const std::string &file, bool sign = false)
{
    return exportResult(lib, "R213_ExportaPDF",
                        lib.R213_ExportaPDF(exportLines(company, date, destination, order, file, sign).c_str()));
}

int pdf(const Options &o)
{
    // All five options are checked before the library is loaded. pedido is optional and defaults
    // to "0".
    for (const char *required : {"handoff", "empresa", "data", "destino", "arquivo"})
        if (!o.count(required))
            return usage();
    // The company is used twice: withSession passes it to SetEmpresa for the session, and the
    // export lines carry it as EMPRESA.
    return withSession(o.at("handoff"), o.at("empresa"), [&o](HostLibrary &lib) {
        const bool sign = o.count("assinar") > 0;
        const int rc = exportPdf(lib, o.at("empresa"), o.at("data"), o.at("destino"), option(o, "pedido", "0"),
                                 o.at("arquivo"), sign);
        if (rc == 0)
            std::cout << o.at("arquivo") << (sign ? " (assinado)" : "") << '\n';
        return rc;
    });
}

int spreadsheet(const Options &o)
{
    for (const char *required : {"handoff", "empresa", "data", "destino", "arquivo"})
        if (!o.count(required))
            return usage();
    // Takes the same required options and parameter lines as the PDF export, except that no
    // signing line is ever added.
    return withSession(o.at("handoff"), o.at("empresa"), [&o](HostLibrary &lib) {
        const std::string lines = exportLines(o.at("empresa"), o.at("data"), o.at("destino"), option(o, "pedido", "0"),
                                              o.at("arquivo"));
        const int rc = exportResult(lib, "R213_ExportaPlanilha", lib.R213_ExportaPlanilha(lines.c_str()));
        if (rc == 0)
            std::cout << o.at("arquivo") << '\n';
        return rc;
    });
}

std::string randomSecret()
{
    // Each of the 16 random bytes picks one alphabet character by remainder, giving a 16-character
    // password. sizeof digits - 1 leaves out the terminating null, so only alphabet characters can
    // be chosen.
    unsigned char bytes[16] = {};
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    urandom.read(reinterpret_cast<char *>(bytes), sizeof bytes);
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string secret;
    for (unsigned char b : bytes)
        secret += digits[b % (sizeof digits - 1)];
    return secret;
}

bool exists(const std::string &path)
{
    struct stat st {};
    // Any successful stat counts as existing, whatever the kind of file.
    return stat(path.c_str(), &st) == 0;
}

// The sample plant in a work folder: the stand-in, the library's configuration and the hand-off
// text, with passwords made up here and kept only in those two private files.
bool prepareDemo(const std::string &folder)
{
    const std::string database = folder + "/host.db";
    // Set-up is skipped only when all three files are present. If any one is missing, the database
    // is rebuilt with --force and both passwords are new, so both private files are rewritten to
    // match.
    if (exists(database) && exists(folder + "/r213.ini") && exists(folder + "/conexao.txt"))
        return true;
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
        return false;
    const std::string password = randomSecret();
    const std::string rolePassword = randomSecret();
    // The two passwords reach r213-hostdb only through its environment. They are set just for the
    // std::system call and removed right after it, whether or not it succeeded.
    setenv("R213_HOSTDB_PASSWORD", password.c_str(), 1);
    setenv("R213_HOSTDB_ROLE_PASSWORD", rolePassword.c_str(), 1);
    // r213-hostdb is run from the folder this program's file is in, not looked up on PATH.
    const std::string init = "'" + HostLibrary::programFolder() + "/r213-hostdb' init --engine sqlite --database '" + database
                             + "' --user qualidade --sample --force";
    const int rc = std::system(init.c_str());
    unsetenv("R213_HOSTDB_PASSWORD");
    unsetenv("R213_HOSTDB_ROLE_PASSWORD");
    if (rc != 0)
        return false;
    // These files are written only after the database was made. The role password goes into
    // r213.ini, and the login password goes into the hand-off text, whose lines end in \r\n.
    return writePrivateFile(folder + "/r213.ini", "[banco]\nmotor=sqlite\n[papel]\nnome=VELKA_USER\nsenha=" + rolePassword + "\n")
           && writePrivateFile(folder + "/conexao.txt", "SERVER NAME=" + database + "\r\nUSER NAME=qualidade\r\nPASSWORD="
                                                            + password + "\r\nDEFAULT COMPANY=1\r\n");
}

int search(const std::string &mode, const Options &o)
{
    if (!o.count("handoff"))
        return usage();
    return withSession(o.at("handoff"), option(o, "empresa"), [&](HostLibrary &lib) {
        // The export is checked before use, because the loaded library may not provide it.
        if (!lib.R213_Pesquisa) {
            std::cerr << "a biblioteca não exporta R213_Pesquisa\n";
            return 1;
        }
        // The parameters are MODO plus one line for each of sql, pacote and foto that was given,
        // with the key upper-cased. Example: --pacote 5 adds "PACOTE=5".
        std::string parameters = "MODO=" + mode + "\n";
        for (const char *name : {"sql", "pacote", "foto"})
            if (o.count(name)) {
                std::string upper = name;
                for (char &c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                parameters += upper + "=" + o.at(name) + "\n";
            }
        // The library writes its result or its error message into this 64 KiB buffer, and the
        // buffer is printed as a C string.
        std::vector<char> out(65536);
        const int rc = lib.R213_Pesquisa(parameters.c_str(), out.data(), int(out.size()));
        if (rc < 0) {
            std::cerr << "R213_Pesquisa: " << out.data() << '\n';
            return 1;
        }
        // A return code of 1 means the search was cancelled, except in botao mode, where the
        // output is printed anyway. Both cases still exit with 1.
        if (rc == 1 && mode != "botao") {
            std::cout << "Pesquisa cancelada.\n";
            return 1;
        }
        std::cout << out.data() << '\n';
        return rc;
    });
}

// Loads the library without a connection: the preflight and the signature commands need none.
template<typename Command>
int withLibrary(Command command)
{
    // Used without DBSyncXE. LibExit is called only after a successful load, because a failed load
    // returns early.
    HostLibrary lib;
    if (!lib.loaded()) {
        std::cerr << "não foi possível carregar a biblioteca: " << lib.loadError() << '\n';
        return 1;
    }
    const int rc = command(lib);
    lib.LibExit();
    return rc;
}

// The preflight of the host database: no DBSyncXE, so that a refused role or login is one of its lines.
int verify(const Options &o)
{
    if (!o.count("handoff"))
        return usage();
    std::string handOff;
    // The hand-off file is read before the library is loaded. Its text goes to R213_Verifica
    // instead of DBSyncXE, so a refused login shows up as one of the check lines, not as a
    // connection error.
    if (!readFile(o.at("handoff"), &handOff)) {
        std::cerr << "não foi possível ler o arquivo de conexão " << o.at("handoff") << '\n';
        return 1;
    }
    return withLibrary([&handOff](HostLibrary &lib) {
        if (!lib.R213_Verifica) {
            std::cerr << "a biblioteca não exporta R213_Verifica\n";
            return 1;
        }
        std::vector<char> out(65536);
        const int rc = lib.R213_Verifica(handOff.c_str(), out.data(), int(out.size()));
        if (rc < 0) {
            std::cerr << "R213_Verifica: " << out.data() << '\n';
            return 1;
        }
        std::cout << out.data() << '\n';
        // The lines are printed whatever the result; the exit code is 0 only when every check
        // passed (rc 0), and 1 otherwise.
        return rc == 0 ? 0 : 1;
    });
}

int certificates()
{
    return withLibrary([](HostLibrary &lib) {
        std::vector<char> out(65536);
        const int rc = lib.R213_Certificados(out.data(), int(out.size()));
        (rc < 0 ? std::cerr : std::cout) << (rc < 0 ? "R213_Certificados: " : "") << out.data() << '\n';
        return rc < 0 ? 1 : 0;
    });
}

int verifySignature(const std::string &file)
{
    return withLibrary([&file](HostLibrary &lib) {
        std::vector<char> out(65536);
        const int rc = lib.R213_VerificaAssinatura(file.c_str(), out.data(), int(out.size()));
        (rc < 0 ? std::cerr : std::cout) << (rc < 0 ? "R213_VerificaAssinatura: " : "") << out.data() << '\n';
        return rc == 0 ? 0 : 1;
    });
}

int demo(const Options &o)
{
    // The default folder is relative to the current directory.
    const std::string folder = option(o, "pasta", "work/demo");
    if (!prepareDemo(folder)) {
        std::cerr << "não foi possível criar a base de exemplo em " << folder << '\n';
        return 1;
    }
    // R213_CONFIG must be set before withSession loads the library, so that the library reads the
    // demo's own r213.ini.
    setenv("R213_CONFIG", (folder + "/r213.ini").c_str(), 1);
    // A window is opened only when an X or Wayland display is present and --pdf was not given;
    // otherwise the sample PDF is written instead.
    const bool window = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) && !o.count("pdf");
    return withSession(folder + "/conexao.txt", "1", [&](HostLibrary &lib) {
        if (window) {
            std::cout << "Embarque de exemplo: empresa 1, Data Expedição 14/03/2025, destino UNIAO EUROPEIA (1),\n"
                         "pedidos 900001 e 900002 (deixe Pedido vazio para <Todos>).\n";
            lib.Ex_F_RControlePreEmbarqueV2(nullptr, 1);
            return failed(lib, "Ex_F_RControlePreEmbarqueV2") ? 1 : 0;
        }
        const std::string file = folder + "/R213-exemplo.pdf";
        // Company "1", destination "1" and order "0" match the sample data that prepareDemo
        // creates.
        const int rc = exportPdf(lib, "1", "14/03/2025", "1", "0", file);
        if (rc == 0)
            std::cout << "Relatório de exemplo gravado em " << file << '\n';
        return rc;
    });
}
} // namespace

// This program's own allocator policy (a host chooses its own): memory freed while a PDF is drawn is
// kept for the next page instead of going back to the system each time. Qt's PDF engine takes and
// frees a few large buffers for every page; with glibc's defaults each of them comes back as fresh
// pages from the kernel, which costs about a third of the processor time of a long PDF.
static void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Memory requests below 32 MiB (32 << 20 bytes) are served from the heap instead of mmap, and
    // free memory at the top of the heap is given back only when it exceeds 64 MiB.
    if (!std::getenv("GLIBC_TUNABLES")) { // whoever set tunables chose already
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    }
#endif
}

int main(int argc, char **argv)
{
    // Called first, so the thresholds apply to every allocation made after it, including the
    // library's.
    keepFreedMemoryForReuse();
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    // pesquisa takes its mode as a word among the options.
    std::string mode = "lista";
    // The mode word is taken only when it comes first, or when it follows a word that is not an
    // option, or when it follows the flag --nao-modal. After a value-taking option, the word is
    // that option's value. Example: "--handoff f grade" takes grade, while "--sql grade --handoff
    // f" keeps grade as the SQL text.
    if (command == "pesquisa")
        for (auto it = args.begin(); it != args.end(); ++it)
            if (*it == "lista" || *it == "multipla" || *it == "grade" || *it == "botao") {
                if (it == args.begin() || (it - 1)->rfind("--", 0) != 0 || (it - 1)->substr(2) == "nao-modal") {
                    mode = *it;
                    args.erase(it);
                    break;
                }
            }
    // These two commands take a positional argument or none at all, so they are dispatched before
    // option parsing, which would reject a bare word.
    if (command == "verifica-assinatura")
        return args.size() == 1 ? verifySignature(args[0]) : usage();
    if (command == "certificados")
        return args.empty() ? certificates() : usage();
    Options options;
    // All three flags are accepted by every command; a command simply ignores the flags it does
    // not read.
    if (!parseOptions(args, {"nao-modal", "pdf", "assinar"}, &options))
        return usage();
    if (command == "conectar")
        return connect(options);
    if (command == "relatorio")
        return openReport(options);
    if (command == "pdf")
        return pdf(options);
    if (command == "planilha")
        return spreadsheet(options);
    if (command == "demo")
        return demo(options);
    if (command == "verifica")
        return verify(options);
    if (command == "pesquisa")
        return search(mode, options);
    return usage();
}
