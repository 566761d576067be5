#pragma once
// A date edit: masked input "dd/mm/yyyy" (a two-digit year is one of this century), date only,
// with a calendar that drops down from the button at its right. Its date is taken over from the text when the edit loses the focus or Enter
// is pressed; an empty text is an empty (invalid) date, which callers decide how to treat. A text
// that is no date keeps the focus in the edit until it is corrected.
#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date taken over so far; invalid when the edit is empty.
    QDate date() const { return m_date; }
    // An invalid date empties the edit.
    void setDate(const QDate &date);
    void clearDate() { setDate(QDate()); }

    // Takes the typed text over as the date. A text that is no date (31/02/2025, a partial date)
    // is refused with a message; the edit keeps it, as typed, to be corrected, and the date stays
    // the last one taken over. Returns false when refused.
    bool commitText();

    // Opens the calendar under the edit (the drop-down button does the same).
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

    QSize sizeHint() const override;

signals:
    void dateChanged(const QDate &date);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Typed { Date, Empty, NoDate };
    Typed readTyped(QDate &date) const;
    QString typedText() const;
    void showDate();
    void calendarPicked(const QDate &date);

    QDate m_date;
    bool m_refusing = false; // the refusal message is open
    QPointer<QWidget> m_popup;
    QCalendarWidget *m_calendar = nullptr;
};
