// The base report window: its commands, the guard around the report window's handler (focused
// field finishes first, one command at a time, flag cleared after a failure), the menu going
// through the same guard, and the preview window it opens and releases.
#include "../common/MemoryDataSet.h"

#include "forms/C_Print_Form7.h"
#include "forms/NumEdit.h"
#include "forms/U_Preview7.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/report/Report.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/ToolBar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// A report window the way report windows are written: one handler bound to both buttons in its
// own description, telling the buttons apart by the sender. What the handler does is the test's.
class SampleReportWindow : public TCF_Print_Form7 {
public:
    // Builds a report window wider than the base one, 508 by 199 against 481 by 199, with one date
    // field. Both command buttons are bound to the same override, so the sender argument is the
    // only thing that tells Visualiza from Imprime.
    SampleReportWindow()
    {
        setWindowTitle(QStringLiteral("R999 - Relatório de Teste"));
        setFixedSize(508, 199);
        auto *label = new QLabel(QStringLiteral("Data Expedição"), this);
        label->setGeometry(19, 95, 76, 13);
        label->setAlignment(Qt::AlignRight);
        date->setGeometry(99, 91, 140, 21);
        B_Visualiza->setOnClick([this](QObject *sender) { B_ImprimeClick(sender); });
        B_Imprime->setOnClick([this](QObject *sender) { B_ImprimeClick(sender); });
    }

    // Runs the base handler first. It then records the sender and the date the field holds at that
    // moment. Every test reads these records to learn whether a command ran and with which value.
    void B_ImprimeClick(QObject *Sender) override
    {
        TCF_Print_Form7::B_ImprimeClick(Sender);
        senders.append(Sender);
        datesSeen.append(date->date());
        // std::exchange empties whileRunning before calling it. A command started from inside the
        // callback then finds nothing to run and cannot loop back into the same callback.
        if (whileRunning)
            std::exchange(whileRunning, {})();
    }

    // Created in the member initializer, which runs before the constructor body, so the geometry
    // call there has a widget to place.
    DateEdit *date = new DateEdit(this);
    QList<QObject *> senders;
    QList<QDate> datesSeen;
    std::function<void()> whileRunning; // runs once, inside the next command
};

// Collects the messages the application would show in its error box, so a test counts them instead
// of facing a dialog. The destructor clears the handler so that no later call appends to a list
// that no longer exists.
struct ErrorBox {
    QStringList shown;
    ErrorBox()
    {
        LibraryApplication::setErrorBoxHandler([this](const QString &message) { shown.append(message); });
    }
    ~ErrorBox() { LibraryApplication::setErrorBoxHandler({}); }
};

// On failure QVERIFY returns from this helper only, so the calling test goes on even if the window
// never became active.
void showActive(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}
} // namespace

