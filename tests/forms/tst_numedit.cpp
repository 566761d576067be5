// TNumEdit driven by real key, focus and mouse events, with the pt_BR separators.
#include "forms/NumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

// Each test function, and each data row, gets a fresh window holding the TNumEdit and a plain
// QLineEdit beside it; the line edit gives the focus a real place to come from and go to, so focus
// entry and exit reach the edit as genuine focus events.
class TstNumEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typing_data();
    void typing();
    void selectAllThenPaste_data();
    void selectAllThenPaste();
    void readingValue_data();
    void readingValue();
    void formats_data();
    void formats();
    void focusShowsFixedTextAllSelected();
    void unfocusedPaintingFollowsAlignment_data();
    void unfocusedPaintingFollowsAlignment();
    void rangeCheckAtExit_data();
    void rangeCheckAtExit();
    void windowSwitchIsNoExit();
    void oneClickSelectsEverything();
    void boxTakesNoMoreThanFits();
    void keyPressHandlerMayChangeTheCharacter();
    void editsKeepTheirOwnPendingKey();

private:
    void focusEdit();
    std::unique_ptr<QWidget> m_window;
    TNumEdit *m_edit = nullptr;
    QLineEdit *m_other = nullptr;
};

void TstNumEdit::initTestCase()
{
    // Set once before every test, so every row below reads the comma as the decimal separator and
    // the point as the thousands separator, as QLocale defines them for pt_BR.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// Runs before each test function and each data row, so no text, range, handler or signal
// connection carries over from one row to the next.
void TstNumEdit::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_window.get());
    m_edit = new TNumEdit(m_window.get());
    m_edit->setObjectName("NumEdit1");
    m_edit->setFixedWidth(160);
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Focus only reaches widgets of the active window, so the window must be active before any
    // focus checks; a failed QVERIFY here returns from init and the test function is skipped.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The focus starts in the other box, so focusEdit later produces a real focus entry into the
    // edit rather than finding it already focused.
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
}

void TstNumEdit::cleanup()
{
    // Deleting the window deletes both boxes as its children; m_edit and m_other dangle until the
    // next init assigns them again.
    m_window.reset();
}

void TstNumEdit::focusEdit()
{
    // A Tab reason, as when the user enters the box by keyboard; QTRY_VERIFY waits because the
    // focus change may only land after events are processed.
    m_edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_edit->hasFocus());
}

