// The HTTPS transport of the service: an event loop that reads requests under deadlines and hands complete ones to
// worker threads.
#pragma once

#include "Http.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vnxsvc {

struct ServerLimits
{
    size_t maxBody = 64 * 1024; // a larger declared or sent body is refused as soon as that is known
    size_t maxHeader = 16 * 1024; // request line and header fields together
    // The TLS handshake, a request's headers, and then its body, each have to arrive within this time from when the
    // service starts waiting for them; a trickle of bytes does not extend it. A body gets one more second for every
    // kMinBytesPerSecond it declares, and so does a reply for its size.
    std::chrono::seconds requestTimeout {10};
    int workers = 64; // threads that run requests; a connection waiting for bytes holds none
    int ioThreads = 0; // threads of the event loop; 0: from the number of cores
    // Open connections at once, in all and from one client address (see ConnectionPlaces): when every place is
    // taken, a connection that is still waiting for a request is closed to make room for a new one, from the address
    // that has the most such connections; a connection beyond its address's cap, or with every place running a
    // request, is closed as soon as it is accepted. The last `reserved` places of the total are kept for clients that
    // are logged in: a connection that takes one is served only when its request carries a valid login (see
    // HttpServer::LoggedIn).
    int maxConnections = 10000;
    int maxPerAddress = 256;
    int reserved = 64;
    // Connections in their TLS handshake at once (each holds TLS state and buffers, about 150 KiB); beyond it, one of
    // the older ones is closed for each that starts, or the one that starts (see ConnectionPlaces).
    int maxHandshakes = 512;
};

// Serves HTTPS (TLS 1.2 at least) on one address. Each connection waits for bytes in the event loop without holding a
// thread, and until the first record of its handshake has arrived whole (it stays in the socket's buffer until then)
// without any TLS state or buffer either; a request is handed to a worker thread only once it is complete, and its
// reply is written before the connection's next request is read, so pipelined requests are answered in order. A body
// longer than the limit, or a length that cannot be, gets its refusal at once, before the body is read. Lifetime: make
// it, set the certificate, listen, then run() on one thread until stop() (safe from any thread); the handler must stay
// valid until run() has returned, and is called from many worker threads at once.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // The reply to a request refused before it reached the handler, or whose handler failed: a body for a message.
    using Refusal = std::function<HttpResponse(int status, const std::string& msg)>;

    static constexpr size_t kMinBytesPerSecond = 16 * 1024;

    // Whether a request carries a valid login; asked on a worker thread for connections in the reserved places.
    using LoggedIn = std::function<bool(const HttpRequest&)>;

    HttpServer(const ServerLimits& limits, Handler handler, Refusal refusal, LoggedIn loggedIn = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate chain and private key (PEM). False with a message in err.
    bool setCertificate(const std::string& certFile, const std::string& keyFile, std::string& err);
    // Binds and listens; returns the port (the chosen one for port 0), or -1 with a message in err.
    int listen(const std::string& address, int port, std::string& err);
    // Serves until stop(). Requests already running finish; those not yet started are dropped unanswered.
    void run();
    void stop();

    // Connections open now (accepted and not yet ended); for tests and figures.
    int openConnections() const;

    struct Impl; // the event loop, the TLS context and the workers, shared with the connections

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace vnxsvc
