// Export sessions as a host meets them: successive exports on a thread reuse one ready session (no new
// login, no new set-up); the session goes after an error, a changed hand-off, LibExit and unload, and a
// thread never gets another thread's. "No new login" shows as an export that still works after the
// login was taken out of the stand-in; "closed" shows as no file handle left on the stand-in's database.
#include "HostTestKit.h"

#include <dirent.h>
#include <thread>

using kit::check;

namespace {
// File handles of this process open on the file (the SQLite sessions' handles on the stand-in).
int openHandles(const std::string &file)
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (const dirent *e = readdir(d)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
            n += size > 0 && std::string(target, size_t(size)) == file ? 1 : 0;
        }
        closedir(d);
    }
    return n;
}

struct Login {
    const kit::StandIn &db;
    // New logins fail from here on; sessions already open are not affected.
    void lockOut() const { db.sql("update main.usuario_banco set nome = 'FORA' where nome = 'OPERADOR';"); }
    void letIn() const { db.sql("update main.usuario_banco set nome = 'OPERADOR' where nome = 'FORA';"); }
};

std::string lines(const kit::StandIn &db, const std::string &file)
{
    return "EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nPEDIDO=900002\nARQUIVO=" + db.dir + "/" + file + "\n";
}
} // namespace

int main()
{
    const kit::StandIn db("--sample");
    const Login login{db};
    const std::string handOff = db.handOff("1");
    {
        HostLibrary lib(R213_LIB_PATH);
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        const int mainOnly = openHandles(db.database);

        const int first = lib.R213_ExportaPDF(lines(db, "a.pdf").c_str());
        const int kept = openHandles(db.database) - mainOnly;
        login.lockOut();
        const int second = lib.R213_ExportaPDF(lines(db, "b.pdf").c_str());
        const int sheet = lib.R213_ExportaPlanilha(lines(db, "b.xlsx").c_str());
        check(first == 0 && kept > 0 && second == 0 && sheet == 0 && openHandles(db.database) - mainOnly == kept,
              "successive exports on one thread reuse the first one's session (no new login)",
              lib.lastError() + " kept handles " + std::to_string(kept));

        // An empty selection is no fault of the session: it stays.
        const int empty = lib.R213_ExportaPDF("EMPRESA=1\nDATA=01/01/2001\nDESTINO=1\nARQUIVO=/tmp/r213-nada.pdf\n");
        check(empty == 2 && lib.R213_ExportaPDF(lines(db, "c.pdf").c_str()) == 0,
              "the session stays after an export with no rows", lib.lastError());

        // Another thread never gets this thread's session: its own new login fails while locked out.
        int other = -1;
        std::string otherError;
        std::thread([&] {
            other = lib.R213_ExportaPDF(lines(db, "t.pdf").c_str());
            otherError = lib.lastError();
        }).join();
        check(other == 1 && lib.R213_ExportaPDF(lines(db, "d.pdf").c_str()) == 0,
              "another thread opens a session of its own (refused here) and this thread's stays", otherError);

        // A failed export drops its session: the next one logs in again (and is refused). The failure
        // comes after the run (a folder that does not exist), since a refused file name fails before
        // the session is taken.
        const int failed = lib.R213_ExportaPDF(lines(db, "nao-existe/x.pdf").c_str());
        const int afterError = lib.R213_ExportaPDF(lines(db, "e.pdf").c_str());
        check(failed == 1 && afterError == 1 && openHandles(db.database) == mainOnly,
              "a failed export closes its session; the next one logs in again", lib.lastError());

        // A changed hand-off drops the kept session.
        login.letIn();
        const int kept2 = lib.R213_ExportaPDF(lines(db, "f.pdf").c_str());
        lib.DBSyncXE(nullptr, nullptr, db.handOff("2").c_str());
        const int mainAgain = openHandles(db.database);
        login.lockOut();
        const int afterHandOff = lib.R213_ExportaPDF(lines(db, "g.pdf").c_str());
        check(kept2 == 0 && afterHandOff == 1 && openHandles(db.database) == mainAgain,
              "a new hand-off closes the kept session", lib.lastError());

        // LibExit closes the kept session, with the main connection.
        login.letIn();
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        const int beforeExit = lib.R213_ExportaPDF(lines(db, "h.pdf").c_str());
        lib.LibExit();
        check(beforeExit == 0 && openHandles(db.database) == 0, "LibExit closes every session",
              std::to_string(openHandles(db.database)) + " handles left");
    }
    {
        // Unloading without LibExit closes them too, those of ended threads among them.
        HostLibrary lib(R213_LIB_PATH);
        lib.DBSyncXE(nullptr, nullptr, handOff.c_str());
        const int here = lib.R213_ExportaPDF(lines(db, "i.pdf").c_str());
        int there = -1;
        std::thread([&] { there = lib.R213_ExportaPDF(lines(db, "j.pdf").c_str()); }).join();
        lib.unload();
        check(here == 0 && there == 0 && openHandles(db.database) == 0,
              "unload closes every kept session, an ended thread's among them",
              std::to_string(openHandles(db.database)) + " handles left");
    }
    return kit::finish();
}
