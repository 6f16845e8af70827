// The bound on password hashes at once (places, the line and its deadline) and the back-off after failed logins,
// per pair of name and address and per address, with the clock passed in.
#include "LoginGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace vnxsvc;
using namespace std::chrono_literals;

namespace {

// Waits until cond holds, for at most a generous while; the caller asserts the result.
template <class Cond> bool eventually(Cond cond)
{
    // Up to 6000 sleeps of 5 ms give the condition at least 30 s; a condition that holds at the
    // start costs no sleep.
    for (int i = 0; i < 6000 && !cond(); ++i)
        std::this_thread::sleep_for(5ms);
    // The condition is evaluated once more here, so it must be repeatable and free of side
    // effects; one that turned true during the last sleep still counts.
    return cond();
}

TEST(HashGate, APlaceFreedGoesToTheOneWaiting)
{
    // Two places, a line of one and a deadline of 60 s, so long that the waiter can only be
    // admitted by the place freed below.
    HashGate gate(2, 1, 60s);
    HashGate::Ticket a = gate.enter(), b = gate.enter();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    std::atomic<bool> admitted {false};
    std::thread waiter([&] {
        HashGate::Ticket c = gate.enter();
        admitted = static_cast<bool>(c);
    });
    // Freeing a place before the thread stands in the line would let it walk straight in, and the
    // test would show nothing about waiting.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    EXPECT_FALSE(admitted);
    a = HashGate::Ticket(); // gives the place back
    waiter.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(gate.running(), 1) << "the waiter's ticket ended with its thread";
}

TEST(HashGate, AFullLineIsTurnedAwayAtOnce)
{
    HashGate gate(1, 1, 60s);
    HashGate::Ticket a = gate.enter();
    ASSERT_TRUE(a);
    std::thread waiter([&] { HashGate::Ticket t = gate.enter(); });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.enter()) << "no place and no room in the line";
    // The limit is half the 60 s deadline: a slow machine still passes, while a refusal that
    // waited for the deadline fails.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the refusal does not wait for the deadline";
    a = HashGate::Ticket();
    // The waiter's ticket ends with its thread, so the counts below are settled only after the
    // join.
    waiter.join();
    EXPECT_EQ(gate.running(), 0);
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(HashGate, WaitingEndsAtTheDeadline)
{
    // The line has room for four, so the refusal below comes from the 50 ms deadline and not from
    // a full line.
    HashGate gate(1, 4, 50ms);
    HashGate::Ticket a = gate.enter();
    ASSERT_TRUE(a);
    EXPECT_FALSE(gate.enter());
    EXPECT_EQ(gate.waiting(), 0);
    a = HashGate::Ticket();
    // The ticket returned here is a temporary and gives its place back at the end of the
    // statement.
    EXPECT_TRUE(gate.enter()) << "a place is free again";
}

TEST(HashGate, NeverMoreRunThanPlaces)
{
    // With 16 threads, at most 15 can wait at a time, so the line of 64 never fills and every
    // entry has to be admitted.
    HashGate gate(3, 64, 60s);
    std::atomic<int> inside {0}, most {0}, admitted {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                HashGate::Ticket ticket = gate.enter();
                if (!ticket)
                    continue;
                ++admitted;
                int now = ++inside;
                int seen = most.load();
                // Raises the maximum to this thread's count. A failed exchange reloads seen, so
                // the loop ends either when the store works or when another thread has already
                // stored a value at least as high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) { }
                // Holding the place for a moment makes the threads overlap; without it the count
                // might never come near the bound.
                std::this_thread::sleep_for(100us);
                // The count goes down before the ticket is destroyed at the end of the iteration,
                // so inside never exceeds the tickets held and cannot report a false excess.
                --inside;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_LE(most.load(), 3);
    EXPECT_EQ(admitted.load(), 16 * 20) << "with room in the line and a long deadline nobody is turned away";
}

TEST(HashGate, StrangersCannotTakeThePlacesKeptForKnownLogins)
{
    // The first three arguments are the strangers' places, line and deadline, the next three the
    // same for known logins. Here strangers have two places and no line, and known logins have one
    // kept place and a line of one.
    HashGate gate(2, 0, 0ms, 1, 1, 60s);
    HashGate::Ticket s1 = gate.enter(false), s2 = gate.enter(false);
    ASSERT_TRUE(s1);
    ASSERT_TRUE(s2);
    EXPECT_FALSE(gate.enter(false)) << "the strangers' places are taken and they have no line";
    HashGate::Ticket k1 = gate.enter(true);
    EXPECT_TRUE(k1) << "the kept place is free for a known login";
    // A second known login waits in its own line and gets the first place that frees, a stranger's too.
    std::atomic<bool> admitted {false};
    std::thread waiter([&] {
        HashGate::Ticket t = gate.enter(true);
        admitted = static_cast<bool>(t);
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    // All three places are taken until here, by s1, s2 and k1. The freed one was a stranger's, and
    // the known login in the line may have it.
    s1 = HashGate::Ticket();
    waiter.join();
    EXPECT_TRUE(admitted);
    // The tickets still held are s2 and k1.
    EXPECT_EQ(gate.running(), 2);
}

TEST(HashGate, OneAddressCannotTakeMoreThanItsShareOfThePlaces)
{
    // Three places for strangers and one kept, at most two strangers of one address hashing or waiting.
    HashGate gate(3, 4, 60s, 1, 4, 60s, 2);
    // The last constructor argument, 2, is the share of one address, and these two tickets use it
    // up for 10.0.0.1.
    HashGate::Ticket a1 = gate.enter(false, "10.0.0.1"), a2 = gate.enter(false, "10.0.0.1");
    ASSERT_TRUE(a1);
    ASSERT_TRUE(a2);
    struct Case
    {
        const char* what;
        bool known;
        std::string address;
        bool admitted;
    } cases[] = {
        {"a third stranger of the address, though a place is free", false, "10.0.0.1", false},
        {"a stranger of another address", false, "10.0.0.2", true},
        {"a known login from the address", true, "10.0.0.1", true},
    };
    for (const Case& c : cases) {
        // The ticket ends with each iteration, so every case starts from the same state: a1 and a2
        // held, one strangers' place and the kept place free.
        HashGate::Ticket t = gate.enter(c.known, c.address);
        EXPECT_EQ(static_cast<bool>(t), c.admitted) << c.what;
    }
    a1 = HashGate::Ticket();
    EXPECT_TRUE(gate.enter(false, "10.0.0.1")) << "one of the address ended: it has room again";
    // Only a2 is left, because the ticket of the line above was a temporary.
    EXPECT_EQ(gate.running(), 1);
}

TEST(HashGate, AStrangerWhoGaveUpWaitingNoLongerCountsAtItsAddress)
{
    // One place, a line of four, a 50 ms deadline, nothing kept for known logins and a share of
    // one per address. With that share, a single count left behind would refuse the last entry.
    HashGate gate(1, 4, 50ms, 0, 0, 0ms, 1);
    // The place is held from another address than the waiter's, so that the waiter is refused by
    // the deadline and not by its address's share.
    HashGate::Ticket busy = gate.enter(false, "10.0.0.3");
    ASSERT_TRUE(busy);
    EXPECT_FALSE(gate.enter(false, "10.0.0.4")) << "waited for the only place until its deadline";
    busy = HashGate::Ticket();
    EXPECT_TRUE(gate.enter(false, "10.0.0.4")) << "the one who gave up is not counted at its address any more";
}

TEST(HashGate, AFreedPlaceGoesToAKnownLoginBeforeAStranger)
{
    // One place for strangers and one kept: the two tickets taken next fill the gate, and both
    // later threads have to wait.
    HashGate gate(1, 4, 60s, 1, 4, 60s);
    HashGate::Ticket stranger = gate.enter(false), known = gate.enter(true);
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(known);
    std::atomic<int> order {0}, strangerAt {0}, knownAt {0};
    std::thread s([&] {
        HashGate::Ticket t = gate.enter(false);
        // The number is drawn while the ticket is held, so it tells the order of admission: 1 for
        // the first, 2 for the second. A refusal gives -1, which cannot pass for a position.
        strangerAt = t ? ++order : -1;
    });
    // The stranger must be in the line before the known login starts, or its later admission could
    // be put down to arriving later.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    std::thread k([&] {
        HashGate::Ticket t = gate.enter(true);
        knownAt = t ? ++order : -1;
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 2; }));
    stranger = HashGate::Ticket(); // the stranger's place frees first; the known login, which came later, gets it
    k.join();
    EXPECT_EQ(knownAt.load(), 1);
    known = HashGate::Ticket();
    s.join();
    // The known login drew its number before its ticket ended, so the stranger gets 2 whichever of
    // the freed places it was given.
    EXPECT_EQ(strangerAt.load(), 2);
}

TEST(HashGate, StrangersOfNamesTriedLessAreServedFirst)
{
    // One place, a line of two; the rank is how often strangers tried the name lately.
    HashGate gate(1, 2, 60s);
    // The third argument is the rank, and a lower one is served first. This ticket keeps the only
    // place until both waiters that are to stay are in the line.
    HashGate::Ticket busy = gate.enter(false, "10.0.0.1", 0);
    ASSERT_TRUE(busy);
    std::mutex m;
    std::vector<int> order; // ranks, in the order they got the place
    std::vector<std::thread> waiters;
    std::atomic<int> refused {0};
    auto wait = [&](int rank) {
        // The rank is captured by value because the parameter is gone when the lambda returns,
        // while the thread goes on; what is captured by reference outlives the threads, which are
        // joined below.
        waiters.emplace_back([&, rank] {
            HashGate::Ticket t = gate.enter(false, "10.0.1." + std::to_string(rank), rank);
            if (!t) {
                ++refused;
                return;
            }
            // The rank is recorded while the ticket is still held. With a single place, no other
            // waiter can get in before this one has written, so the vector shows the order of
            // admission.
            std::lock_guard<std::mutex> lock(m);
            order.push_back(rank);
        });
    };
    wait(7);
    // The ranks join one by one, so that the line surely holds 7 and then 9 when the newcomers
    // arrive.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    wait(9);
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 2; }));
    EXPECT_FALSE(gate.enter(false, "10.0.2.1", 9))
        << "the line is full, and a newcomer of no lower rank waits no one out";
    EXPECT_EQ(gate.waiting(), 2);
    wait(0); // a name nobody guesses at: it takes the place of the rank-9 waiter, who is turned away
    // The line held 7 and 9. Rank 0 is lower than 9, so that waiter is refused while the line
    // stays at two, now 7 and 0.
    ASSERT_TRUE(eventually([&] { return refused == 1; }));
    EXPECT_EQ(gate.waiting(), 2);
    busy = HashGate::Ticket();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int> {0, 7})) << "served by rank, not by arrival";
    EXPECT_EQ(gate.running(), 0);
}

