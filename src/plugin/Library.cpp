#include "plugin/Library.h"

#include "integration/UMapeamentoDadosParaJSON.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "plugin/HandOff.h"
#include "session/U_Global_Library.h"

namespace {
const QString kDefaultCompany = QStringLiteral("DEFAULT COMPANY");

TGlobal_Library &dataModule()
{
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit): carregue-a de novo."));
    return *Global_Library;
}
} // namespace

namespace Library {

void startUp()
{
    buildIntegrationMappings();
    LibraryApplication::instance().startUp();
    // The data module touches no database here; a bad configuration surfaces at the first call.
    try {
        Global_Library = new TGlobal_Library(LibraryConfig::load());
    } catch (const Error &) {
        Global_Library = nullptr;
    }
}

void exit()
{
    TGlobal_Library *module = Global_Library;
    Global_Library = nullptr;
    delete module;
}

void unload()
{
    exit();
    LibraryApplication::instance().shutDown();
    releaseIntegrationMappings();
}

void dbSync(const char *handOffText)
{
    if (!Global_Library) {
        // A configuration that failed at load is read again so that its error reaches the host.
        Global_Library = new TGlobal_Library(LibraryConfig::load());
    }
    TGlobal_Library &module = dataModule();
    LibraryApplication::instance().mainWindow();
    const HandOff handOff(handOffText ? QString::fromLocal8Bit(handOffText) : QString());
    Connection &connection = *module.DBXConnection;
    connection.setDatabase(handOff.value(QStringLiteral("SERVER NAME")));
    connection.setUserName(handOff.value(QStringLiteral("USER NAME")));
    connection.setPassword(handOff.value(QStringLiteral("PASSWORD")));
    const QString company = handOff.value(kDefaultCompany);
    if (company.isEmpty())
        connection.removeParam(kDefaultCompany);
    else
        connection.setParam(kDefaultCompany, company);
    connection.open();
}

void setEmpresa(double codigo_empresa)
{
    dataModule().SetEmpresa(codigo_empresa);
}

double empresaSessao()
{
    dataModule();
    return GetEmpresaSessao().toDouble();
}

} // namespace Library
