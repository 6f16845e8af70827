#include "LoginGuard.h"

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <utility>
#include <vector>

namespace vnxsvc {

void setThisThreadNiceness(int niceness)
{
#ifdef __linux__
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
#else
    (void)niceness;
#endif
}

// ---- HashGate ----

HashGate::HashGate(int slots, int queue, std::chrono::milliseconds maxWait, int kept, int keptQueue,
                   std::chrono::milliseconds keptWait, int perAddress)
    : m_slots(std::max(1, slots))
    , m_queue(std::max(0, queue))
    , m_maxWait(maxWait)
    , m_kept(std::max(0, kept))
    , m_keptQueue(std::max(0, keptQueue))
    , m_keptWait(keptWait)
    , m_perAddress(std::max(0, perAddress))
{
}

bool HashGate::strangerMayRun() const
{
    // A place that frees up goes to a known login waiting for one first.
    return m_runningStrangers < m_slots && m_running < m_slots + m_kept && m_waitingKnown == 0;
}

bool HashGate::knownMayRun() const
{
    return m_running < m_slots + m_kept;
}

HashGate::Ticket HashGate::enter(bool known, const std::string& address)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stranger is counted at its address from here until its ticket ends or it gives up waiting.
    std::string counted;
    if (!known && m_perAddress > 0 && !address.empty()) {
        int& n = m_strangersAt[address];
        if (n >= m_perAddress)
            return Ticket();
        ++n;
        counted = address;
    }
    auto admit = [&] {
        ++m_running;
        if (!known)
            ++m_runningStrangers;
        return Ticket(this, known, std::move(counted));
    };
    if (known ? knownMayRun() : strangerMayRun())
        return admit();
    int& waiting = known ? m_waitingKnown : m_waiting;
    if (waiting >= (known ? m_keptQueue : m_queue)) {
        uncountLocked(counted);
        return Ticket();
    }
    ++waiting;
    bool got = m_freed.wait_for(lock, known ? m_keptWait : m_maxWait,
                                [&] { return known ? knownMayRun() : strangerMayRun(); });
    --waiting;
    if (!got) {
        uncountLocked(counted);
        lock.unlock();
        m_freed.notify_all(); // a stranger may have been held back only by this waiter
        return Ticket();
    }
    return admit();
}

void HashGate::uncountLocked(const std::string& address)
{
    if (address.empty())
        return;
    auto it = m_strangersAt.find(address);
    if (it != m_strangersAt.end() && --it->second <= 0)
        m_strangersAt.erase(it);
}

void HashGate::leave(bool known, const std::string& address)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        if (!known)
            --m_runningStrangers;
        uncountLocked(address);
    }
    m_freed.notify_all(); // waiters of both kinds check their own rule
}

int HashGate::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int HashGate::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting + m_waitingKnown;
}

void HashGate::Ticket::end()
{
    if (m_gate)
        m_gate->leave(m_known, m_address);
    m_gate = nullptr;
    m_address.clear();
}

HashGate::Ticket::~Ticket()
{
    end();
}

HashGate::Ticket::Ticket(Ticket&& o) noexcept
    : m_gate(std::exchange(o.m_gate, nullptr))
    , m_known(o.m_known)
    , m_address(std::move(o.m_address))
{
}

HashGate::Ticket& HashGate::Ticket::operator=(Ticket&& o) noexcept
{
    if (this != &o) {
        end();
        m_gate = std::exchange(o.m_gate, nullptr);
        m_known = o.m_known;
        m_address = std::move(o.m_address);
    }
    return *this;
}

// ---- LowPriorityRunner ----

LowPriorityRunner::LowPriorityRunner(int threads, int niceness)
    : m_niceness(niceness)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { loop(); });
}

LowPriorityRunner::~LowPriorityRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& t : m_threads)
        t.join();
}

void LowPriorityRunner::loop()
{
    setThisThreadNiceness(m_niceness); // only this thread runs at the lower priority
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

void LowPriorityRunner::run(const std::function<void()>& job)
{
    std::packaged_task<void()> task(job);
    std::future<void> done = task.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(task));
    }
    m_ready.notify_one();
    done.get(); // rethrows what the job threw
}

