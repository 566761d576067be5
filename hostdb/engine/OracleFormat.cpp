/*
 * Turns numbers into exact decimal digit strings and renders them, and date-times, as Oracle's
 * TO_CHAR does for the elements it knows. Every number passes through DecimalNumber first:
 * fromInt, fromDouble and fromText all end in fromPlainDigits, which strips leading integer zeros
 * and trailing fraction zeros, so zero is two empty strings. The formatted-number path rounds to
 * the format's fraction width, right-aligns the integer digits into the 9 and 0 positions, and
 * then places the sign and the session's decimal and group characters. parseIsoDate reads stored
 * ISO text as UTC, and date renders a QDateTime element by element.
 */
#include "OracleFormat.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {
// Normalizes a sign and plain digit text such as "007.250" into integer "7" and fraction "25". The
// sign is dropped when no digit is left, so -0.0 and "-000" both come out as a plain zero.
DecimalNumber fromPlainDigits(bool negative, QString text)
{
    DecimalNumber d;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    while (!integer.isEmpty() && integer.front() == QLatin1Char('0'))
        integer.remove(0, 1);
    while (!fraction.isEmpty() && fraction.back() == QLatin1Char('0'))
        fraction.chop(1);
    d.integerDigits = integer;
    d.fractionDigits = fraction;
    d.negative = negative && !d.isZero();
    return d;
}

// Adds one unit in the last place of a digit string; returns true when it carried out of the string.
bool incrementDigits(QString &digits)
{
    // Walks back from the last digit: each 9 becomes 0 and carries on, and the first other digit
    // goes up by one and stops. So "199" becomes "200" with no carry, "99" becomes "00" and
    // reports a carry, and an empty string reports a carry at once.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    return true;
}

QString hashes(int width)
{
    // As many number signs as the formatted field would have been wide, the sign position
    // included.
    return QString(width, QLatin1Char('#'));
}
} // namespace

DecimalNumber DecimalNumber::fromInt(qint64 value)
{
    const bool negative = value < 0;
    // The digits are taken from the signed text with the minus stripped. This also holds for the
    // lowest qint64, where negating the value would overflow.
    QString digits = QString::number(value);
    if (negative)
        digits.remove(0, 1);
    return fromPlainDigits(negative, digits);
}

DecimalNumber DecimalNumber::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw OracleError(QStringLiteral("ORA-01722: número inválido"));
    const bool negative = std::signbit(value);
    // This is the shortest fixed-notation text that reads back as the same double, so 0.1 gives
    // "0.1" and 1e20 gives twenty-one digits. The sign comes from signbit, so -0.0 reaches
    // fromPlainDigits as negative and leaves it as zero.
    return fromPlainDigits(negative, QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest));
}

DecimalNumber DecimalNumber::fromText(const QString &text)
{
    bool ok = false;
    // The text goes through a double, so the value keeps only a double's precision.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw OracleError(QStringLiteral("ORA-01722: número inválido"));
    return fromDouble(value);
}

DecimalNumber DecimalNumber::rounded(int fractionDigitCount) const
{
    // Already short enough: there is no digit to round away.
    if (fractionDigits.size() <= fractionDigitCount)
        return *this;
    QString integer = integerDigits;
    QString fraction = fractionDigits.left(fractionDigitCount);
    // Only the first dropped digit decides, and rounding is half away from zero because the sign
    // is kept aside. For 0.995 to two places, "99" is kept, the dropped 5 carries "99" to "00" and
    // then into the empty integer, giving 1; -0.5 to no places gives -1.
    if (fractionDigits.at(fractionDigitCount) >= QLatin1Char('5')) {
        // An empty fraction (rounding to whole numbers) passes the unit straight to the integer
        // part.
        if (incrementDigits(fraction) || fraction.isEmpty()) {
            if (incrementDigits(integer) || integer.isEmpty())
                integer.prepend(QLatin1Char('1'));
        }
    }
    // Normalizing again removes zeros that rounding left behind. It also clears the sign when the
    // result rounded to zero, so -0.004 to two places is plain zero.
    return fromPlainDigits(negative, integer + QLatin1Char('.') + fraction);
}

QString OracleFormat::number(const DecimalNumber &value, const NlsSettings &nls)
{
    // Zero has no digits at all, so it is written out explicitly.
    if (value.isZero())
        return QStringLiteral("0");
    QString text = value.negative ? QStringLiteral("-") : QString();
    text += value.integerDigits;
    if (!value.fractionDigits.isEmpty())
        text += nls.decimal + value.fractionDigits;
    return text;
}

