/*
 * Maps column types in two steps. defaultType turns a Qt column type into a field type, and map
 * then passes that type through the rules in the order they were added.
 */
#include "platform/data/DataTypeMap.h"

FieldType DataTypeMap::map(FieldType type, int precision, int scale) const
{
    // The first matching rule wins; with no match the type passes through unchanged.
    for (const TypeMapRule &rule : m_rules)
        if (rule.matches(type, precision, scale))
            return rule.target;
    return type;
}

FieldType DataTypeMap::defaultType(QMetaType::Type qtType, int precision, int scale)
{
    switch (qtType) {
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort: return FieldType::Smallint;
    case QMetaType::Int:
    case QMetaType::UInt: return FieldType::Integer;
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return FieldType::Largeint;
    case QMetaType::Float:
    case QMetaType::Double:
        // Drivers that know the declared precision report decimals; a scale makes it a wide one.
        if (precision > 0)
            return scale > 0 ? FieldType::FMTBcd : FieldType::BCD;
        return FieldType::Float;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QDateTime:
    case QMetaType::QTime: return FieldType::DateTime;
    default: return FieldType::String;
    }
}
