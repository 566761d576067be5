// The exports on a real PostgreSQL server, as workstations drive them: the sample shipment's PDF
// reads the same as on SQLite; eight processes exporting different shipments at once each get only
// their own; a server restart, a stopped server and a session killed mid-run or while it is set up
// each give a clear error naming the server, no half-written file, and the next export works. A
// frozen server process (SIGSTOP: its kernel still acknowledges TCP) holds no call past the wait
// limit: not the backend running the export's statement, not the backend of a kept session, not the
// postmaster when a new connection is needed.
#include "HostTestKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <libpq-fe.h>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using kit::check;
using kit::has;
using kit::readAll;

namespace {
std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The PDF's text, page by page ("" when it cannot be read), the footer's time of printing left out.
std::vector<std::string> pages(const std::string &pdf)
{
    static const std::regex printedAt("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}(:[0-9]{2})?");
    if (!exists(pdf) || kit::run("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'") != 0)
        return {};
    std::vector<std::string> result(1);
    for (const char c : readAll(pdf + ".txt")) {
        if (c == '\f')
            result.emplace_back();
        else
            result.back() += c;
    }
    if (result.back().empty())
        result.pop_back();
    for (std::string &page : result)
        page = std::regex_replace(page, printedAt, "<impresso em>");
    return result;
}

struct Shipment {
    std::string empresa, data, destino;
};

struct Sandbox {
    std::string dir = std::getenv("R213_PG_SANDBOX") ? std::getenv("R213_PG_SANDBOX") : "";
    std::string port = trimmed(readAll(dir + "/port"));
    std::string adminPassword = trimmed(readAll(dir + "/admin-password"));

    int control(const std::string &command) const
    {
        return kit::run(std::string(R213_PG_SANDBOX_SCRIPT) + " " + command + " '" + dir + "' >/dev/null");
    }
};

// An administrator's libpq session on a database of the sandbox.
class Admin {
public:
    Admin(const Sandbox &s, const std::string &database)
    {
        const std::string info = "host=127.0.0.1 port=" + s.port + " dbname=" + database + " user=postgres password="
                                 + s.adminPassword;
        m_conn = PQconnectdb(info.c_str());
    }
    ~Admin() { PQfinish(m_conn); }
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    // The first value of the result ("" on error).
    std::string value(const std::string &sql)
    {
        PGresult *r = PQexec(m_conn, sql.c_str());
        std::string v;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = PQgetvalue(r, 0, 0);
        PQclear(r);
        return v;
    }
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        PGresult *r = PQexec(m_conn, sql.c_str());
        std::vector<std::vector<std::string>> out;
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
            out.emplace_back();
            for (int c = 0; c < PQnfields(r); ++c)
                out.back().push_back(PQgetvalue(r, i, c));
        }
        PQclear(r);
        return out;
    }
    bool exec(const std::string &sql)
    {
        PGresult *r = PQexec(m_conn, sql.c_str());
        const bool good = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return good;
    }

private:
    PGconn *m_conn = nullptr;
};

// A stand-in of each engine with the sample plant, its configuration and its hand-off text.
struct Engine {
    std::string name, database, config, handOff;
};

struct Fixture {
    Sandbox sandbox;
    std::string dir = kit::makeTempDir();
    std::string password = "se=nha 1";
    std::string rolePassword = "ROLEPASSWORD0123456789ABCDEFG";
    Engine sqlite{"sqlite", dir + "/host.db", dir + "/sqlite.ini", dir + "/sqlite.txt"};
    Engine postgres{"postgres", "127.0.0.1:" + sandbox.port + "/r213_exports", dir + "/postgres.ini", dir + "/postgres.txt"};

