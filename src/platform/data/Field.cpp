/*
 * Reads and writes a field's value through its owning dataset at that dataset's current row, and
 * turns values into display text for the field's type.
 */
#include "platform/data/Field.h"

#include "platform/data/DataSet.h"
#include "platform/data/DateTimeText.h"

Variant Field::value() const
{
    const int row = m_owner->recNo();
    // recNo is -1 on an empty dataset, so the field reads Null instead of indexing a row.
    if (row < 0)
        return Variant();
    return m_owner->value(row, m_index);
}

void Field::setValue(const Variant &value)
{
    const int row = m_owner->recNo();
    // On an empty dataset the write is dropped without an error.
    if (row >= 0)
        m_owner->setValue(row, m_index, value);
}

QString Field::asString() const
{
    const Variant v = value();
    if (v.type() == Variant::Type::DateTime)
        return displayText();
    return v.toString();
}

double Field::asFloat() const
{
    const Variant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}

int Field::asInteger() const
{
    const Variant v = value();
    return v.isNull() ? 0 : v.toInt();
}

QDateTime Field::asDateTime() const
{
    const Variant v = value();
    return v.isNull() ? QDateTime() : v.toDateTime();
}

QString Field::displayText() const
{
    return textOf(value(), m_def.type);
}

QString Field::textOf(const Variant &v, FieldType type)
{
    if (v.isNull())
        return QString();
    const bool dateField = type == FieldType::Date || type == FieldType::DateTime;
    // A Date or DateTime field whose value arrived as text is converted with toDateTime before
    // formatting. A Date field shows the date only, and so does a date-time value at midnight.
    if (v.type() == Variant::Type::DateTime || (dateField && v.type() == Variant::Type::Text))
        return dateTimeDisplayText(v.toDateTime(), type == FieldType::Date);
    return v.toString();
}
