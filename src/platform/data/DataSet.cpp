/*
 * Holds the field objects and rows of a dataset together with a cursor and BOF/EOF flags;
 * subclasses supply the content through doOpen and doClose and hear of writes through
 * valueWritten. Edit mode keeps a copy of the current row so that cancel can write it back, and
 * moving the cursor posts a pending edit. While controls are disabled, data changes are only
 * remembered, and the enableControls that brings the count to zero sends one dataChanged and one
 * scrolled.
 */
#include "platform/data/DataSet.h"

#include "platform/Errors.h"

DataSet::DataSet(QObject *parent) : QObject(parent) {}
DataSet::~DataSet() = default;

void DataSet::open()
{
    if (m_active)
        return;
    std::vector<FieldDef> defs;
    std::vector<Row> rows;
    // m_active is set only after doOpen returns, so a doOpen that raises leaves the dataset
    // closed.
    doOpen(defs, rows);
    buildFields(std::move(defs));
    m_rows = std::move(rows);
    m_active = true;
    // An empty result gives cursor -1 with both BOF and EOF true; otherwise the cursor is on row
    // 0.
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emit opened();
    emit scrolled();
}

void DataSet::close()
{
    if (!m_active)
        return;
    // A pending edit is dropped without writing the saved row back.
    m_editing = false;
    doClose();
    m_active = false;
    m_rows.clear();
    m_fields.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    emit closed();
}

void DataSet::refresh()
{
    close();
    open();
}

void DataSet::setContent(std::vector<FieldDef> defs, std::vector<Row> rows)
{
    // Leaves m_active as it is and emits nothing.
    buildFields(std::move(defs));
    m_rows = std::move(rows);
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void DataSet::buildFields(std::vector<FieldDef> defs)
{
    m_fields.clear();
    m_fields.reserve(defs.size());
    // Each Field takes its position i as its column index; the old Field objects are destroyed, so
    // pointers taken before are invalid.
    for (size_t i = 0; i < defs.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(this, int(i), std::move(defs[i])));
}

Field *DataSet::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &DataSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

void DataSet::emitMoved()
{
    // Moving while editing posts first, so the edited values stay on the row left behind.
    if (m_editing)
        post();
    if (!controlsDisabled())
        emit scrolled();
}

void DataSet::replaceRows(std::vector<Row> rows, int cursor)
{
    m_editing = false;
    m_rows = std::move(rows);
    // With 5 rows a cursor of 9 becomes 4 and -3 becomes 0; no rows gives -1.
    m_cursor = m_rows.empty() ? -1 : std::clamp(cursor, 0, int(m_rows.size()) - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_rows.empty();
    notifyDataChanged();
    if (!controlsDisabled())
        emit scrolled();
}

void DataSet::appendRows(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    const bool wasEmpty = m_rows.empty();
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // The cursor stays where it was unless the dataset had no rows, in which case it lands on the
    // first new row.
    if (wasEmpty) {
        m_cursor = 0;
        m_bof = true;
    }
    m_eof = false;
    notifyDataChanged();
}

void DataSet::notifyDataChanged()
{
    if (controlsDisabled())
        m_changedWhileDisabled = true;
    else
        emit dataChanged();
}

void DataSet::enableControls()
{
    // A call while the count is already zero is ignored; signals go out only if data changed while
    // disabled.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        emit dataChanged();
        emit scrolled();
    }
}

void DataSet::edit()
{
    if (m_editing)
        return;
    if (!m_active || m_cursor < 0)
        throw Error(QStringLiteral("Não há registro para editar."));
    m_savedRow = m_rows.at(size_t(m_cursor));
    m_editing = true;
    emit stateChanged();
}

void DataSet::post()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_savedRow.clear();
    emit stateChanged();
}

void DataSet::cancel()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (m_cursor >= 0)
        for (int c = 0; c < m_savedRow.size(); ++c)
            setValue(m_cursor, c, m_savedRow.at(c));
    m_savedRow.clear();
    emit stateChanged();
}

void DataSet::valueWritten(int, int, const Variant &) {}

void DataSet::first()
{
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emitMoved();
}

void DataSet::last()
{
    m_cursor = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
    emitMoved();
}

void DataSet::next()
{
    // On the last row only EOF is set, and no scrolled signal is sent.
    if (m_cursor + 1 < int(m_rows.size())) {
        ++m_cursor;
        m_bof = false;
        m_eof = false;
        emitMoved();
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
        m_eof = false;
        emitMoved();
    } else {
        m_bof = true;
    }
}

void DataSet::moveTo(int row)
{
    if (m_rows.empty())
        return;
    m_cursor = std::clamp(row, 0, int(m_rows.size()) - 1);
    m_bof = m_cursor == 0;
    m_eof = false;
    emitMoved();
}

bool DataSet::locate(const QString &fieldName, const Variant &value)
{
    const Field &f = fieldByName(fieldName);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Variant &v = m_rows[i].at(f.index());
        // Two numbers compare as doubles, so 5 matches 5.0; other values use Variant equality, and
        // the first matching row wins.
        const bool equal = (v.isNumber() && value.isNumber()) ? v.toDouble() == value.toDouble() : v == value;
        if (equal) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

void DataSet::setValue(int row, int column, const Variant &value)
{
    // at() raises std::out_of_range for a row index outside the rows.
    m_rows.at(size_t(row))[column] = value;
    valueWritten(row, column, value);
    notifyDataChanged();
}