QString OracleFormat::number(const DecimalNumber &value, const QString &format, const NlsSettings &nls)
{
    // Elements are matched in upper case, so "fm990d00" works like "FM990D00".
    QString model = format.toUpper();
    bool fillMode = false;
    if (model.startsWith(QLatin1String("FM"))) {
        fillMode = true;
        model.remove(0, 2);
    }
    QString integerModel;
    QString fractionModel;
    bool afterDecimal = false;
    // G and D take the session's characters; "," and "." stand for themselves.
    QChar decimal = nls.decimal;
    for (const QChar c : model) {
        // A second decimal element of either kind is refused.
        if (c == QLatin1Char('D') || c == QLatin1Char('.')) {
            if (afterDecimal)
                throw OracleError(QStringLiteral("ORA-01481: modelo de formato de número inválido"));
            afterDecimal = true;
            // Only a literal point overrides the session's decimal character; D keeps the
            // session's.
            if (c == QLatin1Char('.'))
                decimal = c;
        } else if (c == QLatin1Char('9') || c == QLatin1Char('0')) {
            (afterDecimal ? fractionModel : integerModel) += c;
        } else if ((c == QLatin1Char('G') || c == QLatin1Char(',')) && !afterDecimal) {
            // Group characters are kept in the integer model so their positions survive; after the
            // decimal they fall through to the error.
            integerModel += c;
        } else {
            throw OracleError(QStringLiteral("ORA-01481: modelo de formato de número inválido"));
        }
    }
    // The sign takes one position ahead of the digits, a blank when the number is positive.
    const int width = int(model.size()) + 1;

    // Rounding uses the fraction positions the format offers and happens before the width check.
    // So 99.96 under "99D9" becomes 100.0, no longer fits, and gives "#####".
    const DecimalNumber rounded = value.rounded(int(fractionModel.size()));
    QString integerDigits = rounded.integerDigits;
    qsizetype digitPositions = 0;
    // firstZero is the digit position (group characters not counted) of the leftmost 0 element.
    // From there on, positions left of the number print 0 instead of a blank.
    qsizetype firstZero = -1;
    for (const QChar c : integerModel) {
        if (c == QLatin1Char('0') && firstZero < 0)
            firstZero = digitPositions;
        if (c == QLatin1Char('9') || c == QLatin1Char('0'))
            ++digitPositions;
    }
    // Zero has no integer digits, so it prints a single 0 unless the format has fraction
    // positions. For example, 0 under "999" gives "   0", but under "999D99" it shows only ".00"
    // after the blanks.
    if (integerDigits.isEmpty() && fractionModel.isEmpty() && digitPositions > 0)
        integerDigits = QStringLiteral("0");
    if (integerDigits.size() > digitPositions)
        return hashes(width);

    QString integerText;
    bool started = false;
    qsizetype position = 0;
    // Digits are right-aligned: with five positions and "42", the digits start at position 3.
    const qsizetype firstDigit = digitPositions - integerDigits.size();
    for (const QChar c : integerModel) {
        if (c == QLatin1Char('G') || c == QLatin1Char(',')) {
            // A group character before any printed digit or 0 becomes a blank, so 5 under "9G999"
            // shows no stray separator.
            integerText += started ? (c == QLatin1Char('G') ? nls.group : c) : QLatin1Char(' ');
            continue;
        }
        QChar out = QLatin1Char(' ');
        if (position >= firstDigit)
            out = integerDigits.at(position - firstDigit);
        else if (firstZero >= 0 && position >= firstZero)
            out = QLatin1Char('0');
        started = started || out != QLatin1Char(' ');
        integerText += out;
        ++position;
    }

    QString fractionText = rounded.fractionDigits.leftJustified(fractionModel.size(), QLatin1Char('0'));
    if (fillMode) {
        // Fill mode drops trailing zeros that only a 9 asked for.
        qsizetype keep = fractionText.size();
        // Trimming stops at the first 0 element or nonzero digit. So 1.5 under "FM9D90" keeps
        // "50", while under "FM9D99" it gives "1.5".
        while (keep > 0 && fractionModel.at(keep - 1) == QLatin1Char('9') && fractionText.at(keep - 1) == QLatin1Char('0'))
            --keep;
        fractionText.truncate(keep);
    }

    qsizetype blanks = 0;
    // The sign goes right after the leading blanks, just before the first printed character. With
    // Brazilian settings, 1234.5 under "9G990D00" gives " 1.234,50"; in fill mode the blanks and a
    // positive number's blank sign go, giving "1.234,50".
    while (blanks < integerText.size() && integerText.at(blanks) == QLatin1Char(' '))
        ++blanks;
    const QString sign = rounded.negative ? QStringLiteral("-") : (fillMode ? QString() : QStringLiteral(" "));
    QString text = (fillMode ? QString() : integerText.left(blanks)) + sign + integerText.mid(blanks);
    // The decimal character appears whenever the model has one, even with no fraction positions.
    if (afterDecimal)
        text += decimal + fractionText;
    return text;
}

