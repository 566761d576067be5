#include "platform/widgets/DateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

QIcon dropDownArrow(const QPalette &palette)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Text));
    const QPointF arrow[3] = {{2.5, 4.0}, {9.5, 4.0}, {6.0, 8.0}};
    painter.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}
} // namespace

DateEdit::DateEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
    QAction *dropDown = addAction(dropDownArrow(palette()), QLineEdit::TrailingPosition);
    dropDown->setToolTip(QStringLiteral("Calendário"));
    connect(dropDown, &QAction::triggered, this, &DateEdit::showCalendar);

    // The calendar lives in a popup owned by the edit; it closes when the user clicks elsewhere.
    m_popup = new QWidget(this, Qt::Popup);
    m_popup->setAttribute(Qt::WA_WindowPropagation); // the edit's font and colours
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(true);
    m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::calendarPicked);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::calendarPicked);
    showDate();
}

void DateEdit::setDate(const QDate &date)
{
    const QDate newDate = date.isValid() ? date : QDate();
    const bool changed = newDate != m_date;
    m_date = newDate;
    showDate();
    if (changed)
        emit dateChanged(m_date);
}

void DateEdit::showDate()
{
    setText(m_date.isValid() ? m_date.toString(kDateFormat) : QString());
}

DateEdit::Typed DateEdit::readTyped(QDate &date) const
{
    // The mask leaves the separators in place; without a single digit the edit is empty.
    const QString typed = displayText();
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (!typed.contains(digit))
        return Typed::Empty;
    date = QDate::fromString(typed, kDateFormat);
    // A two-digit year is one of this century: 14/03/25 is 14/03/2025.
    static const QRegularExpression shortYear(QStringLiteral("^(\\d\\d/\\d\\d/)(\\d\\d)__$"));
    if (const QRegularExpressionMatch m = shortYear.match(typed); !date.isValid() && m.hasMatch())
        date = QDate::fromString(m.captured(1) + QString::number(QDate::currentDate().year() / 100 * 100 + m.captured(2).toInt()),
                                 kDateFormat);
    return date.isValid() ? Typed::Date : Typed::NoDate;
}

QString DateEdit::typedText() const
{
    // What the user typed, without the mask's blanks and the separators they leave alone.
    QString typed = displayText();
    typed.remove(QLatin1Char('_'));
    static const QRegularExpression separators(QStringLiteral("/{2,}"));
    typed.replace(separators, QStringLiteral("/"));
    while (typed.endsWith(QLatin1Char('/')))
        typed.chop(1);
    while (typed.startsWith(QLatin1Char('/')))
        typed.remove(0, 1);
    return typed;
}

bool DateEdit::commitText()
{
    QDate parsed;
    switch (readTyped(parsed)) {
    case Typed::Empty:
        setDate(QDate());
        return true;
    case Typed::Date:
        setDate(parsed);
        return true;
    case Typed::NoDate:
        break;
    }
    if (!m_refusing) {
        m_refusing = true;
        // The way to write a date on a line of its own, so that it is never broken at a slash.
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("\"%1\" não é uma data válida.\nInforme a data como dd/mm/aaaa.")
                                 .arg(typedText()));
        m_refusing = false;
    }
    return false;
}

void DateEdit::showCalendar()
{
    // Picking from the calendar corrects a text that is no date: no message for it here.
    QDate typed;
    if (readTyped(typed) != Typed::NoDate)
        commitText();
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    m_popup->adjustSize();
    QPoint below = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (below.y() + m_popup->height() > area.bottom())
            below.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        below.setX(std::clamp(below.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(below);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::calendarPicked(const QDate &date)
{
    m_popup->hide();
    setDate(date);
    setFocus(Qt::PopupFocusReason);
}

void DateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the calendar moves the focus into the popup, where the text is taken over; another
    // window coming to the front (the refusal message among them) does not leave the edit.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_refusing)
        return;
    if (!commitText()) {
        // Refused: the focus comes back with the text as typed, so the user corrects it.
        setFocus(Qt::OtherFocusReason);
    }
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (commitText())
            event->ignore(); // a window may still act on Enter
        return;
    }
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QSize DateEdit::sizeHint() const
{
    const QSize hint = QLineEdit::sizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 40, hint.height()};
}
