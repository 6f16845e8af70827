// varnix-service: the web service of the Varnix client, and its admin command line.
#include "Admin.h"
#include "Config.h"
#include "Crypto.h"
#include "HttpServer.h"
#include "PasswordChecker.h"
#include "Service.h"
#include "Store.h"
#include "Tls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vnxsvc;

namespace {

// Every open connection takes a descriptor, and idle ones must not run the service out of them: lift the soft limit
// to the hard one (within reason), as servers do.
// Returns the limit in force afterwards.
long raiseDescriptorLimit()
{
    rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 1024;
    rlim_t want = lim.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(lim.rlim_max, 65536);
    if (lim.rlim_cur < want) {
        lim.rlim_cur = want;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    ::getrlimit(RLIMIT_NOFILE, &lim);
    return lim.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<long>(std::min<rlim_t>(lim.rlim_cur, 1 << 30));
}

// Descriptors kept out of the connections' reach: the database and its readers, files being sent, the listener.
constexpr long kSpareDescriptors = 128;

bool exists(const std::string& p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0;
}

int serve(const Config& cfg)
{
    if (!cryptoInit()) {
        std::cerr << "varnix-service: libsodium cannot be initialised\n";
        return 1;
    }
    if (::mkdir(cfg.dataDir.c_str(), 0700) != 0 && errno != EEXIST) {
        std::cerr << "varnix-service: cannot create " << cfg.dataDir << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    bool haveCert = exists(cfg.certFile), haveKey = exists(cfg.keyFile);
    if (haveCert != haveKey) {
        std::cerr << "varnix-service: " << (haveCert ? cfg.keyFile : cfg.certFile)
                  << " is missing while its partner exists; give both or neither\n";
        return 1;
    }
    if (!haveCert) {
        std::string err;
        if (!makeSelfSignedCertificate(cfg.certFile, cfg.keyFile, cfg.address, err)) {
            std::cerr << "varnix-service: cannot make a certificate: " << err << "\n";
            return 1;
        }
        std::cout << "varnix-service: made a self-signed certificate for localhost and 127.0.0.1: " << cfg.certFile
                  << " (give it to the client as its CA file)" << std::endl;
    }

    // Signals are taken by one thread with sigwait, so the server stops cleanly and the database closes.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const long descriptors = raiseDescriptorLimit();

    Store store(cfg.dataDir + "/varnix.db", cfg.syncFull ? Store::Sync::Full : Store::Sync::Normal);
    store.pruneTokens(Service::now());
    Service service(store, cfg);

    ServerLimits limits;
    limits.maxBody = cfg.maxBody;
    limits.requestTimeout = std::chrono::seconds(cfg.requestTimeout);
    limits.workers = cfg.threads;
    // The cap on connections stays below the descriptor limit, so the service always has a descriptor to accept a
    // connection with, and to close it at once when there is no place for it.
    const long fit = std::max(16L, descriptors - kSpareDescriptors);
    limits.maxConnections
        = static_cast<int>(cfg.maxConnections > 0 ? std::min<long>(cfg.maxConnections, fit) : std::min(10000L, fit));
    limits.maxPerAddress = cfg.maxPerAddress;
    limits.reserved = std::min(64, limits.maxConnections / 8); // for clients already logged in
    HttpServer server(
        limits, [&service](const HttpRequest& req) { return service.handle(req); },
        [](int status, const std::string& msg) { return Service::envelope(status, 500, msg); },
        [&service](const HttpRequest& req) { return service.loggedIn(req); });
    std::string err;
    if (!server.setCertificate(cfg.certFile, cfg.keyFile, err)) {
        std::cerr << "varnix-service: cannot use the certificate " << cfg.certFile << " and key " << cfg.keyFile << ": "
                  << err << "\n";
        return 1;
    }
    int port = server.listen(cfg.address, cfg.port, err);
    if (port < 0) {
        std::cerr << "varnix-service: cannot listen on " << cfg.address << ":" << cfg.port << ": " << err << "\n";
        return 1;
    }
    std::atomic<bool> signalled {false};
    std::thread stopper([&server, &signalled, set] {
        int sig = 0;
        sigwait(&set, &sig);
        signalled = true;
        server.stop();
    });
    std::string host = cfg.address.find(':') != std::string::npos ? "[" + cfg.address + "]" : cfg.address;
    std::cout << "varnix-service: data folder " << cfg.dataDir << std::endl;
    std::cout << "varnix-service: certificate " << cfg.certFile << std::endl;
    std::cout << "varnix-service: listening on https://" << host << ":" << port << "/varnix/" << std::endl;
    server.run();
    if (!signalled)
        ::kill(::getpid(), SIGTERM); // the server ended on its own: wake the signal thread so it can end too
    stopper.join();
    std::cout << "varnix-service: stopped" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Started again by the service as its password check helper (see PasswordChecker).
    if (argc == 5 && std::strcmp(argv[1], PasswordChecker::kHelperFlag) == 0)
        return runPasswordCheckHelper(PasswordChecker::kHelperFd, std::atoi(argv[2]), std::atoi(argv[3]),
                                      std::atoi(argv[4]));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << usageText();
            return 0;
        }
    }
    Config cfg;
    std::vector<std::string> rest;
    std::string err;
    if (!parseCommandLine(argc, argv, cfg, rest, err)) {
        std::cerr << "varnix-service: " << err << "\n" << usageText();
        return 2;
    }
    try {
        if (rest.empty() || rest[0] == "serve")
            return serve(cfg);
        return runAdmin(cfg, rest);
    } catch (const std::exception& e) {
        std::cerr << "varnix-service: " << e.what() << "\n";
        return 1;
    }
}
