/*
 * Keeps the combo's items and a parallel vector of row keys, both rebuilt from the list source's
 * dataset whenever the source opens, closes or changes, or the key or list field is set. The held
 * key is separate from the shown item: showKey selects the first item whose key matches it, or
 * none. A user's pick maps its item index back to a key and goes through setKeyValue, which emits
 * keyValueChanged only on a change.
 */
#include "platform/widgets/DBLookupComboBox.h"

#include "platform/widgets/DataSource.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
    // activated comes only from the user's choice, not from setCurrentIndex, so keys set in code
    // do not loop back here.
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::onUserActivated);
}

void DBLookupComboBox::paintEvent(QPaintEvent *event)
{
    if (!hasFocus()) {
        QComboBox::paintEvent(event);
        return;
    }
    // With the focus, the text field is highlighted (empty or not), so that the user sees where
    // typing and the arrow keys go.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Draws frame and arrow; the label is drawn after the highlight so it stays readable on it.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.fillRect(field, palette().brush(QPalette::Active, QPalette::Highlight));
    const QColor text = palette().color(QPalette::Active, QPalette::HighlightedText);
    option.palette.setColor(QPalette::ButtonText, text);
    option.palette.setColor(QPalette::Text, text);
    // With no current item the label would be empty; the placeholder takes its place.
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        option.currentText = placeholderText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DBLookupComboBox::setListSource(DataSource *source)
{
    if (m_listSource == source)
        return;
    if (m_listSource)
        disconnect(m_listSource, nullptr, this, nullptr);
    m_listSource = source;
    if (m_listSource) {
        connect(m_listSource, &DataSource::stateChanged, this, &DBLookupComboBox::refreshList);
        connect(m_listSource, &DataSource::dataChanged, this, &DBLookupComboBox::refreshList);
    }
    // Also runs when the source is set to null: the list empties but the key stays.
    refreshList();
}

void DBLookupComboBox::setKeyField(const QString &name)
{
    m_keyField = name;
    refreshList();
}

void DBLookupComboBox::setListField(const QString &name)
{
    m_listField = name;
    refreshList();
}

void DBLookupComboBox::setKeyValue(const Variant &value)
{
    // The change test uses Variant's ==, not sameKey.
    const bool changed = !(m_keyValue == value);
    m_keyValue = value;
    showKey();
    if (changed)
        emit keyValueChanged();
}

bool DBLookupComboBox::sameKey(const Variant &a, const Variant &b)
{
    // A Null key never matches, even a row whose key is Null, so it selects nothing.
    if (a.isNull() || b.isNull())
        return false;
    if (a.isNumber() && b.isNumber())
        return a.toDouble() == b.toDouble();
    return a == b;
}

void DBLookupComboBox::refreshList()
{
    // Blocks the combo's signals while clear and addItem change its current index.
    const QSignalBlocker blocker(this);
    clear();
    m_rowKeys.clear();
    DataSet *data = m_listSource ? m_listSource->dataSet() : nullptr;
    if (data && data->active() && !m_keyField.isEmpty()) {
        const Field *key = data->findField(m_keyField);
        // With no list field, the key field's text is shown.
        const Field *list = data->findField(m_listField.isEmpty() ? m_keyField : m_listField);
        if (key && list) {
            m_rowKeys.reserve(size_t(data->recordCount()));
            for (const Row &row : data->rows()) {
                // Keys and items are pushed together, so key i belongs to item i.
                m_rowKeys.push_back(row.at(key->index()));
                addItem(row.at(list->index()).toString());
            }
        }
    }
    showKey();
}

void DBLookupComboBox::showKey()
{
    int found = -1;
    // The first matching row wins when keys repeat.
    for (size_t i = 0; i < m_rowKeys.size() && found < 0; ++i)
        if (sameKey(m_rowKeys[i], m_keyValue))
            found = int(i);
    const QSignalBlocker blocker(this);
    // Index -1 shows no text while m_keyValue keeps the key.
    setCurrentIndex(found);
}

void DBLookupComboBox::onUserActivated(int index)
{
    if (index < 0 || size_t(index) >= m_rowKeys.size())
        return;
    setKeyValue(m_rowKeys[size_t(index)]);
}
