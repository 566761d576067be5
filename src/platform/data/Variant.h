#pragma once
// A value that is empty (Null) or holds a number, a text or a date-time.
// Date-times count days since 30 December 1899 with the time of day as the fraction.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <variant>

class Variant {
public:
    enum class Type { Null, Integer, Double, Text, DateTime };

    Variant() = default;
    Variant(int v) : m_value(qint64(v)) {}
    Variant(qint64 v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(const QString &v) : m_value(v) {}
    Variant(const char *v) : m_value(QString::fromUtf8(v)) {}
    Variant(const QDateTime &v) : m_value(v) {}
    Variant(const QDate &v) : m_value(QDateTime(v, QTime(0, 0))) {}

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }
    // The run time's name of the held type, as conversion errors print it.
    QString typeName() const;

    // Conversions raise EVariantError ("Could not convert variant of type (Null) into type (Double)").
    double toDouble() const;
    qint64 toInt64() const;
    int toInt() const;
    QString toString() const;     // Null gives an empty text
    QDateTime toDateTime() const; // texts in ISO form ("2024-03-05", "2024-03-05 14:30:00") convert
    QDate toDate() const { return toDateTime().date(); }

    // Days since 30 December 1899, the time of day as the fraction.
    static double toDayCount(const QDateTime &value);
    static QDateTime fromDayCount(double days);
    // A date and time of the plant's clock as a local QDateTime. Database values carry no zone, and
    // making a local QDateTime asks the C library for the zone rules, which with no TZ set reads
    // /etc/localtime again each time (microseconds a value); a report meets the same few dates
    // thousands of times, so the values made are kept for reuse.
    // A time the local zone skips comes out moved past the gap, never invalid.
    static QDateTime localDateTime(QDate date, QTime time);

    QVariant toQVariant() const;
    static Variant fromQVariant(const QVariant &value);

    bool operator==(const Variant &other) const { return m_value == other.m_value; }

private:
    static QDateTime pastTheGap(QDate date, QTime time);
    [[noreturn]] void conversionError(const char *target) const;
    std::variant<std::monostate, qint64, double, QString, QDateTime> m_value;
};
