#include "forms/NumEdit.h"

#include "platform/app/LibraryApplication.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr QChar kCtrlA(1);
constexpr QChar kCtrlC(3);
constexpr QChar kBackspace(8);
constexpr QChar kCtrlV(22);
constexpr QChar kCtrlX(24);

// The line edit keeps this much room between its contents and its text, on each side.
constexpr int kHorizontalTextMargin = 2;
constexpr int kVerticalTextMargin = 1;

QChar decimalSeparator()
{
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QChar(u'.') : separator.at(0);
}

// The character a key types, as a character-based edit sees it: Backspace 8, Enter 13, Ctrl with a
// letter its control code (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24), a printable key its text. Keys that
// type nothing (arrows, Home, Delete, Escape...) give a null character.
QChar typedCharacter(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier)) {
        if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
            return QChar(char16_t(event.key() - Qt::Key_A + 1));
        return {};
    }
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint())
        return text.at(0);
    return {};
}

struct Digits {
    std::string integer;
    std::string fraction;
};

// |value| in decimal, rounded half away from zero to `decimals` places. Rounding works on the
// shortest text that reads back as the same number, so 0.125 rounds to 0.13, not to 0.12.
Digits roundedDigits(TNumEdit::Extended magnitude, int decimals)
{
    std::string buffer(5100, '\0'); // room for the largest long double in fixed notation
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(magnitude))
        return {"0", std::string(std::size_t(decimals), '0')};
    const std::string text(buffer.data(), end);
    const std::size_t dot = text.find('.');
    Digits digits{text.substr(0, dot), dot == std::string::npos ? std::string() : text.substr(dot + 1)};

    const bool roundUp = digits.fraction.size() > std::size_t(decimals) && digits.fraction[std::size_t(decimals)] >= '5';
    digits.fraction.resize(std::size_t(decimals), '0');
    if (roundUp) {
        std::string all = digits.integer + digits.fraction;
        int i = int(all.size()) - 1;
        for (; i >= 0 && all[std::size_t(i)] == '9'; --i)
            all[std::size_t(i)] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[std::size_t(i)];
        digits.integer = all.substr(0, all.size() - std::size_t(decimals));
        digits.fraction = all.substr(all.size() - std::size_t(decimals));
    }
    return digits;
}

QString format(TNumEdit::Extended value, int decimals, bool thousands)
{
    const QLocale locale;
    const Digits digits = roundedDigits(std::fabs(value), decimals);
    QString integer = QString::fromLatin1(digits.integer);
    if (thousands) {
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, locale.groupSeparator());
    }
    QString text = integer;
    if (decimals > 0)
        text += decimalSeparator() + QString::fromLatin1(digits.fraction);
    // A number that rounds to zero shows no sign.
    const bool zero = (digits.integer + digits.fraction).find_first_not_of('0') == std::string::npos;
    if (value < 0 && !zero)
        text.prepend(u'-');
    return text;
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TNumEdit::~TNumEdit() = default;

QString TNumEdit::formatFixed(Extended value, int decimals)
{
    return format(value, decimals, false);
}

QString TNumEdit::formatNumber(Extended value, int decimals)
{
    return format(value, decimals, true);
}

TNumEdit::Extended TNumEdit::parseText(const QString &text)
{
    const QChar separator = decimalSeparator();
    std::string number = "0";
    bool hasSeparator = false;
    for (const QChar c : text) {
        if (c == separator && !hasSeparator) {
            number += '.';
            hasSeparator = true;
        } else if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
        }
    }
    Extended result = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error != std::errc())
        return 0;
    if (number != "0" && text.startsWith(u'-'))
        result = -result;
    return result;
}

TNumEdit::Extended TNumEdit::value() const
{
    // A box placed in a designer shows its name instead of a zero.
    if (text() == objectName())
        return 0;
    return parseText(text());
}

