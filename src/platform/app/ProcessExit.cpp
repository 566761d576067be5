#include "platform/app/ProcessExit.h"

#include <cstdlib>
#include <semaphore.h>

extern "C" int __cxa_atexit(void (*function)(void *), void *argument, void *dsoHandle);

namespace {
sem_t *g_exitSignal = nullptr;
}

void ProcessExit::watch()
{
    // The handler is registered for the process (no library handle), so dlclose never runs it, and it
    // is sem_post of the C library, so it stays callable after this library is unloaded. The semaphore
    // lives on the heap for the same reason: one small block per load, reachable from the exit list.
    g_exitSignal = static_cast<sem_t *>(std::malloc(sizeof(sem_t)));
    if (!g_exitSignal || sem_init(g_exitSignal, 0, 0) != 0) {
        std::free(g_exitSignal);
        g_exitSignal = nullptr;
        return;
    }
    // Through void (*)() because the handler type differs from sem_post's only in its unused result.
    __cxa_atexit(reinterpret_cast<void (*)(void *)>(reinterpret_cast<void (*)()>(&sem_post)), g_exitSignal, nullptr);
}

bool ProcessExit::started()
{
    int value = 0;
    return g_exitSignal && sem_getvalue(g_exitSignal, &value) == 0 && value > 0;
}
