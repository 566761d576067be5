/*
 * Converts a value held as nothing, a 64-bit integer, a double, a text or a date-time into the
 * other forms, and raises EVariantError through conversionError when no conversion exists. Numbers
 * and date-times meet through the day count: whole days since 30/12/1899 plus the time of day as
 * the fraction, taken from the calendar date and wall-clock time alone. Date-times built from a
 * date and a time go through localDateTime, which keeps the values it made in one process-wide
 * cache under a mutex and moves times the local zone skips past the gap.
 */
#include "platform/data/Variant.h"

#include "platform/Errors.h"

#include <QHash>
#include <QMutex>
#include <QTimeZone>
#include <cmath>

namespace {
// Day counts are calendar arithmetic on the wall-clock date and time: no time zone takes part, so the
// local-mean-time offsets of 1899 (São Paulo: -3:06:28) never leak into a date.
const QDate kDayZero(1899, 12, 30);
// Milliseconds in a day with no daylight-saving change, the unit both day-count conversions work
// in.
constexpr qint64 kMsPerDay = 86400000;

// Leaves *out untouched on failure, so callers keep their 0; surrounding spaces are allowed, so "
// 2.5 " reads as 2.5.
bool parseNumber(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok)
        *out = v;
    return ok;
}
} // namespace

QString Variant::typeName() const
{
    // Names as the conversion messages print them, not the enum's: Integer shows as Int64, Text as
    // UnicodeString, DateTime as Date.
    switch (type()) {
    case Type::Null: return QStringLiteral("Null");
    case Type::Integer: return QStringLiteral("Int64");
    case Type::Double: return QStringLiteral("Double");
    case Type::Text: return QStringLiteral("UnicodeString");
    case Type::DateTime: return QStringLiteral("Date");
    }
    return QString();
}

void Variant::conversionError(const char *target) const
{
    // conversionError never returns, which lets each conversion end with it in place of a return.
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(typeName(), QLatin1String(target)));
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Integer: return double(std::get<qint64>(m_value));
    case Type::Double: return std::get<double>(m_value);
    // A date-time becomes its day count: 31/12/1899 12:00 gives 1 day plus 0.5, so 1.5.
    case Type::DateTime: return toDayCount(std::get<QDateTime>(m_value));
    case Type::Text: {
        double v = 0;
        if (parseNumber(std::get<QString>(m_value), &v))
            return v;
        break;
    }
    case Type::Null: break;
    }
    conversionError("Double");
}

qint64 Variant::toInt64() const
{
    switch (type()) {
    case Type::Integer: return std::get<qint64>(m_value);
    // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Type::Double: return qint64(std::llround(std::get<double>(m_value)));
    case Type::Text: {
        double v = 0;
        if (parseNumber(std::get<QString>(m_value), &v))
            return qint64(std::llround(v));
        break;
    }
    // Null and DateTime both end here and raise the Int64 error.
    default: break;
    }
    conversionError("Int64");
}

int Variant::toInt() const
{
    // Checked here so that the message names Integer rather than the Int64 that toInt64 would
    // raise.
    if (isNull())
        conversionError("Integer");
    return int(toInt64());
}

