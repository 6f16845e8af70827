// Bounded loopback load run of varnix-service: starts the service on a fresh data folder, then N clients post pack
// records and ask judgmentDecrypt for their own archives for a fixed time. Prints requests per second, latency
// percentiles, the service's CPU time per request, and checks that every acknowledged record is stored (also after a
// restart, or after a kill -9).
//   varnix-service-load [--clients 32] [--seconds 20] [--sync full|normal] [--fresh 1]
//                       [--idle 1000] [--idle-gap-ms 3000]
//                       [--login-flood 64] [--flood-addresses 1] [--pwhash-cost interactive]
//                       [--flood-names fresh|existing|alice] [--existing 200] [--real-user 10]
//                       [--real-user-addresses 1] [--real-user-gap 1] [--restart 1] [--first-timers 10]
//                       [--flood-first-timers 1]
//                       [--kill-after 10] [--rounds 5] [--reads 1]
//                       [--hold 10000 --hold-kind bare|partial-hello|hello --hold-addresses 40 --beyond 100
//                        --newcomer 1 --newcomer-login alternate|only|never --newcomer-requests 10]
// --fresh 1 opens a new TLS connection for every request, as the Varnix client does (one network manager per request).
// --reads 1: after 8 pack records each, the clients only ask judgmentDecrypt. --clients 0: no clients.
// --idle N holds N idle or slow connections open beside the clients (see SlowClients).
// --login-flood N adds N clients that log in with random user names as fast as they are answered, from one loopback
//   address or spread over --flood-addresses of them; the service's resident memory is reported.
// --login-flood N --flood-addresses 0 takes a new random address of 127.0.0.0/8 for every attempt.
// --flood-control 1: the control for a flood: the same clients, addresses and connections, about one attempt a second
//   each, but every login carries a wrong request hash and is refused before any password work.
// --flood-names fresh|existing|alice: what the flood's logins name: random names that are no account (the default),
//   names of --existing accounts (as harvested from a user list; 200 by default), or alice with the device identity
//   her own logins send.
// --real-user N: an account that logged in once before the flood (from 127.0.0.1, or from the flood's address when the
//   flood comes from one; with --real-user-addresses K from each of 127.0.0.1 .. 127.0.0.K) logs in N times during the
//   flood, one attempt a second (--real-user-gap S: every S seconds), from those addresses in turn, and N times right
//   after it.
// --flood-first-timers 1: with --flood-names existing, the flood also tries the names of the --first-timers.
// --restart 1: the service is restarted after the real user's first logins, before the flood.
// --first-timers N: N accounts that never logged in log in during the flood, one every few seconds, each from a fresh
//   address of its own, trying again at once after a refusal; prints how many got in within 10 s and their times.
// --idle-tcp N [--idle-rounds R]: R times, N bare TCP connections (32 per loopback address) are opened and held while
//   the clients run, the service's resident memory is read, the connections are closed, and it is read again each
//   second for 30 s.
// --kill-after S kills the service with SIGKILL S seconds into each of --rounds rounds and checks, in its database,
//   that every record acknowledged so far is stored.
// --hold N, before the clients run: N connections held for --seconds from --hold-addresses loopback addresses
//   127.5.0.x, each opened again at once when the service closes it: bare TCP, or the first 16 bytes of a TLS hello,
//   or a whole hello and then nothing (see SlowClients); --beyond M more from 127.5.0.200 once they are up;
//   --newcomer 1: meanwhile a client from 127.0.0.200 opens a new TLS connection for every request (at most 20 a
//   second), alternately logged in and not (or --newcomer-login only|never), --newcomer-requests of them or as many
//   as fit; prints how many were answered and how fast, and the service's memory during the hold and for 30 s after
//   (see HoldRun).
#include "HoldRun.h"
#include "LoadCommon.h"
#include "ServiceProcess.h"
#include "SlowClients.h"
#include "Store.h"
#include "vnxcrypto.h"

#include <QCoreApplication>
#include <QDir>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    int clients = 32, seconds = 20;
    bool fresh = false;
    QStringList extra; // to the service
    int idle = 0, idleGapMs = 3000;
    int flood = 0, floodAddresses = 1;
    bool floodControl = false;
    enum class Names { Fresh, Existing, Alice } floodNames = Names::Fresh;
    int existing = 200;
    int realUser = 0, realUserAddresses = 1, realUserGap = 1;
    bool restart = false;
    int firstTimers = 0;
    bool floodNamesFirstTimers = false; // the flood of existing names also tries the first-time users' names
    int idleTcp = 0, idleRounds = 1;
    int killAfter = 0, rounds = 1;
    bool reads = false;
    HoldOptions hold;
};

