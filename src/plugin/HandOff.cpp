#include "plugin/HandOff.h"

#include <QRegularExpression>

HandOff::HandOff(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    m_lines = text.split(breaks, Qt::SkipEmptyParts);
}

QString HandOff::value(const QString &name) const
{
    for (const QString &line : m_lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}