TEST(HashGate, ALoginWithNothingToCheckGoesThroughTheSameGateButTakesNoPlace)
{
    // Two places for strangers, a line of one, two strangers per address.
    HashGate gate(2, 1, 60s, 0, 0, 0ms, 2);
    // The last argument is how long the login goes on counting at its address. With 0 ms nothing
    // remains, so a third call in a row passes in spite of the share of two.
    EXPECT_TRUE(gate.pass("10.0.0.1", 0, 0ms));
    EXPECT_TRUE(gate.pass("10.0.0.1", 0, 0ms));
    EXPECT_TRUE(gate.pass("10.0.0.1", 0, 0ms)) << "each gave its place back and its address share at once";
    EXPECT_EQ(gate.running(), 0);

    // While the check it stands for would run, it counts at its address like a stranger who checks.
    EXPECT_TRUE(gate.pass("10.0.0.2", 0, 1h));
    // The pass above counts for an hour and this ticket makes two, the whole share of the address,
    // so both kinds of further login are refused there.
    HashGate::Ticket second = gate.enter(false, "10.0.0.2");
    EXPECT_TRUE(second);
    EXPECT_FALSE(gate.pass("10.0.0.2", 0, 0ms)) << "a third login of the address";
    EXPECT_FALSE(gate.enter(false, "10.0.0.2")) << "a third login of the address";

    // When every place is taken it waits in line like anybody, and gets busy when the line is full.
    HashGate::Ticket first = gate.enter(false, "10.0.0.3");
    // Together with second this fills both strangers' places, so the next pass has to wait.
    ASSERT_TRUE(first);
    std::atomic<int> passed {-1};
    // -1 means no answer yet, 1 passed and 0 refused, so a thread that never got its answer cannot
    // be mistaken for either.
    std::thread waiter([&] { passed = gate.pass("10.0.0.4", 0, 0ms) ? 1 : 0; });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    EXPECT_FALSE(gate.pass("10.0.0.5", 0, 0ms)) << "the line is full";
    first = HashGate::Ticket();
    waiter.join();
    EXPECT_EQ(passed.load(), 1);
    EXPECT_EQ(gate.running(), 1) << "only the stranger who checks holds a place";
}