void TNumEdit::setValue(Extended value)
{
    setText(editText(value));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(quint8 decimals)
{
    FDecimals = decimals;
    setValue(value());
}

void TNumEdit::setAlignment(TAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    static constexpr Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    QLineEdit::setAlignment(horizontal[alignment] | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == FShowSeparator)
        return;
    FShowSeparator = show;
    update();
}

void TNumEdit::setZeroEmpty(bool on)
{
    if (on == FZeroEmpty)
        return;
    FZeroEmpty = on;
    update();
}

void TNumEdit::setAllowNegative(bool on)
{
    FAllowNegative = on;
}

QString TNumEdit::paintedText() const
{
    if (hasFocus())
        return text();
    const Extended current = value();
    if (FZeroEmpty && current == 0)
        return QString();
    return FShowSeparator ? formatNumber(current, FDecimals) : formatFixed(current, FDecimals);
}

QString TNumEdit::editText(Extended value) const
{
    return FZeroEmpty && value == 0 ? QString() : formatFixed(value, FDecimals);
}

// ---- keys

bool TNumEdit::event(QEvent *event)
{
    // The window's shortcuts (its context menu's Ctrl+Z, Esc...) take precedence over the edit's
    // own key sequences, as they do for every control of the framework.
    if (event->type() == QEvent::ShortcutOverride)
        return QWidget::event(event);
    return QLineEdit::event(event);
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    const QPointer<TNumEdit> alive(this);
    emit keyDown(key, event->modifiers());
    if (!alive)
        return;
    if (key == 0) {
        event->accept();
        return;
    }
    const QChar typed = typedCharacter(*event);
    if (typed.isNull() || (isReadOnly() && typed != kCtrlC)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (typed == kCtrlA) {
        selectAll();
        return;
    }
    const QChar pending = KeyPress(typed);
    if (!pending.isNull())
        typeCharacter(pending);
}

QChar TNumEdit::KeyPress(QChar key)
{
    emit keyPress(key);
    PendingKey = key;
    if (!PendingKey.isNull())
        FilterKey();
    if (PendingKey == u'-')
        ToggleSign();
    if (PendingKey == decimalSeparator())
        HandleDecimalSeparator();
    if (!PendingKey.isNull())
        LimitDecimals();
    return PendingKey;
}

void TNumEdit::FilterKey()
{
    if (PendingKey == u',' || PendingKey == u'.')
        PendingKey = decimalSeparator();
    const char16_t c = PendingKey.unicode();
    const bool accepted = c <= 63
                          && (PendingKey == kCtrlC || PendingKey == kBackspace || PendingKey == kCtrlV
                              || PendingKey == kCtrlX || c == u',' || c == u'-' || c == u'.'
                              || (c >= u'0' && c <= u'9'));
    const Caret at = caret();
    // Nothing may be typed in front of the minus sign.
    const bool inFrontOfMinus = value() < 0 && at.start == 0 && at.length == 0 && c != u'-';
    const bool separatorWithoutDecimals = PendingKey == decimalSeparator() && FDecimals == 0;
    const bool refusedMinus = c == u'-' && !FAllowNegative;
    if (!accepted || inFrontOfMinus || separatorWithoutDecimals || refusedMinus) {
        refuseWithBeep();
        PendingKey = QChar();
    }
}

void TNumEdit::ToggleSign()
{
    // Over a whole selection the minus is typed, so that a negative number can be entered.
    if (allSelected())
        return;
    const int remembered = caret().start;
    const QString before = text();
    const Extended current = value();
    if (current > 0)
        setText(QChar(u'-') + before);
    else if (current < 0)
        setText(before.mid(1));
    setCaret(remembered + int(text().size()) - int(before.size()));
    PendingKey = QChar();
}

void TNumEdit::HandleDecimalSeparator()
{
    if (allSelected())
        return;
    const int p = int(text().indexOf(decimalSeparator())) + 1;
    if (p > 0) {
        setCaret(p); // behind the separator the box already has
        PendingKey = QChar();
        return;
    }
    // Typed into a run of digits: keep at most `Decimals` digits behind the new separator.
    const int at = caret().start;
    if (at + FDecimals < text().size()) {
        setText(text().left(at + FDecimals));
        setCaret(at);
    }
}

void TNumEdit::LimitDecimals()
{
    const int p = int(text().indexOf(decimalSeparator())) + 1;
    const Caret at = caret();
    const int length = int(text().size());
    if (p == 0 || at.start < p || length - p < FDecimals || at.length > 0 || PendingKey == kBackspace)
        return;
    if (at.start < length) {
        // Typing inside a full fraction pushes its last digit out.
        setText(text().chopped(1));
        setCaret(at.start);
        return;
    }
    refuseWithBeep();
    PendingKey = QChar();
}

TNumEdit::Caret TNumEdit::caret() const
{
    if (hasSelectedText())
        return {int(selectionStart()), int(selectionLength())};
    return {cursorPosition(), 0};
}

bool TNumEdit::allSelected() const
{
    return caret().length == text().size();
}

void TNumEdit::setCaret(int position)
{
    setCursorPosition(position);
}

void TNumEdit::typeCharacter(QChar key)
{
    if (key == kBackspace) {
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QLineEdit::keyPressEvent(&backspace);
        return;
    }
    if (key == kCtrlC) {
        copy();
        return;
    }
    if (key == kCtrlX) {
        cut();
        return;
    }
    const QString before = text();
    const Caret at = caret();
    const int cursor = cursorPosition();
    if (key == kCtrlV)
        paste();
    else
        insert(QString(key));
    // The box does not scroll: it takes no more characters than fit in its width. A box that
    // holds no negative number takes no pasted minus either.
    if (!textFits(text()) || (!FAllowNegative && text().contains(u'-'))) {
        setText(before);
        if (at.length > 0)
            setSelection(cursor == at.start ? at.start + at.length : at.start,
                         cursor == at.start ? -at.length : at.length);
        else
            setCursorPosition(at.start);
        refuseWithBeep();
    }
}

QRect TNumEdit::textArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins())
        .adjusted(kHorizontalTextMargin, kVerticalTextMargin, -kHorizontalTextMargin, -kVerticalTextMargin);
}

