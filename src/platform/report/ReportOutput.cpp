/*
 * Sends a report to one output at a time. print either drives the printer device or regenerates
 * the attached screen, and each export hands the report to a PDF or XLSX device and returns the
 * device's count. Every device path ends by telling the screen to restart its pending pages,
 * because the device ran the report's data and events again.
 */
#include "platform/report/ReportOutput.h"

#include "platform/Errors.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportScreen.h"
#include "platform/report/ReportSpreadsheet.h"

#include <QScopeGuard>

namespace {
// Printing and the exports run the report's data and events again: the screen's pages still to
// come must then come from a fresh run.
void restartScreen(Report &report)
{
    if (ReportScreen *screen = report.screen())
        screen->restartPendingPages();
}
} // namespace

bool ReportOutput::print(Report &report, QWidget *dialogParent, ReportPrintOutcome *outcome)
{
    if (report.device == Report::Device::Printer) {
        ReportPrinter printer(report, dialogParent);
        // The guard restarts the screen however print leaves this scope: printed, cancelled or
        // thrown.
        const auto restart = qScopeGuard([&report] { restartScreen(report); });
        const bool printed = printer.print();
        if (outcome)
            *outcome = printer.outcome();
        return printed;
    }
    ReportScreen *screen = report.screen();
    if (!screen)
        throw Error(QStringLiteral("O relatório não tem visualizador para a saída em tela."));
    screen->generate();
    return true;
}

int ReportOutput::exportPdf(Report &report, const QString &fileName)
{
    const int pages = ReportPdfDevice(fileName).print(report);
    // Reached only after the device finished without throwing.
    restartScreen(report);
    return pages;
}

int ReportOutput::exportSignedPdf(Report &report, const QString &fileName, const PdfSignature::Settings &signing,
                                  QString *signer)
{
    ReportPdfDevice device(fileName, signing);
    const int pages = device.print(report);
    restartScreen(report);
    // signer is optional; the pages are written and signed either way.
    if (signer)
        *signer = device.signer();
    return pages;
}

int ReportOutput::exportSpreadsheet(Report &report, const QString &fileName)
{
    const int rows = ReportXlsxDevice(fileName).print(report);
    restartScreen(report);
    return rows;
}