// ---- back-off ----

struct Step
{
    // PrintTo uses these values as an index into its names, so the order here and there must stay
    // the same.
    enum Kind { Fail, Succeed, Locked, Open } kind;
    std::string name, address;
    int64_t atMs;
};

// GoogleTest finds this function through the namespace of Step, so it must stay in the same one;
// PrintToString then shows the failing step in words instead of raw bytes.
void PrintTo(const Step& s, std::ostream* os)
{
    static const char* kinds[] = {"fail", "succeed", "locked", "open"};
    *os << kinds[s.kind] << " " << s.name << "@" << s.address << " t=" << s.atMs;
}

struct Scenario
{
    const char* what;
    std::vector<Step> steps;
};

// All n failures carry the same time, so the lock they cause is counted from atMs alone.
std::vector<Step> failures(int n, const std::string& name, const std::string& address, int64_t atMs)
{
    return std::vector<Step>(static_cast<size_t>(n), Step {Step::Fail, name, address, atMs});
}

// The left side is taken by value and extended, which lets a scenario chain its parts in the order
// they are to be played.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each name fails once, so no pair comes near its limit of five and only the count of the address
// grows.
std::vector<Step> freshNames(int n, const std::string& address, int64_t atMs)
{
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i)
        steps.push_back({Step::Fail, "name" + std::to_string(i), address, atMs});
    return steps;
}