std::string strip(const std::string& body)
{
    std::string out;
    for (char c : body)
        if (c != ' ' && c != '\n')
            out.push_back(c);
    return out;
}

std::string hashOf(const std::string& body)
{
    return vnxcrypto::seededHashHex(static_cast<uint8_t>(randombytes_uniform(255)), strip(body));
}

std::string randomHex(size_t bytes)
{
    std::vector<uint8_t> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    return vnxcrypto::toHex(raw.data(), raw.size());
}

std::string upperHex(size_t bytes)
{
    std::string s = randomHex(bytes);
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string loginBody(const std::string& user, const std::string& password, const std::string& cpuId = "X",
                      const std::string& mac = "")
{
    uint8_t block[64];
    randombytes_buf(block, sizeof block);
    const std::string key = "qarudelmivopesta#7315";
    std::vector<uint8_t> out(password.size() + 256);
    size_t outLen = out.size();
    vnxcrypto::encipher(block, sizeof block, reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                        reinterpret_cast<const uint8_t*>(password.data()), password.size(), out.data(), &outLen);
    return json {{"clientType", "pc"},
                 {"cpuId", cpuId},
                 {"mac", mac},
                 {"password", vnxcrypto::toHex(out.data(), outLen)},
                 {"userName", user}}
        .dump();
}

struct Worker
{
    std::vector<double> latencyMs;
    std::vector<std::string> marks;
    long packsAcked = 0, judgedOk = 0, failures = 0;
};

// Posts pack records and judgments until the deadline or until `cut` is set (the service was killed: requests in
// flight then fail and are not counted as failures).
void runClient(Worker& w, int t, int port, const std::string& ca, bool fresh, bool reads, int userId,
               const std::string& token, Clock::time_point deadline, const std::atomic<bool>& go,
               const std::atomic<bool>& cut)
{
    std::unique_ptr<httplib::SSLClient> cli = makeClient(port, ca, !fresh);
    const std::string device = "AA-BB-CC-DD-" + std::to_string(10 + t / 90) + "-" + std::to_string(10 + t % 90);
    while (!go)
        std::this_thread::yield();
    for (long n = 0; Clock::now() < deadline && !cut; ++n) {
        std::string body;
        bool pack = reads ? w.marks.size() < 8 : (n % 2 == 0) || w.marks.empty();
        std::string mark;
        if (pack) {
            mark = upperHex(32);
            json rec = {{"beginTime", ""},
                        {"cpuid", std::to_string(userId)},
                        {"endTime", ""},
                        {"fileId", mark},
                        {"fileName", "负载 " + mark.substr(0, 8) + ".vnx"},
                        {"fileSize", "2048"},
                        {"mac", device},
                        {"macs", {device}},
                        {"permission", "1001"},
                        {"type", "0"},
                        {"uniqueSign", "load"},
                        {"userId", std::to_string(userId)},
                        {"userIds", {userId}}};
            body = rec.dump(4) + "\n";
        } else {
            mark = w.marks[randombytes_uniform(static_cast<uint32_t>(w.marks.size()))];
            body = json {{"fileId", mark}, {"mac", device}, {"vnxHash", "未计算"}}.dump();
        }
        httplib::Headers h {{"hash", hashOf(body)}, {"Authorization", "Bearer " + token}};
        const char* path = pack ? "/varnix/server/secretLog/add" : "/varnix/server/secretLog/judgmentDecrypt";
        auto start = Clock::now();
        if (fresh && n > 0)
            cli = makeClient(port, ca, false);
        auto res = cli->Post(path, h, body, "application/json");
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        json reply = res ? json::parse(res->body, nullptr, false) : json();
        bool ok = reply.is_object() && reply["code"] == 200;
        if (!ok && cut)
            break;
        w.latencyMs.push_back(ms);
        if (!ok)
            ++w.failures;
        else if (pack) {
            ++w.packsAcked;
            w.marks.push_back(mark);
        } else {
            ++w.judgedOk;
        }
    }
}

struct FloodCounts
{
    std::atomic<long> wrong {0}, locked {0}, busy {0}, refused {0}, other {0}, noReply {0};
    std::mutex mutex;
    std::vector<double> wrongMs, heldMs; // reply times: wrong password; locked or busy
};

// The identity the real user's machine sends with her logins (processor id and MAC address); not a secret.
const char* const kAliceCpu = "BFEBFBFF000906EA";
const char* const kAliceMac = "02:42:ac:11:00:99";

std::string existingName(uint32_t i)
{
    return "staff-" + std::to_string(i);
}

// A random address of 127.0.0.0/8 outside 127.0.0.x and 127.1.x.y, which the other loads use.
std::string randomLoopback()
{
    uint32_t r = randombytes_uniform(252u * 256u * 254u);
    return "127." + std::to_string(2 + r / (256u * 254u)) + "." + std::to_string((r / 254u) % 256u) + "."
        + std::to_string(1 + r % 254u);
}

// Logs in with random user names until stop; one keep-alive connection from 127.0.0.9, a new connection per attempt
// from the next of `addresses` loopback addresses (127.1.x.y), or with addresses 0 from a new random one each time.
// With control, each request carries a wrong request hash (refused before any password work), one a second.
void runFlood(int index, const Options& o, int port, const std::string& ca, const std::atomic<bool>& stop,
              FloodCounts& counts)
{
    const int clients = o.flood, addresses = o.floodAddresses;
    const bool control = o.floodControl;
    std::unique_ptr<httplib::SSLClient> cli;
    for (long n = 0; !stop; ++n) {
        const auto start = Clock::now();
        if (addresses == 0) {
            cli = makeClient(port, ca, false, randomLoopback());
        } else if (addresses == 1) {
            if (!cli)
                cli = makeClient(port, ca, true, "127.0.0.9");
        } else {
            long a = 1 + (n * clients + index) % addresses;
            cli = makeClient(port, ca, false,
                             "127.1." + std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255));
        }
        std::string body;
        switch (o.floodNames) {
        case Options::Names::Fresh:
            body = loginBody("flood-" + randomHex(6), randomHex(8));
            break;
        case Options::Names::Existing: {
            const uint32_t pick = randombytes_uniform(
                static_cast<uint32_t>(std::max(1, o.existing) + (o.floodNamesFirstTimers ? o.firstTimers : 0)));
            const int first = static_cast<int>(pick) - o.existing;
            body = loginBody(first >= 0 ? "newcomer-" + std::to_string(first) : existingName(pick), randomHex(8));
            break;
        }
        case Options::Names::Alice:
            body = loginBody("alice", randomHex(8), kAliceCpu, kAliceMac);
            break;
        }
        const auto sent = Clock::now();
        auto res = cli->Post("/varnix/server/user/login",
                             httplib::Headers {{"hash", control ? std::string(32, '0') : hashOf(body)}}, body,
                             "application/json");
        json reply = res ? json::parse(res->body, nullptr, false) : json();
        std::string msg = reply.is_object() && reply["msg"].is_string() ? reply["msg"].get<std::string>() : "";
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (control) {
            while (!stop && Clock::now() < start + std::chrono::seconds(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!res)
            ++counts.noReply;
        else if (msg == "hash校验失败")
            ++counts.refused;
        else if (msg == "用户名或密码错误")
            ++counts.wrong;
        else if (msg == "登录失败次数过多，请稍后再试")
            ++counts.locked;
        else if (msg == "服务器繁忙，请稍后再试")
            ++counts.busy;
        else
            ++counts.other;
        if (msg == "用户名或密码错误" || msg == "登录失败次数过多，请稍后再试" || msg == "服务器繁忙，请稍后再试") {
            std::lock_guard<std::mutex> lock(counts.mutex);
            (msg == "用户名或密码错误" ? counts.wrongMs : counts.heldMs).push_back(ms);
        }
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The real user's logins: each on a new connection from `address` with the device it logged in from before.
struct RealUser
{
    std::vector<std::string> addresses; // where she logged in before; her attempts take them in turn
    size_t next = 0;
    std::vector<double> duringMs, afterMs; // per attempt; negative when it failed (the reply's code then)
    std::vector<std::string> failures;

    // One login; its time in ms when it succeeded within limitMs, else -1.
    double attempt(int port, const std::string& ca, double limitMs, std::vector<double>& into)
    {
        auto cli = makeClient(port, ca, false, addresses[next++ % addresses.size()]);
        cli->set_read_timeout(static_cast<time_t>(limitMs / 1000) + 1, 0);
        std::string body = loginBody("alice", "alice-password", kAliceCpu, kAliceMac);
        auto start = Clock::now();
        auto res = cli->Post("/varnix/server/user/login", httplib::Headers {{"hash", hashOf(body)}}, body,
                             "application/json");
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        json reply = res ? json::parse(res->body, nullptr, false) : json();
        bool ok = reply.is_object() && reply["code"] == 200 && ms <= limitMs;
        if (!ok)
            failures.push_back(reply.is_object() && reply["msg"].is_string() ? reply["msg"].get<std::string>()
                                                                             : (res ? "not JSON" : "no reply"));
        into.push_back(ok ? ms : -1);
        return ok ? ms : -1;
    }

    static std::string summary(const std::vector<double>& v)
    {
        long ok = std::count_if(v.begin(), v.end(), [](double x) { return x >= 0; });
        double slowest = 0;
        for (double x : v)
            slowest = std::max(slowest, x);
        char buf[128];
        std::snprintf(buf, sizeof buf, "%ld of %zu within 5 s (slowest success %.0f ms)", ok, v.size(), slowest);
        return buf;
    }
};

// Accounts that never logged in, each logging in once during the flood from a fresh address of its own, trying again at
// once after a refusal (the service holds a refusal back a while) until it gets in or a minute has passed.
struct FirstTimers
{
    std::mutex mutex;
    std::vector<double> tookMs; // from the first attempt to the success; negative: never got in
    std::vector<int> attempts;
    std::vector<std::string> refusals;

    void run(int index, int port, const std::string& ca)
    {
        const std::string name = "newcomer-" + std::to_string(index);
        const std::string address = randomLoopback();
        const auto start = Clock::now();
        int tries = 0;
        double took = -1;
        std::vector<std::string> why;
        while (Clock::now() < start + std::chrono::seconds(60)) {
            ++tries;
            auto cli = makeClient(port, ca, false, address);
            std::string body = loginBody(name, "newcomer-password", "CPU" + std::to_string(index), "");
            auto res = cli->Post("/varnix/server/user/login", httplib::Headers {{"hash", hashOf(body)}}, body,
                                 "application/json");
            json reply = res ? json::parse(res->body, nullptr, false) : json();
            if (reply.is_object() && reply["code"] == 200) {
                took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
            why.push_back(reply.is_object() && reply["msg"].is_string() ? reply["msg"].get<std::string>()
                                                                        : (res ? "not JSON" : "no reply"));
        }
        std::lock_guard<std::mutex> lock(mutex);
        tookMs.push_back(took);
        attempts.push_back(tries);
        refusals.insert(refusals.end(), why.begin(), why.end());
    }

    std::string summary() const
    {
        long within = std::count_if(tookMs.begin(), tookMs.end(), [](double x) { return x >= 0 && x <= 10000; });
        std::vector<double> ok;
        for (double x : tookMs)
            if (x >= 0)
                ok.push_back(x);
        long tries = 0;
        for (int a : attempts)
            tries += a;
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "%ld of %zu within 10 s, %zu within 60 s, %ld attempts in all; time to get in: median %.0f ms, "
                      "max %.0f ms",
                      within, tookMs.size(), ok.size(), tries, median(ok),
                      ok.empty() ? 0.0 : *std::max_element(ok.begin(), ok.end()));
        return buf;
    }
};

int countOpenDescriptors(qint64 pid)
{
    QDir d(QStringLiteral("/proc/%1/fd").arg(pid));
    return static_cast<int>(d.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Opens `count` bare TCP connections to the service, `perAddress` from each loopback address 127.3.x.y; returns the
// descriptors that connected.
std::vector<int> openBareConnections(int port, int count, int perAddress)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int a = 1 + i / perAddress;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in src {};
        src.sin_family = AF_INET;
        src.sin_addr.s_addr = htonl((127u << 24) | (3u << 16) | (static_cast<uint32_t>(a >> 8 & 255) << 8)
                                    | static_cast<uint32_t>(a & 255));
        sockaddr_in dst {};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(static_cast<uint16_t>(port));
        dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0
            || ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
            ::close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* k = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (!std::strcmp(k, "--clients"))
            o.clients = std::max(0, v);
        else if (!std::strcmp(k, "--seconds"))
            o.seconds = std::max(1, v);
        else if (!std::strcmp(k, "--fresh"))
            o.fresh = v != 0;
        else if (!std::strcmp(k, "--idle"))
            o.idle = std::max(0, v);
        else if (!std::strcmp(k, "--idle-gap-ms"))
            o.idleGapMs = std::max(10, v);
        else if (!std::strcmp(k, "--login-flood"))
            o.flood = std::max(0, v);
        else if (!std::strcmp(k, "--flood-addresses"))
            o.floodAddresses = std::clamp(v, 0, 65000);
        else if (!std::strcmp(k, "--flood-control"))
            o.floodControl = v != 0;
        else if (!std::strcmp(k, "--flood-names")) {
            if (!std::strcmp(argv[i + 1], "existing"))
                o.floodNames = Options::Names::Existing;
            else if (!std::strcmp(argv[i + 1], "alice"))
                o.floodNames = Options::Names::Alice;
            else
                o.floodNames = Options::Names::Fresh;
        } else if (!std::strcmp(k, "--existing"))
            o.existing = std::max(1, v);
        else if (!std::strcmp(k, "--real-user"))
            o.realUser = std::max(0, v);
        else if (!std::strcmp(k, "--real-user-gap"))
            o.realUserGap = std::max(1, v);
        else if (!std::strcmp(k, "--real-user-addresses"))
            o.realUserAddresses = std::clamp(v, 1, 250);
        else if (!std::strcmp(k, "--restart"))
            o.restart = v != 0;
        else if (!std::strcmp(k, "--first-timers"))
            o.firstTimers = std::max(0, v);
        else if (!std::strcmp(k, "--flood-first-timers"))
            o.floodNamesFirstTimers = v != 0;
        else if (!std::strcmp(k, "--idle-tcp"))
            o.idleTcp = std::max(0, v);
        else if (!std::strcmp(k, "--idle-rounds"))
            o.idleRounds = std::max(1, v);
        else if (!std::strcmp(k, "--kill-after"))
            o.killAfter = std::max(0, v);
        else if (!std::strcmp(k, "--rounds"))
            o.rounds = std::max(1, v);
        else if (!std::strcmp(k, "--reads"))
            o.reads = v != 0;
        else if (!std::strcmp(k, "--hold"))
            o.hold.hold = std::max(0, v);
        else if (!std::strcmp(k, "--hold-kind")) {
            if (!SlowClients::parseHold(argv[i + 1], o.hold.kind))
                std::fprintf(stderr, "varnix-service-load: --hold-kind is bare, partial-hello or hello\n");
        } else if (!std::strcmp(k, "--hold-addresses"))
            o.hold.addresses = std::clamp(v, 1, 250);
        else if (!std::strcmp(k, "--beyond"))
            o.hold.beyond = std::max(0, v);
        else if (!std::strcmp(k, "--newcomer"))
            o.hold.newcomer = v != 0;
        else if (!std::strcmp(k, "--newcomer-login"))
            o.hold.login = !std::strcmp(argv[i + 1], "only") ? HoldOptions::Login::Only
                : !std::strcmp(argv[i + 1], "never")         ? HoldOptions::Login::Never
                                                             : HoldOptions::Login::Alternate;
        else if (!std::strcmp(k, "--newcomer-requests"))
            o.hold.newcomerRequests = std::max(0, v);
        else if (!std::strcmp(k, "--sync") || !std::strcmp(k, "--pwhash-cost"))
            o.extra << k << argv[i + 1];
        else
            std::fprintf(stderr, "varnix-service-load: unknown option %s ignored\n", k);
    }
    o.hold.seconds = o.seconds;
    return o;
}

std::string loginToken(int port, const std::string& ca)
{
    auto cli = makeClient(port, ca, false);
    std::string body = loginBody("load", "load-password");
    auto res
        = cli->Post("/varnix/server/user/login", httplib::Headers {{"hash", hashOf(body)}}, body, "application/json");
    json reply = res ? json::parse(res->body, nullptr, false) : json();
    if (!reply.is_object() || reply["code"] != 200)
        return {};
    return reply["data"]["token"];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(argc, argv);
    if (sodium_init() < 0)
        return 1;
    std::signal(SIGPIPE, SIG_IGN); // TLS writes to a service that was killed or closed the connection
    rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max; // every idle connection takes a descriptor here too
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }

    ServiceProcess svc(o.extra);
    if (!svc.start()) {
        std::fprintf(stderr, "cannot start the service:\n%s\n", qPrintable(svc.output()));
        return 1;
    }
    const int userId = svc.addUser("load", "load-password");
    const std::string ca = svc.caFile().toStdString();
    const std::string token = loginToken(svc.port(), ca);
    if (token.empty()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    RealUser real;
    if (o.realUser > 0) {
        if (o.flood > 0 && o.floodAddresses == 1)
            real.addresses = {"127.0.0.9"};
        else
            for (int i = 0; i < o.realUserAddresses; ++i)
                real.addresses.push_back("127.0.0." + std::to_string(1 + i));
        std::vector<double> first;
        if (svc.addUser("alice", "alice-password") < 0) {
            std::fprintf(stderr, "cannot add the real user\n");
            return 1;
        }
        for (size_t i = 0; i < real.addresses.size(); ++i) {
            if (real.attempt(svc.port(), ca, 60000, first) < 0) {
                std::fprintf(stderr, "the real user's first login failed\n");
                return 1;
            }
        }
        real.failures.clear();
    }
    if (o.floodNames == Options::Names::Existing) {
        for (int i = 0; i < o.existing; ++i)
            if (!svc.admin({"user", "add", "--name", QString::fromStdString(existingName(static_cast<uint32_t>(i))),
                            "--password", QString::fromStdString("staff-" + randomHex(8))})) {
                std::fprintf(stderr, "cannot add the accounts the flood names\n");
                return 1;
            }
    }
    for (int i = 0; i < o.firstTimers; ++i)
        if (svc.addUser(QString::fromStdString("newcomer-" + std::to_string(i)), "newcomer-password") < 0) {
            std::fprintf(stderr, "cannot add the first-time users\n");
            return 1;
        }
    if (o.restart) {
        if (!svc.restart()) {
            std::fprintf(stderr, "cannot restart the service:\n%s\n", qPrintable(svc.output()));
            return 1;
        }
        std::printf("the service was restarted after the real user's first logins\n");
    }

    std::printf("varnix-service load: %d clients, %d s%s, %s, loopback port %d\n", o.clients, o.seconds,
                o.rounds > 1 ? (" x " + std::to_string(o.rounds) + " rounds").c_str() : "",
                o.fresh ? "a new TLS connection per request" : "keep-alive connections", svc.port());
    if (o.hold.hold > 0)
        runHold(o.hold, svc, ca, token);

    std::unique_ptr<SlowClients> slow;
    if (o.idle > 0) {
        slow = std::make_unique<SlowClients>(svc.port(), o.idle, std::chrono::milliseconds(o.idleGapMs));
        slow->start();
        for (auto until = Clock::now() + std::chrono::seconds(20);
             slow->openNow() < o.idle * 95 / 100 && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("idle/slow connections: %ld of %d open before the clients start\n", slow->openNow(), o.idle);
    }
    const double rssBefore = memoryMiB(svc.processId(), "VmRSS");
    std::atomic<bool> floodStop {false};
    FloodCounts flood;
    std::vector<std::thread> flooders;
    for (int i = 0; i < o.flood; ++i)
        flooders.emplace_back(runFlood, i, std::cref(o), svc.port(), ca, std::cref(floodStop), std::ref(flood));
    std::atomic<double> rssPeak {rssBefore};
    std::atomic<bool> sampling {o.flood > 0};
    std::thread sampler([&, pid = svc.processId()] {
        while (sampling) {
            double r = memoryMiB(pid, "VmRSS");
            if (r > rssPeak)
                rssPeak = r;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::atomic<bool> realDuringDone {o.realUser == 0};
    std::thread realThread;
    if (o.realUser > 0) {
        realThread = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3)); // the flood is in full swing
            for (int i = 0; i < o.realUser; ++i) {
                auto start = Clock::now();
                real.attempt(svc.port(), ca, 5000, real.duringMs);
                std::this_thread::sleep_until(start + std::chrono::seconds(o.realUserGap));
            }
            realDuringDone = true;
        });
    }
    FirstTimers newcomers;
    std::vector<std::thread> newcomerThreads;
    for (int i = 0; i < o.firstTimers; ++i) {
        newcomerThreads.emplace_back([&, i] {
            std::this_thread::sleep_for(std::chrono::seconds(3 + 4 * i)); // the flood is in full swing
            newcomers.run(i, svc.port(), ca);
        });
    }
    std::thread idleThread;
    if (o.idleTcp > 0) {
        idleThread = std::thread([&, pid = svc.processId()] {
            for (int r = 0; r < o.idleRounds; ++r) {
                const int base = countOpenDescriptors(pid);
                const double rss0 = memoryMiB(pid, "VmRSS");
                std::vector<int> fds = openBareConnections(svc.port(), o.idleTcp, 32);
                int held = 0;
                for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
                    held = countOpenDescriptors(pid) - base;
                    if (held >= static_cast<int>(fds.size()) * 95 / 100)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                double rss = 0;
                for (int i = 0; i < 10; ++i) {
                    rss = std::max(rss, memoryMiB(pid, "VmRSS"));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                held = std::max(held, countOpenDescriptors(pid) - base);
                for (int fd : fds)
                    ::close(fd);
                double under150 = -1, at30 = 0;
                auto closed = Clock::now();
                for (int sec = 1; sec <= 30; ++sec) {
                    std::this_thread::sleep_until(closed + std::chrono::seconds(sec));
                    at30 = memoryMiB(pid, "VmRSS");
                    if (under150 < 0 && at30 < 150)
                        under150 = sec;
                }
                std::printf(
                    "idle round %d: RSS %.0f MiB before, %.0f MiB with %zu bare TCP connections open (%d held by "
                    "the service), %.0f MiB 30 s after closing them (under 150 MiB after %s)\n",
                    r + 1, rss0, rss, fds.size(), held, at30,
                    under150 < 0 ? "more than 30 s" : (std::to_string(int(under150)) + " s").c_str());
                std::fflush(stdout);
            }
        });
    }

    std::vector<Worker> workers(static_cast<size_t>(o.clients));
    std::vector<std::string> acknowledged;
    long lost = 0, inFlightStored = 0;
    double elapsed = 0, serviceCpu = 0;
    for (int round = 0; round < o.rounds; ++round) {
        if (round > 0 && !svc.start()) {
            std::fprintf(stderr, "cannot restart the service:\n%s\n", qPrintable(svc.output()));
            return 1;
        }
        std::atomic<bool> go {false}, cut {false};
        const auto deadline = Clock::now() + std::chrono::seconds(o.seconds) + std::chrono::milliseconds(200);
        std::vector<Worker> roundWorkers(static_cast<size_t>(o.clients));
        std::vector<std::thread> threads;
        for (int t = 0; t < o.clients; ++t)
            threads.emplace_back(runClient, std::ref(roundWorkers[static_cast<size_t>(t)]), t, svc.port(), ca, o.fresh,
                                 o.reads, userId, token, deadline, std::cref(go), std::cref(cut));
        auto begin = Clock::now();
        const double cpuBegin = svc.cpuSeconds();
        go = true;
        if (o.killAfter > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(o.killAfter));
            cut = true;
            svc.kill(); // SIGKILL: no chance to finish anything
        }
        for (auto& th : threads)
            th.join();
        elapsed += std::chrono::duration<double>(Clock::now() - begin).count();
        if (o.killAfter == 0)
            serviceCpu += svc.cpuSeconds() - cpuBegin;
        for (size_t t = 0; t < roundWorkers.size(); ++t) {
            Worker& from = roundWorkers[t];
            Worker& to = workers[t];
            to.latencyMs.insert(to.latencyMs.end(), from.latencyMs.begin(), from.latencyMs.end());
            to.packsAcked += from.packsAcked;
            to.judgedOk += from.judgedOk;
            to.failures += from.failures;
            acknowledged.insert(acknowledged.end(), from.marks.begin(), from.marks.end());
        }
        if (o.killAfter > 0) {
            // The database as the killed service left it: every acknowledged record must be there.
            vnxsvc::Store store(svc.dataDir().toStdString() + "/varnix.db");
            lost = 0;
            for (const std::string& m : acknowledged)
                lost += !store.packRecord(m);
            inFlightStored = store.counts()["pack_records"] - static_cast<long>(acknowledged.size());
            std::printf("round %d: killed after %d s; %zu acknowledged so far, %ld lost, %ld unanswered but stored\n",
                        round + 1, o.killAfter, acknowledged.size(), lost, inFlightStored);
        }
    }
    if (idleThread.joinable())
        idleThread.join();
    while (!realDuringDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto& th : newcomerThreads)
        th.join();
    floodStop = true;
    for (auto& th : flooders)
        th.join();
    if (realThread.joinable())
        realThread.join();
    for (int i = 0; i < o.realUser; ++i) { // right after the flood
        auto start = Clock::now();
        real.attempt(svc.port(), ca, 5000, real.afterMs);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(300));
    }
    sampling = false;
    sampler.join();
    const double hwm = memoryMiB(svc.processId(), "VmHWM");
    if (slow)
        slow->stop();

    std::vector<double> all;
    long acked = 0, judged = 0, failures = 0;
    for (const Worker& w : workers) {
        all.insert(all.end(), w.latencyMs.begin(), w.latencyMs.end());
        acked += w.packsAcked;
        judged += w.judgedOk;
        failures += w.failures;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * (all.size() - 1) + 0.5))];
    };
    if (o.clients > 0) {
        std::printf("requests: %zu in %.1f s = %.0f req/s (pack records %ld, judgments %ld, failures %ld)\n",
                    all.size(), elapsed, all.size() / elapsed, acked, judged, failures);
        std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99),
                    all.empty() ? 0.0 : all.back());
        if (o.killAfter == 0 && !all.empty())
            std::printf("service CPU: %.1f s, %.1f us per request\n", serviceCpu, 1e6 * serviceCpu / all.size());
    }
    if (slow)
        std::printf("idle/slow connections: %ld open at the end, %ld opened in all, %ld ended by the service\n",
                    slow->openNow(), slow->opened(), slow->closedByService());
    if (o.flood > 0) {
        std::printf("login flood%s: %d clients from %d address(es) (0: a new one per attempt): wrong password %ld, "
                    "locked %ld, busy %ld, refused for the request hash %ld, other %ld, no reply %ld\n",
                    o.floodControl ? " (control: no password work)" : "", o.flood, o.floodAddresses, flood.wrong.load(),
                    flood.locked.load(), flood.busy.load(), flood.refused.load(), flood.other.load(),
                    flood.noReply.load());
        std::printf("flood reply times: wrong password median %.0f ms (%zu), locked or busy median %.0f ms (%zu)\n",
                    median(flood.wrongMs), flood.wrongMs.size(), median(flood.heldMs), flood.heldMs.size());
        std::printf("service memory: RSS %.0f MiB before the flood, sampled peak %.0f MiB, peak of the process "
                    "(VmHWM) %.0f MiB\n",
                    rssBefore, rssPeak.load(), hwm);
    }
    if (o.firstTimers > 0) {
        std::printf("first-time users (fresh addresses, never logged in): %s\n", newcomers.summary().c_str());
        std::map<std::string, int> why;
        for (const std::string& r : newcomers.refusals)
            ++why[r];
        for (const auto& kv : why)
            std::printf("  first-time user refused %d times: %s\n", kv.second, kv.first.c_str());
    }
    if (o.realUser > 0) {
        std::string from;
        for (const std::string& a : real.addresses)
            from += (from.empty() ? "" : ", ") + a;
        std::printf("real user (from %s, logged in before): during the flood %s; right after it %s\n", from.c_str(),
                    RealUser::summary(real.duringMs).c_str(), RealUser::summary(real.afterMs).c_str());
        for (const std::string& f : real.failures)
            std::printf("  real user refused: %s\n", f.c_str());
    }

    bool ok = failures == 0;
    if (o.killAfter > 0) {
        ok = ok && lost == 0;
        std::printf("kill -9: %d rounds, %zu records acknowledged, %ld lost: %s\n", o.rounds, acknowledged.size(), lost,
                    lost == 0 ? "nothing lost" : "RECORDS LOST");
    } else {
        long stored = svc.stats().value("pack_records");
        svc.restart();
        long afterRestart = svc.stats().value("pack_records");
        ok = ok && stored == acked && afterRestart == acked;
        std::printf("pack records acknowledged %ld, stored %ld, after restart %ld: %s\n", acked, stored, afterRestart,
                    (stored == acked && afterRestart == acked) ? "nothing lost" : "MISMATCH");
    }
    svc.stop();
    return ok ? 0 : 1;
}
