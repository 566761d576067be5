#pragma once
// A data-aware edit: a line edit bound to one field of a data source's dataset. It shows the
// current row's value, puts the dataset into edit mode at every change of the text (typing, Delete,
// paste, cut, undo, drag and drop, the context menu, code acting for the user), undoes the edit on
// Esc, and writes its text to the field when the focus leaves, before its exit event. A read-only
// edit takes none of these changes.
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "platform/widgets/DataSource.h"

class Field;

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &name);
    const QString &dataField() const { return m_dataField; }
    // The bound field; nullptr when unbound or the dataset is closed.
    Field *field() const;

    // Writes the text to the field (edit mode only). A text the field cannot hold raises.
    void updateRecord();

    // The edit's own event handlers (one each, as a window binds them): leaving the edit, and
    // every key before the edit handles it (setting the key to 0 consumes it).
    std::function<void(QObject *Sender)> OnExit;
    std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

signals:
    // The focus left, after the text was written to the field.
    void exited();

protected:
    // Every typed character (Backspace and Enter included) before it reaches the text; setting
    // it to the null character swallows it, changing it types the new one.
    virtual void KeyPress(QChar &key);
    // Leaving the edit: the text goes to the field, then the exit event.
    virtual void DoExit();

    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    // The text changed by the user (any way): the row goes into edit mode, or back when read-only.
    void textChangedByUser();
    void enterEditMode();
    bool fieldAccepts(QChar key) const;

    QPointer<DataSource> m_source;
    QString m_dataField;
    bool m_modified = false;
    bool m_enteringEdit = false; // the dataset's state change must not put the old value back
};
