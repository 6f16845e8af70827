// How the service's transport treats connections: idle and slow clients do not hold up others, deadlines are not
// extended by a trickle of bytes, a body that is too long is refused before it is sent, pipelined requests are
// answered in order, a full service makes room for newcomers from the connections that sent no request, a
// connection costs little until its TLS hello is whole, handshakes in progress are capped, and TLS below 1.2 is
// refused whatever the machine's OpenSSL policy allows.
#include "ServiceTestClient.h"
#include "TlsHello.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace svctest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A TCP connection to the service from the loopback address `source` (host order; 0 for the system's choice).
int connectTcp(int port, uint32_t source = 0)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && source != 0) {
        sockaddr_in src {};
        src.sin_family = AF_INET;
        src.sin_addr.s_addr = htonl(source);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// True once the peer has closed fd (or reset it), waiting at most `limit`.
bool closedWithin(int fd, std::chrono::milliseconds limit)
{
    pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Whether the peer has closed fd (or reset it), without waiting and whatever it sent before.
bool peerClosed(int fd)
{
    pollfd p {fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A connection from `source` that sends `first` (maybe nothing) and then waits; -1 when it cannot connect.
int openHeld(int port, uint32_t source, const std::string& first)
{
    int fd = connectTcp(port, source);
    if (fd >= 0 && !first.empty() && ::send(fd, first.data(), first.size(), MSG_NOSIGNAL) != ssize_t(first.size())) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// A TLS client on a blocking socket, for requests the ordinary client cannot make: partial, trickled, pipelined.
class TlsConn
{
public:
    struct Options
    {
        int minVersion = 0, maxVersion = 0; // 0: OpenSSL's defaults
        const char* ciphers = nullptr;
        std::string caFile;
        uint32_t source = 0; // the loopback address to connect from (host order), 0 for the system's choice
    };

    ~TlsConn()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_ctx)
            SSL_CTX_free(m_ctx);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Connects and completes the handshake; false when either fails.
    bool open(int port, const Options& o)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (o.minVersion)
            SSL_CTX_set_min_proto_version(m_ctx, o.minVersion);
        if (o.maxVersion)
            SSL_CTX_set_max_proto_version(m_ctx, o.maxVersion);
        if (o.ciphers)
            SSL_CTX_set_cipher_list(m_ctx, o.ciphers);
        if (!o.caFile.empty()) {
            SSL_CTX_load_verify_locations(m_ctx, o.caFile.c_str(), nullptr);
            SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        }
        m_fd = connectTcp(port, o.source);
        if (m_fd < 0)
            return false;
        timeval tv {0, 100 * 1000}; // reads return now and then, so callers can keep their own deadlines
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set_tlsext_host_name(m_ssl, "localhost");
        for (auto until = Clock::now() + 20s; Clock::now() < until;) {
            int rc = SSL_connect(m_ssl);
            if (rc == 1)
                return true;
            if (SSL_get_error(m_ssl, rc) != SSL_ERROR_WANT_READ)
                break;
        }
        ERR_clear_error();
        return false;
    }

    bool write(const std::string& data)
    {
        return !data.empty() && SSL_write(m_ssl, data.data(), static_cast<int>(data.size())) == int(data.size());
    }

    // Reads until done(received) holds, the peer closes, or the limit passes. closed tells whether it closed.
    template <class Done> std::string readUntil(Done done, std::chrono::milliseconds limit, bool* closed = nullptr)
    {
        std::string got;
        bool ended = false;
        for (auto until = Clock::now() + limit; !done(got) && Clock::now() < until;) {
            char buf[4096];
            int n = SSL_read(m_ssl, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (SSL_get_error(m_ssl, n) != SSL_ERROR_WANT_READ) {
                ended = true;
                break;
            }
        }
        ERR_clear_error();
        if (closed)
            *closed = ended;
        return got;
    }

    int version() const { return SSL_version(m_ssl); }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

struct Response
{
    int status = 0;
    json body;
    std::string msg() const
    {
        return body.is_object() && body["msg"].is_string() ? body["msg"].get<std::string>() : "";
    }
};

// The complete responses at the start of a received byte stream (Content-Length framed).
std::vector<Response> responses(const std::string& stream)
{
    std::vector<Response> out;
    size_t pos = 0;
    for (;;) {
        size_t end = stream.find("\r\n\r\n", pos);
        if (end == std::string::npos)
            break;
        std::string head = stream.substr(pos, end - pos);
        size_t length = 0;
        size_t cl = head.find("Content-Length: ");
        if (cl != std::string::npos)
            length = std::stoul(head.substr(cl + 16));
        if (stream.size() < end + 4 + length)
            break;
        Response r;
        r.status = std::stoi(head.substr(9, 3));
        r.body = json::parse(stream.substr(end + 4, length), nullptr, false);
        out.push_back(r);
        pos = end + 4 + length;
    }
    return out;
}

auto hasResponses(size_t n)
{
    return [n](const std::string& s) { return responses(s).size() >= n; };
}

TlsConn::Options trusting(const ServiceProcess& svc)
{
    TlsConn::Options o;
    o.caFile = svc.caFile().toStdString();
    return o;
}

class Connections : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); } // writes to connections the service closed
};

TEST_F(Connections, IdleAndSlowClientsDoNotHoldUpOthers)
{
    // A request held up by the idle and slow connections would wait for their deadline, a minute.
    ServiceProcess svc({"--request-timeout", "60"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    // Connections that finished their handshake and then send a header a byte at a time ...
    std::vector<std::unique_ptr<TlsConn>> slow;
    for (int i = 0; i < 60; ++i) {
        slow.push_back(std::make_unique<TlsConn>());
        ASSERT_TRUE(slow.back()->open(svc.port(), trusting(svc))) << i;
        ASSERT_TRUE(slow.back()->write("POST /varnix/server/notice/list HTTP/1.1\r\nHost: localhost\r\n"));
    }
    // ... and more than the service has worker threads that connect and send nothing at all.
    std::vector<int> idle;
    for (int i = 0; i < 150; ++i) {
        idle.push_back(connectTcp(svc.port()));
        ASSERT_GE(idle.back(), 0) << i;
    }
    std::atomic<bool> stop {false};
    std::thread trickle([&] {
        while (!stop) {
            for (auto& c : slow)
                c->write("X");
            std::this_thread::sleep_for(300ms);
        }
    });

    Client client(svc);
    std::chrono::milliseconds slowest {0};
    for (int i = 0; i < 10; ++i) {
        auto start = Clock::now();
        ApiReply r = client.plain("server/user/addMac", indented(json {{"mac", randomHex(8)}}));
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        EXPECT_EQ(r.code(), 200) << r.raw;
    }
    Client fresh(svc); // a new connection and handshake get through as well
    EXPECT_EQ(fresh.plain("server/notice/list", "{\n}\n").code(), 200);
    stop = true;
    trickle.join();
    for (int fd : idle)
        ::close(fd);
    EXPECT_LT(slowest, 30000ms) << "a request of a normal client waited for the idle and slow ones";
}

TEST_F(Connections, ATrickleOfBytesDoesNotExtendTheDeadline)
{
    ServiceProcess svc({"--request-timeout", "2"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    struct Case
    {
        const char* what;
        bool handshake;
        std::string first; // sent at once after the handshake
        char trickled; // then one byte every 200 ms; 0 for none
    } cases[] = {
        {"no handshake", false, "", 0},
        {"nothing after the handshake", true, "", 0},
        {"headers a byte at a time", true,
         "POST /varnix/server/notice/list HTTP/1.1\r\nHost: localhost\r\nX-Pad: ", 'a'},
        {"body a byte at a time", true,
         "POST /varnix/server/user/addMac HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000\r\n\r\n{\"mac\":\"", 'b'},
    };
    for (const Case& c : cases) {
        auto start = Clock::now();
        bool closed = false;
        if (!c.handshake) {
            int fd = connectTcp(svc.port());
            ASSERT_GE(fd, 0);
            closed = closedWithin(fd, 20000ms);
            ::close(fd);
        } else {
            TlsConn conn;
            ASSERT_TRUE(conn.open(svc.port(), trusting(svc))) << c.what;
            if (!c.first.empty()) {
                ASSERT_TRUE(conn.write(c.first)) << c.what;
            }
            while (!closed && Clock::now() - start < 20s) {
                if (c.trickled && !conn.write(std::string(1, c.trickled)))
                    closed = true;
                else
                    conn.readUntil([](const std::string&) { return false; }, 200ms, &closed);
            }
        }
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_TRUE(closed) << c.what << ": still open after " << took.count() << " ms";
        EXPECT_LT(took, 8000ms) << c.what << ": the 2 s deadline was extended";
    }
    Client client(svc);
    EXPECT_EQ(client.plain("server/notice/list", "{\n}\n").code(), 200) << "a prompt client is served";
}

TEST_F(Connections, ABodyTooLongIsRefusedBeforeItIsSent)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    struct Case
    {
        const char* length;
        int status;
        const char* msg;
    } cases[] = {
        {"65537", 200, "请求内容过大"}, // one byte over the default cap
        {"9223372036854775808", 200, "请求内容过大"}, // 2^63
        {"18446744073709551615", 200, "请求内容过大"}, // the largest 64-bit length
        {"99999999999999999999", 400, "请求无效"}, // not a length at all
        {"-1", 400, "请求无效"},
    };
    for (const Case& c : cases) {
        TlsConn conn;
        ASSERT_TRUE(conn.open(svc.port(), trusting(svc))) << c.length;
        ASSERT_TRUE(conn.write(std::string("POST /varnix/server/user/addMac HTTP/1.1\r\nHost: localhost\r\n")
                               + "Content-Length: " + c.length + "\r\n\r\n"));
        // Nothing of the body is sent: the answer must come without it.
        std::vector<Response> got = responses(conn.readUntil(hasResponses(1), 10000ms));
        ASSERT_EQ(got.size(), 1u) << c.length << ": no answer before the body";
        EXPECT_EQ(got[0].status, c.status) << c.length;
        EXPECT_EQ(got[0].body["code"], 500) << c.length;
        EXPECT_EQ(got[0].msg(), c.msg) << c.length;
    }
}

TEST_F(Connections, PipelinedRequestsAreAnsweredInOrder)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    auto request = [](const std::string& path, const std::string& body, bool last) {
        return "POST /varnix/server/" + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
            + (last ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"
            + body;
    };
    const std::string mac = randomHex(8);
    TlsConn conn;
    ASSERT_TRUE(conn.open(svc.port(), trusting(svc)));
    ASSERT_TRUE(conn.write(request("user/addMac", indented(json {{"mac", mac}}), false)
                           + request("notice/list", "{\n}\n", false) + request("user/addMac", "{}", false)
                           + request("user/addMac", indented(json {{"mac", mac}}), true)));
    bool closed = false;
    std::vector<Response> got = responses(conn.readUntil(hasResponses(4), 20000ms, &closed));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].msg(), "设备已登记");
    EXPECT_EQ(got[1].msg(), "查询成功");
    EXPECT_TRUE(got[1].body["data"]["list"].is_array());
    EXPECT_EQ(got[2].msg(), "缺少字段: mac");
    EXPECT_EQ(got[3].msg(), "设备已登记");
    EXPECT_EQ(svc.stats().value("devices"), 1) << "the same device twice is one device";
}

TEST_F(Connections, OnlyTheChunkedTransferCodingIsApplied)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    struct Case
    {
        const char* codings; // the Transfer-Encoding field(s), each ending in CRLF
        int status; // expected HTTP status
    } cases[] = {
        {"Transfer-Encoding: gzip, chunked\r\n", 501},
        {"Transfer-Encoding: GZIP,chunked\r\n", 501},
        {"Transfer-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n", 501},
        {"Transfer-Encoding: x-custom , chunked\r\n", 501},
        {"Transfer-Encoding: chunked\r\n", 200},
        {"Transfer-Encoding: Chunked\r\n", 200},
    };
    int accepted = 0;
    for (const Case& c : cases) {
        // The body is plain JSON sent in one chunk: a service that ignored the other coding would store the device.
        const std::string body = indented(json {{"mac", randomHex(8)}});
        char size[16];
        std::snprintf(size, sizeof size, "%zx", body.size());
        TlsConn conn;
        ASSERT_TRUE(conn.open(svc.port(), trusting(svc))) << c.codings;
        ASSERT_TRUE(conn.write(std::string("POST /varnix/server/user/addMac HTTP/1.1\r\nHost: localhost\r\n")
                               + c.codings + "\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n"));
        std::vector<Response> got = responses(conn.readUntil(hasResponses(1), 10000ms));
        ASSERT_EQ(got.size(), 1u) << c.codings;
        EXPECT_EQ(got[0].status, c.status) << c.codings;
        if (c.status == 200) {
            EXPECT_EQ(got[0].msg(), "设备已登记") << c.codings;
            ++accepted;
        } else {
            EXPECT_EQ(got[0].body["code"], 500) << c.codings;
        }
    }
    EXPECT_EQ(svc.stats().value("devices"), accepted) << "only the bodies sent plainly chunked were stored";
}

uint32_t loopback(int b, int c, int d)
{
    return (127u << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
}

// What each of the process's descriptors refers to ("socket:[inode]", a path, ...).
std::vector<std::string> descriptorTargets(qint64 pid)
{
    std::vector<std::string> targets;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = ::opendir(fdDir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            char target[256] = {};
            const ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            targets.emplace_back(target, n > 0 ? static_cast<size_t>(n) : 0);
        }
        ::closedir(d);
    }
    return targets;
}

long openDescriptors(qint64 pid)
{
    return static_cast<long>(descriptorTargets(pid).size());
}

// Whether the process still holds a TCP socket whose far end is `address` (host order), read from its descriptors
// and the kernel's socket tables. The service gives a connection's place back just after it closes its socket, on
// the thread that also admits new connections, so once no socket is left, the place is free for the next one.
bool holdsSocketFrom(qint64 pid, uint32_t address)
{
    std::vector<std::string> inodes;
    for (const std::string& target : descriptorTargets(pid))
        if (target.rfind("socket:[", 0) == 0)
            inodes.push_back(target.substr(8, target.size() - 9));
    // The tables print an IPv4 address as the 32-bit word in memory order; IPv6 ones map it after ::ffff:.
    char v4[9];
    std::snprintf(v4, sizeof v4, "%08X", htonl(address));
    const std::string mapped = std::string("0000000000000000FFFF0000") + v4;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const std::string host = remote.substr(0, remote.find(':'));
            if ((host == v4 || host == mapped) && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
                return true;
        }
    }
    return false;
}

std::string postRequest(const std::string& path, const std::string& body, const std::string& token = {})
{
    return "POST /varnix/server/" + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        + (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n")
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(Connections, AFullServiceMakesRoomForNewcomersFromTheConnectionsThatSentNoRequest)
{
    const std::string hello = tlsClientHello();
    ASSERT_GT(hello.size(), 16u);
    struct Case
    {
        const char* what;
        std::string first; // what each held connection sends
        int beyond; // a stranger's connections opened after every place is taken
    } cases[] = {
        {"bare connections", "", 0},
        {"connections that sent the start of a TLS hello", hello.substr(0, 16), 0},
        {"bare connections and a stranger's more beyond the total", "", 7},
    };
    for (const Case& c : cases) {
        // 32 places in all, the last 4 of them kept for logged-in clients, 7 from one address; deadlines long
        // enough that nothing here ends by time.
        ServiceProcess svc(
            {"--max-connections", "32", "--max-connections-per-address", "7", "--request-timeout", "600"});
        ASSERT_TRUE(svc.start()) << svc.output().toStdString();
        ASSERT_GT(svc.addUser("ann", "right"), 0);
        const std::string token = Client(svc, "127.0.0.1", "127.0.12.1").token("ann", "right");
        ASSERT_EQ(token.size(), 64u);
        // The login's connection is closed, and the service lets go of it before the places are filled.
        for (auto until = Clock::now() + 30s;
             holdsSocketFrom(svc.processId(), loopback(0, 12, 1)) && Clock::now() < until;)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(holdsSocketFrom(svc.processId(), loopback(0, 12, 1)));

        // Every place but the kept ones, from four addresses; an eighth connection from one of them is closed at
        // once.
        std::vector<int> held;
        for (int i = 0; i < 28; ++i) {
            held.push_back(openHeld(svc.port(), loopback(0, 9, 1 + i / 7), c.first));
            ASSERT_GE(held.back(), 0) << c.what << " " << i;
        }
        const int eighth = connectTcp(svc.port(), loopback(0, 9, 1));
        ASSERT_GE(eighth, 0);
        EXPECT_TRUE(closedWithin(eighth, 30000ms)) << c.what << ": an eighth connection from one address stays";
        ::close(eighth);
        for (int i = 0; i < c.beyond; ++i) {
            held.push_back(openHeld(svc.port(), loopback(0, 10, 1), c.first));
            ASSERT_GE(held.back(), 0) << c.what << " " << i;
        }

        // The service accepts in the order of connecting, so each newcomer finds every place taken; the newcomers
        // before it stay connected. They are served, logged in or not.
        std::vector<std::unique_ptr<TlsConn>> newcomers;
        for (int i = 0; i < 10; ++i) {
            TlsConn::Options o = trusting(svc);
            o.source = loopback(0, 11, 1 + i);
            newcomers.push_back(std::make_unique<TlsConn>());
            TlsConn& conn = *newcomers.back();
            ASSERT_TRUE(conn.open(svc.port(), o)) << c.what << ": newcomer " << i << " was turned away";
            const bool loggedIn = i % 2 == 1;
            ASSERT_TRUE(conn.write(loggedIn ? postRequest("user/getLatelyUserList", "{\n}\n", token)
                                            : postRequest("notice/list", "{\n}\n")));
            std::vector<Response> got = responses(conn.readUntil(hasResponses(1), 30000ms));
            ASSERT_EQ(got.size(), 1u) << c.what << ": newcomer " << i << " got no answer";
            EXPECT_EQ(got[0].status, 200) << c.what << ": newcomer " << i;
            EXPECT_EQ(got[0].body["code"], 200) << c.what << ": newcomer " << i << ": " << got[0].msg();
        }
        // Each connection that came when every place was taken closed one of the held ones, which had sent no
        // request, and only those.
        const size_t made = static_cast<size_t>(c.beyond) + newcomers.size();
        auto closed = [&] { return std::count_if(held.begin(), held.end(), peerClosed); };
        for (auto until = Clock::now() + 30s; static_cast<size_t>(closed()) < made && Clock::now() < until;)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(static_cast<size_t>(closed()), made) << c.what;
        for (const auto& conn : newcomers)
            EXPECT_FALSE(peerClosed(conn->fd())) << c.what << ": a newcomer's connection was closed";
        for (int fd : held)
            ::close(fd);
    }
}

// Lets this process open as many descriptors as it may.
void raiseDescriptorLimit()
{
    rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
}

TEST_F(Connections, AConnectionCostsLittleMemoryUntilItsHelloHasArrived)
{
    raiseDescriptorLimit();
    rlimit lim {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    const int count = static_cast<int>(std::min<rlim_t>(2000, lim.rlim_cur > 200 ? lim.rlim_cur - 100 : 100));
    const std::string hello = tlsClientHello();
    struct Case
    {
        const char* what;
        std::string first;
    } cases[] = {
        {"sends nothing", ""},
        {"sends the first 16 bytes of a TLS hello", hello.substr(0, 16)},
        {"sends all of a TLS hello but its last byte", hello.substr(0, hello.size() - 1)},
    };
    for (const Case& c : cases) {
        ServiceProcess svc({"--request-timeout", "60"});
        ASSERT_TRUE(svc.start()) << svc.output().toStdString();
        const qint64 pid = svc.processId();
        EXPECT_EQ(Client(svc).plain("server/notice/list", "{\n}\n").code(), 200); // the service has warmed up
        const long before = statusKiB(pid, "VmRSS"), descriptors = openDescriptors(pid);
        std::vector<int> held;
        for (int i = 0; i < count; ++i) {
            held.push_back(openHeld(svc.port(), loopback(0, 20 + i / 5000, 1 + i / 20 % 250), c.first));
            ASSERT_GE(held.back(), 0) << c.what << " " << i;
        }
        const long accepted = descriptors + count - 8; // the warm-up connection may still be open in `descriptors`
        for (auto until = Clock::now() + 30s; openDescriptors(pid) < accepted && Clock::now() < until;)
            std::this_thread::sleep_for(20ms);
        ASSERT_GE(openDescriptors(pid), accepted) << c.what << ": the service did not accept them all";
        // The service looks at what each one sent just after accepting it; the most it uses over a second is what
        // they cost. Waiting for the rest of a hello takes no work either.
        long most = 0;
        const double cpuBefore = svc.cpuSeconds();
        for (int i = 0; i < 20; ++i, std::this_thread::sleep_for(50ms))
            most = std::max(most, statusKiB(pid, "VmRSS"));
        const double cpu = svc.cpuSeconds() - cpuBefore;
        for (int fd : held)
            ::close(fd);
        // A socket and a timer each, no TLS state and no buffers.
        EXPECT_LT(most - before, count * 8L) << "KiB for " << count << " connections that " << c.what;
        EXPECT_LT(cpu, 0.25) << "seconds of CPU over a second while " << count << " connections that " << c.what
                             << " waited";
    }
}

TEST_F(Connections, HandshakesInProgressAreCapped)
{
    // Deadlines long enough that no handshake ends by time here.
    ServiceProcess svc({"--request-timeout", "600"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    raiseDescriptorLimit();
    // Clients that send a whole hello and then nothing, 16 more than the 512 handshakes the service keeps at once,
    // from three addresses.
    const std::string hello = tlsClientHello();
    const int beyond = 16;
    std::vector<int> stalled;
    for (int i = 0; i < 512 + beyond; ++i) {
        stalled.push_back(openHeld(svc.port(), loopback(0, 30, 1 + i / 200), hello));
        ASSERT_GE(stalled.back(), 0) << i;
    }
    // Each hello is answered (or its connection closed), so every handshake has started.
    for (size_t i = 0; i < stalled.size(); ++i) {
        pollfd p {stalled[i], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << "no answer to hello " << i;
    }
    auto closed = [&] { return std::count_if(stalled.begin(), stalled.end(), peerClosed); };
    for (auto until = Clock::now() + 30s; closed() < beyond && Clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(closed(), beyond) << "one handshake ends for each beyond the cap, and only one";
    Client client(svc);
    EXPECT_EQ(client.plain("server/notice/list", "{\n}\n").code(), 200) << "a newcomer's handshake goes through";
    for (int fd : stalled)
        ::close(fd);
}

// A loopback TLS server that allows TLS 1.0 and up, to show that this machine's OpenSSL can speak TLS 1.1 at all.
class PermissiveServer
{
public:
    PermissiveServer(const std::string& cert, const std::string& key)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_VERSION);
        SSL_CTX_set_security_level(m_ctx, 0);
        SSL_CTX_set_cipher_list(m_ctx, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_use_certificate_chain_file(m_ctx, cert.c_str());
        SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM);
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            SSL_accept(ssl);
            char c;
            SSL_read(ssl, &c, 1); // until the client closes
            SSL_free(ssl);
            ::close(fd);
        });
    }
    ~PermissiveServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    int port() const { return m_port; }

private:
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(Connections, TlsBelow12IsRefusedWhateverTheMachinePolicy)
{
    // The service runs under an OpenSSL configuration that would allow TLS 1.0 and weak ciphers.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.path() + "/openssl.cnf";
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n[ssl_sect]\n"
                "system_default = system_default_sect\n[system_default_sect]\nMinProtocol = TLSv1\n"
                "CipherString = DEFAULT:@SECLEVEL=0\n");
    }
    const QByteArray before = qgetenv("OPENSSL_CONF");
    qputenv("OPENSSL_CONF", conf.toLocal8Bit());
    ServiceProcess svc;
    const bool started = svc.start();
    if (before.isNull())
        qunsetenv("OPENSSL_CONF");
    else
        qputenv("OPENSSL_CONF", before);
    ASSERT_TRUE(started) << svc.output().toStdString();

    TlsConn::Options old;
    old.minVersion = old.maxVersion = TLS1_1_VERSION;
    old.ciphers = "DEFAULT:@SECLEVEL=0";
    {
        PermissiveServer control(svc.caFile().toStdString(), svc.dataDir().toStdString() + "/tls/key.pem");
        TlsConn conn;
        if (!conn.open(control.port(), old)) {
            GTEST_SKIP() << "this machine's OpenSSL cannot speak TLS 1.1 at all, so the floor cannot be shown";
        }
    }
    TlsConn refused;
    EXPECT_FALSE(refused.open(svc.port(), old)) << "the service accepted TLS 1.1";

    TlsConn::Options current = trusting(svc);
    current.minVersion = current.maxVersion = TLS1_2_VERSION;
    TlsConn accepted;
    ASSERT_TRUE(accepted.open(svc.port(), current));
    EXPECT_EQ(accepted.version(), TLS1_2_VERSION);
}

} // namespace
