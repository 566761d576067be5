/*
 * Renders Variant values as report text. A number format is split at unquoted ';' into up to three
 * sections. The section that fits the value's sign is parsed into a NumberSection (literal prefix
 * and suffix, digit counts, grouping), and formatSection builds the digits with the user locale's
 * separators. A date-time format is walked one run of equal letters at a time, from the value's
 * date and time fields. format chooses between these paths and the plain texts.
 */
#include "platform/report/DisplayFormat.h"

#include "platform/data/DateTimeText.h"

#include <QLocale>
#include <cmath>

namespace {

// What parseSection reads from one section: text before and after the digit pattern, zeros before
// the point, forced and total places after it, and whether a ',' appeared in the pattern.
struct NumberSection {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
};

// Splits at ';' outside quotes.
QStringList sections(const QString &format)
{
    QStringList parts;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        // Quote characters stay in the part for parseSection; a ';' between quotes does not split,
        // so "0;'a;b'" has two parts.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

NumberSection parseSection(const QString &text)
{
    NumberSection s;
    // inNumber marks being inside the digit pattern now; seenNumber that it has begun, so literal
    // text from then on goes to the suffix.
    bool inNumber = false;
    bool seenNumber = false;
    bool afterPoint = false;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (seenNumber ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        // A second '.' is not a pattern character and becomes literal text.
        const bool numberChar = c == u'0' || c == u'#' || c == u',' || (c == u'.' && !afterPoint);
        // Only the first run of pattern characters counts: "0.00 kg" gives one integer zero,
        // minDecimals and maxDecimals 2, and suffix " kg".
        if (numberChar && !(seenNumber && !inNumber)) {
            inNumber = seenNumber = true;
            if (c == u',')
                s.thousands = true;
            else if (c == u'.')
                afterPoint = true;
            else if (afterPoint) {
                // Each place after the point raises maxDecimals, and a '0' lifts minDecimals to
                // the count so far: "0.0#" gives 1 and 2.
                ++s.maxDecimals;
                if (c == u'0')
                    s.minDecimals = s.maxDecimals;
            } else if (c == u'0') {
                // A '#' before the point adds nothing; only zeros force integer digits.
                ++s.minIntegerDigits;
            }
        } else {
            inNumber = false;
            (seenNumber ? s.suffix : s.prefix) += c;
        }
    }
    return s;
}

QString formatSection(double value, const NumberSection &s)
{
    const QLocale locale;
    // The magnitude is rounded to maxDecimals places; the sign is left to formatNumber.
    QString digits = QString::number(std::abs(value), 'f', s.maxDecimals);
    // Trailing optional decimals go when they are zeros.
    int decimals = s.maxDecimals;
    // 2.5 under "0.0##" gives "2.500", which loses two zeros to "2.5"; the one forced decimal
    // stays.
    while (decimals > s.minDecimals && digits.endsWith(u'0')) {
        digits.chop(1);
        --decimals;
    }
    if (digits.endsWith(u'.'))
        digits.chop(1);
    QString integerPart = digits.section(u'.', 0, 0);
    const QString fraction = digits.section(u'.', 1, 1);
    // With no forced integer digit the lone zero goes: 0.5 under "#.00" prints ".50".
    if (integerPart == u"0" && s.minIntegerDigits == 0)
        integerPart.clear();
    while (integerPart.size() < s.minIntegerDigits)
        integerPart.prepend(u'0');
    if (s.thousands) {
        const QString group = locale.groupSeparator();
        // Separators go in every three digits from the right: 1234567 becomes 1,234,567 with a ','
        // group separator.
        for (int i = int(integerPart.size()) - 3; i > 0; i -= 3)
            integerPart.insert(i, group);
    }
    QString result = integerPart;
    if (!fraction.isEmpty())
        result += locale.decimalPoint() + fraction;
    return s.prefix + result + s.suffix;
}

} // namespace

namespace DisplayFormat {

QString formatNumber(double value, const QString &format)
{
    const QStringList parts = sections(format);
    // The zero section serves only an exact 0, and the negative section only when it is present
    // and not empty. Their text carries its own signs, as formatSection works on the magnitude.
    if (value == 0 && parts.size() >= 3 && !parts.at(2).isEmpty())
        return formatSection(value, parseSection(parts.at(2)));
    if (value < 0 && parts.size() >= 2 && !parts.at(1).isEmpty())
        return formatSection(value, parseSection(parts.at(1)));
    const QString text = formatSection(value, parseSection(parts.at(0)));
    // A negative value under the positive section; no sign when it rounds to zero.
    const bool showsDigit = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
    // -0.004 under "0.00" gives "0.00", with no sign.
    return value < 0 && showsDigit ? QLocale().negativeSign() + text : text;
}

QString formatDateTime(const QDateTime &value, const QString &format)
{
    // Written out from the date's and time's parts: no time-zone work for each text.
    const QDate date = value.date();
    const QTime time = value.time();
    const QLocale locale;
    // Zero-padded to width: 7 with width 2 gives "07".
    const auto digits = [](int number, int width) { return QStringLiteral("%1").arg(number, width, 10, QChar(u'0')); };
    QString out;
    bool afterHour = false;
    QChar quote;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            ++i;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            ++i;
            continue;
        }
        // Runs compare letters without regard to case, so "DD" acts as "dd" and "Hh" as one run.
        int run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c.toLower())
            ++run;
        const QChar lower = c.toLower();
        // d and dd give the day number, ddd the locale's short weekday name, and four or more the
        // long one.
        if (lower == u'd') {
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += digits(date.day(), 2);
            else
                out += locale.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lower == u'm' && afterHour && run <= 2) {
            out += run == 1 ? QString::number(time.minute()) : digits(time.minute(), 2);
        } else if (lower == u'm') {
            if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += digits(date.month(), 2);
            else
                out += locale.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lower == u'n') {
            // 'n' is always the minute, whatever precedes it.
            out += run == 1 ? QString::number(time.minute()) : digits(time.minute(), 2);
        } else if (lower == u'y') {
            // y and yy give the year's last two digits, three or more letters four digits: 2024
            // gives 24 or 2024.
            out += run <= 2 ? digits(date.year() % 100, 2) : digits(date.year(), 4);
        } else if (lower == u'h') {
            out += run == 1 ? QString::number(time.hour()) : digits(time.hour(), 2);
        } else if (lower == u's') {
            out += run == 1 ? QString::number(time.second()) : digits(time.second(), 2);
        } else if (lower == u'z') {
            // zzz pads milliseconds to three digits; z and zz print them unpadded.
            out += run >= 3 ? digits(time.msec(), 3) : QString::number(time.msec());
        } else {
            // Any other character, separators included, is copied as the whole run.
            out += QString(run, c);
        }
        // A minute 'm' may follow the hour across separators; any other letter ends that.
        if (lower == u'h')
            afterHour = true;
        else if (c.isLetter())
            afterHour = false;
        i += run;
    }
    return out;
}

QString format(const Variant &value, const QString &format)
{
    // Null gives empty text whatever the format.
    if (value.isNull())
        return QString();
    if (!format.isEmpty()) {
        // A format with a '0' or '#' counts as a number format. A text value goes through neither
        // format, and a number meets a date format only as plain text.
        const bool numberFormat = format.contains(u'0') || format.contains(u'#');
        if (value.isNumber() && numberFormat)
            return formatNumber(value.toDouble(), format);
        if (value.type() == Variant::Type::DateTime)
            return formatDateTime(value.toDateTime(), format);
    }
    // A date-time reaches this point only when the format is empty.
    if (value.type() == Variant::Type::DateTime)
        return dateTimeDisplayText(value.toDateTime());
    // Doubles print with 15 significant digits, the locale's decimal point and no group separator;
    // integers and texts print as toString gives them.
    if (value.type() == Variant::Type::Double) {
        QLocale plain;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', 15);
    }
    return value.toString();
}

} // namespace DisplayFormat
