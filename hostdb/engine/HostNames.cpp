/*
 * Holds the fixed list of schema names and the check for login and role names.
 */
#include "HostNames.h"

const QStringList &HostNames::schemaNames()
{
    // A function-local static: it is built once, on the first call, and every caller gets a
    // reference to the same list.
    static const QStringList names{QStringLiteral("velka"), QStringLiteral("velka_fis"), QStringLiteral("velka_pec"),
                                   QStringLiteral("velka_pcp"), QStringLiteral("velka_ven")};
    return names;
}

bool HostNames::isPlainIdentifier(const QString &name)
{
    // Only ASCII letters count as letters, so an accented name is refused. Digits and _ $ # are
    // allowed only after the first character. Example: "A1_b" passes, "1A" and "_X" fail on their
    // first character, and a 31-character name fails on length.
    if (name.isEmpty() || name.size() > 30)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool other = (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}
