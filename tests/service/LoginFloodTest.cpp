// Logins under attack, through real HTTPS on loopback addresses: who is "known" (a user at an address where she logged
// in before, also after a restart; never by the device identity a client names), what a name that is no account gets
// (the same reply, as late, and no place among the password checks), and who gets in while floods of wrong passwords
// come from everywhere. The floods are small; the full-size runs are the load tool's (service/README.md).
#include "ServiceTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace svctest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const char* const kWrong = "用户名或密码错误";
const char* const kLocked = "登录失败次数过多，请稍后再试";
const char* const kBusy = "服务器繁忙，请稍后再试";

// A loopback address of its own for every call, outside those the cases name.
std::string anyAddress()
{
    uint32_t r = randombytes_uniform(200u * 250u * 250u);
    return "127." + std::to_string(20 + r / 62500) + "." + std::to_string(r / 250 % 250) + "."
        + std::to_string(1 + r % 250);
}

// Waits until cond holds, for at most a generous while; the caller asserts the result.
template <class Cond> bool eventually(Cond cond)
{
    for (auto until = Clock::now() + 120s; !cond() && Clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    return cond();
}

// Threads that send logins until stopped, each on a new connection from a new address; counts the replies by text.
class Flood
{
public:
    Flood(ServiceProcess& svc, int threads, std::function<std::string()> name)
    {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, &svc, name] {
                while (!m_stop) {
                    ApiReply r = Client(svc, "127.0.0.1", anyAddress()).login(name(), "guess-" + randomHex(4));
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_replies[r.msg().empty() ? r.raw : r.msg()];
                }
            });
        }
    }
    ~Flood() { stop(); }
    void stop()
    {
        m_stop = true;
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }
    long count(const std::string& msg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies[msg];
    }
    long total()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        long n = 0;
        for (const auto& kv : m_replies)
            n += kv.second;
        return n;
    }
    std::map<std::string, long> replies()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies;
    }

private:
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::map<std::string, long> m_replies;
    std::vector<std::thread> m_threads;
};

// A login and how long its reply took.
ApiReply timedLogin(Client& c, const std::string& name, const std::string& password, double& ms)
{
    auto start = Clock::now();
    ApiReply r = c.login(name, password);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return r;
}

// A user who never logged in, from a new address of her own, trying again up to `attempts` times as a person does;
// the last reply.
ApiReply firstLogin(ServiceProcess& svc, const std::string& name, int attempts)
{
    Client c(svc, "127.0.0.1", anyAddress());
    ApiReply r;
    for (int attempt = 0; attempt < attempts && r.code() != 200; ++attempt)
        r = c.login(name, "right");
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- who is known ----

TEST(KnownLogin, AUserKnownAtASharedAddressStaysKnownAfterARestart)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("alice", "right"), 0);
    ASSERT_GT(svc.addUser("bob", "right"), 0);
    const std::string nat = "127.0.0.4"; // everybody behind one NAT
    ASSERT_EQ(Client(svc, "127.0.0.1", nat).login("alice", "right").code(), 200) << "alice logs in from here";
    ASSERT_TRUE(svc.restart()) << svc.output().toStdString();
    Client shared(svc, "127.0.0.1", nat); // the service listens on a new port
    int locked = 0;
    for (int i = 0; i < 60 && locked == 0; ++i)
        locked += shared.login("guess-" + randomHex(6), "wrong").msg() == kLocked;
    ASSERT_EQ(locked, 1) << "fresh names from the address lock it";
    EXPECT_EQ(shared.login("alice", "right").code(), 200) << "alice, known there before the restart, is held back";
    EXPECT_EQ(shared.login("bob", "right").msg(), kLocked) << "bob never logged in from there";
}

TEST(KnownLogin, GuessesNamingHerDeviceFromOtherAddressesAreStrangersAndNeverLockHerOut)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("alice", "right"), 0);
    // Every login of the test client names the same processor id and MAC address: hers.
    Client home(svc, "127.0.0.1", "127.0.0.10"), office(svc, "127.0.0.1", "127.0.0.11");
    ASSERT_EQ(home.login("alice", "right").code(), 200);
    ASSERT_EQ(office.login("alice", "right").code(), 200);
    for (int a = 1; a <= 4; ++a) {
        Client guesser(svc, "127.0.0.1", "127.0.7." + std::to_string(a));
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(guesser.login("alice", "guess" + std::to_string(i)).msg(), kWrong) << "address " << a;
        double ms = 0;
        ApiReply r = timedLogin(guesser, "alice", "guess", ms);
        EXPECT_EQ(r.msg(), kLocked) << "address " << a;
        EXPECT_GE(ms, 900) << "address " << a << ": a locked-out guess naming her device is answered at once";
    }
    EXPECT_EQ(home.login("alice", "right").code(), 200) << "guesses naming her device locked her out at home";
    EXPECT_EQ(office.login("alice", "right").code(), 200) << "guesses naming her device locked her out at the office";
}

