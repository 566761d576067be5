#include "platform/report/ReportDevices.h"

#include "platform/Errors.h"
#include "platform/report/Report.h"
#include "platform/report/ReportGenerator.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {

ReportPrinter::DialogRunner &dialogRunner()
{
    static ReportPrinter::DialogRunner runner;
    return runner;
}

} // namespace

int ReportPdfDevice::print(Report &report)
{
    // Pages go to a temporary file beside the target, which takes the target's name only when the
    // last page is written: a run that fails half-way (a lost database session) leaves nothing behind.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1.").arg(QFileInfo(m_fileName).fileName()), 5);
    QPdfWriter writer(&file);
    writer.setPageLayout(report.pageSetup.pageLayout());
    writer.setTitle(report.pageSetup.documentName);
    writer.setCreator(QStringLiteral("R213"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1.").arg(QFileInfo(m_fileName).fileName()), 5);
    const double scale = writer.resolution() / 25400.0;
    ReportGenerator generator(report);
    int pages = 0;
    while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
        if (pages++ > 0)
            writer.newPage();
        ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
    }
    if (!painter.end() || !file.commit())
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1.").arg(QFileInfo(m_fileName).fileName()), 5);
    return pages;
}

void ReportPrinter::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

bool ReportPrinter::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_report.pageSetup.pageLayout());
    printer.setFullPage(true); // the layout places everything, margins included
    printer.setDocName(m_report.pageSetup.documentName);
    if (m_report.allowPrintToFile && m_report.showPrintDialog) {
        // The dialog offers the file under this name; a printer, when there is one, stays the choice.
        const QString installedPrinter = printer.printerName();
        printer.setOutputFileName(m_report.defaultPrintFile());
        if (!installedPrinter.isEmpty())
            printer.setPrinterName(installedPrinter);
    }
    int fromPage = 1;
    int toPage = 0; // 0: to the end
    if (m_report.showPrintDialog) {
        QPrintDialog dialog(&printer, m_dialogParent);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
        if (m_report.allowPrintToFile)
            options |= QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(options);
        dialog.setMinMax(1, 9999);
        const bool accepted = dialogRunner() ? dialogRunner()(dialog) : dialog.exec() == QDialog::Accepted;
        if (!accepted)
            return false;
        if (printer.printRange() == QPrinter::PageRange) {
            fromPage = std::max(1, printer.fromPage());
            toPage = printer.toPage();
        }
    }
    printer.setPageLayout(m_report.pageSetup.pageLayout());
    printer.setFullPage(true);
    return printPages(printer, fromPage, toPage);
}

bool ReportPrinter::printPages(QPrinter &printer, int fromPage, int toPage)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("Não foi possível iniciar a impressão."), 5);
    std::unique_ptr<QProgressDialog> cancelDialog;
    if (m_report.showCancelDialog) {
        cancelDialog = std::make_unique<QProgressDialog>(QStringLiteral("Imprimindo..."), QStringLiteral("Cancelar"), 0, 0,
                                                         m_dialogParent);
        cancelDialog->setWindowTitle(QStringLiteral("Impressão"));
        cancelDialog->setWindowModality(Qt::ApplicationModal);
        cancelDialog->setMinimumDuration(0);
        cancelDialog->show();
    }
    // A fresh generation: events run again, from the first page.
    const double scale = printer.resolution() / 25400.0;
    ReportGenerator generator(m_report);
    bool first = true;
    while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
        if (toPage > 0 && page->pageNo > toPage)
            break;
        if (page->pageNo < fromPage)
            continue;
        if (cancelDialog) {
            cancelDialog->setLabelText(QStringLiteral("Imprimindo página %1").arg(page->pageNo));
            QApplication::processEvents();
            if (cancelDialog->wasCanceled()) {
                printer.abort();
                return false;
            }
        }
        if (!first)
            printer.newPage();
        first = false;
        ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
    }
    painter.end();
    return true;
}
