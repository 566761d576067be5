/*
 * Parses the text an administrator gives for the PostgreSQL server into host, optional port and
 * database name, refusing any other shape.
 */
#include "PostgresAddress.h"

#include "platform/Errors.h"

#include <QRegularExpression>

PostgresAddress PostgresAddress::parse(const QString &text)
{
    // The database name becomes an identifier of the tool's statements: letters, digits and _ only.
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:]+\\])(?::([0-9]{1,5}))?/([A-Za-z_][A-Za-z0-9_]{0,62})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        throw Error(QStringLiteral("Servidor PostgreSQL inválido: \"%1\" (use HOST:PORTA/BANCO, por exemplo "
                                   "127.0.0.1:5432/velka).").arg(text));
    PostgresAddress a;
    a.host = m.captured(1);
    // A bracketed IPv6 host loses its brackets: "[::1]:5433/velka" gives host "::1" and port 5433.
    if (a.host.startsWith(QLatin1Char('[')))
        a.host = a.host.mid(1, a.host.size() - 2);
    if (!m.captured(2).isEmpty())
        a.port = m.captured(2).toInt();
    // The pattern allows up to five digits, so 0 and 65536 to 99999 are refused here; the default
    // 5432 stands when no port is written.
    if (a.port < 1 || a.port > 65535)
        throw Error(QStringLiteral("Porta inválida em \"%1\".").arg(text));
    a.database = m.captured(3);
    return a;
}
