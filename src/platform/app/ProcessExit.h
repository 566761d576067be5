#pragma once
// Tells a library's unload handler whether the process is exiting or the library is being unloaded
// with dlclose. At exit the C library runs every exit handler first, Qt's among them, so Qt's own
// statics are gone by the time a library's destructors run: tearing Qt objects down then crashes.
#include <memory>

namespace ProcessExit {
// Exit handlers run in the reverse order of their registration, so the one that tells "exiting" must
// be registered after the dynamic loader's own (which runs the libraries' destructors) and before
// Qt registers its statics. Opened with dlopen, the library loads after the program's main has
// begun and watch() at load is enough. Linked into the program, it loads before main, ahead of the
// dynamic loader's handler: the host's first call registers the one that counts (watchFromHost).
void watch();
// Registers once per load, from the first call the host makes into the library.
void watchFromHost();
// True once the process has started exiting (never during a dlclose).
bool started();
// Runs handler(argument) at process exit, or at the library's dlclose, whichever comes first; at exit
// it runs before every exit handler registered before this call, the destructors of the statics Qt
// had made by then among them. A thread of the library that may still touch Qt objects closes its
// door here.
void beforeEarlierExitHandlers(void (*handler)(void *), void *argument);

// Owns an object for the library's loaded life. A plain static unique_ptr would be destroyed by the
// C++ run time at process exit, after Qt is gone; this one has nothing for the run time to do, and the
// library's unload handler empties it explicitly (at dlclose) before the library goes away.
template <class T>
class LoadedLifetime {
public:
    constexpr LoadedLifetime() : m_owner() {}
    ~LoadedLifetime() {} // deliberately leaves m_owner alone: see above
    LoadedLifetime(const LoadedLifetime &) = delete;
    LoadedLifetime &operator=(const LoadedLifetime &) = delete;

    std::unique_ptr<T> &owner() { return m_owner; }

private:
    union {
        std::unique_ptr<T> m_owner;
    };
};
} // namespace ProcessExit
