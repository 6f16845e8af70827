#include "HttpServer.h"

#include "ConnectionPlaces.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vnxsvc {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

bool Caseless::operator()(const std::string& a, const std::string& b) const
{
    return beast::iless()(a, b);
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept
{
    if (this != &o) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

namespace {

    // After a refusal sent before the body, the rest of what the client sends is read and dropped for a while, so
    // the client, which may still be writing its body, gets to read the refusal instead of a reset connection.
    constexpr uint64_t kDrainCap = 16 * 1024 * 1024;

    // The longest TLS record a client may send (16 KiB of data and 2 KiB of expansion); a longer one is refused by
    // the TLS layer.
    constexpr size_t kLargestRecord = 5 + 16384 + 2048;

    // How far the number of open connections must fall below its peak before freed memory is handed back.
    constexpr int kTrimAfterFall = 512;

    std::chrono::steady_clock::duration allowance(std::chrono::seconds base, uint64_t bytes)
    {
        return base + std::chrono::seconds(bytes / HttpServer::kMinBytesPerSecond);
    }

    std::string peerAddress(const tcp::socket& s)
    {
        beast::error_code ec;
        tcp::endpoint ep = s.remote_endpoint(ec);
        if (ec)
            return {};
        net::ip::address a = ep.address();
        if (a.is_v6() && a.to_v6().is_v4_mapped())
            a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
        return a.to_string();
    }

} // namespace

namespace {
    class Session;
}

struct HttpServer::Impl
{
    Impl(const ServerLimits& l, Handler h, Refusal r, LoggedIn in)
        : limits(l)
        , handler(std::move(h))
        , refusal(std::move(r))
        , loggedIn(std::move(in))
        , places(PlaceLimits {l.maxConnections, l.maxPerAddress, l.reserved, l.maxHandshakes})
        , tls(ssl::context::tls_server)
        , acceptor(ioc)
        , retry(ioc)
        , trimTimer(ioc)
        , workers(static_cast<size_t>(std::max(1, l.workers)))
    {
    }

    void accept();
    void trimNowAndThen();

    // Closes a connection that lost its place to another (see ConnectionPlaces), on its own strand; nothing when it
    // has ended already.
    void evict(uint64_t id);
    // Records that the session is gone; its place is free.
    void release(uint64_t id);
    // Calls f(places) under the lock that guards them.
    template <class F> auto withPlaces(F f)
    {
        std::lock_guard<std::mutex> lock(placesMutex);
        return f(places);
    }

    const ServerLimits limits;
    const Handler handler;
    const Refusal refusal;
    const LoggedIn loggedIn;

    // The places of open connections and the sessions that hold them. Declared before the event loop and the
    // workers, so they outlive the sessions that these still hold when they end.
    std::mutex placesMutex;
    ConnectionPlaces places;
    std::unordered_map<uint64_t, std::weak_ptr<Session>> sessions;
    uint64_t lastId = 0;
    int peakSinceTrim = 0; // the most connections open at once since memory was last handed back
    std::atomic<int> openNow {0}; // a copy of places.open(), read without the lock
    std::atomic<bool> trimming {false};

    ssl::context tls;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer retry; // a pause before accepting again when the process is out of descriptors
    net::steady_timer trimTimer; // gives the memory of ended connections back to the system now and then
    net::thread_pool workers;
};

void HttpServer::Impl::release(uint64_t id)
{
    std::lock_guard<std::mutex> lock(placesMutex);
    places.release(id);
    sessions.erase(id);
    openNow = places.open();
}

void HttpServer::Impl::trimNowAndThen()
{
    // When a crowd of connections ends (idle ones that time out at once, a client that drops thousands), what they
    // used sits in the allocator's free lists of many threads, which keep it from the system. Once the number open
    // has fallen well below its peak, the free memory is handed back, on a worker thread, since that can take a while
    // for a large heap. Steady churn, where about as many open as close, never triggers it: trimming holds the
    // allocator's locks, which would stall the requests being served.
    trimTimer.expires_after(std::chrono::seconds(1));
    trimTimer.async_wait([this](beast::error_code ec) {
        if (ec)
            return;
        bool fell = false;
        {
            std::lock_guard<std::mutex> lock(placesMutex);
            const int open = places.open();
            if (peakSinceTrim - open >= kTrimAfterFall) {
                fell = true;
                peakSinceTrim = open;
            }
        }
        if (fell && !trimming.exchange(true)) {
            net::post(workers, [this] {
#ifdef __GLIBC__
                ::malloc_trim(0);
#endif
                trimming = false;
            });
        }
        trimNowAndThen();
    });
}

namespace {

    enum class Codings { None, Chunked, Unsupported, Malformed };

    // What the Transfer-Encoding fields of a request ask for, over all its fields of that name: nothing, exactly
    // chunked, a coding the service does not apply, or a list that makes no sense (empty items, chunked twice).
    template <class Fields> Codings transferCodings(const Fields& req)
    {
        bool any = false, unsupported = false, malformed = false;
        int chunked = 0;
        for (const auto& f : req) {
            if (f.name() != http::field::transfer_encoding)
                continue;
            any = true;
            beast::string_view v = f.value();
            size_t pos = 0;
            for (;;) {
                size_t comma = v.find(',', pos);
                beast::string_view item = v.substr(pos, comma == beast::string_view::npos ? v.npos : comma - pos);
                while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                    item.remove_prefix(1);
                while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                    item.remove_suffix(1);
                if (item.empty())
                    malformed = true;
                else if (beast::iequals(item, "chunked"))
                    ++chunked;
                else
                    unsupported = true;
                if (comma == beast::string_view::npos)
                    break;
                pos = comma + 1;
            }
        }
        if (!any)
            return Codings::None;
        if (unsupported)
            return Codings::Unsupported;
        if (malformed || chunked != 1)
            return Codings::Malformed;
        return Codings::Chunked;
    }

    // One client connection. Owned by the asynchronous operations in flight for it (shared_from_this); every step
    // runs on the connection's strand, except the request handler, which runs on a worker thread and posts the
    // reply back to the strand.
    class Session : public std::enable_shared_from_this<Session>
    {
    public:
        Session(tcp::socket&& socket, uint64_t id, std::string peer, bool reservedOnly, HttpServer::Impl& server)
            : m_server(server)
            , m_id(id)
            , m_peer(std::move(peer))
            , m_reservedOnly(reservedOnly)
            , m_socket(std::move(socket))
            , m_strand(m_socket.get_executor())
            , m_wait(m_strand)
        {
        }

        ~Session() { m_server.release(m_id); }

        void start()
        {
            net::dispatch(m_strand, [self = shared_from_this()] { self->awaitHello(); });
        }

        // The connection lost its place to another: it ends now, whatever it was waiting for.
        void evict()
        {
            net::dispatch(m_strand, [self = shared_from_this()] {
                self->m_wait.cancel();
                if (self->m_stream)
                    return self->close();
                beast::error_code ignored;
                self->m_socket.close(ignored);
            });
        }

    private:
        beast::tcp_stream& lowest() { return beast::get_lowest_layer(*m_stream); }
        std::chrono::seconds timeout() const { return m_server.limits.requestTimeout; }

        // Until the first record of the client's handshake (its hello) has arrived whole, the connection is a bare
        // socket and a timer, and the bytes stay in the socket's buffer: the TLS state and its buffers (about
        // 150 KiB) are made only when the handshake can go on, so a crowd of connections that send nothing, or only
        // the start of a hello, costs little. The handshake's deadline counts from the accept.
        void awaitHello()
        {
            m_deadline = std::chrono::steady_clock::now() + timeout();
            m_wait.expires_at(m_deadline);
            m_wait.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (!ec && !self->m_stream) {
                    beast::error_code ignored;
                    self->m_socket.close(ignored); // ends the wait below with an error
                }
            });
            waitForHello();
        }

        enum class Hello { Incomplete, Ready, Gone };

        // Whether the socket holds the whole first record of a TLS handshake, without reading it; `whole` is the
        // number of bytes that make it whole. Bytes that are no TLS handshake record go to the TLS layer at once,
        // which refuses them.
        Hello helloState(size_t& whole)
        {
            const int fd = m_socket.native_handle();
            unsigned char head[5];
            const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0)
                return Hello::Gone; // the client closed
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return Hello::Gone;
            whole = sizeof head;
            if (n > 0 && head[0] != 22) // not a handshake record
                return Hello::Ready;
            if (n == static_cast<ssize_t>(sizeof head)) {
                whole += size_t(head[3]) << 8 | head[4];
                beast::error_code ec;
                if (whole > kLargestRecord || m_socket.available(ec) >= whole || ec)
                    return Hello::Ready;
            }
            // A client that closed after part of its hello sends nothing more that would make it whole.
            pollfd p {fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return Hello::Gone;
            return Hello::Incomplete;
        }

        // Sets the bytes the socket must hold before it counts as readable.
        void wakeAt(size_t bytes)
        {
            const int lowWater = static_cast<int>(bytes);
            if (lowWater != m_lowWater
                && ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater) == 0)
                m_lowWater = lowWater;
        }

        void waitForHello()
        {
            size_t whole = 1;
            switch (helloState(whole)) {
            case Hello::Ready:
                wakeAt(1); // the TLS layer reads whatever has come
                m_wait.cancel();
                return startTls();
            case Hello::Gone:
                return closeBare();
            case Hello::Incomplete:
                break;
            }
            // The socket wakes this connection only once the record is whole (or the client closes): the bytes that
            // wait in its buffer meanwhile do not wake it again and again. Setting the wait looks at the socket
            // again, so bytes that came since the look above count too.
            wakeAt(whole);
            m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
                if (!self->m_socket.is_open())
                    return; // the deadline passed, or the connection lost its place
                if (ec)
                    return self->closeBare();
                self->waitForHello();
            });
        }

        void closeBare()
        {
            m_wait.cancel();
            beast::error_code ignored;
            m_socket.close(ignored);
        }

        void startTls()
        {
            const uint64_t older = m_server.withPlaces([&](ConnectionPlaces& p) { return p.handshakeStarts(m_id); });
            if (older == m_id)
                return closeBare(); // too many handshakes going, and its address has its share of them
            if (older)
                m_server.evict(older);
            m_stream.emplace(beast::tcp_stream(std::move(m_socket)), m_server.tls);
            lowest().expires_at(m_deadline);
            m_stream->async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
                self->m_server.withPlaces([&](ConnectionPlaces& p) { p.handshakeEnded(self->m_id); });
                if (ec)
                    return self->close();
                self->readHeader();
            });
        }

        // After a reply on a keep-alive connection: the connection waits for its next request, and may again be
        // closed to make room for a new one meanwhile.
        void nextRequest()
        {
            m_server.withPlaces([&](ConnectionPlaces& p) { p.waitsAgain(m_id); });
            readHeader();
        }

        void readHeader()
        {
            m_parser.emplace();
            m_parser->header_limit(static_cast<std::uint32_t>(m_server.limits.maxHeader));
            m_parser->body_limit(m_server.limits.maxBody);
            // Waiting for the next request and receiving its headers share one deadline, set once.
            lowest().expires_after(timeout());
            http::async_read_header(*m_stream, m_buffer, *m_parser,
                                    [self = shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec)
                                            return self->failed(ec);
                                        self->onHeader();
                                    });
        }

        void onHeader()
        {
            const auto& req = m_parser->get();
            // The only transfer coding applied here is chunked; a body under any other coding (gzip, ...) would be
            // read as if it were plain text, so it is refused before it is read.
            switch (transferCodings(req)) {
            case Codings::None:
            case Codings::Chunked:
                break;
            case Codings::Unsupported:
                return refuse(501, "不支持的传输编码");
            case Codings::Malformed:
                return refuse(400, "请求无效");
            }
            if (m_parser->is_done())
                return process();
            if (beast::iequals(req[http::field::expect], "100-continue") && !m_parser->is_done()) {
                auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
                http::async_write(*m_stream, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
                    if (ec)
                        return self->close();
                    self->readBody();
                });
                return;
            }
            readBody();
        }

        void readBody()
        {
            uint64_t declared = m_parser->content_length().value_or(m_server.limits.maxBody);
            lowest().expires_after(allowance(timeout(), declared));
            http::async_read(*m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec)
                    return self->failed(ec);
                self->process();
            });
        }

        void failed(beast::error_code ec)
        {
            if (ec == http::error::body_limit)
                return refuse(200, "请求内容过大");
            if (isMalformed(ec))
                return refuse(400, "请求无效");
            close(); // the client left, or took too long: there is nobody to answer
        }

        static bool isMalformed(beast::error_code ec)
        {
            static const http::error kinds[]
                = {http::error::header_limit,   http::error::bad_line_ending,     http::error::bad_method,
                   http::error::bad_target,     http::error::bad_version,         http::error::bad_field,
                   http::error::bad_value,      http::error::bad_content_length,  http::error::bad_transfer_encoding,
                   http::error::bad_chunk,      http::error::bad_chunk_extension, http::error::bad_obs_fold,
                   http::error::unexpected_body};
            return std::any_of(std::begin(kinds), std::end(kinds), [&](http::error e) { return ec == e; });
        }

        void process()
        {
            if (!m_server.withPlaces([&](ConnectionPlaces& p) { return p.requestArrived(m_id); }))
                return close(); // it lost its place to a newer connection just now
            auto& msg = m_parser->get();
            HttpRequest req;
            req.method = std::string(msg.method_string());
            std::string target(msg.target());
            req.path = target.substr(0, target.find('?'));
            for (const auto& f : msg)
                req.headers.emplace(std::string(f.name_string()), std::string(f.value()));
            req.body = std::move(msg.body());
            req.peer = m_peer;
            bool keepAlive = msg.keep_alive();
            const unsigned version = msg.version();
            const bool head = msg.method() == http::verb::head;
            m_parser.reset();
            if (m_buffer.size() == 0)
                m_buffer.shrink_to_fit(); // nothing pipelined behind this request: keep no buffer while it runs

            lowest().expires_never(); // our own work has no deadline; the reply's writing gets one
            net::post(m_server.workers,
                      [self = shared_from_this(), req = std::move(req), keepAlive, version, head]() mutable {
                          HttpResponse res;
                          try {
                              if (self->m_reservedOnly && !(self->m_server.loggedIn && self->m_server.loggedIn(req))) {
                                  // The connection took a place kept for logged-in clients without a login.
                                  res = self->m_server.refusal(503, "服务器繁忙，请稍后再试");
                                  keepAlive = false;
                              } else {
                                  res = self->m_server.handler(req);
                              }
                          } catch (const std::exception& e) {
                              std::fprintf(stderr, "varnix-service: error in %s: %s\n", req.path.c_str(), e.what());
                              res = self->m_server.refusal(200, "服务器内部错误"); // like the endpoints' own
                          }
                          net::post(self->m_stream->get_executor(),
                                    [self, res = std::move(res), keepAlive, version, head]() mutable {
                                        if (res.delay.count() <= 0)
                                            return self->reply(std::move(res), keepAlive, version, head);
                                        // Held back without a thread: only the timer waits.
                                        auto delay = res.delay;
                                        self->m_wait.expires_after(delay);
                                        self->m_wait.async_wait([self, res = std::move(res), keepAlive, version,
                                                                 head](beast::error_code) mutable {
                                            self->reply(std::move(res), keepAlive, version, head);
                                        });
                                    });
                      });
        }

        template <class Message> void prepare(Message& m, const HttpResponse& res, bool keepAlive)
        {
            m.set(http::field::content_type, res.contentType);
            for (const auto& [name, value] : res.headers)
                m.set(name, value);
            m.keep_alive(keepAlive);
        }

        void reply(HttpResponse res, bool keepAlive, unsigned version, bool head)
        {
            const auto status = static_cast<http::status>(res.status);
            if (head) {
                auto m = std::make_shared<http::response<http::empty_body>>(status, version);
                prepare(*m, res, keepAlive);
                m->content_length(res.file ? res.fileSize : res.body.size());
                return send(m, 0, false);
            }
            if (res.file) {
                auto m = std::make_shared<http::response<http::file_body>>(status, version);
                prepare(*m, res, keepAlive);
                beast::file f;
                f.native_handle(res.file.release());
                beast::error_code ec;
                m->body().reset(std::move(f), ec);
                if (ec)
                    return close();
                m->prepare_payload();
                return send(m, res.fileSize, false);
            }
            auto m = std::make_shared<http::response<http::string_body>>(status, version);
            prepare(*m, res, keepAlive);
            m->body() = std::move(res.body);
            m->prepare_payload();
            send(m, m->body().size(), false);
        }

        // Writes a message; afterwards reads the next request, or ends the connection (draining it first when the
        // request was refused before its body was read).
        template <class Message> void send(std::shared_ptr<Message> m, uint64_t size, bool drainAfter)
        {
            lowest().expires_after(allowance(timeout(), size));
            http::async_write(*m_stream, *m, [self = shared_from_this(), m, drainAfter](beast::error_code ec, size_t) {
                if (ec)
                    return self->close();
                if (drainAfter)
                    return self->startDrain();
                if (m->need_eof())
                    return self->shutdown();
                self->nextRequest();
            });
        }

        void refuse(int status, const std::string& msg)
        {
            const unsigned version = m_parser && m_parser->is_header_done() ? m_parser->get().version() : 11;
            m_parser.reset();
            HttpResponse res = m_server.refusal(status, msg);
            auto m
                = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(res.status), version);
            prepare(*m, res, false);
            m->body() = std::move(res.body);
            m->prepare_payload();
            send(m, m->body().size(), true);
        }

        void startDrain()
        {
            m_buffer.clear();
            m_scratch.resize(16 * 1024);
            lowest().expires_after(timeout());
            drain();
        }

        void drain()
        {
            if (m_drained >= kDrainCap)
                return shutdown();
            m_stream->async_read_some(net::buffer(m_scratch),
                                      [self = shared_from_this()](beast::error_code ec, size_t n) {
                                          if (ec)
                                              return self->close();
                                          self->m_drained += n;
                                          self->drain();
                                      });
        }

        void shutdown()
        {
            lowest().expires_after(std::chrono::seconds(2));
            m_stream->async_shutdown([self = shared_from_this()](beast::error_code) { self->close(); });
        }

        void close()
        {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
            lowest().close();
        }

        HttpServer::Impl& m_server;
        const uint64_t m_id; // its place among the open connections
        const std::string m_peer;
        const bool m_reservedOnly; // serves only requests with a valid login
        tcp::socket m_socket; // until the client's hello has arrived; then moved into m_stream
        net::any_io_executor m_strand; // the connection's strand, where all its steps run
        net::steady_timer m_wait; // the deadline for the hello; later the wait before a held-back reply
        int m_lowWater = 1; // the socket's low-water mark for reading while the hello arrives
        std::chrono::steady_clock::time_point m_deadline;
        std::optional<beast::ssl_stream<beast::tcp_stream>> m_stream;
        beast::flat_buffer m_buffer;
        std::optional<http::request_parser<http::string_body>> m_parser;
        std::vector<char> m_scratch;
        uint64_t m_drained = 0;
    };

} // namespace

