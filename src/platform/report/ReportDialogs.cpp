/*
 * Checks report file names and wraps Qt's print and save dialogs so that these checks run before
 * Qt's own. Both dialogs use checkedReportFileName. The print dialog sends its Print and Browse
 * buttons to its own slots, and it can add a signing box whose enabled state follows the file name
 * box. Its check() runs again in done() and through refusal() for replaced runners. The save
 * dialog is Qt's non-native form: it checks the name, then asks its own overwrite question, which
 * can be replaced for the whole process.
 */
#include "platform/report/ReportDialogs.h"

#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/report/ReportFileNames.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrinter>

// The extension is added before refuseForeignFile runs, so the file that gets checked is the one
// that will actually be written. Whatever refuseForeignFile raises reaches the caller; the callers
// here catch Error and show its message.
QString checkedReportFileName(const QString &typed, const QString &extension, const FileKind &kind)
{
    const QString fileName = ReportFileNames::requireExtension(typed, extension, true);
    refuseForeignFile(fileName, kind);
    return fileName;
}

// ---- print dialog

namespace {
// The parts of Qt's print dialog (Unix) that the checks read, by the names its forms give them.
const char *const kFileNameBox = "filename";
const char *const kBrowseButton = "fileBrowser";
const char *const kPrinterList = "printers";
} // namespace

ReportPrintDialog::ReportPrintDialog(QPrinter *printer, QWidget *parent, PageCounter pagesUpTo)
    : QPrintDialog(printer, parent), m_pagesUpTo(std::move(pagesUpTo))
{
    // Print runs the report's file checks before Qt's own, which would ask whether to overwrite a
    // file that is then refused.
    if (auto *buttons = findChild<QDialogButtonBox *>()) {
        // Every slot of this dialog on accepted is removed, Qt's accept among them. Otherwise Qt
        // would accept, or ask about overwriting, before printClicked could refuse the name.
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, &ReportPrintDialog::printClicked);
    }
    if (auto *browse = findChild<QAbstractButton *>(QLatin1String(kBrowseButton))) {
        // Both overloads are disconnected from every receiver, so Qt's own file chooser no longer
        // opens alongside browseClicked.
        browse->disconnect(SIGNAL(clicked()));
        browse->disconnect(SIGNAL(clicked(bool)));
        connect(browse, &QAbstractButton::clicked, this, &ReportPrintDialog::browseClicked);
    }
    // A page range the dialog opens with is in sight, not folded away under "Options".
    if (printer->printRange() == QPrinter::PageRange)
        QMetaObject::invokeMethod(this, "_q_collapseOrExpandDialog", Qt::DirectConnection);
}

// A disabled box counts as absent. The file-name check and the signing box therefore apply only
// while the box can be edited.
QLineEdit *ReportPrintDialog::fileNameBox() const
{
    QLineEdit *box = findChild<QLineEdit *>(QLatin1String(kFileNameBox));
    return box && box->isEnabled() ? box : nullptr;
}

// A second call returns early, so the dialog never gets two signing boxes.
void ReportPrintDialog::offerSigning()
{
    if (m_sign)
        return;
    QLineEdit *name = findChild<QLineEdit *>(QLatin1String(kFileNameBox));
    // Without Qt's file name box, the box goes on the dialog itself.
    QWidget *group = name ? name->parentWidget() : this;
    m_sign = new QCheckBox(QStringLiteral("Assinar digitalmente"), group);
    m_sign->setObjectName(QStringLiteral("assinar"));
    m_sign->setChecked(true);
    m_sign->setToolTip(QStringLiteral("Assina o PDF com o certificado configurado em [assinatura] de r213.ini."));
    // Below the file name, in the printer's box of Qt's form.
    if (auto *grid = qobject_cast<QGridLayout *>(group->layout()))
        grid->addWidget(m_sign, grid->rowCount(), 1, 1, grid->columnCount() - 1);
    else if (group->layout())
        group->layout()->addWidget(m_sign);
    // Changing the printer re-evaluates the box; the call below sets its state right away.
    if (auto *printers = findChild<QComboBox *>(QLatin1String(kPrinterList)))
        connect(printers, &QComboBox::currentIndexChanged, this, &ReportPrintDialog::followOutput);
    followOutput();
}

void ReportPrintDialog::followOutput()
{
    if (m_sign)
        m_sign->setEnabled(fileNameBox() != nullptr);
}

void ReportPrintDialog::showEvent(QShowEvent *event)
{
    // The base runs first. Read before it, fileNameBox would reflect the controls as they were
    // before Qt set them up for the chosen printer.
    QPrintDialog::showEvent(event); // Qt sets its controls up for the printer chosen
    followOutput();
}

bool ReportPrintDialog::signingChosen() const
{
    return m_sign && m_sign->isChecked();
}

void ReportPrintDialog::refuse(const QString &message)
{
    LibraryApplication::showMessage(LibraryApplication::MessageKind::Warning, message);
}

void ReportPrintDialog::printClicked()
{
    // The box is given the checked name, so Qt's checks and the printer see the same name the
    // report checks accepted. After a refusal the dialog stays open with the name selected for
    // retyping.
    if (QLineEdit *box = fileNameBox()) {
        try {
            box->setText(checkedReportFileName(box->text().trimmed(), QStringLiteral("pdf"), FileKind::pdf()));
        } catch (const Error &e) {
            refuse(e.message());
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return;
        }
    }
    // Qt's own checks (a folder, a file it cannot write, the overwrite question), then accept().
    if (!QMetaObject::invokeMethod(this, "_q_checkFields", Qt::DirectConnection))
        accept();
}

