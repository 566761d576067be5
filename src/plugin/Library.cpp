#include "plugin/Library.h"

#include "integration/UMapeamentoDadosParaJSON.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "plugin/HandOff.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DateEdit.h"
#include "forms/NumEdit.h"
#include "reports/U_RControlePreEmbarqueV2.h"
#include "search/C_PesquisaGlobal7.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QLocale>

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
    createSharedSearchDialogs();
}

void exit()
{
    releaseSharedSearchDialogs();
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

void openReportWindow(bool modal)
{
    dataModule();
    LibraryApplication::instance().mainWindow();
    ShowReportWindow(TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>(), modal);
}

int exportPdf(const char *parameters)
{
    dataModule();
    const HandOff p(parameters ? QString::fromLocal8Bit(parameters) : QString());
    const QString file = p.value(QStringLiteral("ARQUIVO")).trimmed();
    if (file.isEmpty())
        throw Error(QStringLiteral("Informe o arquivo PDF em ARQUIVO."));
    auto number = [&](const QString &name, bool required) -> Variant {
        const QString text = p.value(name).trimmed();
        if (text.isEmpty()) {
            if (required)
                return Variant();
            return Variant(0.0);
        }
        bool ok = false;
        const double value = QLocale::c().toDouble(text, &ok);
        if (!ok)
            throw Error(QStringLiteral("Valor inválido em %1: \"%2\".").arg(name, text));
        return Variant(value);
    };
    const QString dateText = p.value(QStringLiteral("DATA")).trimmed();
    const QDate date = QDate::fromString(dateText, QStringLiteral("dd/MM/yyyy"));
    if (!dateText.isEmpty() && !date.isValid())
        throw Error(QStringLiteral("Data inválida em DATA: \"%1\" (use dd/mm/aaaa).").arg(dateText));

    // The same window and run as "&Imprime", never shown, with a PDF file as the printer.
    auto window = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
    window->DBLookupComboBoxEmpresa->setKeyValue(number(QStringLiteral("EMPRESA"), true));
    window->cxDateEditData->setDate(date);
    window->DBLookupComboBox1->setKeyValue(number(QStringLiteral("DESTINO"), true));
    window->EditPedido->setValue(number(QStringLiteral("PEDIDO"), false).toDouble());
    window->setPdfOutput(file);
    window->B_ImprimeClick(window->B_Imprime);
    return window->pdfPagesWritten();
}

void runEventLoop()
{
    if (QApplication::topLevelWidgets().isEmpty())
        return;
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
}

} // namespace Library
