#pragma once
// Field definitions and the field object a dataset exposes for its current row.
#include "platform/data/Variant.h"

#include <QFlags>
#include <QString>

class DataSet;

enum class FieldType {
    Unknown,
    String,
    Shortint,  // signed 8-bit
    Smallint,  // signed 16-bit
    Integer,   // signed 32-bit
    Largeint,  // signed 64-bit
    Float,     // 64-bit floating point
    BCD,       // fixed-point decimal as the database reports it (before type mapping)
    FMTBcd,    // wide fixed-point decimal (before type mapping)
    Date,
    DateTime,
    Boolean,
};

// How a provider may use a field when it writes changes back.
enum ProviderFlag { pfInUpdate = 0x1, pfInWhere = 0x2, pfInKey = 0x4, pfHidden = 0x8 };
Q_DECLARE_FLAGS(ProviderFlags, ProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ProviderFlags)

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;      // characters for text fields
    int precision = 0; // digits, for numbers the database reports with one
    int scale = 0;
    bool required = false;
    ProviderFlags providerFlags = ProviderFlags(pfInUpdate) | pfInWhere;
};

class Field {
public:
    Field(DataSet *owner, int index, FieldDef def) : m_owner(owner), m_index(index), m_def(std::move(def)) {}

    const QString &fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    int index() const { return m_index; }
    const FieldDef &def() const { return m_def; }

    bool required() const { return m_def.required; }
    void setRequired(bool on) { m_def.required = on; }
    ProviderFlags providerFlags() const { return m_def.providerFlags; }
    void setProviderFlags(ProviderFlags flags) { m_def.providerFlags = flags; }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_def.name : m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }

    // Value of the dataset's current row (Null on an empty dataset).
    Variant value() const;
    void setValue(const Variant &value);
    bool isNull() const { return value().isNull(); }
    QString asString() const;
    double asFloat() const;     // Null reads as 0
    int asInteger() const;      // Null reads as 0
    QDateTime asDateTime() const;
    // Text as shown: dates in the library's short date format "dd/mm/yyyy".
    QString displayText() const;
    static QString textOf(const Variant &value, FieldType type);

private:
    DataSet *m_owner;
    int m_index;
    FieldDef m_def;
    bool m_visible = true;
    QString m_displayLabel;
};
