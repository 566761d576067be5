#pragma once
// Start-up and release of the library's shared objects, and the calls behind the exports.
#include <QString>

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
} // namespace Library
