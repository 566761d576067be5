#include "platform/data/WaitWatch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::int64_t kDisarmed = 0;

std::int64_t ticks(Clock::time_point t)
{
    // Never kDisarmed: a steady clock's epoch lies well in the past.
    return std::max<std::int64_t>(1, t.time_since_epoch().count());
}
} // namespace

struct WaitWatch::Entry {
    Clock::duration limit;
    Interrupt interrupt;                    // read and run only under the watchdog's mutex
    std::atomic<std::int64_t> deadline{kDisarmed};
    std::atomic<bool> fired{false};
};

class WaitWatch::Watchdog {
public:
    Watchdog() : m_thread([this] { run(); }) {}
    ~Watchdog() { stop(); }

    void add(Entry *entry)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(entry);
        }
        m_wake.notify_one(); // its limit may be shorter than the thread's present sleep
    }

    void remove(Entry *entry)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            const Clock::time_point now = Clock::now();
            bool any = false;
            Clock::time_point wake = Clock::time_point::max();
            for (Entry *entry : m_entries) {
                any = true;
                wake = std::min(wake, now + entry->limit);
                std::int64_t deadline = entry->deadline.load();
                if (deadline == kDisarmed)
                    continue;
                if (deadline <= ticks(now)) {
                    // Only the deadline that was seen: a call that ended and a new one armed in the
                    // meantime keep their session.
                    if (entry->deadline.compare_exchange_strong(deadline, kDisarmed)) {
                        entry->fired.store(true);
                        entry->interrupt();
                    }
                    continue;
                }
                wake = std::min(wake, Clock::time_point(Clock::duration(deadline)));
            }
            if (any)
                m_wake.wait_until(lock, wake);
            else
                m_wake.wait(lock);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Entry *> m_entries;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the members above exist
};

namespace {
// The process's watchdog. A plain pointer, never destroyed by the run time: at process exit the
// thread may stay asleep while the process ends; the library's unload stops it (stopThread).
std::mutex g_watchdogMutex;
std::shared_ptr<WaitWatch::Watchdog> *g_watchdog = nullptr;

std::shared_ptr<WaitWatch::Watchdog> watchdog()
{
    const std::lock_guard<std::mutex> lock(g_watchdogMutex);
    if (!g_watchdog)
        g_watchdog = new std::shared_ptr<WaitWatch::Watchdog>(std::make_shared<WaitWatch::Watchdog>());
    return *g_watchdog;
}
} // namespace

WaitWatch::WaitWatch(std::chrono::milliseconds limit, Interrupt interrupt)
    : m_watchdog(watchdog()), m_entry(std::make_unique<Entry>())
{
    m_entry->limit = std::max<Clock::duration>(limit, std::chrono::milliseconds(1));
    m_entry->interrupt = std::move(interrupt);
    m_watchdog->add(m_entry.get());
}

WaitWatch::~WaitWatch()
{
    m_watchdog->remove(m_entry.get());
}

void WaitWatch::arm()
{
    m_entry->deadline.store(ticks(Clock::now() + m_entry->limit));
}

void WaitWatch::disarm()
{
    m_entry->deadline.store(kDisarmed);
}

bool WaitWatch::fired() const
{
    return m_entry->fired.load();
}

void WaitWatch::stopThread()
{
    std::shared_ptr<Watchdog> *stopping = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_watchdogMutex);
        std::swap(stopping, g_watchdog);
    }
    if (!stopping)
        return;
    (*stopping)->stop();
    delete stopping;
}