namespace {

// "HH:mm" or "HH:mm:ss" read digit by digit (a query formats thousands of these); any other shape goes
// through Qt's parser.
QTime parseClock(const QString &clock)
{
    // Two digit characters as a number, or -1 when either is not a digit, so a bad field fails the
    // check below.
    auto digits = [&clock](qsizetype at) {
        const QChar a = clock.at(at), b = clock.at(at + 1);
        return a.isDigit() && b.isDigit() ? a.digitValue() * 10 + b.digitValue() : -1;
    };
    const bool shortForm = clock.size() == 5;
    // The size is tested first, so every fixed position read lies inside the string. Any other
    // shape goes to Qt's parser with the "HH:mm:ss" pattern unless it is five characters long.
    if ((shortForm || clock.size() == 8) && clock.at(2) == QLatin1Char(':')
        && (shortForm || clock.at(5) == QLatin1Char(':'))) {
        const int hour = digits(0), minute = digits(3), second = shortForm ? 0 : digits(6);
        if (hour >= 0 && minute >= 0 && second >= 0)
            return QTime(hour, minute, second); // invalid when out of range, as Qt's parser says
    }
    return QTime::fromString(clock, shortForm ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

} // namespace

// Stored date-times carry no zone: they are read as UTC, so no local-time rule moves them and no
// time-zone file is consulted for every value a query formats.
std::optional<QDateTime> OracleFormat::parseIsoDate(const QString &text)
{
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    // The first ten characters must form a valid ISO date; a date alone means midnight UTC.
    if (!date.isValid() || t.size() < 10)
        return std::nullopt;
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // Only a blank or a T may separate the clock from the date.
    if (t.at(10) != QLatin1Char(' ') && t.at(10) != QLatin1Char('T'))
        return std::nullopt;
    QString clock = t.mid(11);
    // Fractional seconds are cut, not rounded: "14:30:59.9" reads as 14:30:59.
    const qsizetype fraction = clock.indexOf(QLatin1Char('.'));
    if (fraction >= 0)
        clock.truncate(fraction);
    const QTime time = parseClock(clock);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString OracleFormat::date(const QDateTime &value, const QString &format)
{
    // Month abbreviations are English whatever the session's language settings.
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QDate d = value.date();
    const QTime t = value.time();
    const QString model = format.toUpper();
    // Two digits of the last two places, so year 2024 gives "24" and hour 7 gives "07".
    auto two = [](int n) { return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0')); };
    QString out;
    qsizetype i = 0;
    // Matches an element at the current position of the upper-cased model and moves past it. The
    // loop tries longer elements before their prefixes, so "YYYY" is not read as two "YY" and
    // "HH24" is not read as "HH" then "24".
    auto take = [&](const char *element) {
        const QLatin1String e(element);
        if (!QStringView(model).mid(i).startsWith(e))
            return false;
        i += e.size();
        return true;
    };
    // RR and RRRR print the same as YY and YYYY, and HH turns 0 into 12 and 13 into 01. For
    // example, "DD-MON-RR" for 5 March 2024 gives "05-MAR-24"; any letter left unmatched raises
    // ORA-01821.
    while (i < model.size()) {
        if (take("YYYY") || take("RRRR"))
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else if (take("YY") || take("RR"))
            out += two(d.year());
        else if (take("MON"))
            out += QLatin1String(months[d.month() - 1]);
        else if (take("MM"))
            out += two(d.month());
        else if (take("DD"))
            out += two(d.day());
        else if (take("HH24"))
            out += two(t.hour());
        else if (take("HH"))
            out += two(t.hour() % 12 == 0 ? 12 : t.hour() % 12);
        else if (take("MI"))
            out += two(t.minute());
        else if (take("SS"))
            out += two(t.second());
        else if (QStringLiteral("/-.,:; ").contains(model.at(i)))
            out += model.at(i++);
        else
            throw OracleError(QStringLiteral("ORA-01821: formato de data não reconhecido"));
    }
    return out;
}
