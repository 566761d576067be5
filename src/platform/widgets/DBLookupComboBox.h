#pragma once
// A lookup combo box: shows the list field of the rows of its list source and holds the key field
// of the chosen row as its value. The user picks rows only; free text cannot be typed. With the
// focus its text field is highlighted.
#include "platform/data/Variant.h"

#include <QComboBox>
#include <QPointer>
#include <vector>

class DataSource;

class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    void setListSource(DataSource *source);
    DataSource *listSource() const { return m_listSource; }
    // Field names are matched without regard to case.
    void setKeyField(const QString &name);
    const QString &keyField() const { return m_keyField; }
    void setListField(const QString &name);
    const QString &listField() const { return m_listField; }

    // Null until a row is chosen.
    Variant keyValue() const { return m_keyValue; }
    // Selects the row whose key equals the value (numbers compare by value, whatever their type)
    // and shows its list text. With no such row the box shows nothing but keeps the key.
    void setKeyValue(const Variant &value);
    // The key is the key of a row of the list (false for Null and for a key the list lacks).
    bool keyListed() const { return currentIndex() >= 0; }

signals:
    void keyValueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Reads the list source again; the key stays and is shown again when its row is still there.
    void refreshList();
    void showKey();
    void onUserActivated(int index);
    static bool sameKey(const Variant &a, const Variant &b);

    QPointer<DataSource> m_listSource;
    QString m_keyField;
    QString m_listField;
    Variant m_keyValue;
    std::vector<Variant> m_rowKeys; // key of each list entry, in item order
};