TEST(KnownLogin, SheGetsInFromWhereSheLoggedInBeforeWhileGuessesAtHerNameFloodFromEverywhere)
{
    ServiceProcess svc({"--pwhash-cost", "interactive"}); // checks that take real time, so the flood fills the line
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("alice", "right"), 0);
    Client home(svc, "127.0.0.1", "127.0.0.1");
    ASSERT_EQ(home.login("alice", "right").code(), 200);
    Flood flood(svc, 24, [] { return std::string("alice"); }); // her name and her device, from new addresses
    ASSERT_TRUE(eventually([&] { return flood.count(kBusy) >= 3; })) << "the guesses never filled the line";
    for (int i = 0; i < 5; ++i) {
        ApiReply r = home.login("alice", "right");
        EXPECT_EQ(r.code(), 200) << "alice at home was turned away: " << r.raw;
    }
    flood.stop();
    EXPECT_EQ(flood.count(kWrong) + flood.count(kBusy) + flood.count(kLocked), flood.total())
        << "the guesses got in or got another reply";
}

// ---- names that are no account ----

TEST(FirstLogin, AFirstTimeUserGetsInWhileAFloodNamesNoAccounts)
{
    ServiceProcess svc({"--pwhash-cost", "interactive"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const int newcomers = 3;
    for (int i = 0; i < newcomers; ++i)
        ASSERT_GT(svc.addUser(QString("newcomer-%1").arg(i), "right"), 0);
    Flood flood(svc, 24, [] { return "nobody-" + randomHex(6); });
    ASSERT_TRUE(eventually([&] { return flood.total() >= 48; }));
    for (int i = 0; i < newcomers; ++i) {
        ApiReply r = firstLogin(svc, "newcomer-" + std::to_string(i), 3);
        EXPECT_EQ(r.code(), 200) << "newcomer " << i << " was turned away: " << r.raw;
    }
    flood.stop();
    EXPECT_GT(flood.count(kWrong), 0) << "the names that are no account got the reply of a wrong password";
    EXPECT_EQ(flood.count(kWrong) + flood.count(kBusy) + flood.count(kLocked), flood.total());
}

TEST(FirstLogin, FirstTimeUsersGetInWhileAFloodGuessesAtOtherAccounts)
{
    ServiceProcess svc({"--pwhash-cost", "interactive"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(svc.addUser(QString("staff-%1").arg(i), "secret-" + QString::fromStdString(randomHex(6))), 0);
    const int newcomers = 6;
    for (int i = 0; i < newcomers; ++i)
        ASSERT_GT(svc.addUser(QString("newcomer-%1").arg(i), "right"), 0);
    // Enough guesses that the line for checks is full nearly all the time: a login that merely comes in line finds a
    // free place in it now and then, but not for every newcomer at one of two attempts.
    Flood flood(svc, 64, [] { return "staff-" + std::to_string(randombytes_uniform(4)); });
    ASSERT_TRUE(eventually([&] { return flood.count(kBusy) >= 64; })) << "the guesses never filled the line";
    // Names tried less go first: nobody tried theirs.
    for (int i = 0; i < newcomers; ++i) {
        ApiReply r = firstLogin(svc, "newcomer-" + std::to_string(i), 2);
        EXPECT_EQ(r.code(), 200) << "newcomer " << i << " was turned away: " << r.raw;
    }
}

TEST(FirstLogin, ANameThatIsNoAccountIsAnsweredLikeAWrongPassword)
{
    ServiceProcess svc({"--pwhash-cost", "interactive"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("carol", "right"), 0);
    std::vector<double> wrong, none;
    // Each from an address of its own (no lock comes into it), one after the other, so both see the same machine.
    for (int i = 0; i < 9; ++i) {
        double ms = 0;
        Client a(svc, "127.0.0.1", "127.0.8." + std::to_string(i + 1)), b(svc, "127.0.0.1", anyAddress());
        ApiReply r = timedLogin(a, "carol", "wrong", ms);
        ASSERT_EQ(r.msg(), kWrong) << r.raw;
        wrong.push_back(ms);
        r = timedLogin(b, "nobody-" + randomHex(6), "wrong", ms);
        ASSERT_EQ(r.msg(), kWrong) << r.raw;
        EXPECT_EQ(r.raw, a.login("carol", "wrong-again").raw) << "the replies differ";
        none.push_back(ms);
    }
    // The reply to a name that is no account comes as late as a check takes: about as late as the other, and never
    // at once (a TLS connection alone takes a small part of a check).
    EXPECT_GT(median(none), median(wrong) / 2)
        << "no account: " << median(none) << " ms, a wrong password " << median(wrong) << " ms";
    EXPECT_LT(median(none), median(wrong) * 2)
        << "no account: " << median(none) << " ms, a wrong password " << median(wrong) << " ms";
}

} // namespace
