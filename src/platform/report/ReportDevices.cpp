#include "platform/report/ReportDevices.h"

#include "platform/Errors.h"
#include "platform/app/FileKind.h"
#include "platform/report/Report.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportUnits.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <utility>

namespace {

ReportPrinter::DialogRunner &dialogRunner()
{
    static ReportPrinter::DialogRunner runner;
    return runner;
}

} // namespace

int ReportPdfDevice::print(Report &report)
{
    return print(report, 1, 0, {});
}

int ReportPdfDevice::print(Report &report, int fromPage, int toPage, const PageCallback &beforePage)
{
    refuseForeignFile(m_fileName, FileKind::pdf());
    // The pages go to a temporary file beside the target, renamed over it only once complete and on
    // disk: a failure at any point leaves the earlier file as it was.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2. Verifique a pasta e as "
                                         "permissões.").arg(m_fileName, file.errorString()), 5);
    // Drawn in memory first: the bookmarks are added to the finished document on its way to the file.
    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    ReportOutline outline;
    int pages = 0;
    {
        QPdfWriter writer(&drawn);
        writer.setPageLayout(report.pageSetup.pageLayout());
        writer.setTitle(report.title());
        writer.setCreator(QStringLiteral("R213"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EInOutError(QStringLiteral("Não foi possível iniciar o PDF \"%1\".").arg(m_fileName), 5);
        const double scale = ReportUnits::dotsPerMicrometre(writer.resolution());
        ReportGenerator generator(report);
        while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
            if (toPage > 0 && page->pageNo > toPage)
                break;
            if (page->pageNo < fromPage)
                continue;
            if (beforePage && !beforePage(page->pageNo)) {
                painter.end();
                file.cancelWriting();
                return -1;
            }
            if (pages++ > 0)
                writer.newPage();
            ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
            outline.addPage(*page);
        }
        painter.end();
    }
    if (outline.isEmpty()) {
        file.write(drawn.data());
    } else {
        try {
            ReportPdfOutline::write(drawn.data(), outline, fromPage, file);
        } catch (const EInOutError &) {
            if (file.error() == QFileDevice::NoError)
                throw;
            // The disk refused a write: said as such below.
        }
    }
    if (file.error() != QFileDevice::NoError || !file.commit())
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2. Verifique o espaço livre em disco; "
                                         "o arquivo anterior foi mantido.").arg(m_fileName, file.errorString()), 28);
    return pages;
}

void ReportPrinter::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

ReportPrinter::ScopedDialogRunner::ScopedDialogRunner(DialogRunner runner)
    : m_previous(std::exchange(dialogRunner(), std::move(runner)))
{
}

ReportPrinter::ScopedDialogRunner::~ScopedDialogRunner()
{
    dialogRunner() = std::move(m_previous);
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
    std::unique_ptr<QProgressDialog> cancelDialog;
    if (m_report.showCancelDialog) {
        cancelDialog = std::make_unique<QProgressDialog>(QStringLiteral("Imprimindo..."), QStringLiteral("Cancelar"), 0, 0,
                                                         m_dialogParent);
        cancelDialog->setWindowTitle(QStringLiteral("Impressão"));
        cancelDialog->setWindowModality(Qt::ApplicationModal);
        cancelDialog->setMinimumDuration(0);
        cancelDialog->show();
    }
    const auto goOn = [&cancelDialog](int pageNo) {
        if (!cancelDialog)
            return true;
        cancelDialog->setLabelText(QStringLiteral("Imprimindo página %1").arg(pageNo));
        QApplication::processEvents();
        return !cancelDialog->wasCanceled();
    };
    // Printing to a PDF file: the PDF device, so the file gets the bookmarks and replaces an earlier
    // one only once complete.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return ReportPdfDevice(printer.outputFileName()).print(m_report, fromPage, toPage, goOn) >= 0;

    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("Não foi possível iniciar a impressão."), 5);
    // A fresh generation: events run again, from the first page.
    const double scale = ReportUnits::dotsPerMicrometre(printer.resolution());
    ReportGenerator generator(m_report);
    bool first = true;
    while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
        if (toPage > 0 && page->pageNo > toPage)
            break;
        if (page->pageNo < fromPage)
            continue;
        if (!goOn(page->pageNo)) {
            printer.abort();
            return false;
        }
        if (!first)
            printer.newPage();
        first = false;
        ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
    }
    painter.end();
    return true;
}
