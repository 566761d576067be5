#pragma once
#include <QString>

// The text of one statement of an engine's set (":/sql/<engine>/<component>.sql").
// Raises when the engine has no such statement.
QString sqlText(const QString &engine, const QString &component);
