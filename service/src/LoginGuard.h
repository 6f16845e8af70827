// Protection of the login: a bound on the password hashes computed at once, and the back-off after failed logins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vnxsvc {

// Lets a few password hashes run at once (each takes tens of MiB and a core for a while); a few more logins wait in
// line up to a deadline, and the rest are turned away at once, so a flood of logins cannot use up memory, cores or
// the threads that serve other requests. Thread-safe; one instance lives as long as the service.
class HashGate
{
public:
    HashGate(int slots, int queue, std::chrono::milliseconds maxWait);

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
        explicit Ticket(HashGate* g)
            : m_gate(g)
        {
        }
        HashGate* m_gate = nullptr;
    };

    // A ticket when a place is free now or frees up within the deadline; an empty one (busy) when the line is full
    // or the deadline passed.
    Ticket enter();

    int running() const;
    int waiting() const;

private:
    void leave();

    const int m_slots;
    const int m_queue;
    const std::chrono::milliseconds m_maxWait;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_running = 0;
    int m_waiting = 0;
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

    // True while the pair or the address is locked out.
    bool locked(const std::string& name, const std::string& address, int64_t nowMs);
    void failed(const std::string& name, const std::string& address, int64_t nowMs);
    // A right password clears the pair's count; the address's count stays, so one known account cannot be used to
    // wipe out the failures of many names.
    void succeeded(const std::string& name, const std::string& address);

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

    const Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Count> m_pairs;
    std::unordered_map<std::string, Count> m_addresses;
};

} // namespace vnxsvc
