// Bounded loopback load run of varnix-service: starts the service on a fresh data folder, then N clients post
// pack records and ask judgmentDecrypt for their own archives for a fixed time. Prints requests per second, latency
// percentiles, and checks that every acknowledged record is stored (also after a restart).
//   varnix-service-load [--clients 32] [--seconds 20] [--sync full|normal] [--fresh 1]
// --fresh 1 opens a new TLS connection for every request, as the Varnix client does (one network manager per request).
#include "ServiceProcess.h"
#include "vnxcrypto.h"

#include <QCoreApplication>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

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

std::string upperHex(size_t bytes)
{
    std::vector<uint8_t> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string s = vnxcrypto::toHex(raw.data(), raw.size());
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Worker
{
    std::vector<double> latencyMs;
    std::vector<std::string> marks;
    long packsAcked = 0, judgedOk = 0, failures = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int clients = 32, seconds = 20;
    bool fresh = false;
    QStringList extra;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients"))
            clients = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--fresh"))
            fresh = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--sync"))
            extra << "--sync" << argv[i + 1];
    }
    if (sodium_init() < 0)
        return 1;

    ServiceProcess svc(extra);
    if (!svc.start()) {
        std::fprintf(stderr, "cannot start the service:\n%s\n", qPrintable(svc.output()));
        return 1;
    }
    const int userId = svc.addUser("load", "load-password");
    const std::string ca = svc.caFile().toStdString();
    const int port = svc.port();

    std::string token;
    {
        httplib::SSLClient cli("127.0.0.1", port);
        cli.set_ca_cert_path(ca.c_str());
        cli.enable_server_certificate_verification(true);
        uint8_t block[64];
        randombytes_buf(block, sizeof block);
        const std::string key = "qarudelmivopesta#7315", pw = "load-password";
        std::vector<uint8_t> out(pw.size() + 256);
        size_t outLen = out.size();
        vnxcrypto::encipher(block, sizeof block, reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                            reinterpret_cast<const uint8_t*>(pw.data()), pw.size(), out.data(), &outLen);
        std::string body = json {
            {"clientType", "pc"},
            {"cpuId", "X"},
            {"mac", ""},
            {"password", vnxcrypto::toHex(out.data(), outLen)},
            {"userName",
             "load"}}.dump();
        auto res = cli.Post("/varnix/server/user/login", httplib::Headers {{"hash", hashOf(body)}}, body,
                            "application/json");
        json reply = res ? json::parse(res->body, nullptr, false) : json();
        if (!reply.is_object() || reply["code"] != 200) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
        token = reply["data"]["token"];
    }

    std::printf("varnix-service load: %d clients, %d s, %s, loopback port %d\n", clients, seconds,
                fresh ? "a new TLS connection per request" : "keep-alive connections", port);
    std::vector<Worker> workers(static_cast<size_t>(clients));
    std::atomic<bool> go {false};
    const auto deadline = Clock::now() + std::chrono::seconds(seconds) + std::chrono::milliseconds(200);
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = workers[static_cast<size_t>(t)];
            auto makeClient = [&] {
                auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
                c->set_ca_cert_path(ca.c_str());
                c->enable_server_certificate_verification(true);
                c->set_keep_alive(!fresh);
                c->set_tcp_nodelay(true);
                return c;
            };
            std::unique_ptr<httplib::SSLClient> cli = makeClient();
            const std::string device = "AA-BB-CC-DD-" + std::to_string(10 + t / 90) + "-" + std::to_string(10 + t % 90);
            while (!go)
                std::this_thread::yield();
            for (long n = 0; Clock::now() < deadline; ++n) {
                std::string body;
                bool pack = (n % 2 == 0) || w.marks.empty();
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
                    cli = makeClient();
                auto res = cli->Post(path, h, body, "application/json");
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                w.latencyMs.push_back(ms);
                json reply = res ? json::parse(res->body, nullptr, false) : json();
                bool ok = reply.is_object() && reply["code"] == 200;
                if (!ok)
                    ++w.failures;
                else if (pack) {
                    ++w.packsAcked;
                    w.marks.push_back(mark);
                } else {
                    ++w.judgedOk;
                }
            }
        });
    }
    auto begin = Clock::now();
    go = true;
    for (auto& th : threads)
        th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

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
    std::printf("requests: %zu in %.1f s = %.0f req/s (pack records %ld, judgments %ld, failures %ld)\n", all.size(),
                elapsed, all.size() / elapsed, acked, judged, failures);
    std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99),
                all.empty() ? 0.0 : all.back());

    long stored = svc.stats().value("pack_records");
    svc.restart();
    long afterRestart = svc.stats().value("pack_records");
    std::printf("pack records acknowledged %ld, stored %ld, after restart %ld: %s\n", acked, stored, afterRestart,
                (stored == acked && afterRestart == acked && failures == 0) ? "nothing lost" : "MISMATCH");
    svc.stop();
    return (stored == acked && afterRestart == acked && failures == 0) ? 0 : 1;
}