class Backoff : public ::testing::TestWithParam<Scenario>
{
};

// Plays the steps in order against a throttle of its own. Time comes only from the steps, so locks
// of 15 minutes are tested without waiting. A failed expectation does not stop the steps after it.
TEST_P(Backoff, Scenario)
{
    LoginThrottle throttle; // defaults: 5 per pair, 20 per address, 1 s doubling to 15 min, forgotten after 15 min
    for (const Step& s : GetParam().steps) {
        switch (s.kind) {
        case Step::Fail:
            throttle.failed(s.name, s.address, s.atMs);
            break;
        case Step::Succeed:
            throttle.succeeded(s.name, s.address, s.atMs);
            break;
        case Step::Locked:
            EXPECT_TRUE(throttle.locked(s.name, s.address, s.atMs)) << ::testing::PrintToString(s);
            break;
        case Step::Open:
            EXPECT_FALSE(throttle.locked(s.name, s.address, s.atMs)) << ::testing::PrintToString(s);
            break;
        }
    }
}

const std::string A = "127.0.0.1", B = "127.0.0.2";
constexpr int64_t T = 1000000; // an arbitrary start on the steady clock
constexpr int64_t kMin = 60 * 1000;

// Locks end exactly at their length. Failure five locks for 1 s, six for 2 s, seven for 4 s:
// locked at T + 3999, open at T + 4000. In the success case the address counts 10 + 4 + 1 + 4 = 19
// failures and stays open, and zed's fifth is the twentieth and locks it, while ann's pair was
// cleared and holds one. The tests are named by index because GoogleTest allows only letters,
// digits and underscores in a name.
INSTANTIATE_TEST_SUITE_P(
    LoginThrottle, Backoff,
    ::testing::Values(
        Scenario {"four failures lock nothing",
                  failures(4, "ann", A, T) + std::vector<Step> {{Step::Open, "ann", A, T}}},
        Scenario {"the fifth locks the pair for a second",
                  failures(5, "ann", A, T)
                      + std::vector<Step> {{Step::Locked, "ann", A, T + 999}, {Step::Open, "ann", A, T + 1000}}},
        Scenario {"each further failure doubles the lock",
                  failures(7, "ann", A, T)
                      + std::vector<Step> {{Step::Locked, "ann", A, T + 3999}, {Step::Open, "ann", A, T + 4000}}},
        Scenario {"the lock stops growing at 15 minutes",
                  failures(40, "ann", A, T)
                      + std::vector<Step> {{Step::Locked, "ann", A, T + 15 * kMin - 1},
                                           {Step::Open, "ann", A, T + 15 * kMin}}},
        Scenario {"a stranger's failures leave the user at another address alone",
                  failures(30, "ann", B, T)
                      + std::vector<Step> {{Step::Locked, "ann", B, T + 1}, {Step::Open, "ann", A, T + 1}}},
        Scenario {"the pair is the name and the address together",
                  failures(5, "ann", A, T)
                      + std::vector<Step> {{Step::Open, "bob", A, T + 1}, {Step::Open, "ann", B, T + 1}}},
        Scenario {"fresh names from one address lock the address",
                  freshNames(19, B, T)
                      + std::vector<Step> {{Step::Open, "another", B, T},
                                           {Step::Fail, "name19", B, T},
                                           {Step::Locked, "another", B, T + 1},
                                           {Step::Open, "another", A, T + 1},
                                           {Step::Open, "another", B, T + 1000}}},
        Scenario {
            "a success clears the pair but not the address",
            freshNames(10, A, T) + failures(4, "ann", A, T)
                + std::vector<Step> {{Step::Succeed, "ann", A, T}, {Step::Fail, "ann", A, T}, {Step::Open, "ann", A, T}}
                + failures(4, "zed", A, T)
                + std::vector<Step> {{Step::Open, "ann", A, T},
                                     {Step::Fail, "zed", A, T},
                                     {Step::Locked, "ann", A, T + 1}}},
        Scenario {"failures are forgotten after a quiet quarter hour",
                  failures(4, "ann", A, T) + failures(1, "ann", A, T + 15 * kMin + 1)
                      + std::vector<Step> {{Step::Open, "ann", A, T + 15 * kMin + 2}}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return "case" + std::to_string(info.index); });

TEST(LoginThrottle, AKnownLoginPassesTheLockOfItsAddressButNotItsOwn)
{
    using Attempt = LoginThrottle::Attempt;
    LoginThrottle throttle;
    for (int i = 0; i < 20; ++i)
        throttle.failed("guess" + std::to_string(i), A, T); // a flood of fresh names from a shared address
    const Attempt alice {"alice", A, true};
    // The twenty failures reach the limit of the address, but none was for alice, so her pair is
    // free and the known flag alone decides between this check and the next.
    EXPECT_TRUE(throttle.locked(Attempt {"alice", A, false}, T + 1)) << "a stranger is held back by the address";
    EXPECT_FALSE(throttle.locked(alice, T + 1)) << "a user who logged in from here before is not";

    for (int i = 0; i < 5; ++i)
        throttle.failed(alice, T);
    EXPECT_TRUE(throttle.locked(alice, T + 1)) << "its own failures still lock its pair";
    // T + 1 lies within the 1 s lock of the pair, so the open result below comes from the success
    // and not from time running out.
    throttle.succeeded(alice, T + 1);
    EXPECT_FALSE(throttle.locked(alice, T + 2));

    // Guesses at alice's name from many other addresses lock only those addresses' pairs, never hers.
    for (int a = 0; a < 8; ++a)
        for (int i = 0; i < 6; ++i)
            throttle.failed(Attempt {"alice", "127.0.5." + std::to_string(a), false}, T + 2);
    // Six failures at T + 2 lock this pair for 2 s, so it is still locked 1 ms later.
    EXPECT_TRUE(throttle.locked(Attempt {"alice", "127.0.5.3", false}, T + 3));
    // The lock of address A from the flood is still running here too; alice passes it as a known
    // login, and the 48 guesses left her own pair untouched.
    EXPECT_FALSE(throttle.locked(alice, T + 3));
}

TEST(LoginThrottle, AFailureAnsweredLateCountsWhenItIsAnswered)
{
    using Attempt = LoginThrottle::Attempt;
    LoginThrottle throttle;
    const Attempt guess {"ann", A, false};
    for (int i = 0; i < 4; ++i)
        throttle.failed(guess, T);
    // The third argument is the delay until the answer, so the failure counts at T + 700 and its 1
    // s lock runs until T + 1700.
    throttle.failed(guess, T, 700); // the fifth, answered 0.7 s later
    EXPECT_FALSE(throttle.locked(guess, T + 699)) << "an attempt sent beside it finds no lock yet, as after a check";
    EXPECT_TRUE(throttle.locked(guess, T + 700)) << "from its answer on it locks the pair";
    EXPECT_TRUE(throttle.locked(guess, T + 1699));
    EXPECT_FALSE(throttle.locked(guess, T + 1700)) << "for a second from the answer";

    // Failures due later still count in their order when the next call comes long after them.
    LoginThrottle later;
    // These failures fall due at T + 100, 200, 300, 400 and 500. At T + 499 only four count; the
    // fifth locks from T + 500 up to, but not including, T + 1500.
    for (int i = 0; i < 5; ++i)
        later.failed(Attempt {"bob", B, false}, T, 100 * (i + 1));
    EXPECT_FALSE(later.locked("bob", B, T + 499));
    EXPECT_TRUE(later.locked("bob", B, T + 500));
    EXPECT_FALSE(later.locked("bob", B, T + 1500)) << "locked a second from the fifth failure's time";
}

TEST(LoginThrottle, ANamesRankIsTheStrangersAttemptsAtItFromOtherAddresses)
{
    LoginThrottle::Limits limits;
    // A low bound, so that the thousand fresh names below force entries out.
    limits.maxEntries = 100;
    LoginThrottle throttle(limits);
    for (int a = 0; a < 30; ++a)
        EXPECT_EQ(throttle.rankAttempt("ann", "10.9.0." + std::to_string(a), T), a) << "the attempts before it";
    EXPECT_EQ(throttle.rankAttempt("bob", A, T + 1), 0) << "a name nobody tried";
    // Ann herself tries again and again from her address: her own attempts do not rank her down.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(throttle.rankAttempt("ann", A, T + 1), 30);
    // Ann's view stayed at 30 because her five attempts were left out; any other address sees 30 +
    // 5. This call is itself recorded, so the next one from elsewhere finds 36.
    EXPECT_EQ(throttle.rankAttempt("ann", "10.9.1.1", T + 1), 35) << "hers count for everybody else";
    throttle.succeeded("ann", A, T + 1);
    EXPECT_EQ(throttle.rankAttempt("ann", "10.9.1.2", T + 2), 36) << "a right password does not clear them";
    // A stream of fresh names, each tried once, makes room among the names without losing ann's count.
    for (int i = 0; i < 1000; ++i)
        throttle.rankAttempt("fresh" + std::to_string(i), "10.9.2." + std::to_string(i % 250), T + 3);
    EXPECT_EQ(throttle.rankAttempt("ann", "10.9.1.3", T + 4), 37);
    // The last attempt was at T + 4, and this one comes 1 ms more than 15 minutes after it.
    EXPECT_EQ(throttle.rankAttempt("ann", "10.9.1.4", T + 4 + 15 * kMin + 1), 0) << "forgotten after 15 quiet minutes";
}

TEST(LoginThrottle, AttemptsThatKeepComingKeepTheLock)
{
    // Locks of 1 s: the pair after 5 failures, the address after 20.
    struct Case
    {
        const char* what;
        int failures;
        std::string name; // of the later attempts
    } cases[] = {
        {"the pair's lock", 5, "bob"},
        {"the address's lock", 20, "fresh-name"},
    };
    // With 5 failures all go to bob and lock the pair. With 20, each goes to a different name and
    // only the address locks, which is why a fresh name is tried there.
    for (const Case& c : cases) {
        LoginThrottle throttle;
        const std::string address = std::string("10.1.0.") + std::to_string(c.failures);
        for (int i = 0; i < c.failures; ++i)
            throttle.failed(c.failures == 5 ? "bob" : "guess" + std::to_string(i), address, T);
        // An attempt at 0.9 s that is kept 2 s: locked until 2.9 s, however the lock came about.
        EXPECT_TRUE(throttle.locked(LoginThrottle::Attempt {c.name, address, false}, T + 900, 2000)) << c.what;
        // The lock would have ended at T + 1000; the attempt at T + 900 moved its end to T + 2900,
        // so it holds here and is gone at T + 3000.
        EXPECT_TRUE(throttle.locked(c.name, address, T + 2800)) << c.what << ": the attempt kept it";
        EXPECT_FALSE(throttle.locked(c.name, address, T + 3000)) << c.what << ": kept no longer than asked";
        // Without keeping, a look at the lock does not change it.
        EXPECT_FALSE(throttle.locked(LoginThrottle::Attempt {c.name, address, false}, T + 3100, 0)) << c.what;
        EXPECT_FALSE(throttle.locked(LoginThrottle::Attempt {c.name, address, false}, T + 3200, 2000))
            << c.what << ": an attempt after the lock ran out starts none";
        EXPECT_FALSE(throttle.locked(c.name, address, T + 3300)) << c.what;
    }
}

// A store in a folder of its own, with accounts to log in.
class KnownLoginsStore : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test gets its own folder and
    // database.
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array.
        char folder[] = "/tmp/known-logins-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        open();
        alice = store->addUser(user("alice", "10001"));
        bob = store->addUser(user("bob", "10002"));
    }
    void TearDown() override
    {
        // The store is closed before its files are removed. The folder may be unset, since
        // TearDown also runs when SetUp failed.
        store.reset();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    // The new store is built before the old pointer is replaced, so a restart has to reset the
    // pointer first or both would be open on one file at once.
    void open() { store = std::make_unique<Store>(dir + "/varnix.db", Store::Sync::Normal); }
    static User user(const std::string& name, const std::string& number)
    {
        User u;
        u.name = name;
        u.pwhash = "-";
        u.nickName = name;
        u.uniqueNumber = number;
        return u;
    }
    // A different text at each call, so that every login stores a token of its own.
    std::string token() { return std::to_string(++tokens); }

    std::string dir;
    std::unique_ptr<Store> store;
    int64_t alice = 0, bob = 0;
    int tokens = 0;
    static constexpr int64_t kDay = 24 * 3600;
    // Seconds since the epoch: the store drops at the start what is older than the time kept, on the real clock.
    const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
};

