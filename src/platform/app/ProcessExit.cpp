#include "platform/app/ProcessExit.h"

#include <atomic>

// The C++ run time's own registration: a handler tied to a loaded object runs at process exit, or at
// that object's dlclose, whichever comes first, and never after its code is gone.
extern "C" int __cxa_atexit(void (*function)(void *), void *argument, void *dsoHandle);
extern "C" __attribute__((visibility("hidden"))) void *__dso_handle;

namespace {
std::atomic<bool> g_exiting{false};
std::atomic<bool> g_watchedFromHost{false};

void noteExit(void *)
{
    g_exiting.store(true);
}

// Tied to this library: at dlclose the C library runs it after the library's destructors (they
// come first in its finalisation), so a dlclose never looks like an exit.
void registerHandler()
{
    __cxa_atexit(&noteExit, nullptr, &__dso_handle);
}
} // namespace

void ProcessExit::watch()
{
    registerHandler();
}

void ProcessExit::watchFromHost()
{
    if (!g_watchedFromHost.exchange(true))
        registerHandler();
}

bool ProcessExit::started()
{
    return g_exiting.load();
}

void ProcessExit::beforeEarlierExitHandlers(void (*handler)(void *), void *argument)
{
    __cxa_atexit(handler, argument, &__dso_handle);
}
