/*
 * Slows down and sorts out password logins through separate parts that each keep their own state.
 * HashGate limits how many logins run at once, keeps extra places for known ones and makes the
 * rest wait in two lines; a Ticket holds a place until it ends. LowPriorityRunner runs a job on a
 * niced thread while its caller blocks, and CheckTimes hands back a random recent duration.
 * KnownLogins asks the Store whether a user has logged in from an address, and LoginThrottle
 * counts failures and attempts in memory to set locks and ranks. Methods whose names end in Locked
 * expect the caller to hold the object's mutex.
 */
#include "LoginGuard.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <limits>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <utility>
#include <vector>

namespace vnxsvc {

// Linux applies PRIO_PROCESS with a thread id to that one thread, so the rest of the process keeps
// its priority. The result is ignored: if the call fails, the thread goes on at the priority it
// had. Elsewhere this does nothing.
void setThisThreadNiceness(int niceness)
{
#ifdef __linux__
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
#else
    (void)niceness;
#endif
}

// ---- HashGate ----

// A login waiting in one of the lines, on its own thread's stack.
struct HashGate::Waiter
{
    bool known = false;
    int rank = 0;
    uint64_t arrival = 0;
    // Written by other threads under the gate's mutex. Whoever moves it away from Waiting also
    // takes the waiter out of its line, so only a waiter still Waiting has to remove itself.
    enum class State { Waiting, Admitted, Displaced } state = State::Waiting;
};

// Lower rank first, then earlier arrival. Arrival numbers differ, so no two waiters tie and the
// line has one definite order.
bool HashGate::servedBefore(const Waiter* a, const Waiter* b)
{
    return a->rank != b->rank ? a->rank < b->rank : a->arrival < b->arrival;
}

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
    return m_runningStrangers < m_slots && m_running < m_slots + m_kept && m_knownLine.empty();
}

// Known logins may fill the kept places and the ordinary ones too, while strangers stop at
// m_slots. With 4 slots and 2 kept, 4 strangers leave room for 2 known logins, but 6 known logins
// leave none for a stranger.
bool HashGate::knownMayRun() const
{
    return m_running < m_slots + m_kept;
}

// Has to run after anything that frees a place or shortens the known line. The counters are raised
// here on the waiter's behalf, before it wakes, so a newcomer cannot take the place in between.
// All waiters share one condition variable, hence notify_all; each then looks at its own state.
void HashGate::serveLinesLocked()
{
    bool served = false;
    while (!m_knownLine.empty() && knownMayRun()) {
        Waiter* w = m_knownLine.front();
        m_knownLine.pop_front();
        w->state = Waiter::State::Admitted;
        ++m_running;
        served = true;
    }
    while (!m_strangersLine.empty() && strangerMayRun()) {
        Waiter* w = m_strangersLine.front();
        m_strangersLine.erase(m_strangersLine.begin());
        w->state = Waiter::State::Admitted;
        ++m_running;
        ++m_runningStrangers;
        served = true;
    }
    if (served)
        m_freed.notify_all();
}

void HashGate::countLocked(const std::string& address)
{
    if (!address.empty())
        ++m_strangersAt[address];
}

// Entries are erased at zero, so the map holds only addresses that have a stranger counted now. An
// empty address means nothing was counted, which lets known logins and uncapped ones come through
// here unchanged.
void HashGate::uncountLocked(const std::string& address)
{
    if (address.empty())
        return;
    auto it = m_strangersAt.find(address);
    if (it != m_strangersAt.end() && --it->second <= 0)
        m_strangersAt.erase(it);
}

// The standard heap functions put the largest element in front; comparing with "later" turns that
// round, so the hold that ends first is at the front.
bool HashGate::heldLater(const Held& a, const Held& b)
{
    return a.first > b.first;
}

// No timer ends a hold. Expired ones are dropped when the next stranger asks for its share, which
// is the one place where the counts are compared with the cap.
void HashGate::releaseHeldLocked(Clock::time_point now)
{
    while (!m_held.empty() && m_held.front().first <= now) {
        std::pop_heap(m_held.begin(), m_held.end(), heldLater);
        uncountLocked(m_held.back().second);
        m_held.pop_back();
    }
}