void HttpServer::Impl::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors or memory for a moment: try again shortly instead of spinning.
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        beast::error_code ignored;
        std::string peer = peerAddress(socket);
        socket.set_option(tcp::no_delay(true), ignored); // small replies: never wait for delayed ACKs
        ConnectionPlaces::Admission admission;
        std::shared_ptr<Session> session;
        {
            // The session is known by its id before the lock is let go, so that a connection that takes its place
            // at once from another thread can close it.
            std::lock_guard<std::mutex> lock(placesMutex);
            const uint64_t id = ++lastId;
            admission = places.admit(id, peer);
            if (admission.admitted) {
                session = std::make_shared<Session>(std::move(socket), id, std::move(peer), admission.keptOnly, *this);
                sessions.emplace(id, session);
            }
            openNow = places.open();
            peakSinceTrim = std::max(peakSinceTrim, places.open());
        }
        if (admission.evicted)
            evict(admission.evicted);
        if (!session) {
            // No place for it: closed at once, so the client learns it now instead of waiting for a deadline.
            socket.set_option(net::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
            return accept();
        }
        session->start();
        accept();
    });
}

void HttpServer::Impl::evict(uint64_t id)
{
    std::shared_ptr<Session> victim;
    {
        std::lock_guard<std::mutex> lock(placesMutex);
        auto it = sessions.find(id);
        if (it != sessions.end()) {
            victim = it->second.lock();
            sessions.erase(it);
        }
    }
    if (victim)
        victim->evict();
}

