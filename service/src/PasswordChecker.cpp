#include "PasswordChecker.h"

#include "LoginGuard.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <seccomp.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vnxsvc {

namespace {

    // A check on the wire: its number (8 bytes), whether the login is known (1), the length of the stored hash (2),
    // the hash, then the password; the reply is the number and 1 for a match, 0 for none. One message per datagram
    // (a sequenced-packet socket keeps their bounds); both ends run on one machine, so numbers go in its own order.
    constexpr size_t kHeader = 11;
    constexpr size_t kMaxMessage = 16 * 1024;
    constexpr size_t kReply = 9;

    // After a helper could not be started, the next attempt waits this long; the checks meanwhile run in-process.
    constexpr auto kRestartPause = std::chrono::seconds(1);

} // namespace

PasswordChecker::PasswordChecker(const Options& options)
    : m_options(options)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        startLocked();
    }
    m_reader = std::thread([this] { readReplies(); });
}

PasswordChecker::~PasswordChecker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR); // ends the reader's wait; it ends the helper
    }
    m_started.notify_all();
    m_reader.join();
}

bool PasswordChecker::startLocked()
{
    if (m_lastFailedStart != std::chrono::steady_clock::time_point {}
        && std::chrono::steady_clock::now() - m_lastFailedStart < kRestartPause)
        return false;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        m_lastFailedStart = std::chrono::steady_clock::now();
        return false;
    }
    const std::string program = m_options.program.empty() ? "/proc/self/exe" : m_options.program;
    std::vector<std::string> args
        = {program, PasswordChecker::kHelperFlag, std::to_string(std::max(1, m_options.strangerThreads)),
           std::to_string(std::max(1, m_options.knownThreads)), std::to_string(m_options.strangerNiceness)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The helper gets its end of the socket as descriptor 3 and no other descriptor of the service beyond the
    // standard ones (not the listener, the database or connections), and no blocked signals.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], PasswordChecker::kHelperFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, PasswordChecker::kHelperFd + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        m_lastFailedStart = std::chrono::steady_clock::now();
        std::fprintf(stderr,
                     "varnix-service: cannot start the password check helper (error %d: %s); checks run in "
                     "the service\n",
                     rc, std::strerror(rc));
        return false;
    }
    m_fd = sv[0];
    m_pid = pid;
    m_lastFailedStart = {};
    m_started.notify_all();
    return true;
}

void PasswordChecker::endHelperLocked(std::unordered_map<uint64_t, std::promise<int>>& orphans)
{
    ::close(m_fd);
    m_fd = -1;
    if (m_pid > 0) {
        // Our own child: it may still be busy with a check nobody waits for.
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    orphans.swap(m_pending);
}

void PasswordChecker::readReplies()
{
    for (;;) {
        int fd = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_started.wait(lock, [this] { return m_stopping || m_fd >= 0; });
            if (m_fd < 0)
                return;
            fd = m_fd;
        }
        unsigned char in[64];
        ssize_t n = ::recv(fd, in, sizeof in, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == static_cast<ssize_t>(kReply)) {
            uint64_t id = 0;
            std::memcpy(&id, in, sizeof id);
            std::promise<int> answer;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_pending.find(id);
                if (it != m_pending.end()) {
                    answer = std::move(it->second);
                    m_pending.erase(it);
                    found = true;
                }
            }
            if (found) // else its caller gave up waiting
                answer.set_value(in[8] == 1 ? 1 : 0);
            continue;
        }
        if (n > 0)
            continue; // no reply of ours: ignored
        // The helper ended (killed, out of memory) or the checker is ending: the checks in flight get no answer,
        // and the next check starts a new helper.
        std::unordered_map<uint64_t, std::promise<int>> orphans;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_fd == fd)
                endHelperLocked(orphans);
        }
        for (auto& kv : orphans)
            kv.second.set_value(-1);
    }
}