void TstNumEdit::typing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("caret"); // -1: the whole text selected
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("positive"); // a box for a number that is never negative

    // Two decimals and the fraction already full with the caret at the end: a third decimal is
    // refused, the text stays and one beep is emitted.
    QTest::newRow("full fraction, caret at end") << "12,34" << 2 << 5 << "5" << "12,34" << 5 << 1 << false;
    // Caret at 4 sits between the 3 and the 4 of a full fraction: the typed 9 takes the place of
    // the 4, giving 12,39 with the caret at 5 and no beep.
    QTest::newRow("inside a full fraction") << "12,34" << 2 << 4 << "9" << "12,39" << 5 << 0 << false;
    // Backspace at 4 removes the 3, leaving 12,4 with the caret moved back to 3.
    QTest::newRow("backspace in a full fraction") << "12,34" << 2 << 4 << "\b" << "12,4" << 3 << 0 << false;
    // Caret after the 1 of 12345: the comma goes in there and the digits behind it, 2345, are cut
    // to the two allowed decimals, giving 1,23 with the caret at 2.
    QTest::newRow("separator cuts the digits behind") << "12345" << 2 << 1 << "," << "1,23" << 2 << 0 << false;
    QTest::newRow("point types the separator") << "12" << 2 << 2 << "." << "12," << 3 << 0 << false;
    // Caret at 0 of 1,5: the point inserts no second separator, it moves the caret to just behind
    // the comma already there, position 2.
    QTest::newRow("separator jumps behind the one there") << "1,5" << 2 << 0 << "." << "1,5" << 2 << 0 << false;
    QTest::newRow("minus makes it negative") << "12,5" << 2 << 2 << "-" << "-12,5" << 3 << 0 << false;
    QTest::newRow("minus again makes it positive") << "-12,5" << 2 << 3 << "-" << "12,5" << 2 << 0 << false;
    QTest::newRow("minus on zero changes nothing") << "0,00" << 2 << 2 << "-" << "0,00" << 2 << 0 << false;
    // The minus replaces the whole selection and leaves only the sign, then the 5 follows it: -5
    // with the caret at 2.
    QTest::newRow("minus over the whole selection") << "0,00" << 2 << -1 << "-5" << "-5" << 2 << 0 << false;
    // Caret at 0, in front of the minus: the digit is refused with one beep and the caret stays.
    QTest::newRow("nothing in front of the minus") << "-5" << 2 << 0 << "3" << "-5" << 0 << 1 << false;
    // Without decimals both the comma and the point are refused, one beep each.
    QTest::newRow("no separator without decimals") << "12" << 0 << 2 << ",." << "12" << 2 << 2 << false;
    // keyClicks sends the letter, the space and the carriage return each as a typed character, and
    // each one is refused: three beeps.
    QTest::newRow("letter, space, enter") << "12" << 2 << 2 << "a \r" << "12" << 2 << 3 << false;
    // Typed from empty: 12,34 fills the two decimals, so the trailing 5 is refused with the only
    // beep.
    QTest::newRow("a number typed from empty") << "" << 2 << 0 << "12,345" << "12,34" << 5 << 1 << false;
    QTest::newRow("positive only: minus refused") << "125" << 0 << 0 << "-" << "125" << 0 << 1 << true;
    // The leading minus is refused with one beep, then 125 is typed normally and the caret ends at
    // 3.
    QTest::newRow("positive only: minus alone refused") << "" << 0 << 0 << "-125" << "125" << 3 << 1 << true;
    // The refused minus does not clear the selection; QLineEdit's selectAll leaves the caret at
    // the end, position 3.
    QTest::newRow("positive only: minus over a selection") << "125" << 0 << -1 << "-" << "125" << 3 << 1 << true;
}

void TstNumEdit::typing()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    QFETCH(int, beeps);
    QFETCH(bool, positive);

    focusEdit();
    m_edit->setAllowNegative(!positive);
    m_edit->setDecimals(quint8(decimals));
    m_edit->setText(text);
    if (caret < 0)
        m_edit->selectAll();
    else
        m_edit->setCursorPosition(caret);
    // Created after the setup, so only beeps caused by the typed keys are counted, never any from
    // setText or selectAll.
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);

    // Every character goes through a key press and release, so it takes the same path as a key the
    // user types.
    QTest::keyClicks(m_edit, keys);

    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(m_edit->cursorPosition(), expectedCaret);
    QCOMPARE(beeped.count(), beeps);
}

// Ctrl+A selects the whole text, so that a paste replaces it; a box for a number that is never
// negative takes no pasted minus.
void TstNumEdit::selectAllThenPaste_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("positive");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    QTest::newRow("a number replaces the text") << "125" << false << "125" << 0;
    QTest::newRow("a negative number") << "-125" << false << "-125" << 0;
    // The negative number is refused as a whole rather than pasted without its sign: the original
    // 900001 stays and one beep is emitted.
    QTest::newRow("positive only: a negative number refused") << "-125" << true << "900001" << 1;
    QTest::newRow("positive only: a number") << "125" << true << "125" << 0;
}

void TstNumEdit::selectAllThenPaste()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, positive);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    focusEdit();
    m_edit->setAllowNegative(!positive);
    m_edit->setDecimals(0);
    m_edit->setText(QStringLiteral("900001"));
    // The caret is placed inside the text first, so the check after Ctrl+A proves that the
    // shortcut made the selection.
    m_edit->setCursorPosition(2);
    QApplication::clipboard()->setText(clipboard);
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_edit->selectedText(), QStringLiteral("900001"));
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(beeped.count(), beeps);
}

