// The application the library creates for a host without Qt: Qt's standard dialogs and buttons in
// Brazilian Portuguese, the host's locale untouched.
#include "platform/app/LibraryApplication.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportOutput.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <QtTest>
#include <clocale>

namespace {
// Collects the texts of visible, non-empty buttons with the mnemonic "&" removed, so "&Sim"
// compares as "Sim".
QStringList buttonTexts(const QWidget &dialog)
{
    QStringList texts;
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        if (button->isVisibleTo(&dialog) && !button->text().isEmpty())
            texts << button->text().remove(u'&');
    return texts;
}

// Same collection as buttonTexts, applied to labels.
QStringList labelTexts(const QWidget &dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        if (label->isVisibleTo(&dialog) && !label->text().isEmpty())
            texts << label->text().remove(u'&');
    return texts;
}
} // namespace

class TestLibraryApplication : public QObject {
    Q_OBJECT
private slots:
    void createdItsOwnApplication()
    {
        QVERIFY(LibraryApplication::instance().ownsQApplication());
        // The "C" numeric locale set in main must survive startUp, while Qt's default locale still
        // follows the system.
        QCOMPARE(QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr)), QStringLiteral("C"));
        QCOMPARE(QLocale().name(), QLocale::system().name());
    }

    void messageBoxButtonsSpeakPortuguese()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Atenção"), QStringLiteral("Continuar?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.show();
        const QStringList texts = buttonTexts(box);
        for (const char *expected : {"Sim", "Não", "Cancelar"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(texts.join(u'|')));
    }

    void printDialogSpeaksPortuguese()
    {
        Report report;
        report.device = Report::Device::Printer;
        QStringList buttons, labels;
        QString title;
        // The lambda records the title, buttons and labels of the shown dialog, and saves a
        // picture of it when R213_SNAPSHOT_DIR is set.
        const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
            dialog.show();
            title = dialog.windowTitle();
            buttons = buttonTexts(dialog);
            labels = labelTexts(dialog);
            if (const QByteArray dir = qgetenv("R213_SNAPSHOT_DIR"); !dir.isEmpty())
                dialog.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/print-dialog.png"));
            return false;
        });
        // If the dialog never reaches the lambda, the title stays empty and the comparison below
        // fails.
        ReportOutput::print(report);
        QCOMPARE(title, QStringLiteral("Imprimir"));
        for (const char *expected : {"Imprimir", "Cancelar"})
            QVERIFY2(buttons.contains(QString::fromUtf8(expected)), qPrintable(buttons.join(u'|')));
        // Each English text must appear among neither the buttons nor the labels.
        for (const char *english : {"Print", "Cancel", "Print all", "Pages from", "Copies:", "Name:"}) {
            QVERIFY2(!buttons.contains(QLatin1String(english)), english);
            QVERIFY2(!labels.contains(QLatin1String(english)), english);
        }
    }
};

int main(int argc, char **argv)
{
    // As inside a host without Qt: the library makes the application, not the test.
    std::setlocale(LC_ALL, "C");
    // The library's application exists before qExec, so every test runs inside it; shutDown
    // follows, and the failure count becomes the exit status.
    LibraryApplication::instance().startUp();
    TestLibraryApplication test;
    const int failures = QTest::qExec(&test, argc, argv);
    LibraryApplication::instance().shutDown();
    return failures;
}

#include "tst_libraryapplication.moc"
