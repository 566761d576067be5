// The exports as a host calls them: the hand-off text's rules, the session set-up's company,
// SetEmpresa and the errors the host reads through R213_UltimoErro().
#include "HostTestKit.h"

#include <cmath>
#include <vector>

using kit::check;

namespace {
// Each case pairs a hand-off text with whether it must connect and the session company expected
// afterwards.
struct HandOffCase {
    const char *name;
    std::string text;
    bool connects;
    double company; // the session's company after the call (when it connects)
};

void handOffRules(const kit::StandIn &db)
{
    const std::string server = "SERVER NAME=" + db.database;
    const std::vector<HandOffCase> cases = {
        {"lower-case names connect", "server name=" + db.database + "\nuser name=" + db.user + "\npassword=" + db.password
                                         + "\ndefault company=3\n", true, 3},
        {"space before '=' is part of the name", server + "\r\nUSER NAME =" + db.user + "\r\nPASSWORD=" + db.password,
         false, 0},
        {"blank after '=' is trimmed, first line wins, CR alone separates",
         server + "\rUSER NAME=  " + db.user + "\t\rUSER NAME=ninguem\rPASSWORD=" + db.password + "\rDEFAULT COMPANY=12", true, 12},
        {"missing DEFAULT COMPANY gives company 0", server + "\nUSER NAME=" + db.user + "\nPASSWORD=" + db.password, true, 0},
        {"empty DEFAULT COMPANY gives company 0", db.handOff(""), true, 0},
        {"DEFAULT COMPANY not a number gives company 0", db.handOff("doze"), true, 0},
        {"wrong password fails", server + "\nUSER NAME=" + db.user + "\nPASSWORD=errada", false, 0},
        {"unknown user fails", server + "\nUSER NAME=intruso\nPASSWORD=" + db.password, false, 0},
    };
    // A fresh HostLibrary for each case means that no connection or company carries over from the
    // previous text.
    for (const HandOffCase &c : cases) {
        HostLibrary lib(R213_LIB_PATH);
        lib.DBSyncXE(nullptr, nullptr, c.text.c_str());
        const std::string error = lib.lastError();
        if (!c.connects) {
            // A failed connect must report an error that does not contain the login password.
            check(!error.empty() && error.find(db.password) == std::string::npos, c.name, "erro: " + error);
        } else {
            // The company is compared with ==, so "DEFAULT COMPANY=12" must give exactly 12, and
            // missing, empty or non-numeric values exactly 0.
            const double company = lib.R213_EmpresaSessao();
            check(error.empty() && lib.lastError().empty() && company == c.company, c.name,
                  "erro: " + error + " empresa: " + std::to_string(company));
        }
        lib.LibExit();
    }
}

void nullTextFailsWithTheDatabasesError()
{
    HostLibrary lib(R213_LIB_PATH);
    // A null pointer, unlike an empty text, must still leave a readable error.
    lib.DBSyncXE(nullptr, nullptr, nullptr);
    check(!lib.lastError().empty(), "a null hand-off pointer fails with a readable error", lib.lastError());
    lib.LibExit();
}

void setEmpresaBeforeConnectFails()
{
    HostLibrary lib(R213_LIB_PATH);
    lib.SetEmpresa(5);
    check(!lib.lastError().empty(), "SetEmpresa before DBSyncXE fails with a clear error", lib.lastError());
    lib.LibExit();
}

void reconnectRestoresTheDefaultCompany(const kit::StandIn &db)
{
    HostLibrary lib(R213_LIB_PATH);
    const std::string text = db.handOff("12");
    lib.DBSyncXE(nullptr, nullptr, text.c_str());
    lib.SetEmpresa(7);
    const double afterSet = lib.R213_EmpresaSessao();
    // A DEFAULT COMPANY line always counts as a change: the session is set up again.
    lib.DBSyncXE(nullptr, nullptr, text.c_str());
    const double afterReconnect = lib.R213_EmpresaSessao();
    check(afterSet == 7 && afterReconnect == 12 && lib.lastError().empty(),
          "SetEmpresa, then a reconnect, gives the DEFAULT COMPANY company",
          std::to_string(afterSet) + " / " + std::to_string(afterReconnect));
    lib.LibExit();
}

void refusedRolePasswordFailsTheConnect(const kit::StandIn &db)
{
    // The configuration is rewritten before the library is loaded, so the wrong role password is
    // the one used for the connect.
    db.writeConfig("SENHAERRADA");
    HostLibrary lib(R213_LIB_PATH);
    const std::string text = db.handOff("12");
    lib.DBSyncXE(nullptr, nullptr, text.c_str());
    const std::string error = lib.lastError();
    check(!error.empty() && error.find("SENHAERRADA") == std::string::npos,
          "a refused role password fails DBSyncXE without showing the password", error);
    lib.LibExit();
    // Restoring the right role password matters because searchGoesThroughTheGuard runs next and
    // must connect.
    db.writeConfig(db.rolePassword);
}
// R213_Pesquisa keeps its error for R213_UltimoErro (and in the buffer), refuses texts past the exports'
// bounds, and clears the error of an earlier call when it succeeds.
void searchGoesThroughTheGuard(const kit::StandIn &db)
{
    HostLibrary lib(R213_LIB_PATH);
    lib.DBSyncXE(nullptr, nullptr, db.handOff("1").c_str());
    const std::string notPicture = db.dir + "/dados.txt";
    kit::writeFile(notPicture, "dados de alguém\n");
    struct Case {
        const char *what;
        std::string parameters, expected;
    };
    const std::vector<Case> cases = {
        {"a 100 KB parameter text", "MODO=lista\nSQL=" + std::string(100 * 1024, 'x') + "\n", "longo demais"},
        {"an SQL value past 1,024 characters", "MODO=lista\nSQL=select " + std::string(2000, '1') + "\n", "SQL"},
        {"a PACOTE that is no number", "MODO=grade\nPACOTE=muitos\n", "PACOTE inválido"},
        {"a FOTO naming a file that is no picture", "MODO=lista\nFOTO=" + notPicture + "\n", "não é uma imagem PNG"},
        {"an unknown mode", "MODO=nenhum\n", "nenhum"},
    };
    for (const Case &c : cases) {
        // The buffer is pre-filled with "lixo", so error == out proves that the call overwrote it
        // with the message.
        char out[512] = "lixo";
        const int rc = lib.R213_Pesquisa(c.parameters.c_str(), out, int(sizeof out));
        const std::string error = lib.lastError();
        // Each refusal must return -1, contain the expected fragment, and match the buffer
        // exactly.
        check(rc == -1 && error.find(c.expected) != std::string::npos && error == out,
              std::string("R213_Pesquisa refuses ") + c.what + " and keeps the message", error + " | " + out);
    }
    char out[512] = "";
    const std::string picture = db.dir + "/pesquisa.png";
    // The picture does not exist beforehand, so the file check shows the search wrote it; both 0
    // and 1 count as a successful run.
    const int rc = lib.R213_Pesquisa(("MODO=lista\nFOTO=" + picture + "\n").c_str(), out, int(sizeof out));
    check((rc == 0 || rc == 1) && lib.lastError().empty() && std::ifstream(picture).good(),
          "a search that runs after a failed one clears R213_UltimoErro", std::to_string(rc) + ": " + lib.lastError());
    lib.LibExit();
}
} // namespace

int main()
{
    // This StandIn is built without --sample; none of these tests exports a shipment.
    const kit::StandIn db;
    handOffRules(db);
    nullTextFailsWithTheDatabasesError();
    setEmpresaBeforeConnectFails();
    reconnectRestoresTheDefaultCompany(db);
    refusedRolePasswordFailsTheConnect(db);
    searchGoesThroughTheGuard(db);
    return kit::finish();
}
