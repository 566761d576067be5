#pragma once
// An open set of rows held in memory with a cursor. Queries and client datasets are datasets;
// report pipelines, grids and lookup boxes read them.
#include "platform/data/Field.h"

#include <QObject>
#include <QVector>
#include <memory>
#include <vector>

using Row = QVector<Variant>;

class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit };

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    void open();
    void close();
    bool active() const { return m_active; }
    State state() const { return m_active ? (m_editing ? State::Edit : State::Browse) : State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    // Closes and opens again; the cursor goes back to the first row.
    void refresh();

    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields.at(size_t(index)); }
    Field *findField(const QString &name) const; // without regard to case
    Field &fieldByName(const QString &name) const; // raises "Field 'X' not found"

    int recordCount() const { return int(m_rows.size()); }
    int recNo() const { return m_cursor; } // 0-based index of the current row; -1 when empty
    bool isEmpty() const { return m_rows.empty(); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row); // clamps into the rows
    // Finds the first row whose field equals value (case-insensitive field name); moves there.
    bool locate(const QString &fieldName, const Variant &value);

    Variant value(int row, int column) const { return m_rows.at(size_t(row)).at(column); }
    void setValue(int row, int column, const Variant &value);
    const std::vector<Row> &rows() const { return m_rows; }

    // Local edits of the current row: edit() keeps the row as it was, post() keeps the changes,
    // cancel() puts the row back. Moving to another row posts first.
    void edit();
    void post();
    void cancel();

    // Controls hear nothing while disabled (nested); enabling again tells them once.
    void disableControls() { ++m_controlsDisabled; }
    void enableControls();
    bool controlsDisabled() const { return m_controlsDisabled > 0; }

signals:
    void opened();
    void closed();
    void scrolled();     // the current row changed
    void dataChanged();  // values or rows changed
    void stateChanged(); // entered or left edit mode

protected:
    // Fills the definitions and rows; called by open().
    virtual void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) = 0;
    virtual void doClose() {}
    // Lets derived datasets take their rows over from elsewhere (a provider's packet).
    void setContent(std::vector<FieldDef> defs, std::vector<Row> rows);
    void emitMoved();
    // Replaces the rows, keeping the fields (a filter or an index changed, a packet came).
    void replaceRows(std::vector<Row> rows, int cursor = 0);
    void appendRows(std::vector<Row> rows);
    // Called for every value written into a row, so that derived datasets keep their store.
    virtual void valueWritten(int row, int column, const Variant &value);
    void notifyDataChanged();

private:
    void buildFields(std::vector<FieldDef> defs);

    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<Row> m_rows;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = false;
    bool m_editing = false;
    Row m_savedRow;
    int m_controlsDisabled = 0;
    bool m_changedWhileDisabled = false;
};
