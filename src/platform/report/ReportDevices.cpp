#include "platform/report/ReportDevices.h"

#include "platform/Errors.h"
#include "platform/app/DiskFile.h"
#include "platform/app/FileKind.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDialogs.h"
#include "platform/report/ReportFileNames.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportPdfParts.h"
#include "platform/report/ReportScreen.h"
#include "platform/report/ReportUnits.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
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

ReportPrinter::PasswordQuestion &passwordQuestion()
{
    static ReportPrinter::PasswordQuestion question;
    return question;
}

// The passwords accepted this process, by database folder: memory only.
QHash<QString, QString> &keptPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

std::optional<QString> askPassword(QWidget *parent, const QString &folder)
{
    if (passwordQuestion())
        return passwordQuestion()(parent, folder);
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral("Assinatura digital"));
    box.setLabelText(QStringLiteral("Senha do banco de certificados \"%1\":").arg(folder));
    box.setTextEchoMode(QLineEdit::Password);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Cancelar"));
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

} // namespace

int ReportPdfDevice::print(Report &report)
{
    return print(report, 1, 0, {});
}

int ReportPdfDevice::print(Report &report, int fromPage, int toPage, const PageCallback &beforePage)
{
    refuseForeignFile(m_fileName, FileKind::pdf());
    const ReportGenerationLock generating(report, ReportGenerationLock::Holder::Device);
    // The pages go to a temporary file beside the target, renamed over it only once every write,
    // the flush to disk and the close succeeded: a failure at any point leaves the earlier file as it
    // was and no temporary file.
    const std::unique_ptr<DiskFile> file = DiskFile::replacing(m_fileName);
    if (m_signing)
        PdfSignature::signer(*m_signing); // a certificate that cannot sign fails before any page is made
    // Painted on both cores into temporary files; the bookmarks are added as the parts are joined
    // on their way to the file.
    ReportOutline outline;
    ReportPdfParts parts(report.pageSetup.pageLayout(), report.title(), ReportPdfParts::defaultThreads(), m_fileName);
    {
        ReportGenerator generator(report);
        while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
            if (toPage > 0 && page->pageNo > toPage)
                break;
            if (page->pageNo < fromPage)
                continue;
            if (beforePage && !beforePage(page->pageNo))
                return -1;
            outline.addPage(*page);
            parts.add(std::move(page));
        }
    }
    parts.finish();
    const int pages = int(parts.pages().size());
    // Signed: the document goes to a temporary file first, and poppler writes it signed (the same
    // bytes and an incremental update with the signature) into the target's new version.
    const std::unique_ptr<DiskFile> unsignedFile =
        m_signing ? DiskFile::temporary(QDir::tempPath(), QStringLiteral("r213-"), QStringLiteral(".pdf"), m_fileName) : nullptr;
    DiskFile &document = unsignedFile ? *unsignedFile : *file;
    try {
        ReportPdfOutline::write(parts.files(), parts.pages(), outline, fromPage, document, bool(m_signing));
    } catch (const Error &) {
        document.check(); // the disk refused a write: said as such
        throw;
    }
    if (unsignedFile) {
        if (!unsignedFile->flush())
            unsignedFile->check();
        try {
            m_signer = PdfSignature::sign(unsignedFile->fileName(), file->fileName(), *m_signing);
        } catch (const PdfSignature::PasswordError &) {
            throw; // the window asks for the password again
        } catch (const Error &e) {
            throw Error(QStringLiteral("O PDF \"%1\" não foi gravado: %2").arg(m_fileName, e.message()));
        }
    }
    file->commit();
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

void ReportPrinter::setPasswordQuestion(PasswordQuestion question)
{
    passwordQuestion() = std::move(question);
}

void ReportPrinter::forgetPasswords()
{
    keptPasswords().clear();
}

std::optional<PdfSignature::Settings> ReportPrinter::unlockedSigning()
{
    PdfSignature::Settings settings = *m_report.printSigning;
    if (!settings.password.isEmpty()) { // configured: its refusal names the setting
        PdfSignature::signer(settings);
        return settings;
    }
    const QString folder = settings.nssFolder;
    const auto kept = keptPasswords().constFind(folder);
    if (kept != keptPasswords().constEnd())
        settings.password = *kept;
    try {
        PdfSignature::signer(settings);
        return settings;
    } catch (const PdfSignature::PasswordError &e) {
        if (!e.missing()) { // the password kept no longer opens the database
            keptPasswords().remove(folder);
            settings.password.clear();
        }
    }
    const std::optional<QString> typed = askPassword(m_dialogParent, folder);
    if (!typed)
        return std::nullopt;
    settings.password = *typed;
    try {
        PdfSignature::signer(settings);
    } catch (const PdfSignature::PasswordError &) {
        throw Error(QStringLiteral("Senha do banco de certificados \"%1\" incorreta: o PDF não foi assinado nem gravado.")
                        .arg(folder));
    }
    keptPasswords().insert(folder, settings.password);
    return settings;
}