std::optional<bool> PasswordChecker::verify(const std::string& storedHash, const std::string& password, bool known)
{
    if (storedHash.size() > 0xFFFF || kHeader + storedHash.size() + password.size() > kMaxMessage)
        return std::nullopt;
    std::string msg(kHeader + storedHash.size() + password.size(), '\0');
    msg[8] = known ? 1 : 0;
    const uint16_t hashLen = static_cast<uint16_t>(storedHash.size());
    std::memcpy(&msg[9], &hashLen, sizeof hashLen);
    std::memcpy(&msg[kHeader], storedHash.data(), storedHash.size());
    std::memcpy(&msg[kHeader + storedHash.size()], password.data(), password.size());

    std::future<int> answer;
    uint64_t id = 0;
    bool sent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping && (m_fd >= 0 || startLocked())) {
            id = m_nextId++;
            std::memcpy(&msg[0], &id, sizeof id);
            answer = m_pending[id].get_future();
            // Never blocks: a helper that does not take its messages is as good as gone.
            ssize_t n = ::send(m_fd, msg.data(), msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            sent = n == static_cast<ssize_t>(msg.size());
            if (!sent)
                m_pending.erase(id);
        }
    }
    sodium_memzero(&msg[0], msg.size());
    if (!sent)
        return std::nullopt;
    if (answer.wait_for(m_options.answerWithin) != std::future_status::ready) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(id);
        return std::nullopt;
    }
    int r = answer.get();
    if (r < 0)
        return std::nullopt;
    return r == 1;
}

pid_t PasswordChecker::helperPid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pid;
}

// ---- the helper ----

namespace {

    struct Check
    {
        uint64_t id = 0;
        std::string hash, password;
    };

    // Checks of one kind, taken by that kind's threads in the order they came.
    struct Line
    {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Check> checks;
    };

} // namespace

bool enterPasswordCheckSandbox(int fd, std::string& why)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no_new_privs: ") + std::strerror(errno);
        return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime reads files and starts a symbolizer when it reports a fault; refused calls then fail
    // instead of ending the helper, so the report still reaches standard error.
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
#else
    const uint32_t refuse = SCMP_ACT_KILL_PROCESS;
#endif
    scmp_filter_ctx ctx = seccomp_init(refuse);
    if (!ctx) {
        why = "seccomp_init failed";
        return false;
    }
    const auto fdArg = static_cast<scmp_datum_t>(fd);
    const auto noExec = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    struct Rule
    {
        const char* name;
        std::vector<scmp_arg_cmp> args;
    };
    const std::vector<Rule> rules = {
        // Checks come and answers go on the one socket; nothing else is read or written but standard error.
        {"recvfrom", {SCMP_A0(SCMP_CMP_EQ, fdArg)}},
        {"recvmsg", {SCMP_A0(SCMP_CMP_EQ, fdArg)}},
        {"sendto", {SCMP_A0(SCMP_CMP_EQ, fdArg)}},
        {"sendmsg", {SCMP_A0(SCMP_CMP_EQ, fdArg)}},
        {"write", {SCMP_A0(SCMP_CMP_EQ, 2)}},
        {"writev", {SCMP_A0(SCMP_CMP_EQ, 2)}},
        // Memory for the hashes (tens of MiB each, mapped and unmapped per check) and the allocator; never
        // executable.
        {"mmap", {noExec}},
        {"mprotect", {noExec}},
        {"munmap", {}},
        {"mremap", {}},
        {"madvise", {}},
        {"brk", {}},
        // The threads' locks and lines, time, the end.
        {"futex", {}},
        {"sched_yield", {}},
        {"clock_gettime", {}},
        {"clock_nanosleep", {}},
        {"nanosleep", {}},
        {"restart_syscall", {}},
        {"rt_sigreturn", {}},
        {"exit", {}},
        {"exit_group", {}},
        // abort() on a broken invariant: it blocks signals and sends SIGABRT to this process alone.
        {"rt_sigprocmask", {}},
        {"rt_sigaction", {}},
        {"getpid", {}},
        {"gettid", {}},
        {"tgkill", {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))}},
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer reads the thread's signal stack before every call that does not return (the
        // helper's _Exit at its end); without it the sanitizer's own check fails and reports a fault.
        {"sigaltstack", {}},
