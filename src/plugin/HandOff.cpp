/*
 * Splits the hand-off text once into its non-blank lines, then answers each lookup by scanning
 * those lines in order; a line with no "=" never matches.
 */
#include "plugin/HandOff.h"

#include <QRegularExpression>

#include <algorithm>

HandOff::HandOff(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    m_lines = text.split(breaks, Qt::SkipEmptyParts);
}

namespace {
bool named(const QString &line, const QString &name)
{
    const int eq = line.indexOf(QLatin1Char('='));
    // The name is compared whole, so "EMPRESA" matches neither "EMPRESA2=1" nor " EMPRESA=1".
    return eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

QString HandOff::value(const QString &name) const
{
    for (const QString &line : m_lines)
        if (named(line, name))
            return line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return QString();
}

int HandOff::count(const QString &name) const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(), [&name](const QString &line) { return named(line, name); }));
}
