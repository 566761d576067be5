// The library's two shared search dialogs: created at start-up right after the data module,
// owned by the library's application object, released by LibExit before the data module.
#include "platform/app/LibraryApplication.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"

TF_PesquisaGlobal7 *F_PesquisaGlobal7 = nullptr;
TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report = nullptr;

void createSharedSearchDialogs()
{
    if (!F_PesquisaGlobal7) {
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7;
        LibraryApplication::instance().adopt(F_PesquisaGlobal7);
    }
    if (!F_PesquisaGlobal7Report) {
        F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report;
        LibraryApplication::instance().adopt(F_PesquisaGlobal7Report);
    }
}

void releaseSharedSearchDialogs()
{
    TF_PesquisaGlobal7 *list = F_PesquisaGlobal7;
    F_PesquisaGlobal7 = nullptr;
    delete list;
    TF_PesquisaGlobal7Report *multi = F_PesquisaGlobal7Report;
    F_PesquisaGlobal7Report = nullptr;
    delete multi;
}
