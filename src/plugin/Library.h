#pragma once
// Start-up and release of the library's shared objects, and the calls behind the exports.
#include <QString>
#include <functional>

class R213Run;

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
// A headless export's file: its extension, and the check that refuses an existing file of another kind.
struct HeadlessFormat {
    QString extension;
    void (*refuseForeignFile)(const QString &fileName);
};
// The headless exports' common path; write puts the prepared run into the request's file, which
// must end in .extension.
int runHeadless(const char *parameters, const HeadlessFormat &format,
                const std::function<int(R213Run &, const QString &)> &write);
// Runs the event loop until no window of the library is visible any more.
void runEventLoop();
} // namespace Library
