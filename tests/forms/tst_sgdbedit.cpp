// TsgDBEdit: the CPF and CNPJ checks (against an independent implementation of the published
// rules), the number filter, the checks on exit and the options' copy.
#include "../common/MemoryDataSet.h"

#include "forms/sgDBEdit.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/widgets/DataSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QApplication>
#include <QTimer>
#include <QScopeGuard>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {
// The published rules: weights descending to 2, check digit 0 when the remainder is below 2,
// otherwise 11 minus the remainder.
int publishedDigit(const QString &digits, const std::vector<int> &weights)
{
    // Multiplies each of the first weights.size() digits by its weight, sums them and reduces mod
    // 11. For the CPF base 000000001 with weights 10 down to 2, only the final 1 counts, times 2,
    // giving 2, so the digit is 11 - 2 = 9.
    int sum = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        sum += (digits.at(int(i)).unicode() - '0') * weights[i];
    const int r = sum % 11;
    // Remainders 0 and 1 both give 0, since 11 - r would be 11 or 10, not a single digit.
    return r < 2 ? 0 : 11 - r;
}

bool publishedCpf(const QString &d)
{
    // Expects at least eleven plain digits. The second check digit is weighed over ten digits, the
    // first check digit included. For 00000000191 the second sum is 1*3 + 9*2 = 21, remainder 10,
    // digit 1.
    return publishedDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(9).unicode() - '0'
           && publishedDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(10).unicode() - '0';
}

bool publishedCnpj(const QString &d)
{
    // Applies the same rule over fourteen digits, with weights running 5 to 2 and then 9 to 2.
    // 00000000000191 gives 9 and 1, as in the CPF example.
    return publishedDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(12).unicode() - '0'
           && publishedDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(13).unicode() - '0';
}

QString randomDigits(QRandomGenerator &random, int count)
{
    QString s;
    // bounded(10) yields 0 to 9, so each character is a digit.
    for (int i = 0; i < count; ++i)
        s += QChar('0' + random.bounded(10));
    return s;
}

// Completes a base with its right check digits by the published rule.
QString completed(QString base, const std::vector<std::vector<int>> &weights)
{
    // Each weight list is applied to the base as it grows, so the second check digit is computed
    // over the base plus the first one.
    for (const auto &w : weights)
        base += QChar('0' + publishedDigit(base, w));
    return base;
}

// Holds the data-aware edit and a plain line edit to move focus to. The constructor opens the
// two-row data set and binds the edit to DOCUMENTO. It waits for the window to be active before
// focusing the edit, so keys sent afterward reach the edit.
struct EditWindow {
    QWidget window;
    // A second row to scroll to and back.
    MemoryDataSet data{{fieldDef(QStringLiteral("DOCUMENTO"), FieldType::String)}, {{Variant("")}, {Variant("DEF")}}};
    DataSource source{&data, nullptr};
    TsgDBEdit *edit = new TsgDBEdit(&window);
    QLineEdit *other = new QLineEdit(&window);

    EditWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        data.open();
        edit->setDataSource(&source);
        edit->setDataField(QStringLiteral("DOCUMENTO"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }
};
} // namespace

