#pragma once
// The dialogs in which the user says where a report goes: the print dialog and the save dialog of
// its files. Both refuse, with the dialog still open, what would print nothing or overwrite
// someone's data: a page range with no page of the report in it, a file name with another
// extension, an existing file of another kind. Qt's own overwrite question comes only for a file
// that will then be written.
#include "platform/app/FileKind.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <functional>

class QCheckBox;
class QLineEdit;

// A file name a report file of this kind may be written under: the name with the extension
// (added when missing); raises Error (another extension) or EInOutError (an existing file of
// another kind, a folder) with the refusal.
QString checkedReportFileName(const QString &typed, const QString &extension, const FileKind &kind);

// Qt's print dialog (its page range, a printer or a PDF file) with the report's checks on Print.
class ReportPrintDialog : public QPrintDialog {
    Q_OBJECT
public:
    // pagesUpTo(n): how many pages the report has, counted up to n at most (it may have to generate
    // them to know).
    using PageCounter = std::function<int(int upTo)>;
    ReportPrintDialog(QPrinter *printer, QWidget *parent, PageCounter pagesUpTo);

    // Raises Error (EInOutError for a file) when the printer's choices would print nothing or write
    // over someone's file. A PDF file name without extension gets ".pdf" in the printer.
    void check();
    // The same, as the refusal's text; empty when they may print.
    QString refusal();

    void done(int result) override;
    void showEvent(QShowEvent *event) override;

    // Adds "Assinar digitalmente", ticked, enabled while the output is a PDF file.
    void offerSigning();
    // Whether a file printed now is to be signed: offered and ticked.
    bool signingChosen() const;

private:
    // What Print does: the file name checked first, then Qt's own checks (and its overwrite
    // question) and the dialog's acceptance, where done() checks the page range.
    void printClicked();
    // "...": the report's save dialog, which checks the name before it closes.
    void browseClicked();
    // The PDF file chosen in the dialog; empty when a printer is chosen.
    QLineEdit *fileNameBox() const;
    // "Assinar digitalmente" enabled while the output is a PDF file.
    void followOutput();
    // Says a refusal over the dialog, which stays open.
    void refuse(const QString &message);

    PageCounter m_pagesUpTo;
    QCheckBox *m_sign = nullptr;
};

// A save dialog (Qt's own, not the platform's) for a report file of one kind: on Save, a name with
// another extension or an existing file of another kind is refused with the dialog still open, and
// an existing file of the kind is replaced only after the user agreed.
class ReportSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    ReportSaveDialog(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                     QString extension, FileKind kind);

    // The file to write (extension included); empty until the dialog was accepted.
    QString chosenFile() const { return m_chosen; }
    void accept() override;

    // Runs the dialog; the file chosen, empty when cancelled.
    static QString ask(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                       const QString &extension, const FileKind &kind);

    // "Replace it?" for an existing file of the kind; tests and hosts without a screen answer it.
    using OverwriteQuestion = std::function<bool(QWidget *parent, const QString &fileName)>;
    static void setOverwriteQuestion(OverwriteQuestion question);

private:
    QString m_extension;
    FileKind m_kind;
    QString m_chosen;
};
