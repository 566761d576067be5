#pragma once
// Rules that turn the type a database reports for a column into the field type a dataset keeps.
// Rules do not overlap; a type no rule matches keeps the access layer's default.
#include "platform/data/Field.h"

#include <QMetaType>
#include <vector>

struct TypeMapRule {
    FieldType source;
    int minPrecision, maxPrecision;
    int minScale, maxScale;
    FieldType target;
    bool matches(FieldType type, int precision, int scale) const
    {
        return type == source && precision >= minPrecision && precision <= maxPrecision && scale >= minScale
               && scale <= maxScale;
    }
};

class DataTypeMap {
public:
    void add(TypeMapRule rule) { m_rules.push_back(rule); }
    void clear() { m_rules.clear(); }
    FieldType map(FieldType type, int precision, int scale) const;
    // The access layer's own view of a Qt column: its type before the rules.
    static FieldType defaultType(QMetaType::Type qtType, int precision, int scale);

private:
    std::vector<TypeMapRule> m_rules;
};