// No focus is given in these rows: value() reads the text just as setText left it.
void TstNumEdit::readingValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("minus alone") << "-" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    // The point is the pt_BR thousands separator, so it is skipped and only the comma marks the
    // fraction.
    QTest::newRow("thousands separators") << "1.234,5" << 1234.5;
    QTest::newRow("negative") << "-7,25" << -7.25;
    QTest::newRow("separator first") << ",5" << 0.5;
    // Only the first comma counts: 1,2,3 reads as 1.23.
    QTest::newRow("second separator dropped") << "1,2,3" << 1.23;
    // Text holding letters reads 0 even though it contains a digit, here the 1 at the end of the
    // object name.
    QTest::newRow("the box's own name") << "NumEdit1" << 0.0;
}

void TstNumEdit::readingValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    m_edit->setText(text);
    // value() returns TNumEdit::Extended, converted to double so QCOMPARE compares like types.
    QCOMPARE(double(m_edit->value()), value);
}

void TstNumEdit::formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("number");
    QTest::newRow("1234.5") << 1234.5 << 2 << "1234,50" << "1.234,50";
    QTest::newRow("zero") << 0.0 << 2 << "0,00" << "0,00";
    QTest::newRow("millions, negative") << -1234567.891 << 2 << "-1234567,89" << "-1.234.567,89";
    // The tie rounds away from zero: 0.125 to two decimals gives 0,13, not 0,12.
    QTest::newRow("half rounds away from zero") << 0.125 << 2 << "0,13" << "0,13";
    // Rounding 999.995 carries into a fourth integer digit, and formatNumber then needs a
    // thousands separator: 1.000,00.
    QTest::newRow("carry into a new digit") << 999.995 << 2 << "1000,00" << "1.000,00";
    // A value that rounds to zero is shown without a minus sign.
    QTest::newRow("tiny negative is zero") << -0.001 << 2 << "0,00" << "0,00";
    QTest::newRow("no decimals") << 3.0 << 0 << "3" << "3";
}

void TstNumEdit::formats()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, fixed);
    QFETCH(QString, number);
    // formatFixed writes no thousands separators and formatNumber does, with the same rounding in
    // both.
    QCOMPARE(TNumEdit::formatFixed(value, decimals), fixed);
    QCOMPARE(TNumEdit::formatNumber(value, decimals), number);
}

void TstNumEdit::focusShowsFixedTextAllSelected()
{
    // While unfocused, the box paints the grouped form; setShowSeparator(false) drops the points
    // and keeps the decimals.
    m_edit->setValue(1234.5);
    QCOMPARE(m_edit->paintedText(), QString("1.234,50"));
    m_edit->setShowSeparator(false);
    QCOMPARE(m_edit->paintedText(), QString("1234,50"));
    m_edit->setShowSeparator(true);

    QSignalSpy entered(m_edit, &TNumEdit::entered);
    // Set while unfocused with one decimal and a thousands separator, so the rewrite on entry is
    // visible in the checks below.
    m_edit->setText("1.234,5"); // pasted text: the focus rewrites it
    focusEdit();
    // Entering emits entered exactly once and rewrites the text in fixed form, 1234,50, with every
    // character selected for retyping.
    QCOMPARE(entered.count(), 1);
    QCOMPARE(m_edit->text(), QString("1234,50"));
    QCOMPARE(m_edit->selectedText(), m_edit->text());
    QCOMPARE(m_edit->paintedText(), QString("1234,50"));
}

void TstNumEdit::unfocusedPaintingFollowsAlignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("third"); // where the ink lies: 0 left, 1 middle, 2 right
    QTest::newRow("left") << int(TNumEdit::taLeftJustify) << 0;
    QTest::newRow("centre") << int(TNumEdit::taCenter) << 1;
    QTest::newRow("right") << int(TNumEdit::taRightJustify) << 2;
}

