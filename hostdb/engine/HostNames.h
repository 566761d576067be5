#pragma once
// The names the host database is made of, the same on every engine: its five schemas and the rule
// a login or role name follows. The drivers, the routines and the set-up all read them here.
#include <QString>
#include <QStringList>

namespace HostNames {
// velka, velka_fis, velka_pec, velka_pcp, velka_ven
const QStringList &schemaNames();
// A user or role name: a letter, then letters, digits, _ $ or # (at most 30 characters).
bool isPlainIdentifier(const QString &name);
} // namespace HostNames