HashGate::Outcome HashGate::admitLocked(std::unique_lock<std::mutex>& lock, bool known, int rank)
{
    // A free place can be taken without looking at the newcomer's own line: each path that frees
    // one calls serveLinesLocked, so nobody who could run is still waiting.
    if (known ? knownMayRun() : strangerMayRun()) {
        ++m_running;
        if (!known)
            ++m_runningStrangers;
        return Outcome::Admitted;
    }
    // The lines hold pointers to this stack object, so it must be out of its line before the
    // function returns, whichever way it does.
    Waiter me;
    me.known = known;
    me.rank = rank;
    me.arrival = m_arrivals++;
    if (known) {
        if (static_cast<int>(m_knownLine.size()) >= m_keptQueue)
            return Outcome::Busy;
        m_knownLine.push_back(&me);
    } else {
        if (static_cast<int>(m_strangersLine.size()) >= m_queue) {
            // Full: the waiter served last gives way to a newcomer of a lower rank, else the newcomer is turned away.
            if (m_strangersLine.empty() || !servedBefore(&me, m_strangersLine.back()))
                return Outcome::Busy;
            m_strangersLine.back()->state = Waiter::State::Displaced;
            m_strangersLine.pop_back();
            m_freed.notify_all();
        }
        // With ranks 1, 3, 5 waiting in a line of three, a newcomer of rank 3 displaces the 5 and
        // goes behind the earlier 3, giving 1, 3, 3.
        m_strangersLine.insert(std::upper_bound(m_strangersLine.begin(), m_strangersLine.end(), &me, servedBefore),
                               &me);
    }
    const auto deadline = Clock::now() + (known ? m_keptWait : m_maxWait);
    // The wait releases the mutex, so others can enter and leave meanwhile. The state is checked
    // once more at the deadline, so an admission granted just before it still counts.
    m_freed.wait_until(lock, deadline, [&] { return me.state != Waiter::State::Waiting; });
    if (me.state == Waiter::State::Waiting) { // the deadline passed
        if (known)
            m_knownLine.erase(std::find(m_knownLine.begin(), m_knownLine.end(), &me));
        else
            m_strangersLine.erase(std::find(m_strangersLine.begin(), m_strangersLine.end(), &me));
        serveLinesLocked(); // a stranger may have been held back only by this known waiter
        return Outcome::Busy;
    }
    return me.state == Waiter::State::Admitted ? Outcome::Admitted : Outcome::Busy;
}

// On success, counted names the address to uncount later. It stays empty when there is no cap or
// no address, so undoing the share then does nothing.
bool HashGate::takeShareLocked(const std::string& address, std::string& counted)
{
    releaseHeldLocked(Clock::now());
    if (m_perAddress <= 0 || address.empty())
        return true;
    auto it = m_strangersAt.find(address);
    if (it != m_strangersAt.end() && it->second >= m_perAddress)
        return false;
    countLocked(address);
    counted = address;
    return true;
}

// Blocks for up to the wait of its line. A refusal gives a default Ticket and takes back the
// address's share; a known login is not counted at its address at all.
HashGate::Ticket HashGate::enter(bool known, const std::string& address, int rank)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stranger is counted at its address from here until its ticket ends or it gives up waiting.
    std::string counted;
    if (!known && !takeShareLocked(address, counted))
        return Ticket();
    if (admitLocked(lock, known, rank) == Outcome::Busy) {
        uncountLocked(counted);
        return Ticket();
    }
    return Ticket(this, known, std::move(counted));
}

// Goes through the same share, line and wait as a stranger in enter(), but holds no place
// afterwards. With a hashTime of 80 ms, the address stays one login closer to its cap for at least
// 80 ms, as if a hash were running.
bool HashGate::pass(const std::string& address, int rank, std::chrono::milliseconds hashTime)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string counted;
    if (!takeShareLocked(address, counted))
        return false;
    if (admitLocked(lock, false, rank) == Outcome::Busy) {
        uncountLocked(counted);
        return false;
    }
    // The place goes back at once; the address keeps counting this login while its hash would run.
    --m_running;
    --m_runningStrangers;
    if (!counted.empty()) {
        m_held.emplace_back(Clock::now() + hashTime, std::move(counted));
        std::push_heap(m_held.begin(), m_held.end(), heldLater);
    }
    serveLinesLocked();
    return true;
}

void HashGate::leave(bool known, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    if (!known)
        --m_runningStrangers;
    uncountLocked(address);
    serveLinesLocked();
}

int HashGate::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int HashGate::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_knownLine.size() + m_strangersLine.size());
}

// Clearing m_gate makes a second call harmless, so the place is given back once even when end() is
// called before the destructor.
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

