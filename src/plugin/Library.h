#pragma once
// Start-up and release of the library's shared objects, and the calls behind the exports.
#include "platform/Errors.h"
#include "platform/app/FileKind.h"

#include <QString>
#include <functional>

class R213Run;
struct ExportRequest;
struct LibraryConfig;

// A headless export whose selection has no rows: nothing to write, so no file is written or replaced
// (the export returns 2).
class EmptySelection : public Error {
public:
    using Error::Error;
};

namespace Library {
// Builds the integration tables, the application object, the data module and the date format.
void startUp();
// LibExit: the shared dialogs, then the data module.
void exit();
// Unload: whatever is still alive, then the library's windows and its own application object.
void unload();

void dbSync(const char *handOffText);
void setEmpresa(double codigo_empresa);
double empresaSessao();
// Raises unless windows can be shown: on the loading thread, with a screen.
void requireScreen();
// Opens a new report window: modal (returns when it is closed) or not (returns at once).
void openReportWindow(bool modal);
// Runs the report straight to a PDF file with the run code of "&Imprime"; returns the page count.
int exportPdf(const char *parameters);
// The same run, its check table to a spreadsheet (XLSX) file; returns the rows written.
int exportSpreadsheet(const char *parameters);
// R213_Pesquisa behind the exports' guard: fills saida with the lines picked; true when the user
// picked, false when they cancelled.
bool pesquisa(const char *parameters, char *saida, int tamanho);
// R213_Verifica: the preflight of the host database named by a hand-off text, with the library's
// configuration; one line per point into saida. Returns 0 when every point holds, 1 otherwise.
int verifica(const char *handOffText, char *saida, int tamanho);
// Copies text into a caller's buffer of size bytes in the system's 8-bit code page, cut to fit.
void copyToHost(const QString &text, char *buffer, int size);
// A headless export's file: its extension, and the kind an existing file must be to be replaced.
struct HeadlessFormat {
    QString extension;
    FileKind kind;
};
// The headless exports' common path; write puts the prepared run into the request's file, which
// must end in .extension, as the request and the library's configuration say.
using HeadlessWriter = std::function<int(R213Run &, const ExportRequest &, const LibraryConfig &)>;
int runHeadless(const char *parameters, const HeadlessFormat &format, const HeadlessWriter &write);
// The signing certificates of the configured NSS database, one a line ("nickname | name | valid
// until | standing"); returns how many.
int certificates(char *saida, int tamanho);
// Checks the signature of a PDF file and puts its Portuguese lines into saida; true when it is a
// valid signature over the whole document.
bool verifySignature(const char *arquivo, char *saida, int tamanho);
// Runs the event loop until no window of the library is visible any more.
void runEventLoop();
} // namespace Library