bool ReportPrinter::print()
{
    m_outcome = {};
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
    bool sign = false;
    if (m_report.showPrintDialog) {
        // What the dialog shows is what prints: the range printed last from this run, else every page.
        if (m_report.printRange.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(m_report.printRange.from, m_report.printRange.to);
        }
        ReportPrintDialog dialog(&printer, m_dialogParent, [this](int limit) { return pagesUpTo(limit); });
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
        if (m_report.allowPrintToFile)
            options |= QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(options);
        dialog.setMinMax(1, 99999);
        if (m_report.allowPrintToFile && m_report.printSigning)
            dialog.offerSigning();
        if (dialogRunner()) {
            if (!dialogRunner()(dialog))
                return false;
            // A replaced dialog answered without the dialog's own checks: they hold all the same.
            dialog.check();
        } else if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        sign = dialog.signingChosen();
        if (printer.printRange() == QPrinter::PageRange) {
            fromPage = std::max(1, printer.fromPage());
            toPage = printer.toPage();
        }
        m_report.printRange = printer.printRange() == QPrinter::PageRange ? Report::PageRange{fromPage, toPage}
                                                                           : Report::PageRange{};
    }
    printer.setPageLayout(m_report.pageSetup.pageLayout());
    printer.setFullPage(true);
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (toFile)
        printer.setOutputFileName(ReportFileNames::requireExtension(printer.outputFileName(), QStringLiteral("pdf"), true));
    std::optional<PdfSignature::Settings> signing;
    if (toFile && sign) {
        signing = unlockedSigning();
        if (!signing)
            return false; // the password question was cancelled
    }
    const int pages = printPages(printer, fromPage, toPage, signing);
    if (pages < 0)
        return false;
    m_outcome.pages = pages;
    if (toFile) {
        m_outcome.pdfFile = printer.outputFileName();
        ReportFileNames::rememberFolder(printer.outputFileName());
    }
    return true;
}

int ReportPrinter::pagesUpTo(int limit)
{
    int pages = 0;
    {
        const ReportGenerationLock generating(m_report, ReportGenerationLock::Holder::Device);
        ReportGenerator generator(m_report);
        while (pages < limit && generator.nextPage())
            ++pages;
    }
    // That generation moved the report's data: the screen's pages still to come start afresh.
    if (ReportScreen *screen = m_report.screen())
        screen->restartPendingPages();
    return pages;
}

int ReportPrinter::printPages(QPrinter &printer, int fromPage, int toPage,
                              const std::optional<PdfSignature::Settings> &signing)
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
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        if (!signing)
            return ReportPdfDevice(printer.outputFileName()).print(m_report, fromPage, toPage, goOn);
        ReportPdfDevice device(printer.outputFileName(), *signing);
        const int pages = device.print(m_report, fromPage, toPage, goOn);
        m_outcome.signer = device.signer();
        return pages;
    }

    const ReportGenerationLock generating(m_report, ReportGenerationLock::Holder::Device);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("Não foi possível iniciar a impressão."), 5);
    // A fresh generation: events run again, from the first page.
    const double scale = ReportUnits::dotsPerMicrometre(printer.resolution());
    ReportGenerator generator(m_report);
    bool first = true;
    int pages = 0;
    while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
        if (toPage > 0 && page->pageNo > toPage)
            break;
        if (page->pageNo < fromPage)
            continue;
        if (!goOn(page->pageNo)) {
            printer.abort();
            return -1;
        }
        if (!first)
            printer.newPage();
        first = false;
        ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
        ++pages;
    }
    painter.end();
    return pages;
}

QString pageCountText(int pages)
{
    return pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(QLocale().toString(pages));
}

QString ReportPrintOutcome::statusText() const
{
    const QString count = pageCountText(pages);
    if (pdfFile.isEmpty())
        return QStringLiteral("Enviado à impressora: %1.").arg(count);
    if (!signer.isEmpty())
        return QStringLiteral("PDF assinado por %1 em %2").arg(signer, pdfFile);
    return QStringLiteral("PDF gravado: %1 em %2").arg(count, pdfFile);
}
