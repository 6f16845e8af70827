// Protection of the login: a bound on the password hashes computed at once, and the back-off after failed logins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vnxsvc {

// Lets a few password hashes run at once (each takes tens of MiB and a core for a while); a few more logins wait in
// line up to a deadline, and the rest are turned away at once, so a flood of logins cannot use up memory, cores or
// the threads that serve other requests. Logins from a device or address that logged in before ("known") have places
// of their own beside those of strangers, with a line of their own that is served first: strangers can never take
// the kept places, so a flood of strangers' logins cannot shut out the users who have logged in before. Thread-safe;
// one instance lives as long as the service.
class HashGate
{
public:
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
    // the stranger's address has as many logins hashing or waiting as it may, or the deadline passed.
    Ticket enter(bool known = false, const std::string& address = {});

    int running() const;
    int waiting() const; // in both lines

private:
    void leave(bool known, const std::string& address);
    void uncountLocked(const std::string& address);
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
    std::unordered_map<std::string, int> m_strangersAt; // strangers hashing or waiting, by client address
    std::condition_variable m_freed;
    int m_running = 0;
    int m_runningStrangers = 0;
    int m_waiting = 0;
    int m_waitingKnown = 0;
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

// The pairs of user name and client address, and of user name and device, that logged in with a right password:
// a later login that matches one is "known". Bounded: past the limit the entries seen longest ago are dropped.
// Thread-safe; times are milliseconds of a steady clock, passed in.
class KnownLogins
{
public:
    explicit KnownLogins(size_t maxEntries = 200000, int64_t keepMs = 90LL * 24 * 3600 * 1000);

    // device: the identity the client sends for its machine; empty when it sent none.
    void remember(const std::string& name, const std::string& address, const std::string& device, int64_t nowMs);
    bool known(const std::string& name, const std::string& address, const std::string& device, int64_t nowMs);

private:
    void touch(const std::string& key, int64_t nowMs);
    bool fresh(const std::string& key, int64_t nowMs) const;

    const size_t m_maxEntries;
    const int64_t m_keepMs;
    std::mutex m_mutex;
    std::unordered_map<std::string, int64_t> m_seen; // key -> last success
};

// Slows down repeated failed logins, counted per pair of user name and client address and per client address over
// all names: a stranger's failures lock out only the stranger, and a stream of fresh names from one address soon
// stops costing a password hash. Thread-safe; times are milliseconds of a steady clock, passed in.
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

    // One login attempt. A known one (its name logged in before from this address or this device) is not held back
    // by the lock of its address, so everybody else behind a shared address (a NAT, a proxy) still gets in while
    // strangers' guesses from there are locked out; its failures also count for its pair of name and device, so
    // naming a known device does not give guesses from many addresses a free run.
    struct Attempt
    {
        std::string name, address;
        std::string device; // empty: none sent
        bool known = false;
    };

    // True while the attempt is locked out: its pair, its address (not for a known attempt), or for a known attempt
    // the pair of its name and device. With keepMs, a lock the attempt runs into lasts at least that much longer:
    // an attempt whose refusal is held back must not find, with its next attempt right after, that the lock ran out
    // while it was waiting, so attempts that keep coming keep the lock.
    bool locked(const Attempt& a, int64_t nowMs, int64_t keepMs = 0);
    void failed(const Attempt& a, int64_t nowMs);
    // A right password clears the pair's count (and that of the name and device); the address's count stays, so one
    // account cannot be used to wipe out the failures of many names.
    void succeeded(const Attempt& a);

    // A stranger's attempt with no device.
    bool locked(const std::string& name, const std::string& address, int64_t nowMs)
    {
        return locked(Attempt {name, address, {}, false}, nowMs);
    }
    void failed(const std::string& name, const std::string& address, int64_t nowMs)
    {
        failed(Attempt {name, address, {}, false}, nowMs);
    }
    void succeeded(const std::string& name, const std::string& address)
    {
        succeeded(Attempt {name, address, {}, false});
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
    static std::string pairKey(const std::string& name, const std::string& address);
    static std::string deviceKey(const std::string& name, const std::string& device);
    bool isLocked(std::unordered_map<std::string, Count>& map, const std::string& key, int64_t nowMs, int64_t keepMs);

    const Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Count> m_pairs;
    std::unordered_map<std::string, Count> m_addresses;
};

} // namespace vnxsvc
