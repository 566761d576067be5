#include "plugin/ExportSessions.h"

#include "platform/app/ProcessExit.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
// Closing a session touches Qt's own statics, which the process's exit destroys while the closing
// thread may still be running: the exit closes this door first, and a close under way holds it.
std::mutex g_closingDoor;
bool g_processEnding = false;

void closeTheDoor(void *)
{
    const std::lock_guard<std::mutex> lock(g_closingDoor);
    g_processEnding = true;
}

// Closes sessions off the thread that used them; once the process is ending they are left to it.
void closeAway(std::vector<std::unique_ptr<Connection>> &sessions)
{
    const std::lock_guard<std::mutex> lock(g_closingDoor);
    if (g_processEnding) {
        for (std::unique_ptr<Connection> &session : sessions)
            static_cast<void>(session.release()); // the server ends the session with the process
    }
    sessions.clear();
}

// A number no other thread of the process ever gets, not even one started after this one ended
// (thread ids are reused). A plain integer: a thread-local with a destructor would keep the library
// from unloading at dlclose.
std::uint64_t threadSerial()
{
    static std::atomic<std::uint64_t> next{1};
    thread_local std::uint64_t serial = 0;
    if (serial == 0)
        serial = next++;
    return serial;
}
} // namespace

ExportSessions::ExportSessions(std::chrono::steady_clock::duration idleLimit, Clock clock)
    : m_idleLimit(idleLimit), m_clock(std::move(clock))
{
}

ExportSessions::~ExportSessions()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    if (m_closer.joinable())
        m_closer.join();
    dropAll(m_currentSource + 1);
}

ExportSessions::Lease::Lease(ExportSessions *owner, std::uint64_t source, std::unique_ptr<Connection> connection,
                             bool reused)
    : m_owner(owner), m_source(source), m_connection(std::move(connection)), m_reused(reused)
{
}

ExportSessions::Lease::Lease(Lease &&other) noexcept
    : m_owner(other.m_owner), m_source(other.m_source), m_connection(std::move(other.m_connection)),
      m_reused(other.m_reused)
{
}

ExportSessions::Lease::~Lease() = default; // without keep(), the session closes with its connection

void ExportSessions::Lease::keep()
{
    if (m_connection && m_connection->connected())
        m_owner->handBack(m_source, std::move(m_connection));
}

ExportSessions::Lease ExportSessions::take(std::uint64_t source, const Factory &make)
{
    std::vector<std::unique_ptr<Connection>> closing; // closed after the lock is released
    std::unique_ptr<Connection> ready;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (source > m_currentSource)
            m_currentSource = source;
        const auto now = m_clock();
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            const bool mine = it->first == threadSerial();
            // Idle too long, whoever's it is: a thread that stopped exporting leaves nothing open for long.
            if (now - it->second.idleSince >= m_idleLimit || it->second.source != m_currentSource
                || (mine && it->second.source != source)) {
                closing.push_back(std::move(it->second.connection));
                it = m_kept.erase(it);
            } else if (mine) {
                ready = std::move(it->second.connection);
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    closing.clear();
    if (ready && ready->connected())
        return Lease(this, source, std::move(ready), true);
    ready.reset();
    return Lease(this, source, make(), false);
}

void ExportSessions::handBack(std::uint64_t source, std::unique_ptr<Connection> connection)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (source == m_currentSource) {
            const bool wasEmpty = m_kept.empty();
            Kept &slot = m_kept[threadSerial()];
            std::swap(slot.connection, connection); // an older one of this thread, if any, closes below
            slot.source = source;
            slot.idleSince = m_clock();
            if (!m_closer.joinable()) {
                // Qt's statics for sessions exist by now: the exit closes the door before they go.
                static std::atomic<bool> doorWatched{false};
                if (!doorWatched.exchange(true))
                    ProcessExit::beforeEarlierExitHandlers(&closeTheDoor, nullptr);
                m_closer = std::thread([this] { closeIdleSessions(); });
            } else if (wasEmpty) {
                m_wake.notify_one(); // the closing thread sleeps with nothing to wait for
            }
        }
    }
    connection.reset();
}

void ExportSessions::closeIdleSessions()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending) {
        if (m_kept.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto now = m_clock();
        auto oldest = now;
        std::vector<std::unique_ptr<Connection>> closing;
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (now - it->second.idleSince >= m_idleLimit) {
                closing.push_back(std::move(it->second.connection));
                it = m_kept.erase(it);
            } else {
                oldest = std::min(oldest, it->second.idleSince);
                ++it;
            }
        }
        if (!closing.empty()) {
            lock.unlock();
            closeAway(closing);
            lock.lock();
            continue;
        }
        m_wake.wait_for(lock, oldest + m_idleLimit - now);
    }
}

void ExportSessions::dropAll(std::uint64_t currentSource)
{
    std::map<std::uint64_t, Kept> closing;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_currentSource = std::max(m_currentSource, currentSource);
        closing.swap(m_kept);
    }
}

int ExportSessions::keptCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_kept.size());
}