    bool make(const Engine &e)
    {
        setenv("R213_HOSTDB_PASSWORD", password.c_str(), 1);
        setenv("R213_HOSTDB_ROLE_PASSWORD", rolePassword.c_str(), 1);
        setenv("R213_HOSTDB_ADMIN_PASSWORD", sandbox.adminPassword.c_str(), 1);
        int rc = kit::run(std::string(R213_HOSTDB_TOOL) + " init --engine " + e.name + " --database '" + e.database
                          + "' --user operador --sample --force >/dev/null");
        // The grants in small letters, as an ERP may have written them: both engines still grant.
        kit::writeFile(dir + "/minusculas.sql", "update velka.usuario_empresa set usuario = lower(usuario);\n");
        if (rc == 0)
            rc = kit::run(std::string(R213_HOSTDB_TOOL) + " sql --engine " + e.name + " --database '" + e.database
                          + "' --file '" + dir + "/minusculas.sql' >/dev/null");
        kit::writeFile(e.config, "[banco]\nmotor=" + e.name + "\n[papel]\nnome=VELKA_USER\nsenha=" + rolePassword + "\n");
        kit::writeFile(e.handOff, "SERVER NAME=" + e.database + "\r\nUSER NAME=operador\r\nPASSWORD=" + password
                                      + "\r\nDEFAULT COMPANY=1\r\n");
        return rc == 0;
    }

    // One export in a process of its own, as a workstation runs it.
    std::string exportCommand(const Engine &e, const Shipment &s, const std::string &pdf) const
    {
        return "R213_CONFIG='" + e.config + "' " + R213_HOST + " pdf --handoff '" + e.handOff + "' --empresa " + s.empresa
               + " --data " + s.data + " --destino " + s.destino + " --arquivo '" + pdf + "'";
    }

    ~Fixture() { kit::run("rm -rf '" + dir + "'"); }
};

std::string params(const Shipment &s, const std::string &pdf)
{
    return "EMPRESA=" + s.empresa + "\nDATA=" + s.data + "\nDESTINO=" + s.destino + "\nARQUIVO=" + pdf + "\n";
}

bool clearAboutServer(const std::string &error, const Engine &e)
{
    return has(error, e.database) && !has(error, "se=nha");
}

// Runs command in the background while a lock on table is held, terminates the library's session
// once it waits on that lock, and gives what the command said.
struct Terminated {
    bool killed = false;
    std::string rc, error;
};
Terminated terminatedWhileWaiting(const Fixture &f, const std::string &table, const std::string &command)
{
    Admin holder(f.sandbox, "r213_exports"), killer(f.sandbox, "r213_exports");
    Terminated result;
    if (!holder.exec("begin") || !holder.exec("lock table " + table + " in access exclusive mode"))
        return result;
    const std::string rcFile = f.dir + "/morto.rc", errFile = f.dir + "/morto.err";
    kit::run("rm -f '" + rcFile + "'; (" + command + " >/dev/null 2>'" + errFile + "'; echo $? >'" + rcFile + "') &");
    for (int i = 0; i < 400 && !result.killed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result.killed = killer.value("select count(pg_terminate_backend(pid)) from pg_stat_activity where "
                                     "application_name = 'r213' and wait_event_type = 'Lock'") == "1";
    }
    holder.exec("rollback");
    for (int i = 0; i < 400 && (result.rc = trimmed(readAll(rcFile))).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result.error = readAll(errFile);
    return result;
}

// A server process stopped with SIGSTOP for a test. It is continued when the guard ends and, should
// this program hang or die first, by a process of its own after bound seconds: no failure leaves a
// stopped server behind.
class Frozen {
public:
    Frozen(int pid, int boundSeconds) : m_pid(pid)
    {
        m_stopped = pid > 0 && kill(pid, SIGSTOP) == 0;
        if (m_stopped)
            kit::run("(sleep " + std::to_string(boundSeconds) + "; kill -CONT " + std::to_string(pid)
                     + ") >/dev/null 2>&1 &");
    }
    ~Frozen() { resume(); }
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;
    bool stopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            kill(m_pid, SIGCONT);
        m_stopped = false;
    }

private:
    int m_pid;
    bool m_stopped = false;
};

