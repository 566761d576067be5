#pragma once
// How a date and time reads wherever no display format is given (fields, report texts, grids):
// the date alone when it holds no time of day, or when only the date counts; otherwise the date
// with the time to the second.
#include <QDateTime>
#include <QString>

inline QString dateTimeDisplayText(const QDateTime &value, bool dateOnly = false)
{
    if (dateOnly || value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
