#pragma once
// TNumEdit: a single-line edit for a floating-point number. While the user types, a key filter
// keeps the text a valid number (sign toggling, one decimal separator, a fixed count of decimals);
// while the box does not have the focus it paints the number with thousands separators and its
// alignment; on leaving it can keep the focus until the number is inside a range. Separators are
// the user's locale's (QLocale()).
#include <QLineEdit>

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    // The widest floating-point type of the platform.
    using Extended = long double;
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TNumEdit(QWidget *parent = nullptr);
    ~TNumEdit() override;

    TAlignment alignment() const { return FAlignment; }
    void setAlignment(TAlignment alignment);
    quint8 decimals() const { return FDecimals; }
    void setDecimals(quint8 decimals);
    // The range checked when the focus leaves; both 0 means no range.
    Extended maxValue() const { return FMaxValue; }
    void setMaxValue(Extended value) { FMaxValue = value; }
    Extended minValue() const { return FMinValue; }
    void setMinValue(Extended value) { FMinValue = value; }
    bool showSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool show);
    // A box where "empty means 0" shows nothing for 0, rather than "0".
    bool zeroEmpty() const { return FZeroEmpty; }
    void setZeroEmpty(bool on);

    // A box for a number that is never negative (an order number) refuses the minus sign, typed
    // or pasted.
    bool allowNegative() const { return FAllowNegative; }
    void setAllowNegative(bool on);

    // The number lives in the text: reading parses it, writing rewrites it in the fixed format.
    Extended value() const;
    void setValue(Extended value);

    // The text the box shows while it does not have the focus.
    QString paintedText() const;

    // The two formats, with the locale's separators: fixed ('1234,50') and number ('1.234,50').
    static QString formatFixed(Extended value, int decimals);
    static QString formatNumber(Extended value, int decimals);
    // Reads any text as a number: digits and the first decimal separator count, a leading minus
    // negates, everything else is dropped ('1.234,5' is 1234.5, 'abc' is 0).
    static Extended parseText(const QString &text);

signals:
    // Every key before the box handles it; a handler may set `key` to 0 to swallow it.
    // Connect directly (the handler changes the caller's variable).
    void keyDown(int &key, Qt::KeyboardModifiers modifiers);
    // Every typed character before the filter; a handler may change it or set it to 0.
    void keyPress(QChar &key);
    void entered();
    void exited();
    // The number is outside the range as the focus tries to leave. Without a receiver the box beeps.
    void outOfRange(TNumEdit *sender);
    // The box gave the system beep (a refused key, a range failure without a handler).
    void beeped();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Caret {
        int start;  // characters before the caret (the selection start)
        int length; // selection length
    };

    QChar KeyPress(QChar key);
    void FilterKey();
    void ToggleSign();
    void HandleDecimalSeparator();
    void LimitDecimals();
    bool CheckRange();

    Caret caret() const;
    bool allSelected() const;
    void setCaret(int position);
    void typeCharacter(QChar key);
    bool textFits(const QString &text) const;
    QRect textArea() const;
    QString editText(Extended value) const;
    void refuseWithBeep();

    TAlignment FAlignment = taRightJustify;
    quint8 FDecimals = 2;
    Extended FMaxValue = 0;
    Extended FMinValue = 0;
    bool FShowSeparator = true;
    bool FZeroEmpty = false;
    bool FAllowNegative = true;

    // The character the key steps are working on; null when nothing is to be typed.
    QChar PendingKey;
    bool m_entered = false;          // entered and not yet left (window switches do not leave)
    bool m_reclaimingFocus = false;  // the range check is taking the focus back
    bool m_selectAllOnPress = false; // the focus came with this mouse press
};