class TestPrintForm7 : public QObject {
    Q_OBJECT
private slots:
    // The left edges follow from the 65-pixel width. Visualiza runs from 5 to 70 and Imprime from
    // 70 to 135. The 8-pixel separator fills 135 to 143, and Sair starts at 143.
    void commandButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("B_Visualiza") << "B_Visualiza" << 5 << "&Visualiza" << "Exibir o relatório em vídeo";
        QTest::newRow("B_Imprime") << "B_Imprime" << 70 << "&Imprime" << "Imprimir o relatório";
        QTest::newRow("B_Sair") << "B_Sair" << 143 << "&Sair" << "Fechar a janela";
    }

    void commandButtons()
    {
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        TCF_Print_Form7 form;
        // Looked up by object name inside the toolbar, so a renamed button fails here and not
        // later with a null pointer.
        auto *button = form.ToolBar1->findChild<SpeedButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->geometry(), QRect(left, 2, 65, 26));
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
        // With NoFocus a click leaves keyboard focus in the field being edited. Making that field
        // finish is therefore left to the command path itself.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->font().bold());
        // The pixel check in windowAsSeen looks for this same navy.
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    }

    void description()
    {
        TCF_Print_Form7 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Relatorio"));
        QCOMPARE(form.size(), QSize(481, 199));
        QCOMPARE(form.Template_Separator2->geometry().left(), 135);
        QCOMPARE(form.Template_Separator2->geometry().width(), 8);
        QVERIFY(form.PrintDialog1->testOption(QAbstractPrintDialog::PrintPageRange));
        const QList<QAction *> items = form.Print_PopupMenu->actions();
        // The menu's actions are compared as one ordered list, so an item that is added, dropped
        // or moved fails here.
        QCOMPARE(items, (QList<QAction *>{form.Visualiza1, form.Imprime1, form.N2, form.Sair1}));
        QCOMPARE(form.Visualiza1->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        QCOMPARE(form.Imprime1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        QVERIFY(form.N2->isSeparator());
        QCOMPARE(form.Sair1->shortcut(), QKeySequence(QStringLiteral("Ctrl+F4")));
        // The base keeps the default policy; menuRunsTheGuardedHandler switches it to act as a
        // window that attaches the menu.
        QCOMPARE(form.contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    // Inside the first command, clicks on both buttons are queued and then delivered by
    // processEvents while the handler is still running. The guard drops both, so only the first
    // sender is recorded.
    void secondClickDuringACommandIsDropped()
    {
        ErrorBox errors;
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        form->whileRunning = [&] {
            QMetaObject::invokeMethod(form->B_Visualiza, &QAbstractButton::click, Qt::QueuedConnection);
            QMetaObject::invokeMethod(form->B_Imprime, &QAbstractButton::click, Qt::QueuedConnection);
            // This is where the queued clicks arrive, still inside the running command.
            QCoreApplication::processEvents();
        };
        form->B_Visualiza->click();
        QCOMPARE(form->senders, QList<QObject *>{form->B_Visualiza});

        // whileRunning was emptied by the first run, so this click only records. That it runs at
        // all shows the guard came down when the first command ended.
        form->B_Visualiza->click();
        QCOMPARE(form->senders, (QList<QObject *>{form->B_Visualiza, form->B_Visualiza}));
        QVERIFY(errors.shown.isEmpty());
    }

    // A command that throws must show its message once in the error box, keep the window open and
    // leave the guard lowered.
    void afterAnErrorTheNextClickRuns()
    {
        ErrorBox errors;
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        showActive(*form);
        form->whileRunning = [] { throw Error(QStringLiteral("ORA-00942: table or view does not exist")); };
        form->B_Imprime->click();
        QCOMPARE(errors.shown, QStringList{"ORA-00942: table or view does not exist"});
        QVERIFY(form->isVisible());

        form->B_Imprime->click();
        // Both runs are listed because the sender is appended before whileRunning throws.
        QCOMPARE(form->senders, (QList<QObject *>{form->B_Imprime, form->B_Imprime}));
        // The second run has no callback left, so it adds no message.
        QCOMPARE(errors.shown.size(), 1);
    }

    void menuRunsTheGuardedHandler_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::newRow("Imprime1") << "Imprime1" << "B_Imprime";
        QTest::newRow("Visualiza1") << "Visualiza1" << "B_Visualiza";
    }

    // Triggering a menu item must reach the handler with the matching button as its sender, under
    // the same guard. The direct, synchronous click made inside the command is dropped, which
    // leaves a single entry.
    void menuRunsTheGuardedHandler()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        ErrorBox errors;
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        form->setContextMenuPolicy(Qt::CustomContextMenu); // a window that attaches the menu
        auto *action = form->Print_PopupMenu->findChild<QAction *>(item);
        auto *expectedSender = form->findChild<SpeedButton *>(button);
        // Inside the command the guard is up: a click arriving then is dropped.
        form->whileRunning = [&] { expectedSender->click(); };
        action->trigger();
        QCOMPARE(form->senders, QList<QObject *>{expectedSender});
        QVERIFY(errors.shown.isEmpty());
    }

    // The base window binds no handler. Clicks and the menu item must neither close it nor raise
    // an error.
    void windowThatBindsNothingDoesNothing()
    {
        ErrorBox errors;
        auto form = TCF_Global_Form7::create<TCF_Print_Form7>();
        showActive(*form);
        form->B_Visualiza->click();
        form->B_Imprime->click();
        form->Imprime1->trigger();
        QVERIFY(form->isVisible());
        QVERIFY(errors.shown.isEmpty());
    }

    // The date edit still has focus and unconfirmed text when the button is clicked. datesSeen
    // shows that the handler read the typed 20/11/2025 and not the 5 March value set before.
    void focusedFieldFinishesEditingBeforeTheCommand()
    {
        ErrorBox errors;
        SampleReportWindow form; // constructed directly: the creation event runs at the first showing
        showActive(form);
        form.date->setDate(QDate(2024, 3, 5));
        form.date->setFocus();
        // Selecting all makes the typed digits replace the whole date.
        form.date->selectAll();
        QTest::keyClicks(form.date, QStringLiteral("20112025"));
        form.B_Visualiza->click();
        QCOMPARE(form.datesSeen, QList<QDate>{QDate(2025, 11, 20)});
        // Focus has left the field once the command ran.
        QVERIFY(!form.date->hasFocus());
    }

    // A numeric field capped at 100 holds the typed 250. The click must not run the command, must
    // keep focus in that field and must not open the error box. Once the value is 50, the command
    // runs.
    void controlThatRefusesItsValueStopsTheCommand()
    {
        ErrorBox errors;
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        showActive(*form);
        // Added after the window was shown, so it stays hidden until the show() call below.
        auto *order = new TNumEdit(form.get());
        order->setGeometry(99, 140, 100, 21);
        order->setMaxValue(100);
        order->show();
        order->setFocus();
        QTest::keyClicks(order, QStringLiteral("250"));

        form->B_Imprime->click();
        QVERIFY(form->senders.isEmpty());
        QVERIFY(order->hasFocus());
        QVERIFY(errors.shown.isEmpty());

        order->setValue(50);
        form->B_Imprime->click();
        QCOMPARE(form->senders, QList<QObject *>{form->B_Imprime});
    }

    // Sair1 must hide the window it belongs to.
    void sairClosesTheWindow()
    {
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        showActive(*form);
        form->Sair1->trigger();
        QVERIFY(!form->isVisible());
    }

    // Preview must show the global preview window. Once that window's Sair button is clicked, the
    // window must be destroyed, which the QPointer reports as null.
    void previewIsReleasedAfterItCloses()
    {
        ErrorBox errors;
        TCF_Print_Form7 form;
        Report report;
        QPointer<TCF_Preview7> shown;
        // The zero-delay timer can only fire while Preview is processing events. shown being set
        // right after Preview returns confirms that it did.
        QTimer::singleShot(0, [&] {
            shown = CF_Preview7;
            QVERIFY(shown && shown->isVisible());
            shown->B_Sair->click();
        });
        form.Preview(&form, &report);
        QVERIFY(shown);
        // QTRY_VERIFY keeps processing events until its timeout, which gives a deferred deletion
        // time to run.
        QTRY_VERIFY(shown.isNull());
        QVERIFY(errors.shown.isEmpty());
    }

    void windowAsSeen()
    {
        // What a person sees: the white strip with the rule under it, the navy commands on it and
        // the fields below. R213_SNAPSHOT_DIR=/some/folder keeps the picture.
        auto form = TCF_Global_Form7::create<SampleReportWindow>();
        // One company row gives the lookup box a name to display for key 1.
        MemoryDataSet companies({fieldDef(QStringLiteral("CODIGO_EMPRESA"), FieldType::Integer),
                                 fieldDef(QStringLiteral("RAZAO_SOCIAL"), FieldType::String)},
                                {{Variant(1), Variant("Frigorífico Exemplo Ltda")}});
        DataSource source(&companies, nullptr);
        auto *label = new QLabel(QStringLiteral("Empresa"), form.get());
        label->setGeometry(54, 70, 41, 13);
        label->setAlignment(Qt::AlignRight);
        auto *box = new DBLookupComboBox(form.get());
        box->setGeometry(99, 66, 353, 21);
        box->setListSource(&source);
        box->setKeyField(QStringLiteral("CODIGO_EMPRESA"));
        box->setListField(QStringLiteral("RAZAO_SOCIAL"));
        companies.open();
        box->setKeyValue(Variant(1));
        form->date->setDate(QDate(2025, 11, 20));
        showActive(*form);
        // grab() paints the window into a pixmap. The file is only saved when the environment
        // variable names a folder.
        const QImage shot = form->grab().toImage();
        if (const QString folder = qEnvironmentVariable("R213_SNAPSHOT_DIR"); !folder.isEmpty())
            shot.save(folder + QStringLiteral("/print_form7.png"));

        // The image is in device pixels: at a ratio of 2, the 508 by 199 window gives 1016 by 398.
        QCOMPARE(shot.size(), QSize(508, 199) * shot.devicePixelRatio());
        // Scans every pixel of the area, bounds included, and stops at the first one the test
        // accepts. An area with no pixels yields false.
        const auto inked = [&shot](const QRect &area, const std::function<bool(QColor)> &test) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (test(shot.pixelColor(x, y)))
                        return true;
            return false;
        };
        // qGray weighs red 11, green 16 and blue 5 out of 32. The navy (0, 0, 128) gives 20 and
        // counts as dark, while light grey backgrounds do not.
        const auto dark = [](QColor c) { return qGray(c.rgb()) < 160; };
        // Accepts (0, 0, 128) and nearby antialiased shades, and rejects black text and grey.
        const auto navy = [](QColor c) { return c.blue() > 80 && c.red() < 80 && c.green() < 80; };
        const auto notWhite = [](QColor c) { return c != QColor(Qt::white); };
        // The top margin and the strip beside the commands are white; the rule lies across the strip's foot.
        QVERIFY(!inked(QRect(0, 0, 508, 5), notWhite));
        // Sair ends at 208 in the toolbar (143 plus 65), so this area to its right holds no
        // button.
        QVERIFY(!inked(QRect(300, 5, 200, 26), notWhite));
        QVERIFY(inked(QRect(400, 34, 1, 3), dark));
        // Each command's caption is painted in navy inside its button.
        for (SpeedButton *button : {form->B_Visualiza, form->B_Imprime, form->B_Sair})
            QVERIFY2(inked(button->geometry().translated(form->ToolBar1->pos()), navy), qPrintable(button->objectName()));
        // The fields below the strip show their values.
        QVERIFY(inked(box->geometry().adjusted(4, 4, -24, -4), dark));
        // Insets of 4 pixels, 24 on the right, keep the frame and the right end out, so only the
        // field's text can pass.
        QVERIFY(inked(form->date->geometry().adjusted(4, 4, -24, -4), dark));
        QVERIFY(inked(label->geometry(), dark));
    }
};

// QTEST_MAIN creates the widget application these windows need.
QTEST_MAIN(TestPrintForm7)
#include "tst_print_form7.moc"