void ReportPrintDialog::browseClicked()
{
    QLineEdit *box = findChild<QLineEdit *>(QLatin1String(kFileNameBox));
    if (!box)
        return;
    const QString chosen = ReportSaveDialog::ask(this, QStringLiteral("Imprimir em arquivo"), box->text(),
                                                 QStringLiteral("Arquivo PDF (*.pdf)"), QStringLiteral("pdf"),
                                                 FileKind::pdf());
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    // A chosen file only makes sense with file output, so the list is switched to its last entry.
    if (auto *printers = findChild<QComboBox *>(QLatin1String(kPrinterList)))
        printers->setCurrentIndex(printers->count() - 1); // the PDF file, the list's last choice
}

void ReportPrintDialog::check()
{
    QPrinter *target = printer();
    // This is the same name check printClicked makes, repeated because a replaced runner never
    // clicks Print.
    if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
        target->setOutputFileName(checkedReportFileName(target->outputFileName(), QStringLiteral("pdf"), FileKind::pdf()));
    if (target->printRange() != QPrinter::PageRange || !m_pagesUpTo)
        return;
    // Example: pages 5 to 7 in a report of 3 pages. The counter is asked for at most 5 pages and
    // returns 3. Since 3 < 5, the message names pages 5 to 7 and offers 1 to 3. If toPage is 0,
    // the max shows 5 to 5.
    const int from = std::max(1, target->fromPage());
    // The count stops at from, so a long report is never counted past the first page asked for.
    const int pages = m_pagesUpTo(from);
    if (pages >= from)
        return;
    const QLocale locale;
    const QString count = pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(locale.toString(pages));
    throw Error(QStringLiteral("O relatório tem %1: as páginas de %2 a %3 não existem. Escolha páginas de 1 a %4.")
                    .arg(count, locale.toString(from), locale.toString(std::max(from, target->toPage())),
                         locale.toString(pages)));
}

// Turns check()'s Error into its message; an empty string means the choices pass.
QString ReportPrintDialog::refusal()
{
    try {
        check();
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

void ReportPrintDialog::done(int result)
{
    // Accepted: Qt has just copied the dialog's choices into the printer.
    if (result == QDialog::Accepted) {
        // Returning without calling the base keeps the dialog open after Qt has already copied the
        // choices into the printer.
        if (const QString refused = refusal(); !refused.isEmpty()) {
            refuse(refused);
            return; // the dialog stays open
        }
    }
    QPrintDialog::done(result);
}

// ---- save dialog

namespace {
// The question is empty until setOverwriteQuestion sets it, and then accept() uses QMessageBox.
ReportSaveDialog::OverwriteQuestion &overwriteQuestion()
{
    static ReportSaveDialog::OverwriteQuestion question;
    return question;
}
} // namespace

ReportSaveDialog::ReportSaveDialog(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter, QString extension, FileKind kind)
    : QFileDialog(parent, caption, proposed, filter), m_extension(std::move(extension)), m_kind(std::move(kind))
{
    // Qt's own dialog, so that Save comes here first; the overwrite question is ours, asked only
    // for a file that may be replaced.
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Save mode with AnyFile lets the user type a name that does not exist yet.
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // In Portuguese whether or not the host application carries Qt's translations.
    setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
    setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    setLabelText(QFileDialog::Accept, QStringLiteral("&Gravar"));
    setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    // Pre-selects the proposed name so it shows in the file name field.
    selectFile(proposed);
}

void ReportSaveDialog::setOverwriteQuestion(OverwriteQuestion question)
{
    overwriteQuestion() = std::move(question);
}

void ReportSaveDialog::accept()
{
    const QStringList files = selectedFiles();
    const QString typed = files.value(0);
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept(); // a folder typed is opened, not written
        return;
    }
    QString fileName;
    try {
        // A bad name or a foreign file leaves the dialog open for another try, just as a refused
        // overwrite does below.
        fileName = checkedReportFileName(typed, m_extension, m_kind);
    } catch (const Error &e) {
        LibraryApplication::showMessage(LibraryApplication::MessageKind::Warning, e.message());
        return; // the dialog stays open
    }
    // The check uses the name after the extension was added. Typing "x" while "x.pdf" exists still
    // asks about replacing "x.pdf".
    if (QFileInfo::exists(fileName)) {
        const bool replace = overwriteQuestion()
                                 ? overwriteQuestion()(this, fileName)
                                 : QMessageBox::question(this, windowTitle(),
                                                         QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                                                             .arg(QFileInfo(fileName).fileName()),
                                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                                       == QMessageBox::Yes;
        if (!replace)
            return;
    }
    // m_chosen is set only on this path, after every check and any overwrite answer.
    m_chosen = fileName;
    QFileDialog::accept();
}

QString ReportSaveDialog::ask(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                              const QString &extension, const FileKind &kind)
{
    ReportSaveDialog dialog(parent, caption, proposed, filter, extension, kind);
    // Cancelling returns an empty string, which browseClicked treats as no choice.
    return dialog.exec() == QDialog::Accepted ? dialog.chosenFile() : QString();
}