void TstNumEdit::unfocusedPaintingFollowsAlignment()
{
    QFETCH(int, alignment);
    QFETCH(int, third);
    m_edit->setAlignment(TNumEdit::TAlignment(alignment));
    m_edit->setDecimals(0);
    m_edit->setValue(7);
    // grab renders the box without giving it the focus, so the image shows the unfocused painting
    // under test.
    const QImage image = m_edit->grab().toImage();

    // The ink is what differs from the box's fill colour inside the frame.
    const QRgb fill = image.pixel(image.width() / 2, 3);
    int inkLeft = image.width(), inkRight = -1;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            // A pixel at least 80 grey levels darker than the fill counts as ink; the three-pixel
            // border skips the frame.
            if (qGray(image.pixel(x, y)) < qGray(fill) - 80) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    QVERIFY2(inkRight >= 0, "the unfocused box shows its number");
    // The ink's midpoint is mapped to a third of the width by integer division: in an image 160
    // wide with ink centred at 140, 140·3/160 = 2, the right third.
    QCOMPARE((inkLeft + inkRight) / 2 * 3 / image.width(), third);
}

void TstNumEdit::rangeCheckAtExit_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("beeps");

    // A connected outOfRange handler replaces the beep: the focus stays and no beep is emitted.
    QTest::newRow("above the range, handler") << 1.0 << 10.0 << "11" << true << false << 0;
    QTest::newRow("above the range, no handler") << 1.0 << 10.0 << "11" << false << false << 1;
    QTest::newRow("below the range") << 1.0 << 10.0 << "0,5" << false << false << 1;
    QTest::newRow("inside the range") << 1.0 << 10.0 << "10" << true << true << 0;
    // Minimum and maximum both 0 mean no range, so 11 is accepted and the box is left.
    QTest::newRow("no range") << 0.0 << 0.0 << "11" << false << true << 0;
}

void TstNumEdit::rangeCheckAtExit()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(QString, text);
    QFETCH(bool, withHandler);
    QFETCH(bool, leaves);
    QFETCH(int, beeps);

    m_edit->setMinValue(minValue);
    m_edit->setMaxValue(maxValue);
    focusEdit();
    m_edit->setText(text);
    int handlerCalls = 0;
    if (withHandler) {
        // The lambda counts calls through a reference to the local; cleanup deletes m_edit, and
        // the connection with it, before any later test could emit the signal.
        connect(m_edit, &TNumEdit::outOfRange, this, [&](TNumEdit *sender) {
            QCOMPARE(sender, m_edit);
            ++handlerCalls;
        });
    }
    // The spies start after focusEdit, so the entry made during setup is not counted.
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QSignalSpy exited(m_edit, &TNumEdit::exited);
    QSignalSpy entered(m_edit, &TNumEdit::entered);

    m_other->setFocus(Qt::TabFocusReason);
    // Delivers the focus-out and any focus taken back before the checks run.
    QCoreApplication::processEvents();

    QCOMPARE(m_edit->hasFocus(), !leaves);
    QCOMPARE(exited.count(), leaves ? 1 : 0);
    QCOMPARE(beeped.count(), beeps);
    QCOMPARE(handlerCalls, withHandler && !leaves ? 1 : 0);
    QCOMPARE(entered.count(), 0); // taking the focus back is no new entry
    QCOMPARE(m_edit->text(), text);
    // A refused value is left fully selected, so the next digit typed replaces it.
    if (!leaves)
        QCOMPARE(m_edit->selectedText(), text);
}

