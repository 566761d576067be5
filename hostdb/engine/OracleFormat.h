#pragma once
// Oracle's TO_CHAR for numbers and dates, driven by a session's language settings.
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

// A session's language settings: Oracle's American defaults until the host fixes its own.
struct NlsSettings {
    QChar decimal = QLatin1Char('.');
    QChar group = QLatin1Char(',');
    QString dateFormat = QStringLiteral("DD-MON-RR");

    static NlsSettings american() { return {}; }
    // What the host's SET_NLS_PARAMETERS fixes.
    static NlsSettings brazilian() { return {QLatin1Char(','), QLatin1Char('.'), QStringLiteral("DD/MM/YY")}; }
};

// An error worded the way the host database words it ("ORA-01722: número inválido").
class OracleError : public std::runtime_error {
public:
    explicit OracleError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A number as exact decimal digits: sign, integer digits (no leading zeros) and fraction digits
// (no trailing zeros). Doubles take their shortest round-trip form, so 0.1 stays 0.1.
struct DecimalNumber {
    bool negative = false;
    QString integerDigits;
    QString fractionDigits;

    static DecimalNumber fromInt(qint64 value);
    static DecimalNumber fromDouble(double value); // raises on infinity and NaN
    static DecimalNumber fromText(const QString &text); // raises "ORA-01722" when it is no number
    bool isZero() const { return integerDigits.isEmpty() && fractionDigits.isEmpty(); }
    // Rounded half away from zero to this many fraction digits (the host rounds decimals that way).
    DecimalNumber rounded(int fractionDigitCount) const;
};

namespace OracleFormat {
// TO_CHAR(number): every significant digit, no group characters, no leading zero before the
// decimal character (0.5 gives ",5"), no trailing zeros.
QString number(const DecimalNumber &value, const NlsSettings &nls);
// TO_CHAR(number, format) for the elements 9 0 G D and the FM prefix. A number too wide for the
// format gives number signs. Raises "ORA-01481" for any other element.
QString number(const DecimalNumber &value, const QString &format, const NlsSettings &nls);
// TO_CHAR(date, format) for DD MM MON YY YYYY RR RRRR HH HH24 MI SS and punctuation.
QString date(const QDateTime &value, const QString &format);
// An ISO date or date-time text ("2024-03-05", "2024-03-05 14:30:00"); nothing when it is none.
std::optional<QDateTime> parseIsoDate(const QString &text);
} // namespace OracleFormat
