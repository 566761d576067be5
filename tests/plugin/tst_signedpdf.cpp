// Signed PDFs as a host gets them: r213-host pdf --assinar and R213_ExportaPDF with ASSINAR=1, a
// throwaway NSS database with self-signed certificates made here, pdfsig and r213-host
// verifica-assinatura reading the result.
#include "HostTestKit.h"

#include <dirent.h>
#include <thread>
#include <vector>

using kit::check;
using kit::has;
using kit::readAll;

namespace {

// Shipment parameters for R213_ExportaPDF, the same shipment the pdf lambda passes as flags; each
// thread appends its own ARQUIVO and ASSINAR lines.
const std::string kLines = "EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\n";

// rc holds kit::run's return for the command.
struct Outcome {
    int rc = -1;
    std::string out;
    std::string err;
};

// A command with its stdout and stderr kept apart.
Outcome capture(const std::string &dir, const std::string &command)
{
    Outcome o;
    // Both streams go to the fixed files out.txt and err.txt in dir, so each capture overwrites
    // the previous one's and captures must not run at the same time.
    o.rc = kit::run(command + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'");
    o.out = readAll(dir + "/out.txt");
    o.err = readAll(dir + "/err.txt");
    return o;
}

// Counts the names in folder, not recursing and leaving out "." and ".."; an unopenable folder
// gives 0. Comparing counts shows whether a failed signing left a temporary file behind.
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

// The page text, the issue time of each footer left out (two runs differ by it).
std::string pageText(const std::string &pdf)
{
    // pdftotext writes its output beside the PDF, as pdf + ".txt".
    if (kit::run("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'") != 0)
        return "(pdftotext falhou)";
    std::string text = readAll(pdf + ".txt");
    // Each "Emissão:" is cut back to the bare label up to its line end, e.g. "Emissão: 14/03/2025
    // 10:22\n" becomes "Emissão:\n". The next search starts one past the label, and a label with
    // no newline after it is cut to the end of the text.
    for (size_t at = text.find("Emissão:"); at != std::string::npos; at = text.find("Emissão:", at + 1))
        text.replace(at, std::min(text.find('\n', at), text.size()) - at, "Emissão:");
    return text;
}

// The bookmarks: each one's title and page, in order.
std::string bookmarks(const std::string &pdf)
{
    const std::string json = pdf + ".outline";
    // Only the title and destination-page lines of qpdf's JSON outline survive the grep, in
    // document order. The exit status is not checked, so a failure here surfaces only as a
    // mismatch or a missing title.
    kit::run("qpdf --json=2 --json-key=outlines '" + pdf + "' | grep -E '\"(title|destpageposfrom1)\"' >'" + json + "'");
    return readAll(json);
}

// NSS databases in dir: "nss" without a password (a valid and an expired certificate) and "nssp"
// protected by a password (one certificate).
bool makeDatabases(const std::string &dir, const std::string &password)
{
    // certutil -z reads this file as its noise seed.
    kit::writeFile(dir + "/noise", std::string(64, 'r') + dir);
    // certutil -f reads the password from this file; the last step of the chain deletes it.
    kit::writeFile(dir + "/pw", password + "\n");
    // Options shared by every certutil -S call: a self-signed RSA 2048 key with SHA256, trusted
    // for signing and with signing key usages.
    const std::string self = " -x -t CT,C,C -k rsa -g 2048 -Z SHA256 -z '" + dir + "/noise' --keyUsage digitalSignature,nonRepudiation";
    const std::string q = " >/dev/null 2>&1";
    // The && chain stops at the first failing step, and false does not say which one. "Vencido"
    // uses -w -36 -v 12: it starts 36 months back and lasts 12, so it expired 24 months ago.
    return kit::run("mkdir -p '" + dir + "/nss' '" + dir + "/nssp'") == 0
           && kit::run("certutil -N -d 'sql:" + dir + "/nss' --empty-password" + q) == 0
           && kit::run("certutil -S -d 'sql:" + dir + "/nss' -n 'Planta Teste' -s 'CN=Frigorifico Teste LTDA,O=Teste,C=BR' -v 24" + self + q) == 0
           && kit::run("certutil -S -d 'sql:" + dir + "/nss' -n 'Vencido' -s 'CN=Certificado Antigo,C=BR' -w -36 -v 12" + self + q) == 0
           && kit::run("certutil -N -d 'sql:" + dir + "/nssp' -f '" + dir + "/pw'" + q) == 0
           && kit::run("certutil -S -d 'sql:" + dir + "/nssp' -f '" + dir + "/pw' -n 'Chave Senha' -s 'CN=Planta Senha,C=BR' -v 24" + self + q) == 0
           && kit::run("rm -f '" + dir + "/pw'") == 0;
}

} // namespace

int main()
{
    // Offscreen so that Qt needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kit::StandIn standIn("--sample");
    const std::string &dir = standIn.dir;
    // A private runtime folder: Qt warns on stderr about any other, and stderr must stay empty.
    kit::run("mkdir -m 700 '" + dir + "/runtime'");
    setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    kit::writeFile(dir + "/conexao.txt", standIn.handOff());
    // The pid makes the password differ from run to run, so the stderr checks cannot match it by
    // chance.
    const std::string password = "chave-" + std::to_string(getpid());
    check(makeDatabases(dir, password), "throwaway NSS databases with self-signed certificates (certutil)");
    // Rewrites r213.ini and points R213_CONFIG at it. Every host process started later, and the
    // in-process library, see the latest call; an empty key writes an empty senha=.
    const auto configure = [&](const std::string &folder, const std::string &nickname, const std::string &key) {
        kit::writeFile(dir + "/r213.ini", "[banco]\nmotor=sqlite\n[papel]\nnome=VELKA_USER\nsenha=" + standIn.rolePassword
                                              + "\n[assinatura]\nnss=" + folder + "\ncertificado=" + nickname + "\nsenha=" + key + "\n");
        setenv("R213_CONFIG", (dir + "/r213.ini").c_str(), 1);
    };
    const std::string host = std::string(R213_HOST);
    const auto pdf = [&](const std::string &file, bool sign) {
        return capture(dir, host + " pdf --handoff '" + dir + "/conexao.txt' --empresa 1 --data 14/03/2025 --destino 1 --arquivo '"
                                + file + "'" + (sign ? " --assinar" : ""));
    };

    // A signed export, checked by poppler's own tool and by ours; the signature adds no font.
    configure("nss", "Planta Teste", "");
    const std::string plain = dir + "/sem-assinatura.pdf";
    const std::string signedPdf = dir + "/assinado.pdf";
    // The unsigned export is the reference for size, text and bookmarks.
    const Outcome unsignedRun = pdf(plain, false);
    const Outcome signedRun = pdf(signedPdf, true);
    check(unsignedRun.rc == 0 && signedRun.rc == 0, "r213-host pdf with and without --assinar", signedRun.err);
    check(signedRun.err.empty(), "nothing on stderr, at exit either", signedRun.err);
    const Outcome pdfsig = capture(dir, "pdfsig '" + signedPdf + "'");
    check(has(pdfsig.out, "Signature is Valid") && has(pdfsig.out, "Total document signed")
              && has(pdfsig.out, "adbe.pkcs7.detached") && has(pdfsig.out, "Frigorifico Teste LTDA"),
          "pdfsig: valid, the whole document, adbe.pkcs7.detached, the certificate's name", pdfsig.out);
    // signed size minus unsigned size; it must be over 0 and under 51200 bytes.
    const long growth = long(readAll(signedPdf).size()) - long(readAll(plain).size());
    check(growth > 0 && growth < 50 * 1024, "the signed file grows by the signature only (under 50 KB)",
          std::to_string(growth) + " bytes");
    // The size floor keeps two empty or failed extractions from comparing equal.
    check(pageText(signedPdf) == pageText(plain) && pageText(plain).size() > 1000, "the signed PDF's text is the unsigned one's");
    check(bookmarks(signedPdf) == bookmarks(plain) && has(bookmarks(plain), "Pedido 900001"),
          "the signed PDF's bookmarks are the unsigned one's", bookmarks(signedPdf));
    const Outcome verified = capture(dir, host + " verifica-assinatura '" + signedPdf + "'");
    check(verified.rc == 0 && has(verified.out, "Assinatura válida.") && has(verified.out, "abrange o documento inteiro")
              && has(verified.out, "Assinado por: Frigorifico Teste LTDA") && has(verified.out, "Data da assinatura: ")
              && has(verified.out, "Motivo: R213 - Relatório Controle Pré Embarque") && has(verified.out, "Local: ARAGUAINA"),
          "verifica-assinatura: valid over the whole document, signer, time, reason and the company's city", verified.out);
    const Outcome notSigned = capture(dir, host + " verifica-assinatura '" + plain + "'");
    check(notSigned.rc == 1 && has(notSigned.out, "sem assinatura"), "an unsigned PDF is not taken for a signed one", notSigned.out);
    const Outcome listed = capture(dir, host + " certificados");
    check(listed.rc == 0 && has(listed.out, "Planta Teste | Frigorifico Teste LTDA") && has(listed.out, "[configurado]")
              && has(listed.out, "Vencido | Certificado Antigo") && has(listed.out, "vencido"),
          "certificados lists the database's signing certificates", listed.out);

    // One changed byte inside the signed range, in the middle of a page's compressed content.
    std::string bytes = readAll(signedPdf);
    // The search starts a third of the way into the file so that it lands in a page's content
    // stream rather than in the first objects. XOR 0x20 flips one bit of the byte 40 past the
    // keyword. If no stream is found, altered is never written and the check below fails on
    // stream.
    const size_t stream = bytes.find("stream", bytes.size() / 3);
    const std::string altered = dir + "/alterado.pdf";
    if (stream != std::string::npos) {
        bytes[stream + 40] = char(bytes[stream + 40] ^ 0x20);
        kit::writeFile(altered, bytes);
    }
    const Outcome alteredCheck = capture(dir, host + " verifica-assinatura '" + altered + "'");
    check(stream != std::string::npos && alteredCheck.rc == 1 && has(alteredCheck.out, "alterado"),
          "one changed byte: the document was altered", alteredCheck.out + alteredCheck.err);
    check(!has(capture(dir, "pdfsig '" + altered + "'").out, "Signature is Valid"), "pdfsig agrees");

    // A password-protected key signs with its password.
    configure("nssp", "Chave Senha", password);
    const Outcome withPassword = pdf(dir + "/senha.pdf", true);
    check(withPassword.rc == 0 && has(capture(dir, "pdfsig '" + dir + "/senha.pdf'").out, "Signature is Valid"),
          "a key with a password signs", withPassword.err);

    // Failures: rc 1, a message naming what is wrong and never the password, the earlier file kept.
    struct Failure {
        const char *what;
        std::string folder, nickname, key, message;
    };
    // Each row gives the config to write and a text that must appear on stderr.
    const Failure failures[] = {
        {"unknown nickname", "nss", "Outro Certificado", "", "Certificado \"Outro Certificado\" não encontrado"},
        {"wrong password", "nssp", "Chave Senha", "senha-errada", "incorreta"},
        {"no password for a protected database", "nssp", "Chave Senha", "", "protegido por senha"},
        {"missing database", "nao-existe", "Planta Teste", "", "Banco de certificados (NSS) não encontrado"},
        {"expired certificate", "nss", "Vencido", "", "venceu em"},
        {"no certificate configured", "nss", "", "", "Nenhum certificado configurado"},
    };
    // Snapshot of the signed file and of the folder's entry count; every failure must leave both
    // unchanged.
    const std::string before = readAll(signedPdf);
    const size_t files = entries(dir);
    for (const Failure &f : failures) {
        configure(f.folder, f.nickname, f.key);
        const Outcome o = pdf(signedPdf, true);
        // A non-empty key must not be echoed, and NSS shutdown noise must not reach stderr.
        check(o.rc == 1 && has(o.err, f.message) && (f.key.empty() || !has(o.err, f.key)) && !has(o.err, "NSS_Shutdown"),
              std::string(f.what) + ": rc 1 and a message naming it", o.err);
        check(readAll(signedPdf) == before && entries(dir) == files, std::string(f.what) + ": the earlier file kept, nothing left behind");
    }
    // Restores the valid configuration left by the last failure case.
    configure("nss", "Planta Teste", "");
    const Outcome again = capture(dir, host + " pdf --handoff '" + dir + "/conexao.txt' --empresa 1 --data 14/03/2025 --destino 1"
                                              " --arquivo '" + signedPdf + "' --assinar");
    check(again.rc == 0, "signing again over a signed file replaces it", again.err);

    // Two threads signing at once in one host.
    {
        // One library instance shared by both threads, as in one host process.
        HostLibrary lib(R213_LIB_PATH);
        lib.DBSyncXE(nullptr, nullptr, standIn.handOff().c_str());
        check(lib.lastError().empty(), "DBSyncXE", lib.lastError());
        // -1 marks a slot that a thread never filled.
        int rc[2] = {-1, -1};
        std::string errors[2];
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                rc[i] = lib.R213_ExportaPDF((kLines + "ARQUIVO=" + dir + "/t" + std::to_string(i) + ".pdf\nASSINAR=1\n").c_str());
                errors[i] = lib.lastError();
            });
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < 2; ++i) {
            const std::string file = dir + "/t" + std::to_string(i) + ".pdf";
            // Zero-filled so that out reads as empty if nothing is written into it.
            char out[4096] = {};
            check(rc[i] == 0 && lib.R213_VerificaAssinatura(file.c_str(), out, int(sizeof out)) == 0,
                  "thread " + std::to_string(i) + " signed a valid PDF", errors[i] + out);
        }
        // A value other than 0 or 1 must be rejected, with ASSINAR named in the error.
        const int bad = lib.R213_ExportaPDF((kLines + "ARQUIVO=" + dir + "/x.pdf\nASSINAR=sim\n").c_str());
        check(bad == 1 && has(lib.lastError(), "ASSINAR"), "ASSINAR takes 0 or 1", lib.lastError());
        // LibExit runs before lib leaves scope, as in the load and unload cycle.
        lib.LibExit();
    }
    return kit::finish();
}