// The source loses its gate, so its destructor does not give back the place that now belongs to
// this ticket.
HashGate::Ticket::Ticket(Ticket&& o) noexcept
    : m_gate(std::exchange(o.m_gate, nullptr))
    , m_known(o.m_known)
    , m_address(std::move(o.m_address))
{
}

HashGate::Ticket& HashGate::Ticket::operator=(Ticket&& o) noexcept
{
    // The place already held is given back before the new one is taken over. Without the self
    // check, assigning a ticket to itself would end it.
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
        // Set under the mutex so that a worker cannot test the condition, miss the change and then
        // sleep through the notification.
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
            // Stopping alone does not end a worker: it leaves only when the queue is empty, so
            // queued jobs still run and no caller of run() is left waiting.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the mutex, so other workers can take jobs meanwhile. The packaged_task
        // stores an exception in its future, so a throwing job does not end the thread.
        job();
    }
}

// Blocks until a worker has finished the job. A job that calls run() on the same runner keeps its
// worker busy while it waits, and with a single worker would wait forever.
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

// ---- CheckTimes ----

CheckTimes::CheckTimes(size_t keep, int64_t freshMs)
    : m_keep(std::max<size_t>(1, keep))
    , m_freshMs(freshMs)
{
}

void CheckTimes::add(int64_t tookMs, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_times.size() < m_keep)
        m_times.push_back(tookMs);
    else
        m_times[m_next] = tookMs;
    // Also advances while the list is filling, so it is back at 0, the oldest entry, when the list
    // is full. With m_keep at 3, the fourth time replaces the first.
    m_next = (m_next + 1) % m_keep;
    m_newestAtMs = std::max(m_newestAtMs, nowMs);
}

std::optional<int64_t> CheckTimes::draw(int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Freshness is judged by the newest entry alone: one recent time makes the older ones eligible
    // too. The empty check also keeps the index below within the list.
    if (m_times.empty() || nowMs - m_newestAtMs > m_freshMs)
        return std::nullopt;
    return m_times[randombytes_uniform(static_cast<uint32_t>(m_times.size()))];
}

// ---- KnownLogins ----

KnownLogins::KnownLogins(Store& store, int64_t maxEntries, int64_t keepSeconds)
    : m_store(store)
    , m_maxEntries(std::max<int64_t>(1, maxEntries))
    , m_keepSeconds(keepSeconds)
{
    prune(static_cast<int64_t>(std::time(nullptr)));
}

void KnownLogins::prune(int64_t now)
{
    m_store.pruneKnownLogins(now - m_keepSeconds, m_maxEntries);
}

bool KnownLogins::known(int64_t userId, const std::string& address, int64_t now)
{
    // The store is asked before userId is tested, so an id of zero or less costs the same query
    // and then yields false. Swapping the operands would skip the query for such ids.
    return m_store.knownLogin(userId, address, now - m_keepSeconds) && userId > 0;
}