HttpServer::HttpServer(const ServerLimits& limits, Handler handler, Refusal refusal, LoggedIn loggedIn)
    : m_impl(std::make_unique<Impl>(limits, std::move(handler), std::move(refusal), std::move(loggedIn)))
{
    SSL_CTX* ctx = m_impl->tls.native_handle();
    m_impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    // The floor is set here, not left to the machine's OpenSSL policy, which may allow older versions.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Idle connections keep no read and write buffers.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
}

HttpServer::~HttpServer() = default;

bool HttpServer::setCertificate(const std::string& certFile, const std::string& keyFile, std::string& err)
{
    beast::error_code ec;
    m_impl->tls.use_certificate_chain_file(certFile, ec);
    if (!ec)
        m_impl->tls.use_private_key_file(keyFile, ssl::context::pem, ec);
    if (!ec && SSL_CTX_check_private_key(m_impl->tls.native_handle()) != 1)
        ec = beast::error_code(static_cast<int>(ERR_get_error()), net::error::get_ssl_category());
    if (ec) {
        err = ec.message();
        return false;
    }
    return true;
}

int HttpServer::listen(const std::string& address, int port, std::string& err)
{
    beast::error_code ec;
    net::ip::address addr = net::ip::make_address(address, ec);
    if (ec) {
        err = "not an IP address: " + address;
        return -1;
    }
    tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    tcp::acceptor& a = m_impl->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec)
        a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        a.bind(ep, ec);
    if (!ec)
        a.listen(1024, ec); // a burst of new connections (the client opens one per request) must not be dropped
    if (ec) {
        err = ec.message();
        beast::error_code ignored;
        a.close(ignored);
        return -1;
    }
    return a.local_endpoint().port();
}

void HttpServer::run()
{
    m_impl->accept();
    m_impl->trimNowAndThen();
    int n = m_impl->limits.ioThreads;
    if (n <= 0)
        n = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
    std::vector<std::thread> threads;
    for (int i = 1; i < n; ++i)
        threads.emplace_back([this] { m_impl->ioc.run(); });
    m_impl->ioc.run();
    for (auto& t : threads)
        t.join();
    // Requests that a worker is running finish (and their writes are committed); the rest are dropped.
    m_impl->workers.stop();
    m_impl->workers.join();
}

void HttpServer::stop()
{
    m_impl->ioc.stop();
}

int HttpServer::openConnections() const
{
    return m_impl->openNow;
}

} // namespace vnxsvc