void TstNumEdit::windowSwitchIsNoExit()
{
    m_edit->setMinValue(1);
    m_edit->setMaxValue(10);
    focusEdit();
    m_edit->setText("11");
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QSignalSpy exited(m_edit, &TNumEdit::exited);
    QSignalSpy entered(m_edit, &TNumEdit::entered);

    // Another window (a message box, say) comes to the front and goes away again.
    QWidget other;
    other.show();
    // A focus loss caused by another window becoming active is not treated as leaving the box: no
    // range check, beep or exited follows.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    other.hide();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    // The focus comes back to the box only once its window is active again, so this waits.
    QTRY_VERIFY(m_edit->hasFocus());
    QCOMPARE(beeped.count(), 0);
    QCOMPARE(exited.count(), 0);
    QCOMPARE(entered.count(), 0);
    QCOMPARE(m_edit->text(), QString("11"));
}

void TstNumEdit::oneClickSelectsEverything()
{
    m_edit->setValue(1234.5);
    // Ten pixels in from the left, halfway down: inside the text area of the box.
    const QPoint inside(10, m_edit->height() / 2);
    // The first click both gives the focus and selects the whole fixed text.
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, inside);
    QTRY_VERIFY(m_edit->hasFocus());
    QCOMPARE(m_edit->selectedText(), QString("1234,50"));

    // A click into the box that has the focus just places the caret.
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, inside);
    // The second click, on a box that already has the focus, leaves nothing selected.
    QVERIFY(!m_edit->hasSelectedText());
}

void TstNumEdit::boxTakesNoMoreThanFits()
{
    // 48 pixels leave room for only a few digits, so most of the twenty typed ones must be
    // refused.
    m_edit->setFixedWidth(48);
    m_edit->setDecimals(0);
    focusEdit();
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);

    QTest::keyClicks(m_edit, "12345678901234567890");

    const int typed = int(m_edit->text().size());
    QVERIFY2(typed > 0 && typed < 20, qPrintable(m_edit->text()));
    // The accepted digits are exactly the first ones typed: no refused digit appears later in the
    // text.
    QCOMPARE(m_edit->text(), QString("12345678901234567890").left(typed));
    // Each refused digit beeps once: if 6 digits fit, the other 14 each beep.
    QCOMPARE(beeped.count(), 20 - typed);
}

void TstNumEdit::keyPressHandlerMayChangeTheCharacter()
{
    // The handler receives the character by reference: x is rewritten to 0, and 9 becomes a null
    // QChar.
    connect(m_edit, &TNumEdit::keyPress, this, [](QChar &key) {
        if (key == u'x')
            key = u'0';
        else if (key == u'9')
            key = QChar();
    });
    focusEdit();
    m_edit->setText("");
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QTest::keyClicks(m_edit, "1x9");
    // Typing 1x9 gives 1, then 0 in place of the x, then nothing for the 9; the dropped 9 does not
    // beep.
    QCOMPARE(m_edit->text(), QString("10"));
    QCOMPARE(beeped.count(), 0);
}

void TstNumEdit::editsKeepTheirOwnPendingKey()
{
    // The separator cutting the digits behind it changes the first edit's text; a handler of that
    // change types into a second edit before the first has typed its separator.
    auto *second = new TNumEdit(m_window.get());
    m_window->layout()->addWidget(second);
    second->setText("");
    focusEdit();
    m_edit->setDecimals(2);
    m_edit->setText("12345");
    m_edit->setCursorPosition(1);
    // typed is captured per lambda and mutable; std::exchange returns false only on the first
    // call, so the second box receives a single 7 however often textChanged fires.
    connect(m_edit, &QLineEdit::textChanged, second, [second, typed = false]() mutable {
        if (!std::exchange(typed, true))
            QTest::keyClick(second, '7');
    });

    QTest::keyClick(m_edit, ',');

    // The first box still types its own comma after the nested keystroke, and the 7 lands only in
    // the second box.
    QCOMPARE(m_edit->text(), QString("1,23"));
    QCOMPARE(second->text(), QString("7"));
}

QTEST_MAIN(TstNumEdit)
#include "tst_numedit.moc"
