#pragma once
// Tells a library's unload handler whether the process is exiting or the library is being unloaded
// with dlclose. At exit the C library runs every exit handler first, Qt's among them, so Qt's own
// statics are gone by the time a library's destructors run: tearing Qt objects down then crashes.
namespace ProcessExit {
// Call once at load, before anything else may register exit handlers.
void watch();
// True once the process has started exiting (never during a dlclose).
bool started();
} // namespace ProcessExit
