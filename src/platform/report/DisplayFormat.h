#pragma once
// Display formats of data texts and system variables, written the way report layouts write them:
// numbers "#,##0.000", ",0" (',' groups thousands, '.' marks decimals, '0' a digit always shown,
// '#' a digit shown when significant, text in quotes as it stands, ';' separates the positive,
// negative and zero sections); date-times "dd/mm/yyyy hh:mm" (mm after an hour is minutes).
// Separators are the user's locale's (QLocale()).
#include "platform/data/Variant.h"

#include <QString>

namespace DisplayFormat {

QString formatNumber(double value, const QString &format);
QString formatDateTime(const QDateTime &value, const QString &format);
// A value through a format: numbers through a number format, date-times through a date format;
// without a format (or a format that does not fit the value) the value's plain text.
QString format(const Variant &value, const QString &format);

} // namespace DisplayFormat
