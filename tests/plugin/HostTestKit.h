/*
 * Provides a minimal test harness for host-side tests that run without Qt. The check and finish
 * helpers share two process-wide counters: check prints a PASS or FAIL line and counts it, and
 * finish prints the totals and turns them into an exit status. StandIn builds a temporary SQLite
 * database with the R213_HOSTDB_TOOL command and lower-cases the stored grant user names. It then
 * writes an r213.ini naming the role and points R213_CONFIG at that file. Its handOff method
 * builds the connection text a host passes to DBSyncXE, and its destructor deletes the whole
 * folder. Tests create the StandIn first so that the database and the configuration exist before
 * the library connects.
 */
#pragma once
// A tiny test kit for host-side tests (no Qt): a stand-in database made with r213-hostdb, the library's
// configuration, checks that count and a closing "N passed, N failed" line.
#include "HostLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

// Each counter is a function-local static inside an inline function, so there is one instance per
// process, and the returned reference lets check increment it.
inline int &passed() { static int n = 0; return n; }
inline int &failed() { static int n = 0; return n; }

inline void check(bool ok, const std::string &what, const std::string &detail = std::string())
{
    if (ok) {
        ++passed();
        std::cout << "PASS   : " << what << '\n';
    } else {
        ++failed();
        // The detail is added after a dash only when it is non-empty, so a plain failure prints
        // just its name.
        std::cout << "FAIL!  : " << what << (detail.empty() ? "" : " — " + detail) << '\n';
    }
}

inline int finish()
{
    std::cout << passed() << " passed, " << failed() << " failed\n";
    // Any failure makes the status 1: 12 passed and 1 failed prints "12 passed, 1 failed" and
    // returns 1.
    return failed() == 0 ? 0 : 1;
}

inline std::string makeTempDir()
{
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/r213-test-XXXXXX";
    const char *dir = mkdtemp(pattern);
    // When mkdtemp returns null, /tmp itself is returned.
    return dir ? dir : "/tmp";
}

inline std::string readAll(const std::string &path)
{
    // An unreadable or missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool has(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

inline void writeFile(const std::string &path, const std::string &text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next command reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

inline int run(const std::string &command)
{
    const int rc = std::system(command.c_str());
    // A command killed by a signal gives -1; otherwise the result is the command's own exit
    // status.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A stand-in with one login user and the role, plus the library's configuration pointing at it.
struct StandIn {
    std::string dir;
    std::string database;
    std::string user = "operador";
    // The password contains an '=' and a space, which the single quotes around each argument keep
    // as one shell word.
    std::string password = "se=nha 1";
    std::string rolePassword = "ROLEPASSWORD0123456789ABCDEFG";

    explicit StandIn(const std::string &extraInit = std::string())
    {
        dir = makeTempDir();
        database = dir + "/host.db";
        // extraInit is appended unquoted, so it can carry several options, such as "--sample".
        const std::string cmd = std::string(R213_HOSTDB_TOOL) + " init --engine sqlite --database '" + database
                                + "' --user '" + user + "' --password '" + password + "' --role-password '"
                                + rolePassword + "' " + extraInit + " >/dev/null";
        if (run(cmd) != 0)
            std::cerr << "r213-hostdb init falhou\n";
        // The grants in small letters, as an ERP may have written them: the permission ignores case.
        if (sql("update velka.usuario_empresa set usuario = lower(usuario);") != 0)
            std::cerr << "r213-hostdb sql falhou\n";
        writeConfig(rolePassword);
    }

    void writeConfig(const std::string &role) const
    {
        writeFile(dir + "/r213.ini", "[banco]\nmotor=sqlite\n[papel]\nnome=VELKA_USER\nsenha=" + role + "\n");
        // The last argument, 1, overwrites any earlier value, so each call replaces the
        // configuration path the process sees.
        setenv("R213_CONFIG", (dir + "/r213.ini").c_str(), 1);
    }

    int sql(const std::string &statements) const
    {
        writeFile(dir + "/fixture.sql", statements);
        // The statements travel in a file instead of on the command line, so SQL quotes never meet
        // shell quoting.
        return run(std::string(R213_HOSTDB_TOOL) + " sql --engine sqlite --database '" + database + "' --file '" + dir
                   + "/fixture.sql' >/dev/null");
    }

    std::string handOff(const std::string &company = "1") const
    {
        // Lines end in CR LF, and an empty company leaves out the DEFAULT COMPANY line entirely.
        std::string text = "SERVER NAME=" + database + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password + "\r\n";
        if (!company.empty())
            text += "DEFAULT COMPANY=" + company + "\r\n";
        return text;
    }

    ~StandIn() { run("rm -rf '" + dir + "'"); }
};

} // namespace kit
