// Password checks in a helper process of the service's own, apart from the threads and the memory that serve requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>

namespace vnxsvc {

// Checks passwords against their stored Argon2id hashes in a helper process (this executable, started again with
// kHelperFlag). Each check takes a core for a while and maps, touches and unmaps tens of MiB; done inside the
// service, those page faults and unmappings go through the address space that every request thread shares, and its
// other requests stall behind them. In a process of its own the hashing shares with the service only cores and memory
// bandwidth, and a stranger's check runs there at a lower CPU priority.
//
// The helper is started with the checker and again on the next check after it ended (killed, out of memory); a check
// it cannot answer returns nullopt and the caller checks in its own process. Callers bound how many checks run at
// once (HashGate); the helper runs at most that many of each kind. Thread-safe; the helper ends with the checker, and
// also when the service ends without a word (it reads the end of its socket).
class PasswordChecker
{
public:
    static constexpr const char* kHelperFlag = "--password-check-helper";
    // The helper's descriptor for its end of the socket.
    static constexpr int kHelperFd = 3;

    struct Options
    {
        std::string program; // the executable that serves as the helper; empty: this process's own (/proc/self/exe)
        int strangerThreads = 1; // checks of strangers' logins at once, at the lower priority
        int knownThreads = 1; // checks of known logins at once, at the normal priority
        int strangerNiceness = 10;
        std::chrono::seconds answerWithin {60}; // a check not answered by then is given up (nullopt)
    };

    explicit PasswordChecker(const Options& options);
    ~PasswordChecker();
    PasswordChecker(const PasswordChecker&) = delete;
    PasswordChecker& operator=(const PasswordChecker&) = delete;

    // Whether password matches storedHash, as the helper found; nullopt when the helper could not answer. Blocks the
    // calling thread until then.
    std::optional<bool> verify(const std::string& storedHash, const std::string& password, bool known);

    // The helper's process id, -1 while none runs; for tests and figures.
    pid_t helperPid() const;

private:
    bool startLocked();
    void readReplies();
    void endHelperLocked(std::unordered_map<uint64_t, std::promise<int>>& orphans);

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_started;
    int m_fd = -1; // this side of the helper's socket; -1 while none runs
    pid_t m_pid = -1;
    uint64_t m_nextId = 1;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_lastFailedStart {};
    std::unordered_map<uint64_t, std::promise<int>> m_pending; // 1 match, 0 no match, -1 not answered
    std::thread m_reader;
};

// For tests of the helper's confinement only: called with each check's password inside the confined helper; when it
// returns true it has set the answer itself and no hash is checked. The service's own helper has none.
using HelperProbe = std::function<bool(const std::string& password, bool& answer)>;

// Confines the calling process, all its threads, for good: no new privileges, and a seccomp filter that lets through
// only the system calls checking a hash and answering on descriptor fd need (reading and writing that socket and
// standard error, memory, locks, time, the end). It can open no file and no socket, start no program and signal no
// other process; a call outside the list ends the helper (in the sanitizer build it fails with EPERM instead, so a
// sanitizer's report still gets out). False with why when it could not.
bool enterPasswordCheckSandbox(int fd, std::string& why);

// The helper's side: starts its threads, confines itself (enterPasswordCheckSandbox; it ends at once when it cannot),
// then serves checks arriving on descriptor fd until the service closes it. Returns the exit code.
int runPasswordCheckHelper(int fd, int strangerThreads, int knownThreads, int strangerNiceness,
                           const HelperProbe& probe = {});

} // namespace vnxsvc
