#include "LoginGuard.h"

#include <algorithm>
#include <utility>

namespace vnxsvc {

// ---- HashGate ----

HashGate::HashGate(int slots, int queue, std::chrono::milliseconds maxWait)
    : m_slots(std::max(1, slots))
    , m_queue(std::max(0, queue))
    , m_maxWait(maxWait)
{
}

HashGate::Ticket HashGate::enter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running < m_slots) {
        ++m_running;
        return Ticket(this);
    }
    if (m_waiting >= m_queue)
        return Ticket();
    ++m_waiting;
    bool got = m_freed.wait_for(lock, m_maxWait, [this] { return m_running < m_slots; });
    --m_waiting;
    if (!got)
        return Ticket();
    ++m_running;
    return Ticket(this);
}

void HashGate::leave()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
    }
    m_freed.notify_one();
}

int HashGate::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int HashGate::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

HashGate::Ticket::~Ticket()
{
    if (m_gate)
        m_gate->leave();
}

HashGate::Ticket::Ticket(Ticket&& o) noexcept
    : m_gate(std::exchange(o.m_gate, nullptr))
{
}

HashGate::Ticket& HashGate::Ticket::operator=(Ticket&& o) noexcept
{
    if (this != &o) {
        if (m_gate)
            m_gate->leave();
        m_gate = std::exchange(o.m_gate, nullptr);
    }
    return *this;
}

// ---- LoginThrottle ----

LoginThrottle::LoginThrottle()
    : LoginThrottle(Limits {})
{
}

LoginThrottle::LoginThrottle(const Limits& limits)
    : m_limits(limits)
{
}

std::string LoginThrottle::pairKey(const std::string& name, const std::string& address)
{
    // The address holds no NUL, so the pair cannot be confused with another name and address.
    std::string key = address;
    key.push_back('\0');
    key += name;
    return key;
}

bool LoginThrottle::locked(const std::string& name, const std::string& address, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto a = m_addresses.find(address);
    if (a != m_addresses.end() && a->second.lockedUntilMs > nowMs)
        return true;
    auto p = m_pairs.find(pairKey(name, address));
    return p != m_pairs.end() && p->second.lockedUntilMs > nowMs;
}

void LoginThrottle::count(std::unordered_map<std::string, Count>& map, const std::string& key, int free, int64_t nowMs)
{
    if (map.size() >= m_limits.maxEntries)
        prune(map, nowMs);
    Count& c = map[key];
    if (c.lastMs != 0 && nowMs - c.lastMs > m_limits.forgetMs)
        c = Count {};
    c.failures++;
    c.lastMs = nowMs;
    if (c.failures >= free) {
        int shift = std::min(c.failures - free, 30);
        c.lockedUntilMs = nowMs + std::min<int64_t>(m_limits.firstLockMs << shift, m_limits.maxLockMs);
    }
}

void LoginThrottle::prune(std::unordered_map<std::string, Count>& map, int64_t nowMs)
{
    // Drop what locks nothing now: first the forgotten counts, then, when that is not enough, every unlocked one.
    for (auto it = map.begin(); it != map.end();)
        it = (nowMs - it->second.lastMs > m_limits.forgetMs) ? map.erase(it) : std::next(it);
    if (map.size() < m_limits.maxEntries)
        return;
    for (auto it = map.begin(); it != map.end();)
        it = (it->second.lockedUntilMs <= nowMs) ? map.erase(it) : std::next(it);
}

void LoginThrottle::failed(const std::string& name, const std::string& address, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    count(m_pairs, pairKey(name, address), m_limits.pairFree, nowMs);
    count(m_addresses, address, m_limits.addressFree, nowMs);
}

void LoginThrottle::succeeded(const std::string& name, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pairs.erase(pairKey(name, address));
}

} // namespace vnxsvc
