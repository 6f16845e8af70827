// Protection of the login: a bound on the password hashes computed at once, and the back-off after failed logins.
#pragma once

#include "Store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vnxsvc {

// Lets a few password hashes run at once (each takes tens of MiB and a core for a while); a few more logins wait in
// line up to a deadline, and the rest are turned away at once, so a flood of logins cannot use up memory, cores or
// the threads that serve other requests. Logins of a user from an address where that user logged in before ("known")
// have places of their own beside those of strangers, with a line of their own that is served first: strangers can
// never take the kept places, so a flood of strangers' logins cannot shut out the users who have logged in before.
// The strangers' line is served in the order of a rank the caller gives (how often strangers from elsewhere tried the
// name lately: a name under attack waits behind the others), and among equal ranks in the order of arrival; a stranger
// of a lower rank who finds the line full takes the place of the waiter of the highest rank, who is turned away.
// Thread-safe; one instance lives as long as the service.
class HashGate
{
public:
    using Clock = std::chrono::steady_clock;

    // slots: places any login may use; queue and maxWait: the strangers' line. kept: further places only known logins
    // may use; keptQueue and keptWait: their line. perAddress: strangers' logins from one client address that may
    // hash or wait at once (0: no bound), so that one address cannot fill the places and the line.
    HashGate(int slots, int queue, std::chrono::milliseconds maxWait, int kept = 0, int keptQueue = 0,
             std::chrono::milliseconds keptWait = std::chrono::milliseconds(0), int perAddress = 0);

    // A place among the running hashes; it is given back when the ticket ends.
    class Ticket
    {
    public:
        Ticket() = default;
        ~Ticket();
        Ticket(Ticket&& o) noexcept;
        Ticket& operator=(Ticket&& o) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        friend class HashGate;
        Ticket(HashGate* g, bool known, std::string address)
            : m_gate(g)
            , m_known(known)
            , m_address(std::move(address))
        {
        }
        void end();
        HashGate* m_gate = nullptr;
        bool m_known = false;
        std::string m_address; // a stranger's, counted among those of its address; empty: not counted
    };

    // A ticket when a place is free now or frees up within the deadline; an empty one (busy) when the line is full,
    // the stranger's address has as many logins hashing or waiting as it may, the deadline passed, or a stranger of a
    // lower rank took its place in the line.
    Ticket enter(bool known = false, const std::string& address = {}, int rank = 0);

    // The way of a stranger's login that needs no hash (its name is no account): the same address share, line and
    // places as enter(), so it is answered alike, but a place it gets is given back at once, and its address counts it
    // for `hashTime` more, as long as the hash it stands for would have taken. True when it got a place.
    bool pass(const std::string& address, int rank, std::chrono::milliseconds hashTime);

    int running() const;
    int waiting() const; // in both lines

private:
    struct Waiter;
    using Held = std::pair<Clock::time_point, std::string>; // an address counting a passed login until then
    enum class Outcome { Admitted, Busy };
    // The order of the strangers' line: lowest rank first, then first come.
    static bool servedBefore(const Waiter* a, const Waiter* b);
    static bool heldLater(const Held& a, const Held& b);
    // Counts a stranger at its address (counted: the address, or empty when not counted); false when the address has
    // its share already.
    bool takeShareLocked(const std::string& address, std::string& counted);
    Outcome admitLocked(std::unique_lock<std::mutex>& lock, bool known, int rank);
    void leave(bool known, const std::string& address);
    void countLocked(const std::string& address);
    void uncountLocked(const std::string& address);
    void releaseHeldLocked(Clock::time_point now);
    void serveLinesLocked();
    bool strangerMayRun() const;
    bool knownMayRun() const;

    const int m_slots;
    const int m_queue;
    const std::chrono::milliseconds m_maxWait;
    const int m_kept;
    const int m_keptQueue;
    const std::chrono::milliseconds m_keptWait;
    const int m_perAddress;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, int> m_strangersAt; // strangers hashing, waiting or passed, by client address
    // Passed strangers still counted at their address, until when: a min-heap on the time.
    std::vector<Held> m_held;
    std::condition_variable m_freed;
    std::deque<Waiter*> m_knownLine; // in the order of arrival
    std::vector<Waiter*> m_strangersLine; // served lowest rank first, then in the order of arrival
    uint64_t m_arrivals = 0;
    int m_running = 0;
    int m_runningStrangers = 0;
};

// How long a stranger's password check took lately, so that a login that needs no check (its name is no account) can
// be answered after a time drawn from the same spread. Keeps the last few times; a time older than `fresh` is not
// used (the machine's load may have changed since), and then the caller checks a stand-in hash for real, which adds
// a new time. Thread-safe; times are milliseconds of a steady clock, passed in.
class CheckTimes
{
public:
    explicit CheckTimes(size_t keep = 32, int64_t freshMs = 10000);

    void add(int64_t tookMs, int64_t nowMs);
    // One of the kept times, drawn at random; nullopt when none is fresh.
    std::optional<int64_t> draw(int64_t nowMs);

private:
    const size_t m_keep;
    const int64_t m_freshMs;
    std::mutex m_mutex;
    std::vector<int64_t> m_times; // a ring of the last m_keep
    size_t m_next = 0;
    int64_t m_newestAtMs = 0;
};

// Gives the calling thread the nice value `niceness` (on Linux it belongs to the thread, not the process); nothing
// elsewhere.
void setThisThreadNiceness(int niceness);