// How long a call took, in seconds.
template<typename F>
double secondsOf(F &&call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The library's sessions on the server now.
std::vector<std::string> librarySessions(Admin &admin)
{
    std::vector<std::string> pids;
    for (const auto &row : admin.rows("select pid from pg_stat_activity where application_name = 'r213' order by pid"))
        pids.push_back(row[0]);
    return pids;
}

int parentOf(const std::string &pid)
{
    std::istringstream status(readAll("/proc/" + pid + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return std::atoi(line.c_str() + 5);
    return -1;
}
} // namespace

int main()
{
    Fixture f;
    check(!f.sandbox.port.empty(), "the sandbox server is running", f.sandbox.dir);
    check(f.make(f.sqlite), "sample plant on SQLite");
    check(f.make(f.postgres), "sample plant on PostgreSQL");
    const Shipment documented{"1", "14/03/2025", "1"};

    // The documented shipment reads the same on both engines, page by page.
    std::vector<std::string> expected;
    {
        const std::string a = f.dir + "/sqlite.pdf", b = f.dir + "/postgres.pdf";
        check(kit::run(f.exportCommand(f.sqlite, documented, a) + " >/dev/null") == 0, "export on SQLite");
        check(kit::run(f.exportCommand(f.postgres, documented, b) + " >/dev/null") == 0, "export on PostgreSQL");
        expected = pages(a);
        const std::vector<std::string> got = pages(b);
        check(!expected.empty() && has(expected[0], "UNIAO EUROPEIA"), "the SQLite PDF holds the shipment");
        check(got.size() == expected.size(), "same number of pages",
              std::to_string(got.size()) + " vs " + std::to_string(expected.size()));
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            check(got[i] == expected[i], "page " + std::to_string(i + 1) + " reads the same on both engines",
                  "PostgreSQL:\n" + got[i] + "\nSQLite:\n" + expected[i]);
    }

    Admin admin(f.sandbox, "r213_exports");
    check(admin.ok(), "administrator session");

    // Eight workstations at once, each exporting its own shipment twenty times.
    {
        std::vector<Shipment> shipments;
        for (const auto &row : admin.rows(
                 "select distinct p.codigo_empresa, to_char(p.data_faturamento, 'DD/MM/YYYY'), ov.id_destino_abate, "
                 "p.data_faturamento from velka_ven.pedido p join velka_ven.item_pedido ip on ip.sequencial_pedido = "
                 "p.sequencial_pedido join velka_ven.ordem_venda ov on ov.id_ordem_venda = ip.id_ordem_venda "
                 "order by p.data_faturamento desc, 1, 3 limit 8"))
            shipments.push_back({row[0], row[1], row[2]});
        check(shipments.size() == 8, "eight shipments in the sample", std::to_string(shipments.size()));
        std::vector<std::vector<std::string>> baseline;
        for (size_t i = 0; i < shipments.size(); ++i) {
            const std::string pdf = f.dir + "/base" + std::to_string(i) + ".pdf";
            kit::run(f.exportCommand(f.postgres, shipments[i], pdf) + " >/dev/null");
            baseline.push_back(pages(pdf));
            check(!baseline.back().empty(), "shipment " + std::to_string(i) + " exports alone");
            const std::string onSqlite = f.dir + "/sqlite" + std::to_string(i) + ".pdf";
            kit::run(f.exportCommand(f.sqlite, shipments[i], onSqlite) + " >/dev/null");
            check(pages(onSqlite) == baseline.back(), "shipment " + std::to_string(i) + " reads the same on SQLite");
            for (size_t j = 0; j < i; ++j)
                check(baseline[j] != baseline[i], "shipments " + std::to_string(j) + " and " + std::to_string(i) + " differ");
        }
        const int runs = 20;
        std::string script;
        for (size_t i = 0; i < shipments.size(); ++i) {
            script += "(for k in $(seq 1 " + std::to_string(runs) + "); do " +
                      f.exportCommand(f.postgres, shipments[i], f.dir + "/w" + std::to_string(i) + "_'$k'.pdf") +
                      " >/dev/null 2>>'" + f.dir + "/w" + std::to_string(i) + ".err' || echo falhou >>'" + f.dir +
                      "/w" + std::to_string(i) + ".err'; done) & ";
        }
        kit::writeFile(f.dir + "/estacoes.sh", script + "wait\n");
        kit::run("bash '" + f.dir + "/estacoes.sh'");
        int wrong = 0, failedRuns = 0;
        std::string firstError;
        for (size_t i = 0; i < shipments.size(); ++i) {
            const std::string errors = readAll(f.dir + "/w" + std::to_string(i) + ".err");
            if (!errors.empty() && firstError.empty())
                firstError = errors;
            for (int k = 1; k <= runs; ++k) {
                const std::vector<std::string> got = pages(f.dir + "/w" + std::to_string(i) + "_" + std::to_string(k) + ".pdf");
                if (got.empty())
                    ++failedRuns;
                else if (got != baseline[i])
                    ++wrong;
            }
        }
        check(failedRuns == 0, "every concurrent export succeeded", std::to_string(failedRuns) + " failed: " + firstError);
        check(wrong == 0, "every PDF holds exactly its own shipment", std::to_string(wrong) + " mixed");
        std::string left;
        for (int i = 0; i < 100 && (left = admin.value("select count(*) from pg_class where relname = 'clausula_in' "
                                                        "and relpersistence = 't'")) != "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        check(left == "0", "no scratch key table outlives its session", left);
    }

    // Faults, on one host process that keeps its session between exports.
    setenv("R213_CONFIG", f.postgres.config.c_str(), 1);
    {
        HostLibrary lib(R213_LIB_PATH);
        const std::string handOff = readAll(f.postgres.handOff);
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        check(lib.lastError().empty(), "DBSyncXE on PostgreSQL", lib.lastError());
        const std::string first = f.dir + "/antes.pdf";
        check(lib.R213_ExportaPDF(params(documented, first).c_str()) == 0 && pages(first) == expected,
              "export before the restart", lib.lastError());

        // Restarted between two calls: the call that meets the dead session fails in words naming the
        // server, the next one connects again and runs the set-up (company back to DEFAULT COMPANY).
        lib.SetEmpresa(2);
        check(f.sandbox.control("restart") == 0, "server restarted");
        const double company = lib.R213_EmpresaSessao();
        const std::string error = lib.lastError();
        check(std::isnan(company) && clearAboutServer(error, f.postgres) && has(error, "perdida"),
              "the dead session is reported naming the server", error);
        check(lib.R213_EmpresaSessao() == 1.0, "the next call reconnects and runs the set-up", lib.lastError());

        // An export that meets a dead session fails and leaves no file; the one after succeeds.
        check(f.sandbox.control("restart") == 0, "server restarted again");
        const std::string second = f.dir + "/depois.pdf";
        const int rc = lib.R213_ExportaPDF(params(documented, second).c_str());
        if (rc != 0)
            check(clearAboutServer(lib.lastError(), f.postgres) && !exists(second),
                  "the export after the restart fails clearly and writes nothing", lib.lastError());
        else
            check(pages(second) == expected, "the export after the restart has the whole report");
        const std::string third = f.dir + "/depois2.pdf";
        check(lib.R213_ExportaPDF(params(documented, third).c_str()) == 0 && pages(third) == expected,
              "the next export succeeds", lib.lastError());

        // Server stopped: connecting fails in words naming the server; started again, it connects.
        check(f.sandbox.control("stop") == 0, "server stopped");
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        check(clearAboutServer(lib.lastError(), f.postgres), "DBSyncXE with the server stopped names the server",
              lib.lastError());
        check(f.sandbox.control("start") == 0, "server started");
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        check(lib.lastError().empty(), "DBSyncXE after the start", lib.lastError());
        lib.LibExit();
    }

    // A session killed on the server mid-run: the export waits on a lock and is terminated there,
    // once in a key statement (slaughter records) and once while pages are drawn (the check rows of
    // the first product read the production table items).
    for (const std::string table : {"velka_pec.registro_abate", "velka_pcp.item_tabela_pcp"}) {
        const std::string pdf = f.dir + "/morto.pdf";
        const Terminated ended = terminatedWhileWaiting(f, table, f.exportCommand(f.postgres, documented, pdf));
        check(ended.killed, "the session waiting on " + table + " was terminated");
        check(!ended.rc.empty() && ended.rc != "0", "the export ends with an error code", ended.rc);
        check(clearAboutServer(ended.error, f.postgres) && has(ended.error, "perdida"), "the error names the server",
              ended.error);
        check(!exists(pdf), "nothing was written");
        const std::string again = f.dir + "/de-novo.pdf";
        check(kit::run(f.exportCommand(f.postgres, documented, again) + " >/dev/null") == 0 && pages(again) == expected,
              "the next export succeeds");
        kit::run("rm -f '" + again + "'");
    }

    // A lock held past [banco] espera_maxima: the export fails within the limit in words naming the
    // server and what to check, the earlier file stays as it was, and once the lock goes the next
    // export works.
    {
        const std::string config = f.dir + "/espera.ini";
        kit::writeFile(config, "[banco]\nmotor=postgres\nespera_maxima=3\n[papel]\nnome=VELKA_USER\nsenha=" + f.rolePassword
                                   + "\n");
        const std::string pdf = f.dir + "/espera.pdf", errFile = f.dir + "/espera.err";
        // The earlier file: a PDF of the shipment written before (the library replaces only PDFs).
        const std::string earlier = readAll(f.dir + "/postgres.pdf");
        kit::writeFile(pdf, earlier);
        const std::string command = "R213_CONFIG='" + config + "' " + R213_HOST + " pdf --handoff '" + f.postgres.handOff
                                    + "' --empresa 1 --data 14/03/2025 --destino 1 --arquivo '" + pdf + "'";
        Admin holder(f.sandbox, "r213_exports");
        check(holder.exec("begin") && holder.exec("lock table velka_pec.registro_abate in access exclusive mode"),
              "lock held on velka_pec.registro_abate");
        const int rc = kit::run(command + " >/dev/null 2>'" + errFile + "'");
        holder.exec("rollback");
        const std::string error = readAll(errFile);
        check(rc != 0, "the export waiting past the limit ends with an error code", std::to_string(rc));
        check(clearAboutServer(error, f.postgres) && has(error, "espera_maxima") && has(error, "Verifique"),
              "the error names the server, the limit and what to check", error);
        check(!earlier.empty() && readAll(pdf) == earlier, "the earlier file is kept");
        check(kit::run(command + " >/dev/null") == 0 && pages(pdf) == expected, "after the lock goes the next export works");
    }

    // A session killed while it is set up: the error says that the server ended the connection, names
    // the server and does not send the user to check the login. The set-up waits on the role table's
    // lock, where it is terminated.
    {
        const Terminated ended = terminatedWhileWaiting(f, "velka_motor.senha_papel",
                                                        "R213_CONFIG='" + f.postgres.config + "' " + R213_HOST
                                                            + " conectar --handoff '" + f.postgres.handOff + "'");
        check(ended.killed, "the session being set up was terminated");
        check(!ended.rc.empty() && ended.rc != "0", "the connect ends with an error code", ended.rc);
        check(clearAboutServer(ended.error, f.postgres)
                  && (has(ended.error, "perdida") || has(ended.error, "encerrou a conexão")) && !has(ended.error, "a senha"),
              "the error says the server ended the connection, not that the login is wrong", ended.error);
    }

    // A frozen server. Each call must end on its own within espera_maxima plus a margin; the bound
    // checked is far wider (the guard continues the server then, which would end the call anyway).
    {
        const int limit = 5, bound = 60;
        const std::string config = f.dir + "/congelado.ini";
        kit::writeFile(config, "[banco]\nmotor=postgres\nespera_maxima=" + std::to_string(limit)
                                   + "\n[papel]\nnome=VELKA_USER\nsenha=" + f.rolePassword + "\n");
        setenv("R213_CONFIG", config.c_str(), 1);
        const std::string earlier = readAll(f.dir + "/postgres.pdf");
        const std::string pdf = f.dir + "/congelado.pdf";
        const std::string shipment = params(documented, pdf);
        Admin admin(f.sandbox, "r213_exports");
        HostLibrary lib(R213_LIB_PATH);
        const std::string handOff = readAll(f.postgres.handOff);
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        check(lib.lastError().empty(), "DBSyncXE with espera_maxima=" + std::to_string(limit), lib.lastError());

        // Fails as a wait past the limit naming the server, leaves the earlier file, returns in time.
        const auto frozenCall = [&](const std::string &what, double seconds, int rc, const std::string &error) {
            std::cout << "       " << what << ": returned in " << seconds << " s (espera_maxima=" << limit << ")\n";
            check(seconds < bound, what + ": the call returns while the server is still stopped",
                  std::to_string(seconds) + " s");
            check(rc != 0 && clearAboutServer(error, f.postgres) && has(error, "espera_maxima"),
                  what + ": fails with the wait message naming the server", error);
            check(readAll(pdf) == earlier, what + ": the earlier file is kept");
        };
        const auto exportWorks = [&](const std::string &what) {
            const int rc = lib.R213_ExportaPDF(shipment.c_str());
            check(rc == 0 && pages(pdf) == expected, what, lib.lastError());
            kit::writeFile(pdf, earlier);
        };
        kit::writeFile(pdf, earlier);

        // The backend of a kept session, stopped while it idles between two exports.
        {
            const std::vector<std::string> before = librarySessions(admin);
            exportWorks("an export keeps its session");
            std::vector<std::string> kept;
            for (const std::string &pid : librarySessions(admin))
                if (std::find(before.begin(), before.end(), pid) == before.end())
                    kept.push_back(pid);
            check(kept.size() == 1, "one kept export session on the server", std::to_string(kept.size()));
            Frozen frozen(kept.empty() ? -1 : std::stoi(kept[0]), bound);
            check(frozen.stopped(), "the kept session's backend is stopped");
            int rc = 0;
            const double seconds = secondsOf([&] { rc = lib.R213_ExportaPDF(shipment.c_str()); });
            frozenCall("backend stopped while idle and kept", seconds, rc, lib.lastError());
            frozen.resume();
            exportWorks("after SIGCONT the next export works on a fresh session");
        }

        // The backend stopped while it runs the export's statement (waiting on a lock, so that it is
        // caught there; the lock goes right after the stop).
        {
            Admin holder(f.sandbox, "r213_exports");
            check(holder.exec("begin") && holder.exec("lock table velka_pec.registro_abate in access exclusive mode"),
                  "lock held on velka_pec.registro_abate");
            int rc = 0;
            std::string error;
            double seconds = 0;
            std::thread exporting([&] {
                seconds = secondsOf([&] { rc = lib.R213_ExportaPDF(shipment.c_str()); });
                error = lib.lastError();
            });
            std::string waiting;
            for (int i = 0; i < 400 && waiting.empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                waiting = admin.value("select pid from pg_stat_activity where application_name = 'r213' and "
                                      "wait_event_type = 'Lock'");
            }
            Frozen frozen(waiting.empty() ? -1 : std::stoi(waiting), bound);
            check(frozen.stopped(), "the backend running the export's statement is stopped");
            holder.exec("rollback");
            exporting.join();
            frozenCall("backend stopped while active in the statement", seconds, rc, error);
            frozen.resume();
            exportWorks("after SIGCONT the next export works");
        }

        // The postmaster stopped: a new connection (the hand-off after LibExit, an export's session)
        // is never answered.
        {
            const std::string own = admin.value("select pg_backend_pid()");
            Frozen frozen(own.empty() ? -1 : parentOf(own), bound);
            check(frozen.stopped(), "the postmaster is stopped");
            lib.LibExit();
            std::string error;
            double seconds = secondsOf([&] { lib.DBSyncXE(nullptr, nullptr, handOff.c_str()); });
            error = lib.lastError();
            frozenCall("postmaster stopped, DBSyncXE connecting", seconds, error.empty() ? 0 : 1, error);
            int rc = 0;
            seconds = secondsOf([&] { rc = lib.R213_ExportaPDF(shipment.c_str()); });
            frozenCall("postmaster stopped, an export connecting", seconds, rc, lib.lastError());
            frozen.resume();
            lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
            check(lib.lastError().empty(), "after SIGCONT DBSyncXE connects", lib.lastError());
            exportWorks("after SIGCONT the next export works");
        }
        lib.LibExit();
    }
    return kit::finish();
}