bool TNumEdit::textFits(const QString &text) const
{
    // One pixel stays free for the caret.
    return fontMetrics().horizontalAdvance(text) + 1 <= textArea().width();
}

void TNumEdit::refuseWithBeep()
{
    LibraryApplication::beep();
    emit beeped();
}

// ---- focus and mouse

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    // Only a focus that comes after a real exit is a new entry. The window coming back to the
    // front, a closed pop-up, a dialog's extra focus notice at showing, or the range check taking
    // the focus back leave the text as it is and do not fire OnEnter again.
    const bool resumed = m_entered || m_reclaimingFocus;
    if (!resumed)
        setText(editText(value()));
    QLineEdit::focusInEvent(event);
    m_entered = true;
    if (!resumed) {
        const QPointer<TNumEdit> alive(this);
        emit entered();
        if (!alive)
            return;
    }
    if (!resumed || m_reclaimingFocus)
        selectAll();
    m_selectAllOnPress = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Another window or a pop-up came to the front: the focus comes back here when this window
    // does, so the box has not been left.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !m_entered) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (!CheckRange())
        return;
    m_entered = false;
    update(); // the unfocused format shows; the text keeps what was typed
    QLineEdit::focusOutEvent(event);
    emit exited();
}

bool TNumEdit::CheckRange()
{
    if (FMaxValue == 0 && FMinValue == 0)
        return true;
    const Extended current = value();
    if (FMinValue <= current && current <= FMaxValue)
        return true;
    const QPointer<TNumEdit> alive(this);
    if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::outOfRange)))
        emit outOfRange(this);
    else
        refuseWithBeep();
    if (!alive)
        return false;
    selectAll();
    m_reclaimingFocus = true;
    setFocus(Qt::OtherFocusReason);
    m_reclaimingFocus = false;
    return false;
}

void TNumEdit::hideEvent(QHideEvent *event)
{
    // A box shown again (its window's next showing) is entered afresh.
    m_entered = false;
    QLineEdit::hideEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    // One click into a box that did not have the focus selects its whole content.
    const bool selectAllAfter = m_selectAllOnPress && event->button() == Qt::LeftButton;
    m_selectAllOnPress = false;
    QLineEdit::mousePressEvent(event);
    if (selectAllAfter)
        selectAll();
}

// ---- painting

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect area = textArea();
    const QString shown = paintedText();
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(shown);
    int left = area.left();
    if (FAlignment == taRightJustify)
        left = area.right() - width;
    else if (FAlignment == taCenter)
        left = area.left() + (area.width() - width) / 2;
    const int top = area.top() + (area.height() - metrics.height() + 1) / 2;

    painter.setClipRect(area);
    painter.fillRect(area, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(QPoint(left, top + metrics.ascent()), shown);
}