TEST_F(KnownLoginsStore, AUserIsKnownFromTheAddressesSheLoggedInFromAlsoAfterARestart)
{
    {
        KnownLogins known(*store, 1000, 90 * kDay);
        known.remember(token(), alice, kNow, kNow + kDay, A);
        EXPECT_TRUE(known.known(alice, A, kNow + 1));
        EXPECT_FALSE(known.known(alice, B, kNow + 1)) << "another address";
        EXPECT_FALSE(known.known(bob, A, kNow + 1)) << "another user at her address";
        EXPECT_FALSE(known.known(0, A, kNow + 1)) << "no account";
    }
    // The inner scope has ended the first KnownLogins, so none built on the old store remains when
    // it closes.
    store.reset();
    open(); // the service starts again on the same data
    KnownLogins known(*store, 1000, 90 * kDay);
    EXPECT_TRUE(known.known(alice, A, kNow + 2)) << "forgotten at the restart";
    // The limit is inclusive: still known at exactly 90 days, forgotten one second later.
    EXPECT_TRUE(known.known(alice, A, kNow + 90 * kDay)) << "kept 90 days";
    EXPECT_FALSE(known.known(alice, A, kNow + 90 * kDay + 1)) << "and no longer";
    // A login on day 89 makes the pair last until day 179. Without the renewal it would be gone on
    // day 120.
    known.remember(token(), alice, kNow + 89 * kDay, kNow + 90 * kDay, A);
    EXPECT_TRUE(known.known(alice, A, kNow + 120 * kDay)) << "a later login starts the time again";
    EXPECT_EQ(store->counts()["tokens"], 2) << "each login stored its token with the pair";
    ASSERT_TRUE(store->removeUserById(alice));
    EXPECT_EQ(store->counts()["known_logins"], 0) << "a removed account's pairs go with it";
}

