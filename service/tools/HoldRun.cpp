/*
 * Measures how the service copes while many slow connections are held open: how much memory it
 * takes, and whether a client from another address still gets answers. A sampler thread watches
 * the service's memory while the held connections open and the newcomer sends its requests one at
 * a time. Results are tallied separately for requests with and without a login. After that the
 * held connections are closed, memory is followed for 30 seconds, and everything is printed.
 */
#include "HoldRun.h"

#include "LoadCommon.h"
#include "ServiceProcess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// What the newcomer's requests of one kind (with or without a login) came to.
struct Outcome
{
    // asked counts each request, answered only the successful ones, and answeredMs gets one time
    // per answered request, so failures do not affect the percentiles.
    long asked = 0, answered = 0;
    std::vector<double> answeredMs;
    std::map<std::string, long> failures; // by what went wrong

    void print(const char* what) const
    {
        // Sorted in a copy, as print is const; pct and the maximum both rely on the order.
        std::vector<double> ms = answeredMs;
        std::sort(ms.begin(), ms.end());
        auto pct = [&](double p) {
            // Picks the nearest rank without interpolating: with 100 times, p50 takes index 50
            // (49.5 + 0.5) and p99 index 98 (98.51 cut down). The min keeps the index inside the
            // list, and an empty list gives 0.
            return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(p * (ms.size() - 1) + 0.5))];
        };
        std::printf("  newcomer %s: %ld of %ld answered (%.1f %%); answered in ms: p50 %.1f  p99 %.1f  max %.1f\n",
                    what, answered, asked, asked ? 100.0 * answered / asked : 0.0, pct(0.5), pct(0.99),
                    ms.empty() ? 0.0 : ms.back());
        for (const auto& [why, n] : failures)
            std::printf("    not answered: %s x %ld\n", why.c_str(), n);
    }
};

// One request on a new TLS connection from 127.0.0.200, as the Varnix client makes each request.
void ask(int port, const std::string& ca, const std::string& token, bool loggedIn, Outcome& into)
{
    auto cli = makeClient(port, ca, false, "127.0.0.200");
    // With these timeouts a service that does not respond ends up as a counted failure instead of
    // blocking the run.
    cli->set_connection_timeout(10, 0);
    cli->set_read_timeout(10, 0);
    httplib::Headers h;
    if (loggedIn)
        h.emplace("Authorization", "Bearer " + token);
    const char* path = loggedIn ? "/varnix/server/user/getLatelyUserList" : "/varnix/server/notice/list";
    const auto start = Clock::now();
    auto res = cli->Post(path, h, "{\n}\n", "application/json");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++into.asked;
    if (!res) {
        ++into.failures["no reply: " + httplib::to_string(res.error())];
        return;
    }
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which
    // is_object then rejects. On an object, a missing "code" or "msg" reads as null and so matches
    // neither test.
    nlohmann::json reply = nlohmann::json::parse(res->body, nullptr, false);
    // Both the HTTP status and the code inside the reply must be 200; an error envelope counts as
    // a failure under its status and message.
    if (res->status == 200 && reply.is_object() && reply["code"] == 200) {
        ++into.answered;
        into.answeredMs.push_back(ms);
        return;
    }
    std::string msg = reply.is_object() && reply["msg"].is_string() ? reply["msg"].get<std::string>() : "";
    ++into.failures["HTTP " + std::to_string(res->status) + " " + msg];
}