void KnownLogins::remember(const std::string& tokenDigest, int64_t userId, int64_t now, int64_t expires,
                           const std::string& address)
{
    m_store.addLogin(tokenDigest, userId, now, expires, address);
    // Old entries are pruned once every kPruneEvery logins, besides the prune at construction,
    // rather than on each login.
    if (++m_noted % kPruneEvery == 0)
        prune(now);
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

bool LoginThrottle::isLocked(std::unordered_map<std::string, Count>& map, const std::string& key, int64_t nowMs,
                             int64_t keepMs)
{
    auto it = map.find(key);
    if (it == map.end() || it->second.lockedUntilMs <= nowMs)
        return false;
    // An attempt during a lock can push its end out, but not shorten it. With 2 s left and keepMs
    // at 5000, the lock ends 5 s from now, or sooner if maxLockMs is smaller.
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
    // Delayed failures that have come due must count first, as one of them may be what sets the
    // lock asked about.
    countDueLocked(nowMs);
    if (isLocked(m_pairs, pairKey(a.name, a.address), nowMs, keepMs))
        return true;
    // A known login is spared the lock of its address, but not that of its own name and address
    // pair.
    return !a.known && isLocked(m_addresses, a.address, nowMs, keepMs);
}

void LoginThrottle::count(std::unordered_map<std::string, Count>& map, const std::string& key, int free, int64_t nowMs)
{
    if (map.size() >= m_limits.maxEntries)
        prune(map, nowMs);
    Count& c = map[key];
    // A new entry has lastMs 0 and skips this. An older one that was quiet for longer than
    // forgetMs starts again from no failures.
    if (c.lastMs != 0 && nowMs - c.lastMs > m_limits.forgetMs)
        c = Count {};
    c.failures++;
    c.lastMs = std::max(c.lastMs, nowMs);
    if (c.failures >= free) {
        // The lock doubles with each failure from the free-th on. With free at 5 and firstLockMs
        // at 1000, the fifth failure locks for 1 s, the sixth for 2 s and the seventh for 4 s, up
        // to maxLockMs. The shift is capped at 30.
        int shift = std::min(c.failures - free, 30);
        c.lockedUntilMs
            = std::max(c.lockedUntilMs, nowMs + std::min<int64_t>(m_limits.firstLockMs << shift, m_limits.maxLockMs));
    }
}

void LoginThrottle::prune(std::unordered_map<std::string, Count>& map, int64_t nowMs)
{
    // Drop what locks nothing now: first the forgotten counts, then the lower half of the counts that lock nothing
    // (so the names a flood keeps failing on keep their count among a stream of fresh ones), then, when that is not
    // enough, every unlocked one.
    for (auto it = map.begin(); it != map.end();)
        it = (nowMs - it->second.lastMs > m_limits.forgetMs) ? map.erase(it) : std::next(it);
    if (map.size() < m_limits.maxEntries)
        return;
    std::vector<int> counts;
    for (const auto& kv : map)
        if (kv.second.lockedUntilMs <= nowMs)
            counts.push_back(kv.second.failures);
    if (counts.empty())
        return;
    auto mid = counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2);
    std::nth_element(counts.begin(), mid, counts.end());
    // The cut is the upper median, and counts equal to it go too. Unlocked counts 1, 1, 2, 5 give
    // a cut of 2 and leave only the 5; if all are equal, all go.
    const int cut = *mid;
    for (auto it = map.begin(); it != map.end();)
        it = (it->second.lockedUntilMs <= nowMs && it->second.failures <= cut) ? map.erase(it) : std::next(it);
    if (map.size() < m_limits.maxEntries)
        return;
    for (auto it = map.begin(); it != map.end();)
        it = (it->second.lockedUntilMs <= nowMs) ? map.erase(it) : std::next(it);
}

void LoginThrottle::countLocked(const Attempt& a, int64_t atMs)
{
    count(m_pairs, pairKey(a.name, a.address), m_limits.pairFree, atMs);
    count(m_addresses, a.address, m_limits.addressFree, atMs);
}

void LoginThrottle::countDueLocked(int64_t nowMs)
{
    while (!m_due.empty() && m_due.begin()->first <= nowMs) {
        // Counted at the time it was due, not at nowMs, so a late call does not lengthen the lock
        // that results.
        countLocked(m_due.begin()->second, m_due.begin()->first);
        m_due.erase(m_due.begin());
    }
}

void LoginThrottle::failed(const Attempt& a, int64_t nowMs, int64_t laterMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    countDueLocked(nowMs);
    if (laterMs <= 0) {
        countLocked(a, nowMs);
        return;
    }
    // It counts on the first call at or after its time, before that call looks at anything; past the bound the
    // earliest of those waiting counts at once.
    m_due.emplace(nowMs + laterMs, a);
    while (m_due.size() > m_limits.maxEntries) {
        countLocked(m_due.begin()->second, m_due.begin()->first);
        m_due.erase(m_due.begin());
    }
}

void LoginThrottle::succeeded(const Attempt& a, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    countDueLocked(nowMs);
    // Only the pair is cleared. The address keeps its failures, so one good login does not wipe
    // out those made under other names, and failures still waiting in m_due count when their time
    // comes.
    m_pairs.erase(pairKey(a.name, a.address));
}

// Ranks an attempt by how often the name was tried from elsewhere: 10 tries of a name, 3 of them
// from this address, give 7, and a name tried only from here gives 0. HashGate serves lower ranks
// first. This attempt is counted in both maps before the subtraction, so it cancels out.
int LoginThrottle::rankAttempt(const std::string& name, const std::string& address, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string pair = pairKey(name, address);
    // These maps count attempts, not failures. The largest int as the free allowance keeps them
    // from setting locks in practice.
    count(m_names, name, std::numeric_limits<int>::max(), nowMs);
    count(m_tries, pair, std::numeric_limits<int>::max(), nowMs);
    // A pair's count may have been dropped to make room while its name's stayed, never the other way round for long.
    return std::max(0, m_names[name].failures - m_tries[pair].failures);
}

} // namespace vnxsvc
