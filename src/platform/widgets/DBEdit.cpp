/*
 * Binds a line edit to one named field of a data source's dataset. The source's state, scroll and
 * data signals refresh the text through showField, unless the user has typed text that is not yet
 * written and the edit has focus. A change made by the user marks the edit modified and puts the
 * row into edit mode. Keys go first to OnKeyDown, then to KeyPress, which filters characters by
 * the field's type and handles Esc. Losing the focus writes the text through updateRecord, then
 * raises OnExit and exited.
 */
#include "platform/widgets/DBEdit.h"

#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/widgets/DataSource.h"

#include <QKeyEvent>
#include <QLocale>
#include <QScopedValueRollback>

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    // Every change of the text but setText() comes here once made, whichever way it came: keys,
    // paste, cut, undo, drag and drop, the context menu.
    connect(this, &QLineEdit::textEdited, this, [this] { LibraryApplication::runGuarded([this] { textChangedByUser(); }); });
}

void DBEdit::textChangedByUser()
{
    if (isReadOnly() && field()) {
        // Code can still insert into a read-only edit: the field's value comes back.
        m_modified = false;
        // m_modified is cleared first, because otherwise showField's guard would keep the inserted
        // text while the edit has focus.
        showField();
        LibraryApplication::beep();
        return;
    }
    m_modified = true;
    enterEditMode();
}

void DBEdit::enterEditMode()
{
    // Only a writable, bound edit whose dataset is non-empty and in Browse state starts an edit. A
    // dataset in any other state is left as it is.
    if (isReadOnly() || !field())
        return;
    DataSet *data = m_source->dataSet();
    if (data->state() != DataSet::State::Browse || data->isEmpty())
        return;
    // The flag is held only for the duration of edit(). A stateChanged signal raised there reaches
    // showField, which would otherwise overwrite the text just typed. The rollback restores false
    // on return and on a throw.
    const QScopedValueRollback entering(m_enteringEdit, true);
    data->edit();
}

void DBEdit::setDataSource(DataSource *source)
{
    // Every connection from the old source to this edit is dropped, so the old source can no
    // longer refresh it after rebinding.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::stateChanged, this, &DBEdit::showField);
        connect(m_source, &DataSource::scrolled, this, &DBEdit::showField);
        connect(m_source, &DataSource::dataChanged, this, &DBEdit::showField);
    }
    showField();
}

void DBEdit::setDataField(const QString &name)
{
    m_dataField = name;
    showField();
}

Field *DBEdit::field() const
{
    // There is no field when the edit has no source, the source is inactive or the field name is
    // empty. Otherwise the field is looked up by name in the source's dataset.
    if (!m_source || !m_source->active() || m_dataField.isEmpty())
        return nullptr;
    return m_source->dataSet()->findField(m_dataField);
}

void DBEdit::showField()
{
    // While the user edits, the typed text stays; a value put into the field from elsewhere shows.
    if (m_enteringEdit || (m_modified && hasFocus()))
        return;
    // An unbound edit shows an empty text.
    const Field *f = field();
    setText(f ? f->displayText() : QString());
    m_modified = false;
}

bool DBEdit::fieldAccepts(QChar key) const
{
    const Field *f = field();
    // Control characters below 32, such as Backspace (8), Enter (13) and Esc (27), always pass so
    // that KeyPress can still handle them. An unbound edit accepts every key.
    if (!f || key.unicode() < 32)
        return true;
    const QLocale locale;
    switch (f->dataType()) {
    case FieldType::Shortint:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint:
        return key.isDigit() || key == QLatin1Char('+') || key == QLatin1Char('-');
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        // The decimal mark comes from the current locale, so under a comma locale '.' is refused.
        // Only single characters are checked here; whether the whole text parses is checked in
        // updateRecord.
        return key.isDigit() || key == QLatin1Char('+') || key == QLatin1Char('-') || key == locale.decimalPoint().front()
               || key == QLatin1Char('e') || key == QLatin1Char('E');
    case FieldType::Date:
    case FieldType::DateTime:
        return key.isDigit() || key == QLatin1Char('/') || key == QLatin1Char(':') || key == QLatin1Char(' ');
    default:
        return true;
    }
}