class TestSgDBEdit : public QObject {
    Q_OBJECT
    QStringList m_messages;

private slots:
    // The Brazilian locale gives the comma decimal separator that numberFilter expects. Messages
    // go to m_messages instead of a box, and any error box fails the test at once.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        LibraryApplication::setMessageBoxHandler(
            [this](LibraryApplication::MessageKind, const QString &text) { m_messages << text; });
        LibraryApplication::setErrorBoxHandler([](const QString &message) { QFAIL(qPrintable(message)); });
    }
    // Runs before each row, so every row sees only its own messages.
    void init() { m_messages.clear(); }

    // Digits are read through dots, dashes and blanks. A slash or a letter fails, and the digit
    // count must be eleven. Text with no digits at all passes. Eleven ones pass because both
    // weighted sums, 54 and 65, leave 10, which gives check digits 1 and 1.
    void cpf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("punctuated, right digits") << "000.000.001-91" << true;
        QTest::newRow("wrong second digit") << "000.000.001-92" << false;
        QTest::newRow("wrong first digit") << "000.000.001-81" << false;
        QTest::newRow("blanks anywhere") << "0000 0000 191" << true;
        QTest::newRow("punctuation anywhere") << "-.0.0.0.0.0.0.0.0.1.9.1.-" << true;
        QTest::newRow("a real-looking number") << "529.982.247-25" << true;
        QTest::newRow("slash is not CPF punctuation") << "000.000.001/91" << false;
        QTest::newRow("letter") << "000.000.001-9a" << false;
        QTest::newRow("ten digits") << "0000000019" << false;
        QTest::newRow("twelve digits") << "000000001910" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("punctuation only") << " .-. " << true;
        QTest::newRow("eleven equal digits pass") << "111.111.111-11" << true;
        QTest::newRow("nine ones with wrong checks") << "111.111.111-12" << false;
    }
    void cpf()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Torvalume::ValidaCPF(text), valid);
    }

    // CNPJ punctuation also allows the slash; a backslash fails. Fourteen zeros pass, with both
    // sums 0. For fourteen ones the first sum is 58, remainder 3, so the check digit is 8, not 1.
    void cnpj_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("punctuated, right digits") << "00.000.000/0001-91" << true;
        QTest::newRow("wrong second digit") << "00.000.000/0001-92" << false;
        QTest::newRow("a real-looking number") << "11.222.333/0001-81" << true;
        QTest::newRow("punctuation anywhere") << "1/1.2-2 2.3/3 3.0 0 0 1 8 1" << true;
        QTest::newRow("other character") << "11.222.333\\0001-81" << false;
        QTest::newRow("thirteen digits") << "1122233300018" << false;
        QTest::newRow("fifteen digits") << "112223330001810" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("fourteen zeros pass") << "00000000000000" << true;
        QTest::newRow("fourteen ones fail") << "11111111111111" << false;
    }
    void cnpj()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Torvalume::ValidaCNPJ(text), valid);
    }

    void agreesWithThePublishedRuleOverManyNumbers()
    {
        // The fixed seed makes every run check the same 20000 numbers. Odd passes build numbers
        // with the right check digits, and even passes use random digits that mostly fail. Both
        // outcomes are thus compared with the published rule.
        QRandomGenerator random(213);
        for (int i = 0; i < 20000; ++i) {
            const QString cpf = i % 2 ? completed(randomDigits(random, 9), {{10, 9, 8, 7, 6, 5, 4, 3, 2},
                                                                            {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}})
                                      : randomDigits(random, 11);
            QCOMPARE(Torvalume::ValidaCPF(cpf), publishedCpf(cpf));
            const QString cnpj = i % 2 ? completed(randomDigits(random, 12), {{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                                                                             {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}})
                                       : randomDigits(random, 14);
            QCOMPARE(Torvalume::ValidaCNPJ(cnpj), publishedCnpj(cnpj));
        }
    }

    void exitChecksTheDocument_data()
    {
        // The type travels as an int column and is cast back to Torvalume::TTipo in the test.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("validate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid CPF") << int(Torvalume::Cpf) << true << "000.000.001-91" << QString();
        QTest::newRow("invalid CPF") << int(Torvalume::Cpf) << true << "000.000.001-92"
                                     << QStringLiteral("O CPF Informado é Inválido !");
        QTest::newRow("valid CNPJ") << int(Torvalume::Cnpj) << true << "00.000.000/0001-91" << QString();
        QTest::newRow("invalid CNPJ") << int(Torvalume::Cnpj) << true << "00.000.000/0001-92"
                                      << QStringLiteral("O CNPJ Informado é Inválido !");
        QTest::newRow("CPF without Validate") << int(Torvalume::Cpf) << false << "123" << QString();
        QTest::newRow("Normal never checks") << int(Torvalume::Normal) << true << "123" << QString();
    }
    // Types the text, then moves focus away to start the check on exit. The expected message, if
    // any, must have been reported exactly once.
    void exitChecksTheDocument()
    {
        QFETCH(int, tipo);
        QFETCH(bool, validate);
        QFETCH(QString, text);
        QFETCH(QString, message);
        EditWindow w;
        w.edit->OrvalumeOptions()->setTypes(Torvalume::TTipo(tipo));
        w.edit->OrvalumeOptions()->setValidate(validate);
        bool exited = false;
        // exited must fire whether or not the check refuses the value.
        connect(w.edit, &DBEdit::exited, [&] { exited = true; });
        QTest::keyClicks(w.edit, text);
        w.other->setFocus();
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        // A failed check puts the user back with the text selected; the value is written anyway.
        QCOMPARE(w.edit->hasFocus(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(w.edit->selectedText(), text);
        // The typed text reaches the field even when it is refused.
        QCOMPARE(w.data.field(0).asString(), text);
        QVERIFY(exited);
    }

    // With the real warning box: once it is closed, the refused text is selected in the edit, so
    // that the corrected number pasted over it replaces it.
    void pasteAfterTheWarningReplacesTheRefusedText()
    {
        // Removes the collecting handler so the real warning box appears. The scope guard restores
        // the handler even when a comparison below returns early.
        LibraryApplication::setMessageBoxHandler(nullptr);
        const auto restore = qScopeGuard([this] {
            LibraryApplication::setMessageBoxHandler(
                [this](LibraryApplication::MessageKind, const QString &text) { m_messages << text; });
        });
        EditWindow w;
        w.edit->OrvalumeOptions()->setTypes(Torvalume::Cnpj);
        w.edit->OrvalumeOptions()->setValidate(true);
        QTest::keyClicks(w.edit, QStringLiteral("11.222.333/0001-82"));
        QString warning;
        // The zero-delay timer fires while the warning box runs its own event loop. It waits for
        // the box, keeps its text and closes it with Return.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            warning = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Tab leaves the edit, which starts the check and opens the modal box. This call returns
        // once the timer has closed the box.
        QTest::keyClick(w.edit, Qt::Key_Tab);
        // The window comes back to the front when the box closes (the window manager's part).
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QTRY_VERIFY(w.edit->hasFocus());
        // Lets the pending focus and selection events settle before the selection is read.
        QCoreApplication::processEvents();
        QCOMPARE(warning, QStringLiteral("O CNPJ Informado é Inválido !"));
        QCOMPARE(w.edit->selectedText(), QStringLiteral("11.222.333/0001-82"));
        QGuiApplication::clipboard()->setText(QStringLiteral("11.222.333/0001-81"));
        // Ctrl+V over the fully selected text replaces it, so the edit holds only the corrected
        // number.
        QTest::keyClick(w.edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.edit->text(), QStringLiteral("11.222.333/0001-81"));
    }

    // Under the Brazilian locale, "-1a2b" keeps only 1 and 2, and "1.5" shows as "1,5". In
    // "1,5.2,3" the dot and the second comma are dropped because a comma is already there, which
    // leaves "1,523".
    void numberFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << "123" << "123";
        QTest::newRow("minus and letters type nothing") << "-1a2b" << "12";
        QTest::newRow("dot becomes the locale's separator") << "1.5" << "1,5";
        QTest::newRow("second separator types nothing") << "1,5.2,3" << "1,523";
        QTest::newRow("blank types nothing") << "1 2" << "12";
    }
    void numberFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        EditWindow w;
        w.edit->OrvalumeOptions()->setNumber(true);
        QTest::keyClicks(w.edit, typed);
        QCOMPARE(w.edit->text(), shown);
        QTest::keyClick(w.edit, Qt::Key_Backspace);
        // Backspace still works with the filter on and removes the last character shown.
        QCOMPARE(w.edit->text(), shown.chopped(1));
    }

    // Assign copies Types and Number but leaves Validate alone: the target keeps true although the
    // source has false. Assigning from an object that is not a Torvalume throws Error.
    void assignCopiesTypesAndNumberOnly()
    {
        Torvalume source, target;
        source.setTypes(Torvalume::Cnpj);
        source.setNumber(true);
        source.setValidate(false);
        target.setValidate(true);
        target.Assign(&source);
        QCOMPARE(target.Types(), Torvalume::Cnpj);
        QVERIFY(target.Number());
        QVERIFY(target.Validate());
        QObject stranger;
        QVERIFY_THROWS_EXCEPTION(Error, target.Assign(&stranger));
    }


    // Every way the user changes the text puts the row in edit mode and is written when the edit is
    // left, as typing is (the value stays after a scroll away and back); a read-only edit takes none.
    void everyChangeOfTheTextIsWritten_data()
    {
        // Expected results from the starting ABC. End then X gives ABCX, Delete at Home gives BC
        // and Backspace at End gives AB. Pasting 77 at the end gives ABC77, and cutting everything
        // gives an empty value. Undo removes only the 2 of ABC12.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("written");
        QTest::newRow("typing") << "typing" << "ABCX";
        QTest::newRow("Delete") << "Delete" << "BC";
        QTest::newRow("Backspace") << "Backspace" << "AB";
        QTest::newRow("Ctrl+V") << "Ctrl+V" << "ABC77";
        QTest::newRow("Ctrl+X") << "Ctrl+X" << "";
        QTest::newRow("context menu paste") << "menu paste" << "ABC9";
        QTest::newRow("context menu delete") << "menu delete" << "BC";
        QTest::newRow("undo after the row was posted elsewhere") << "undo" << "ABC1";
        QTest::newRow("drag and drop") << "drop" << "ABCZ";
        QTest::newRow("insert by code") << "insert" << "ABC5";
    }
    // Each way runs twice, editable and then read-only. When editable, the row enters Edit and the
    // text is written when focus leaves. After post, next and first, the edit still shows the
    // stored value, so the value reached the data set and not only the widget. When read-only, the
    // row stays in Browse and everything stays ABC.
    void everyChangeOfTheTextIsWritten()
    {
        QFETCH(QString, way);
        QFETCH(QString, written);
        for (const bool readOnly : {false, true}) {
            EditWindow w;
            // Set before the edit's text is read back, and the edit must already show ABC.
            w.data.field(0).setValue(Variant(QStringLiteral("ABC")));
            w.edit->setReadOnly(readOnly);
            QCOMPARE(w.edit->text(), QStringLiteral("ABC"));
            changeText(*w.edit, w.data, way);
            QCOMPARE(w.data.state(), readOnly ? DataSet::State::Browse : DataSet::State::Edit);
            w.other->setFocus();
            const QString expected = readOnly ? QStringLiteral("ABC") : written;
            QCOMPARE(w.data.field(0).asString(), expected);
            QCOMPARE(w.edit->text(), expected);
            w.data.post();
            w.data.next();
            // The second row shows DEF, so the edit follows the current row.
            QCOMPARE(w.edit->text(), QStringLiteral("DEF"));
            w.data.first();
            QCOMPARE(w.edit->text(), expected);
        }
    }

    // A CNPJ pasted into a checked edit is checked on exit and stored, as a typed one is.
    void pastedCnpjIsCheckedAndStored_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("valid") << "11.222.333/0001-81" << QStringList();
        QTest::newRow("invalid") << "11.222.333/0001-82" << QStringList{QStringLiteral("O CNPJ Informado é Inválido !")};
    }
    // The clipboard text is pasted into the empty edit, and then focus leaves it. The messages
    // must match the row, and the pasted text must be stored whether or not it was refused.
    void pastedCnpjIsCheckedAndStored()
    {
        QFETCH(QString, pasted);
        QFETCH(QStringList, messages);
        EditWindow w;
        w.edit->OrvalumeOptions()->setTypes(Torvalume::Cnpj);
        w.edit->OrvalumeOptions()->setValidate(true);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(w.edit, Qt::Key_V, Qt::ControlModifier);
        w.other->setFocus();
        QCOMPARE(m_messages, messages);
        QCOMPARE(w.data.field(0).asString(), pasted);
    }