// Runs jobs on a few threads of their own at a lower CPU priority (a higher nice value), for work that must not slow
// down the threads that serve requests. run() blocks its caller until the job is done; callers bound how many run
// at once (the HashGate does), so a job rarely waits for a thread. Ends its threads when it ends.
class LowPriorityRunner
{
public:
    LowPriorityRunner(int threads, int niceness);
    ~LowPriorityRunner();
    LowPriorityRunner(const LowPriorityRunner&) = delete;
    LowPriorityRunner& operator=(const LowPriorityRunner&) = delete;

    void run(const std::function<void()>& job);

private:
    void loop();

    const int m_niceness;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The users who logged in with a right password from a client address, kept in the store for a while (90 days): a
// later login of that user from that address is "known", also after a restart. Only the address counts: the device
// identity a client sends (a processor model code, a MAC address) is no secret, so naming it proves nothing.
// Bounded: at the start and after every kPruneEvery logins noted, the pairs not seen for the time kept go, and
// beyond maxEntries the oldest. Thread-safe (the store is); times are seconds since the epoch, passed in.
class KnownLogins
{
public:
    static constexpr unsigned kPruneEvery = 1024;

    explicit KnownLogins(Store& store, int64_t maxEntries = 200000, int64_t keepSeconds = 90LL * 24 * 3600);

    // userId 0 (no such account) is never known; it is looked up all the same, so both cases take the same time.
    bool known(int64_t userId, const std::string& address, int64_t now);
    // A right password: the login's token and the pair, in one commit of the store.
    void remember(const std::string& tokenDigest, int64_t userId, int64_t now, int64_t expires,
                  const std::string& address);

private:
    void prune(int64_t now);

    Store& m_store;
    const int64_t m_maxEntries;
    const int64_t m_keepSeconds;
    std::atomic<unsigned> m_noted {0};
};

// Slows down repeated failed logins, counted per pair of user name and client address and per client address over
// all names: a stranger's failures lock out only the stranger, and a stream of fresh names from one address soon
// stops costing a password hash. The strangers' attempts at each name from other addresses lock nothing; they rank
// the name's strangers in the line for a hash (HashGate). Thread-safe; times are milliseconds of a steady clock, passed
// in.
class LoginThrottle
{
public:
    struct Limits
    {
        int pairFree = 5; // failures of one name from one address before the first lock
        int addressFree = 20; // failures from one address, any names, before the first lock
        int64_t firstLockMs = 1000; // doubled with every further failure
        int64_t maxLockMs = 15 * 60 * 1000;
        int64_t forgetMs = 15 * 60 * 1000; // a count starts afresh after this long without failures
        size_t maxEntries = 100000; // beyond this, counts that lock nothing are dropped
    };

    LoginThrottle();
    explicit LoginThrottle(const Limits& limits);

    // One login attempt. A known one (its user logged in before from this address) is not held back by the lock of
    // its address, so everybody else behind a shared address (a NAT, a proxy) still gets in while strangers' guesses
    // from there are locked out.
    struct Attempt
    {
        std::string name, address;
        bool known = false;
    };

    // True while the attempt is locked out: its pair, or its address (not for a known attempt). With keepMs, a lock
    // the attempt runs into lasts at least that much longer: an attempt whose refusal is held back must not find,
    // with its next attempt right after, that the lock ran out while it was waiting, so attempts that keep coming
    // keep the lock.
    bool locked(const Attempt& a, int64_t nowMs, int64_t keepMs = 0);
    // A failure; with laterMs, one that counts only from laterMs after nowMs on (a refusal answered that much later
    // counts when it is answered, as a refusal after a real check would).
    void failed(const Attempt& a, int64_t nowMs, int64_t laterMs = 0);
    // A right password clears the pair's count; the address's count stays, so one account cannot be used to wipe out
    // the failures of many names.
    void succeeded(const Attempt& a, int64_t nowMs);
    // Counts a stranger's attempt at a name and returns how many attempts at that name came before it from other
    // addresses, not forgotten yet: its rank in the line for a check (HashGate). The names a flood keeps trying wait
    // behind the others from the flood's first second on, before any of its guesses has been checked; and a person who
    // tries again from her address after a refusal is not ranked down by her own attempts, while a flood's attempts,
    // each from another address, are (from one address, the locks bound how many guesses it gets).
    int rankAttempt(const std::string& name, const std::string& address, int64_t nowMs);

    // A stranger's attempt.
    bool locked(const std::string& name, const std::string& address, int64_t nowMs)
    {
        return locked(Attempt {name, address, false}, nowMs);
    }
    void failed(const std::string& name, const std::string& address, int64_t nowMs)
    {
        failed(Attempt {name, address, false}, nowMs);
    }
    void succeeded(const std::string& name, const std::string& address, int64_t nowMs)
    {
        succeeded(Attempt {name, address, false}, nowMs);
    }

private:
    struct Count
    {
        int failures = 0;
        int64_t lockedUntilMs = 0;
        int64_t lastMs = 0;
    };
    void count(std::unordered_map<std::string, Count>& map, const std::string& key, int free, int64_t nowMs);
    void prune(std::unordered_map<std::string, Count>& map, int64_t nowMs);
    void countDueLocked(int64_t nowMs);
    void countLocked(const Attempt& a, int64_t atMs);
    static std::string pairKey(const std::string& name, const std::string& address);
    bool isLocked(std::unordered_map<std::string, Count>& map, const std::string& key, int64_t nowMs, int64_t keepMs);

    const Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Count> m_pairs;
    std::unordered_map<std::string, Count> m_addresses;
    // Strangers' attempts per name, and per pair of name and address; they lock nothing (a free count none reaches).
    std::unordered_map<std::string, Count> m_names;
    std::unordered_map<std::string, Count> m_tries;
    std::multimap<int64_t, Attempt> m_due; // failures that count from a later time on
};

} // namespace vnxsvc
