#pragma once
// A deadline on the blocking calls of one database session. A server process that is stopped (or
// hangs) never answers, while its kernel still acknowledges TCP, so neither the network's dead-peer
// timeouts nor the server's own timeouts end such a wait. While a call is armed, one watchdog thread
// of the process checks its deadline; once it passes, the watchdog runs the session's interrupt (the
// socket shut down), so that the blocked call returns with an error.
//
// Arming and disarming are two atomic stores, cheap enough around every row fetched. The thread wakes
// at the earliest armed deadline, and at least once every shortest limit while any watch exists, so an
// arm never has to wake it. It sleeps for good when no watch exists.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class WaitWatch {
public:
    using Interrupt = std::function<void()>;

    // interrupt may run on the watchdog thread at any time until the destructor returns.
    WaitWatch(std::chrono::milliseconds limit, Interrupt interrupt);
    ~WaitWatch(); // after it returns, interrupt never runs again
    WaitWatch(const WaitWatch &) = delete;
    WaitWatch &operator=(const WaitWatch &) = delete;

    // The call that follows must return within the limit, from now.
    void arm();
    void disarm();
    // True once the deadline passed and the session was interrupted; it stays so.
    bool fired() const;

    // Stops and joins the watchdog thread (the library's unload, before its code goes away). Every
    // watch must be gone by then; a watch made later starts a new thread.
    static void stopThread();

    struct Entry;
    class Watchdog;

private:
    std::shared_ptr<Watchdog> m_watchdog;
    std::unique_ptr<Entry> m_entry;
};
