#pragma once
// The connection hand-off text: "NAME=value" lines separated by CR, LF or both.
#include <QString>
#include <QStringList>

class HandOff {
public:
    explicit HandOff(const QString &text);
    // The value after the first "=" of the first line whose name (the whole text before that "=",
    // untrimmed) matches without regard to case; empty when no line has the name.
    QString value(const QString &name) const;
    // How many lines carry the name, matched as value() matches it.
    int count(const QString &name) const;

private:
    QStringList m_lines;
};
