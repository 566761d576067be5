#pragma once
// Output devices besides the screen. Each prints a fresh generation of the report, page by page,
// painting the same display lists the viewer shows.
#include "platform/report/PdfSignature.h"

#include <QString>
#include <functional>
#include <optional>

class Report;
class QPrintDialog;
class QPrinter;
class QWidget;

// A PDF file, without any dialog (exports and tests).
class ReportPdfDevice {
public:
    explicit ReportPdfDevice(QString fileName) : m_fileName(std::move(fileName)) {}
    // Signs the file before it replaces the target: the certificate is checked before any page is
    // made, the document is written to a temporary file, signed into the target's new version and
    // read back. Any failure raises and leaves the earlier file as it was.
    ReportPdfDevice(QString fileName, PdfSignature::Settings signing)
        : m_fileName(std::move(fileName)), m_signing(std::move(signing)) {}
    // Returns the number of pages written; raises EInOutError when the file cannot be written,
    // leaving an earlier file of that name untouched. An existing file that is not a PDF is refused
    // (refuseForeignFile).
    // The report's outline becomes the PDF's bookmarks, its title the document's title.
    int print(Report &report);
    // Runs before each page is drawn; false stops the printing (the file is not written).
    using PageCallback = std::function<bool(int pageNo)>;
    // Pages fromPage to toPage (0: to the end); -1 when the callback stopped it.
    int print(Report &report, int fromPage, int toPage, const PageCallback &beforePage);
    // After a signed print: the signer's name from the certificate.
    const QString &signer() const { return m_signer; }

private:
    QString m_fileName;
    std::optional<PdfSignature::Settings> m_signing;
    QString m_signer;
};

// What a print did: the pages printed and, printed to a PDF file, the file.
struct ReportPrintOutcome {
    int pages = 0;
    QString pdfFile; // empty: printed on a printer
    QString signer;  // the signer's name from the certificate; empty: not signed

    // What a status line says about it: "PDF gravado: 1.120 páginas em …", "PDF assinado por … em …"
    // or "Enviado à impressora: 15 páginas.".
    QString statusText() const;
};

// "1 página", "1.120 páginas": the count in the user's locale.
QString pageCountText(int pages);

// The printer: the print dialog with its page range first (ReportPrintDialog), a cancel dialog
// while printing. The dialog offers printing to a PDF file under the report's proposed name
// (Report::defaultPrintFile) and the page range printed last from the same run (Report::printRange).
class ReportPrinter {
public:
    // Runs the print dialog; true when the user accepted. Tests replace it: a dialog is never
    // exec()'d in a test.
    using DialogRunner = std::function<bool(QPrintDialog &)>;

    explicit ReportPrinter(Report &report, QWidget *dialogParent = nullptr)
        : m_report(report), m_dialogParent(dialogParent) {}
    // Prints; false when the user cancelled in either dialog. A replaced dialog (setDialogRunner)
    // that accepts what the dialog would refuse raises Error with the refusal: nothing is printed.
    bool print();
    // What the last print() did.
    const ReportPrintOutcome &outcome() const { return m_outcome; }

    // Process-wide replacement of the dialog's exec() (tests, unattended hosts); empty restores it.
    static void setDialogRunner(DialogRunner runner);

    // Asks the password of the certificates' database named (a password box); nullopt: cancelled.
    // The password accepted is kept in memory for the rest of the process, never written anywhere;
    // the question comes once per database. Tests replace the box.
    using PasswordQuestion = std::function<std::optional<QString>(QWidget *parent, const QString &folder)>;
    static void setPasswordQuestion(PasswordQuestion question);
    // Forgets the passwords kept (the next signing asks again).
    static void forgetPasswords();

    // A replacement for as long as the scope lives; the previous runner comes back however the
    // scope ends (a failed test check returns early).
    class ScopedDialogRunner {
    public:
        explicit ScopedDialogRunner(DialogRunner runner);
        ~ScopedDialogRunner();
        ScopedDialogRunner(const ScopedDialogRunner &) = delete;
        ScopedDialogRunner &operator=(const ScopedDialogRunner &) = delete;

    private:
        DialogRunner m_previous;
    };

private:
    // Pages printed; -1 when the user cancelled. signing: sign the PDF file printed.
    int printPages(QPrinter &printer, int fromPage, int toPage, const std::optional<PdfSignature::Settings> &signing);
    // The report's certificate, unlocked: the password kept or asked for when the database has one
    // and none is configured. nullopt: the user cancelled the question. Raises Error when the
    // certificate cannot sign or the password typed is wrong.
    std::optional<PdfSignature::Settings> unlockedSigning();
    // How many pages the report has, counted up to limit at most.
    int pagesUpTo(int limit);

    Report &m_report;
    QWidget *m_dialogParent;
    ReportPrintOutcome m_outcome;
};
