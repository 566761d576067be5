#pragma once
// Ready database sessions of the headless exports, one per thread at most. Successive exports on a
// thread with the same hand-off and configuration take the session the last one handed back instead
// of connecting and running the whole session set-up (role, password derivation, language settings,
// company) again. A session is never shared: a thread only ever gets back its own. A session kept idle
// for the idle limit is closed by a thread of the store's own, so that an idle host holds no server
// session for long (the host may have no event loop, and exports may come from any thread).
#include "platform/data/Connection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class ExportSessions {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Factory = std::function<std::unique_ptr<Connection>()>;
    // A session idle this long is closed instead of reused: a server or a firewall may have dropped it,
    // and an idle workstation should not hold a server connection.
    static constexpr std::chrono::minutes kIdleLimit{5};

    explicit ExportSessions(std::chrono::steady_clock::duration idleLimit = kIdleLimit,
                            Clock clock = &std::chrono::steady_clock::now);
    ~ExportSessions();
    ExportSessions(const ExportSessions &) = delete;
    ExportSessions &operator=(const ExportSessions &) = delete;

    // One export's hold on a session. Handed back with keep() once the export succeeded; a lease that
    // ends without keep() (an error, a dropped source) closes its session.
    class Lease {
    public:
        Lease(Lease &&) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        Connection &connection() const { return *m_connection; }
        // True when the session came from an earlier export of this thread.
        bool reused() const { return m_reused; }
        void keep();

    private:
        friend class ExportSessions;
        Lease(ExportSessions *owner, std::uint64_t source, std::unique_ptr<Connection> connection, bool reused);
        ExportSessions *m_owner;
        std::uint64_t m_source;
        std::unique_ptr<Connection> m_connection;
        bool m_reused;
    };

    // The calling thread's session for the hand-off and configuration numbered source: the one kept for
    // it when it is of that source and not idle too long, else a new one from make (not yet opened).
    Lease take(std::uint64_t source, const Factory &make);
    // The source changed (a new hand-off, LibExit, unload): every kept session is closed now, and
    // sessions out on a lease are closed when handed back.
    void dropAll(std::uint64_t currentSource);
    // Sessions kept now, of every thread.
    int keptCount() const;

private:
    struct Kept {
        std::uint64_t source;
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point idleSince;
    };
    void handBack(std::uint64_t source, std::unique_ptr<Connection> connection);
    // The closing thread: sleeps until the oldest kept session reaches the idle limit and closes it.
    void closeIdleSessions();

    const std::chrono::steady_clock::duration m_idleLimit;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::uint64_t m_currentSource = 0;
    std::map<std::uint64_t, Kept> m_kept; // by the serial of the thread that used it
    std::condition_variable m_wake;      // a session kept into an empty store, or the store ends
    bool m_ending = false;
    std::thread m_closer;                // started with the first session kept
};