QString Variant::toString() const
{
    switch (type()) {
    case Type::Null: return QString();
    case Type::Integer: return QString::number(std::get<qint64>(m_value));
    // Fifteen significant digits: 0.1 prints as 0.1, and 1e20 as 1e+20.
    case Type::Double: return QString::number(std::get<double>(m_value), 'g', 15);
    case Type::Text: return std::get<QString>(m_value);
    case Type::DateTime: {
        const QDateTime &dt = std::get<QDateTime>(m_value);
        // Midnight prints as a bare date ("2024-03-05"), any other time with seconds ("2024-03-05
        // 14:30:00"), which are forms this method reads back.
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    }
    return QString();
}

QDateTime Variant::toDateTime() const
{
    switch (type()) {
    case Type::DateTime: return std::get<QDateTime>(m_value);
    case Type::Integer:
    // Numbers are day counts: 1.5 becomes 31/12/1899 12:00.
    case Type::Double: return fromDayCount(toDouble());
    case Type::Text: {
        const QString text = std::get<QString>(m_value).trimmed();
        // "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or with a "T": the forms the databases give.
        if (text.size() == 10 || (text.size() == 19 && (text.at(10) == u' ' || text.at(10) == u'T'))) {
            // "2024-03-05T14:30:00" splits into the date in its first ten characters and the time
            // from index 11; only this path goes through localDateTime and its cache.
            const QDate date = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
            const QTime time = text.size() == 10 ? QTime(0, 0) : QTime::fromString(QStringView(text).mid(11), Qt::ISODate);
            if (date.isValid() && time.isValid())
                return localDateTime(date, time);
        }
        // Other texts try Qt's ISO parser, then the space form, then a bare date; what these give
        // does not pass through localDateTime.
        QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (dt.isValid())
            return dt;
        break;
    }
    case Type::Null: break;
    }
    conversionError("Date");
}

double Variant::toDayCount(const QDateTime &value)
{
    // Pure calendar arithmetic: days between the dates times the day length, plus milliseconds
    // since midnight.
    const qint64 ms = kDayZero.daysTo(value.date()) * kMsPerDay + value.time().msecsSinceStartOfDay();
    return double(ms) / double(kMsPerDay);
}

QDateTime Variant::fromDayCount(double days)
{
    const qint64 ms = std::llround(days * double(kMsPerDay));
    // Floor division: day -0.25 is 29/12/1899 18:00, as the day count's fraction is the time of day.
    qint64 day = ms / kMsPerDay;
    qint64 rest = ms % kMsPerDay;
    // C++ division truncates toward zero: day -0.25 is ms -21600000, giving day 0 and rest
    // -21600000, corrected here to day -1 and rest 64800000 (18:00).
    if (rest < 0) {
        rest += kMsPerDay;
        --day;
    }
    return localDateTime(kDayZero.addDays(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

QDateTime Variant::localDateTime(QDate date, QTime time)
{
    // Invalid inputs come back as Qt makes them and are never cached.
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    struct Made {
        QMutex mutex;
        QHash<qint64, QDateTime> values;
    };
    // One cache for the whole process, shared by every thread, hence the mutex held over the
    // lookup and the insert.
    static Made made;
    // Julian day times the day length plus milliseconds since midnight: a distinct key for each
    // date and millisecond of the day.
    const qint64 key = date.toJulianDay() * kMsPerDay + time.msecsSinceStartOfDay();
    const QMutexLocker lock(&made.mutex);
    if (const auto it = made.values.constFind(key); it != made.values.constEnd())
        return *it;
    if (made.values.size() >= 4096)
        made.values.clear(); // a bound, not a policy: reports meet far fewer distinct values
    QDateTime value(date, time);
    // A valid date and time that still make an invalid QDateTime name a wall-clock time the local
    // zone skips.
    if (!value.isValid())
        value = pastTheGap(date, time);
    // A value still invalid after pastTheGap is returned but not kept.
    if (value.isValid())
        made.values.insert(key, value);
    return value;
}

// A wall-clock time that the local zone skips (the night daylight saving starts): read with the offset
// in force before the change, it lands as far past the gap as it lay into it (00:00 becomes 01:00).
QDateTime Variant::pastTheGap(QDate date, QTime time)
{
    // The same wall-clock time a day earlier gives the offset in force before the change.
    const QDateTime before(date.addDays(-1), time);
    if (!before.isValid())
        return QDateTime(date, time);
    // The fields read as UTC, less the earlier offset, give the instant: with -10800 s, 00:00
    // becomes 03:00 UTC, which shows locally as 01:00 once the offset is -2 h.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(wall - qint64(before.offsetFromUtc()) * 1000, Qt::LocalTime);
}

QVariant Variant::toQVariant() const
{
    switch (type()) {
    case Type::Null: return QVariant();
    case Type::Integer: return QVariant(std::get<qint64>(m_value));
    case Type::Double: return QVariant(std::get<double>(m_value));
    case Type::Text: return QVariant(std::get<QString>(m_value));
    case Type::DateTime: return QVariant(std::get<QDateTime>(m_value));
    }
    return QVariant();
}

Variant Variant::fromQVariant(const QVariant &value)
{
    // An invalid QVariant and a null one of any type both become Null.
    if (!value.isValid() || value.isNull())
        return Variant();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    // Bool and the integer types become Integer through toLongLong, so true gives 1.
    case QMetaType::UChar: return Variant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Variant(value.toDouble());
    // Dates, date-times and times are rebuilt through localDateTime: a date-time keeps its date
    // and time fields, read again in the local zone.
    case QMetaType::QDate: return Variant(localDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return Variant(localDateTime(dt.date(), dt.time()));
    }
    // A bare time lands on day zero, so its day count is the fraction alone: 06:00 gives 0.25.
    case QMetaType::QTime: return Variant(localDateTime(kDayZero, value.toTime()));
    // Any other type becomes the text that QVariant::toString gives it.
    default: return Variant(value.toString());
    }
}