// Waits until `held` has `want` connections open, for at most `limit`; the seconds it took, -1 when it did not.
double waitOpen(const SlowClients& held, long want, std::chrono::seconds limit)
{
    // The count is checked before the time, so a target already met returns at once with nearly 0.
    // Polling every 50 ms limits the precision of the result to about that.
    const auto start = Clock::now();
    while (held.openNow() < want) {
        if (Clock::now() - start > limit)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// Blocks for the whole run: the wait for the connections to open, up to o.seconds of holding, then
// 30 seconds of watching memory.
void runHold(const HoldOptions& o, ServiceProcess& svc, const std::string& ca, const std::string& token)
{
    const long long pid = svc.processId();
    // Read before any connection is opened, as the baseline for the later figures.
    const double rssBefore = memoryMiB(pid, "VmRSS");
    std::atomic<double> rssPeak {rssBefore};
    std::atomic<bool> sampling {true};
    // Only this thread writes rssPeak, so the separate load and store lose no update. It uses
    // locals by reference and must be joined before they go out of scope.
    std::thread sampler([&] {
        while (sampling) {
            rssPeak = std::max(rssPeak.load(), memoryMiB(pid, "VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    SlowClients held(svc.port(), o.hold, o.kind, o.addresses);
    held.start();
    // Reaching 95 % is enough, so a few refused connections do not use up the full minute: for
    // 1000 the target is 950. A shortfall is printed and the run goes on.
    const double upAfter = waitOpen(held, o.hold * 95L / 100, std::chrono::seconds(60));
    std::printf("hold: %d %s connections from %d addresses: %ld open after %.1f s (%s)\n", o.hold,
                SlowClients::holdName(o.kind), o.addresses, held.openNow(), upAfter < 0 ? 60.0 : upAfter,
                upAfter < 0 ? "fewer than 95 % within 60 s" : "95 % or more");
    std::unique_ptr<SlowClients> stranger;
    // The extra connections start only after the first wait, so they meet a service that is
    // already loaded.
    if (o.beyond > 0) {
        stranger = std::make_unique<SlowClients>(svc.port(), o.beyond, o.kind, 1, 200);
        stranger->start();
        waitOpen(*stranger, o.beyond, std::chrono::seconds(10));
        std::printf("beyond: a stranger's %d more from 127.5.0.200: %ld open\n", o.beyond, stranger->openNow());
    }
    std::fflush(stdout);

    Outcome in, out;
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    if (o.newcomer) {
        // At most 20 requests a second, one after the other.
        for (long n = 0; Clock::now() < end && (o.newcomerRequests == 0 || n < o.newcomerRequests); ++n) {
            const auto start = Clock::now();
            // Alternate sends even turns without a login and odd ones with it, starting without.
            const bool loggedIn
                = o.login == HoldOptions::Login::Only || (o.login == HoldOptions::Login::Alternate && n % 2 == 1);
            ask(svc.port(), ca, token, loggedIn, loggedIn ? in : out);
            // The pause counts from the start of the request: one that took 20 ms is followed by
            // 30 ms of sleep, one over 50 ms by none.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(50));
        }
    } else {
        std::this_thread::sleep_until(end);
    }
    // Read before stop() is called, so the numbers describe the connections while they were still
    // held.
    const long openAtEnd = held.openNow(), opened = held.opened(), closed = held.closedByService();
    const long strangerOpen = stranger ? stranger->openNow() : 0;
    sampling = false;
    sampler.join();
    // VmHWM is the kernel's own peak for the process, so it also shows spikes that fell between
    // two samples, but it covers the time before this run too.
    const double hwm = memoryMiB(pid, "VmHWM"), peak = rssPeak;
    held.stop();
    if (stranger)
        stranger->stop();

    double under150 = -1, rss = 0;
    const auto closedAt = Clock::now();
    // Runs all 30 rounds even once memory is below 150 MiB, because the last rss is printed as the
    // value after 30 s. under150 keeps the first second that qualified. Sleeping until fixed
    // points from closedAt keeps the reading time from adding up.
    for (int sec = 1; sec <= 30; ++sec) {
        std::this_thread::sleep_until(closedAt + std::chrono::seconds(sec));
        rss = memoryMiB(pid, "VmRSS");
        if (under150 < 0 && rss < 150)
            under150 = sec;
    }
    std::printf("held at the end: %ld open%s; %ld opened in all, %ld closed by the service\n", openAtEnd,
                stranger ? (", the stranger's " + std::to_string(strangerOpen)).c_str() : "", opened, closed);
    std::printf("service memory: RSS %.0f MiB before, sampled peak %.0f MiB, peak of the process (VmHWM) %.0f MiB; "
                "%.0f MiB 30 s after the held connections closed (under 150 MiB after %s)\n",
                rssBefore, peak, hwm, rss,
                under150 < 0 ? "more than 30 s" : (std::to_string(static_cast<int>(under150)) + " s").c_str());
    if (o.newcomer) {
        std::printf("newcomer from 127.0.0.200, a new TLS connection per request:\n");
        // A kind that was not asked for is left out instead of printed as a row of zeros.
        if (out.asked)
            out.print("without a login");
        if (in.asked)
            in.print("logged in");
    }
    std::fflush(stdout);
}
