/*
 * Loads one statement from the Qt resource tree as trimmed UTF-8, throwing when the engine folder
 * has no such component.
 */
#include "sql/SqlTexts.h"

#include "platform/Errors.h"

#include <QFile>

QString sqlText(const QString &engine, const QString &component)
{
    QFile file(QStringLiteral(":/sql/%1/%2.sql").arg(engine, component));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Comando %1 não existe para o motor %2.").arg(component, engine));
    return QString::fromUtf8(file.readAll()).trimmed();
}