void DBEdit::KeyPress(QChar &key)
{
    // A refused character beeps and is nulled, and keyPressEvent treats a null key as swallowed.
    if (!fieldAccepts(key)) {
        LibraryApplication::beep();
        key = QChar();
        return;
    }
    // Esc cancels an edit in progress on the dataset, restores the field's text, selects all of it
    // and consumes the key.
    if (key == QChar(27)) {
        if (m_source && m_source->dataSet() && m_source->dataSet()->state() == DataSet::State::Edit)
            m_source->dataSet()->cancel();
        m_modified = false;
        showField();
        selectAll();
        key = QChar();
        return;
    }
    // Typing into a bound edit edits the current row.
    if (key.unicode() >= 32 || key == QChar(8))
        enterEditMode();
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // OnKeyDown sees the key code before anything else, and a code set to 0 swallows the event.
    // The call runs on a copy of the handler, so reassigning OnKeyDown inside it does not destroy
    // the function that is running.
    if (OnKeyDown) {
        int code = event->key();
        const auto handler = OnKeyDown;
        LibraryApplication::runGuarded([&] { handler(this, code, event->modifiers()); });
        if (code == 0) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    // Control with a letter is a command (paste, cut, undo...), not a character; AltGr (Control
    // and Alt on some systems) still types one.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool command = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    QChar key;
    // Esc, Enter and Backspace become control characters 27, 13 and 8 for KeyPress. Other keys
    // count only when they produce exactly one character that is not 0x7f and are not a Control
    // command.
    if (event->key() == Qt::Key_Escape)
        key = QChar(27);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (event->key() == Qt::Key_Backspace)
        key = QChar(8);
    else if (text.size() == 1 && text.front() != QChar(0x7f) && !command)
        key = text.front();
    // Keys with no character, such as arrows, function keys and Control commands, go straight to
    // the line edit.
    if (key.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar typed = key;
    LibraryApplication::runGuarded([&] { KeyPress(key); });
    if (key.isNull()) {
        event->accept();
        return;
    }
    // A changed character is typed in place of the original through a new event with key code 0
    // and the new text. For example, an override that turns 'a' into 'A' inserts 'A'.
    if (key != typed) {
        QKeyEvent replaced(event->type(), 0, event->modifiers(), QString(key));
        QLineEdit::keyPressEvent(&replaced);
        return;
    }
    // An Esc that reaches this point is ignored, so it propagates to the parent widget.
    if (key == QChar(27)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::updateRecord()
{
    Field *f = field();
    // Only a bound edit whose dataset is in Edit state writes; in any other state nothing is
    // written and m_modified stays set.
    if (!f || m_source->dataSet()->state() != DataSet::State::Edit)
        return;
    const QString t = text();
    Variant value;
    // A blank or all-space text stores a default-constructed Variant, whatever the field's type.
    if (!t.trimmed().isEmpty()) {
        const QLocale locale;
        bool ok = true;
        switch (f->dataType()) {
        case FieldType::Shortint:
        case FieldType::Smallint:
        case FieldType::Integer:
        case FieldType::Largeint:
            // Numbers parse with the current locale, and a text such as '12abc' sets ok to false.
            value = Variant(locale.toLongLong(t.trimmed(), &ok));
            break;
        case FieldType::Float:
        case FieldType::BCD:
        case FieldType::FMTBcd:
            value = Variant(locale.toDouble(t.trimmed(), &ok));
            break;
        case FieldType::Date:
        case FieldType::DateTime: {
            // The format is exact: day, month and a four-digit year separated by slashes. Any time
            // typed after the date makes the parse fail.
            const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy"));
            ok = d.isValid();
            value = Variant(d);
            break;
        }
        default:
            value = Variant(t);
        }
        // The throw happens before the field changes, so m_modified stays true and the typed text
        // stays in the edit.
        if (!ok)
            throw Error(QStringLiteral("'%1' não é um valor válido para o campo %2.").arg(t, f->fieldName()));
    }
    f->setValue(value);
    m_modified = false;
}

void DBEdit::DoExit()
{
    // Only text changed since the last showField or write is written, so an untouched edit leaves
    // the field alone.
    if (m_modified)
        updateRecord();
    if (OnExit)
        OnExit(this);
    emit exited();
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A window switch or a popup is no exit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Every other focus loss counts as leaving, a Tab or a click elsewhere included. If
    // updateRecord throws, OnExit and exited are not reached, because they come after it.
    LibraryApplication::runGuarded([this] { DoExit(); });
}
