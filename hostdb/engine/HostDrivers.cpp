/*
 * Registers one factory per engine name; each call of a factory makes a new driver of that kind.
 */
#include "HostDrivers.h"

#include "PostgresHostDriver.h"
#include "SqliteHostDriver.h"

void registerHostDrivers()
{
    ConnectionDrivers::add(QStringLiteral("sqlite"), [] { return std::make_shared<SqliteHostDriver>(); });
    ConnectionDrivers::add(QStringLiteral("postgres"), [] { return std::make_shared<PostgresHostDriver>(); });
}
