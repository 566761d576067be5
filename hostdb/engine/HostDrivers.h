#pragma once
// Makes the host database stand-ins reachable by engine name ("sqlite", "postgres") for connections
// made from the library's configuration. Safe to call more than once.
void registerHostDrivers();