#endif
    };
    int rc = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1); // every thread of the helper, not only this one
    for (const Rule& r : rules) {
        if (rc != 0)
            break;
        const int nr = seccomp_syscall_resolve_name(r.name);
        if (nr == __NR_SCMP_ERROR)
            continue; // not a call of this architecture
        rc = seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, nr, static_cast<unsigned>(r.args.size()), r.args.data());
    }
    if (rc == 0)
        rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) {
        why = std::string("seccomp: ") + std::strerror(-rc);
        return false;
    }
    return true;
}

int runPasswordCheckHelper(int fd, int strangerThreads, int knownThreads, int strangerNiceness,
                           const HelperProbe& probe)
{
    if (sodium_init() < 0)
        return 1;
    static Line strangers, known; // outlive the threads, which end with the process
    static std::mutex sending;
    auto reply = [fd](uint64_t id, bool match) {
        unsigned char out[kReply];
        std::memcpy(out, &id, sizeof id);
        out[8] = match ? 1 : 0;
        std::lock_guard<std::mutex> lock(sending);
        ::send(fd, out, sizeof out, MSG_NOSIGNAL);
    };
    // Every thread is made and has lowered its priority before the sandbox closes: after it, the helper can neither
    // make threads nor change priorities.
    static std::mutex startMutex;
    static std::condition_variable startCv;
    static int started = 0;
    auto serve = [reply, &probe](Line& line, int niceness) {
        if (niceness != 0)
            setThisThreadNiceness(niceness);
        {
            std::lock_guard<std::mutex> lock(startMutex);
            ++started;
        }
        startCv.notify_all();
        for (;;) {
            Check c;
            {
                std::unique_lock<std::mutex> lock(line.mutex);
                line.ready.wait(lock, [&] { return !line.checks.empty(); });
                c = std::move(line.checks.front());
                line.checks.pop_front();
            }
            bool match = false;
            if (!probe || !probe(c.password, match))
                match = crypto_pwhash_str_verify(c.hash.c_str(), c.password.data(), c.password.size()) == 0;
            sodium_memzero(c.password.data(), c.password.size());
            reply(c.id, match);
        }
    };
    const int threads = std::max(1, strangerThreads) + std::max(1, knownThreads);
    for (int i = 0; i < std::max(1, strangerThreads); ++i)
        std::thread(serve, std::ref(strangers), strangerNiceness).detach();
    for (int i = 0; i < std::max(1, knownThreads); ++i)
        std::thread(serve, std::ref(known), 0).detach();
    {
        std::unique_lock<std::mutex> lock(startMutex);
        startCv.wait(lock, [&] { return started == threads; });
    }
    std::string why;
    if (!enterPasswordCheckSandbox(fd, why)) {
        // Unconfined it would reach the service's files: no checks here, the service checks in its own process.
        std::fprintf(stderr, "varnix-service: the password check helper cannot confine itself (%s); it ends\n",
                     why.c_str());
        std::_Exit(1);
    }

    std::vector<char> buf(kMaxMessage);
    for (;;) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0); // the service closed its end or ended: checks still running have nobody to answer
        if (static_cast<size_t>(n) < kHeader)
            continue;
        Check c;
        std::memcpy(&c.id, buf.data(), sizeof c.id);
        const bool isKnown = buf[8] != 0;
        uint16_t hashLen = 0;
        std::memcpy(&hashLen, &buf[9], sizeof hashLen);
        if (kHeader + hashLen > static_cast<size_t>(n)) { // not formed by the service: answered as no match
            reply(c.id, false);
            continue;
        }
        c.hash.assign(&buf[kHeader], hashLen);
        c.password.assign(&buf[kHeader + hashLen], static_cast<size_t>(n) - kHeader - hashLen);
        sodium_memzero(buf.data(), static_cast<size_t>(n));
        Line& line = isKnown ? known : strangers;
        {
            std::lock_guard<std::mutex> lock(line.mutex);
            line.checks.push_back(std::move(c));
        }
        line.ready.notify_one();
    }
}

} // namespace vnxsvc