private:
    // Builds the edit's standard context menu. It picks the last action whose text equals name
    // once & mnemonics are removed and anything after a tab is dropped, so "&Paste\tCtrl+V"
    // compares as "Paste". When nothing matches, nothing happens, and the menu is deleted on
    // return.
    static void menuAction(DBEdit &edit, const QString &name)
    {
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text().remove(u'&').section(u'\t', 0, 0) == name)
                chosen = action;
        if (chosen && chosen->isEnabled()) // a read-only edit's menu offers no change
            chosen->trigger();
    }

    // Makes one change in the named way; an unknown name changes nothing.
    static void changeText(DBEdit &edit, DataSet &data, const QString &way)
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (way == QStringLiteral("typing")) {
            QTest::keyClick(&edit, Qt::Key_End);
            QTest::keyClicks(&edit, QStringLiteral("X"));
        } else if (way == QStringLiteral("Delete")) {
            QTest::keyClick(&edit, Qt::Key_Home);
            QTest::keyClick(&edit, Qt::Key_Delete);
        } else if (way == QStringLiteral("Backspace")) {
            QTest::keyClick(&edit, Qt::Key_End);
            QTest::keyClick(&edit, Qt::Key_Backspace);
        } else if (way == QStringLiteral("Ctrl+V")) {
            clipboard->setText(QStringLiteral("77"));
            QTest::keyClick(&edit, Qt::Key_End);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == QStringLiteral("Ctrl+X")) {
            // Cut needs a selection, so all of ABC is selected first.
            edit.selectAll();
            QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
        } else if (way == QStringLiteral("menu paste")) {
            clipboard->setText(QStringLiteral("9"));
            QTest::keyClick(&edit, Qt::Key_End);
            menuAction(edit, QStringLiteral("Paste"));
        } else if (way == QStringLiteral("menu delete")) {
            // Selects only the A, so deleting the selection leaves BC.
            edit.setSelection(0, 1);
            menuAction(edit, QStringLiteral("Delete"));
        } else if (way == QStringLiteral("undo")) {
            // Typed "1", then "2" after a cursor move (two undo steps); another control saves the
            // row; the user takes the "2" back.
            QTest::keyClick(&edit, Qt::Key_End);
            QTest::keyClicks(&edit, QStringLiteral("1"));
            QTest::keyClick(&edit, Qt::Key_Left);
            QTest::keyClick(&edit, Qt::Key_Right);
            QTest::keyClicks(&edit, QStringLiteral("2"));
            data.post();
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        } else if (way == QStringLiteral("drop")) {
            // Builds the drag by hand and sends enter, move and drop events straight to the edit.
            // The point two pixels from the right edge puts the drop after the last character,
            // giving ABCZ.
            QMimeData mime;
            mime.setText(QStringLiteral("Z"));
            const QPointF end(edit.width() - 2, edit.height() / 2);
            // The drop goes where the drag entered and moved, as a mouse would take it.
            QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&edit, &enter);
            QDragMoveEvent move(end.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&edit, &move);
            QDropEvent drop(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&edit, &drop);
        } else if (way == QStringLiteral("insert")) {
            // end(false) moves the cursor to the end without selecting, so insert appends there.
            edit.end(false);
            edit.insert(QStringLiteral("5"));
        }
    }

private slots:
    // A new edit's options name the edit as their owner and start as Normal, with the number
    // filter and validation off.
    void optionsBelongToTheirEdit()
    {
        TsgDBEdit edit;
        QCOMPARE(edit.OrvalumeOptions()->GetOwner(), &edit);
        QCOMPARE(edit.OrvalumeOptions()->Types(), Torvalume::Normal);
        QVERIFY(!edit.OrvalumeOptions()->Number());
        QVERIFY(!edit.OrvalumeOptions()->Validate());
    }
};

QTEST_MAIN(TestSgDBEdit)
#include "tst_sgdbedit.moc"