TEST_F(KnownLoginsStore, TheRecordStaysBoundedAndKeepsTheNewest)
{
    {
        KnownLogins known(*store, 1000, 90 * kDay);
        known.remember(token(), bob, kNow - 100 * kDay, kNow, B); // beyond the time kept
        EXPECT_EQ(store->counts()["known_logins"], 1);
    }
    // At the start the pairs older than the time kept go.
    KnownLogins known(*store, 100, 90 * kDay);
    EXPECT_EQ(store->counts()["known_logins"], 0);
    const int n = static_cast<int>(KnownLogins::kPruneEvery);
    for (int i = 0; i < n - 1; ++i)
        known.remember(token(), alice, kNow + i, kNow + kDay,
                       "10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    EXPECT_EQ(store->counts()["known_logins"], n - 1) << "pruned only every " << n << " logins";
    known.remember(token(), alice, kNow + n, kNow + kDay, "10.3.0.1");
    // Either 100 or 101 is accepted, so the test does not fix whether the login that sets off the
    // pruning is counted within the bound.
    EXPECT_LE(store->counts()["known_logins"], 101);
    EXPECT_GE(store->counts()["known_logins"], 100);
    EXPECT_TRUE(known.known(alice, "10.3.0.1", kNow + n)) << "the newest stays";
    EXPECT_FALSE(known.known(alice, "10.2.0.0", kNow + n)) << "the oldest made room";
}

TEST(LoginThrottle, LocksSurviveThePruningOfManyNames)
{
    LoginThrottle::Limits limits;
    limits.maxEntries = 100;
    // Puts the address lock out of reach of the thousand failures from B, so the last check looks
    // at the pair of n999 alone.
    limits.addressFree = 1000000;
    LoginThrottle throttle(limits);
    for (int i = 0; i < 5; ++i)
        throttle.failed("ann", A, T);
    for (int i = 0; i < 1000; ++i)
        throttle.failed("n" + std::to_string(i), B, T);
    EXPECT_TRUE(throttle.locked("ann", A, T + 1)) << "a lock in force is never dropped to make room";
    EXPECT_FALSE(throttle.locked("n999", B, T + 1));
}

TEST(CheckTimes, DrawsOneOfTheLatestTimesWhileTheyAreFresh)
{
    // Keeps three times, each usable for 10000 ms.
    CheckTimes times(3, 10000);
    EXPECT_FALSE(times.draw(T)) << "no time yet";
    for (int64_t took : {500, 100, 200, 300})
        times.add(took, T);
    std::set<int64_t> drawn;
    // With 200 draws among three times, missing one by chance is practically impossible if they
    // are equally likely. An empty draw would enter the set as -1 and fail the comparison.
    for (int i = 0; i < 200; ++i)
        drawn.insert(times.draw(T + 10000).value_or(-1));
    EXPECT_EQ(drawn, (std::set<int64_t> {100, 200, 300})) << "the last three, the oldest gone";
    // Age 10000 ms still counted above; one more is too old.
    EXPECT_FALSE(times.draw(T + 10001)) << "none from the last 10 s: the machine's load may have changed";
    times.add(400, T + 20000);
    EXPECT_TRUE(times.draw(T + 20000));
}

} // namespace
