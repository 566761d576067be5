#pragma once
// The windows were drawn in "MS Sans Serif". Where it is missing, a sans face of Arial's widths
// (Liberation Sans) stands in, so that captions fit the widths the layouts were drawn with.
#include <QFont>
#include <QStringList>

inline void useSansSerifFaces(QFont &font)
{
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
}
