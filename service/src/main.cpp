// varnix-service: the web service of the Varnix client, and its admin command line.
#include "Admin.h"
#include "Config.h"
#include "Crypto.h"
#include "Service.h"
#include "Store.h"
#include "Tls.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vnxsvc;

namespace {

// The HTTP library listens with a backlog of 5, so a burst of new connections (the client opens one per request)
// would see dropped SYNs and one-second retries. Find our listening socket and raise its backlog; calling listen()
// again on a listening socket only changes the backlog.
void raiseListenBacklog(int port)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == ::dirfd(dir))
            continue;
        int listening = 0;
        socklen_t len = sizeof listening;
        sockaddr_storage addr {};
        socklen_t alen = sizeof addr;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0)
            continue;
        int boundPort = -1;
        if (addr.ss_family == AF_INET)
            boundPort = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
        else if (addr.ss_family == AF_INET6)
            boundPort = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
        if (boundPort == port)
            ::listen(fd, 1024);
    }
    ::closedir(dir);
}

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

    Store store(cfg.dataDir + "/varnix.db", cfg.syncFull ? Store::Sync::Full : Store::Sync::Normal);
    store.pruneTokens(Service::now());
    Service service(store, cfg);

    httplib::SSLServer server(cfg.certFile.c_str(), cfg.keyFile.c_str());
    if (!server.is_valid()) {
        std::cerr << "varnix-service: cannot use the certificate " << cfg.certFile << " and key " << cfg.keyFile
                  << "\n";
        return 1;
    }
    const size_t threads = static_cast<size_t>(cfg.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The transport reads somewhat more than the cap, so an oversized body still gets the service's own reply.
    server.set_payload_max_length(cfg.maxBody * 4);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(10);
    server.set_tcp_nodelay(true); // small JSON replies: never wait for delayed ACKs
    service.install(server);

    int port = cfg.port;
    if (port == 0) {
        port = server.bind_to_any_port(cfg.address);
        if (port < 0) {
            std::cerr << "varnix-service: cannot listen on " << cfg.address << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(cfg.address, port)) {
        std::cerr << "varnix-service: cannot listen on " << cfg.address << ":" << port << "\n";
        return 1;
    }

    raiseListenBacklog(port);

    std::thread stopper([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    std::string host = cfg.address.find(':') != std::string::npos ? "[" + cfg.address + "]" : cfg.address;
    std::cout << "varnix-service: data folder " << cfg.dataDir << std::endl;
    std::cout << "varnix-service: certificate " << cfg.certFile << std::endl;
    std::cout << "varnix-service: listening on https://" << host << ":" << port << "/varnix/" << std::endl;
    bool ok = server.listen_after_bind();
    if (stopper.joinable()) {
        // listen ended on its own (an error): wake the signal thread so it can end too.
        ::kill(::getpid(), SIGTERM);
        stopper.join();
    }
    std::cout << "varnix-service: stopped" << std::endl;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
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