// ---- KnownLogins ----

KnownLogins::KnownLogins(size_t maxEntries, int64_t keepMs)
    : m_maxEntries(std::max<size_t>(2, maxEntries))
    , m_keepMs(keepMs)
{
}

namespace {

    // Names, addresses and device identities are joined with a byte none of them holds; the leading byte tells an
    // address pair from a device pair.
    std::string knownKey(char kind, const std::string& where, const std::string& name)
    {
        std::string key(1, kind);
        key += where;
        key.push_back('\0');
        key += name;
        return key;
    }

} // namespace

void KnownLogins::touch(const std::string& key, int64_t nowMs)
{
    if (m_seen.size() >= m_maxEntries && m_seen.find(key) == m_seen.end()) {
        // Drop what is too old, then, when that is not enough, the older half.
        for (auto it = m_seen.begin(); it != m_seen.end();)
            it = nowMs - it->second > m_keepMs ? m_seen.erase(it) : std::next(it);
        if (m_seen.size() >= m_maxEntries) {
            std::vector<int64_t> times;
            times.reserve(m_seen.size());
            for (const auto& kv : m_seen)
                times.push_back(kv.second);
            auto mid = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
            std::nth_element(times.begin(), mid, times.end());
            const int64_t cut = *mid;
            for (auto it = m_seen.begin(); it != m_seen.end();)
                it = it->second <= cut ? m_seen.erase(it) : std::next(it);
        }
    }
    m_seen[key] = nowMs;
}

bool KnownLogins::fresh(const std::string& key, int64_t nowMs) const
{
    auto it = m_seen.find(key);
    return it != m_seen.end() && nowMs - it->second <= m_keepMs;
}

void KnownLogins::remember(const std::string& name, const std::string& address, const std::string& device,
                           int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    touch(knownKey('a', address, name), nowMs);
    if (!device.empty())
        touch(knownKey('d', device, name), nowMs);
}

bool KnownLogins::known(const std::string& name, const std::string& address, const std::string& device, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return fresh(knownKey('a', address, name), nowMs) || (!device.empty() && fresh(knownKey('d', device, name), nowMs));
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

std::string LoginThrottle::deviceKey(const std::string& name, const std::string& device)
{
    // The leading byte, which no address holds, keeps these apart from the pairs of name and address.
    std::string key(1, '\x01');
    key += device;
    key.push_back('\0');
    key += name;
    return key;
}

bool LoginThrottle::isLocked(std::unordered_map<std::string, Count>& map, const std::string& key, int64_t nowMs,
                             int64_t keepMs)
{
    auto it = map.find(key);
    if (it == map.end() || it->second.lockedUntilMs <= nowMs)
        return false;
    if (keepMs > 0) {
        Count& c = it->second;
        c.lockedUntilMs = std::max(c.lockedUntilMs, nowMs + std::min(keepMs, m_limits.maxLockMs));
        c.lastMs = nowMs; // not forgotten while attempts keep coming
    }
    return true;
}

bool LoginThrottle::locked(const Attempt& a, int64_t nowMs, int64_t keepMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (isLocked(m_pairs, pairKey(a.name, a.address), nowMs, keepMs))
        return true;
    if (!a.known)
        return isLocked(m_addresses, a.address, nowMs, keepMs);
    return !a.device.empty() && isLocked(m_pairs, deviceKey(a.name, a.device), nowMs, keepMs);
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

void LoginThrottle::failed(const Attempt& a, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    count(m_pairs, pairKey(a.name, a.address), m_limits.pairFree, nowMs);
    count(m_addresses, a.address, m_limits.addressFree, nowMs);
    if (a.known && !a.device.empty())
        count(m_pairs, deviceKey(a.name, a.device), m_limits.pairFree, nowMs);
}

void LoginThrottle::succeeded(const Attempt& a)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pairs.erase(pairKey(a.name, a.address));
    if (!a.device.empty())
        m_pairs.erase(deviceKey(a.name, a.device));
}

} // namespace vnxsvc
