// Which connections the service keeps when it is full: caps in all and per address, the connection that makes room
// for a newcomer, the places kept for logged-in clients, and the cap on TLS handshakes in progress.
#include "ConnectionPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vnxsvc;

namespace {

TEST(EvictionQueue, TheLongestWaitingOfTheAddressWithTheMostGoesFirst)
{
    EvictionQueue q;
    EXPECT_EQ(q.victim(), 0u);
    q.add(1, "10.0.0.1"); // a lone client, waiting longest
    for (uint64_t id = 2; id <= 4; ++id)
        q.add(id, "10.0.0.2");
    q.add(5, "10.0.0.3");
    q.add(6, "10.0.0.3");
    EXPECT_EQ(q.victim(), 2u) << "the first of the address with three";
    q.remove(2);
    EXPECT_EQ(q.victim(), 3u) << "two each: the line whose first came earlier";
    q.remove(3);
    q.remove(4);
    EXPECT_EQ(q.victim(), 5u);
    q.add(5, "10.0.0.3"); // already there: it keeps its place in the line
    q.remove(5);
    q.remove(6);
    EXPECT_EQ(q.victim(), 1u) << "the lone client goes last";
    q.remove(99); // not in the queue
    EXPECT_EQ(q.size(), 1u);
    q.remove(1);
    EXPECT_EQ(q.victim(), 0u);
    EXPECT_EQ(q.size(), 0u);
}

// 8 places, the last 2 kept for logins; 3 from one address; 2 handshakes at once.
class Places : public ::testing::Test
{
protected:
    ConnectionPlaces places {PlaceLimits {8, 3, 2, 2}};
    uint64_t next = 0;

    ConnectionPlaces::Admission admit(const std::string& address, uint64_t* id = nullptr)
    {
        const uint64_t mine = ++next;
        if (id)
            *id = mine;
        return places.admit(mine, address);
    }
    // `n` connections that have sent a complete request each and are running it.
    std::vector<uint64_t> running(int n, const std::string& prefix)
    {
        std::vector<uint64_t> ids;
        for (int i = 0; i < n; ++i) {
            uint64_t id = 0;
            EXPECT_TRUE(admit(prefix + std::to_string(i), &id).admitted);
            EXPECT_TRUE(places.requestArrived(id));
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(Places, ANewcomerTakesThePlaceOfAConnectionThatSentNothingFromTheBusiestAddress)
{
    std::vector<uint64_t> crowd;
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 3; ++i) {
            uint64_t id = 0;
            ASSERT_TRUE(admit("10.0.0." + std::to_string(a + 1), &id).admitted);
            crowd.push_back(id);
        }
    EXPECT_EQ(places.open(), 6) << "every ordinary place is taken";
    ConnectionPlaces::Admission a = admit("10.9.9.9");
    EXPECT_TRUE(a.admitted);
    EXPECT_FALSE(a.keptOnly) << "it takes an ordinary place, the kept ones stay free";
    EXPECT_EQ(a.evicted, crowd[0]) << "the longest waiting of the crowd";
    EXPECT_EQ(places.open(), 6);
    EXPECT_FALSE(places.requestArrived(crowd[0])) << "the closed one has no place any more";
    places.release(crowd[0]); // its session ends later: nothing more is freed
    EXPECT_EQ(places.open(), 6);
    // The crowd's own newcomers make room from the crowd, never from the lone client.
    for (int i = 0; i < 10; ++i) {
        ConnectionPlaces::Admission again = admit("10.0.0." + std::to_string(1 + i % 2));
        ASSERT_TRUE(again.admitted) << i;
        EXPECT_NE(again.evicted, 0u) << i;
        EXPECT_NE(again.evicted, 7u) << "the lone client's connection (id 7) was closed for the crowd";
    }
}

TEST_F(Places, KeptPlacesGoToNewcomersOnlyWhenEveryOrdinaryPlaceRunsARequest)
{
    running(6, "10.0.1.");
    uint64_t first = 0, second = 0;
    ConnectionPlaces::Admission a = admit("10.0.2.1", &first);
    ASSERT_TRUE(a.admitted);
    EXPECT_TRUE(a.keptOnly);
    EXPECT_EQ(a.evicted, 0u);
    ASSERT_TRUE(admit("10.0.2.2", &second).keptOnly);
    // Both kept places hold connections that have not shown a login yet: the next newcomer takes the place of the
    // one that came first, so strangers cannot keep a logged-in client out.
    ConnectionPlaces::Admission b = admit("10.0.2.3");
    EXPECT_TRUE(b.admitted);
    EXPECT_TRUE(b.keptOnly);
    EXPECT_EQ(b.evicted, first);
    // One that has sent its request (with a login, or it is refused and closed) keeps its place.
    ASSERT_TRUE(places.requestArrived(second));
    places.waitsAgain(second);
    ConnectionPlaces::Admission c = admit("10.0.2.4");
    EXPECT_TRUE(c.admitted);
    EXPECT_EQ(c.evicted, next - 1) << "the newcomer before, not the logged-in client";
    places.release(second);
    EXPECT_EQ(places.open(), 7);
}

TEST_F(Places, WithEveryPlaceRunningARequestANewcomerIsRefused)
{
    running(8, "10.0.3.");
    ConnectionPlaces::Admission a = admit("10.0.4.1");
    EXPECT_FALSE(a.admitted);
    EXPECT_EQ(a.evicted, 0u);
    EXPECT_EQ(places.open(), 8);
}

TEST_F(Places, AKeepAliveConnectionWaitingForItsNextRequestMakesRoomLikeANewOne)
{
    std::vector<uint64_t> ids = running(6, "10.0.5.");
    places.waitsAgain(ids[3]);
    ConnectionPlaces::Admission a = admit("10.0.6.1");
    EXPECT_TRUE(a.admitted);
    EXPECT_FALSE(a.keptOnly);
    EXPECT_EQ(a.evicted, ids[3]);
}

TEST_F(Places, AnAddressAtItsCapIsRefusedEvenWhenOthersCouldMakeRoom)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(admit("10.0.7.1").admitted);
    ConnectionPlaces::Admission a = admit("10.0.7.1");
    EXPECT_FALSE(a.admitted);
    EXPECT_EQ(a.evicted, 0u);
    uint64_t id = 0;
    ASSERT_TRUE(admit("10.0.7.2", &id).admitted);
    places.release(id);
    places.release(id); // a second end changes nothing
    EXPECT_EQ(places.open(), 3);
    ASSERT_TRUE(admit("10.0.7.2").admitted);
    EXPECT_EQ(places.open(), 4);
}

TEST_F(Places, BeyondTheHandshakeCapAnOlderHandshakeGoesForAnAddressWithFewer)
{
    ConnectionPlaces wide {PlaceLimits {64, 16, 8, 4}};
    uint64_t id = 0;
    auto start = [&](const std::string& address) {
        ++id;
        EXPECT_TRUE(wide.admit(id, address).admitted);
        return wide.handshakeStarts(id);
    };
    for (const char* address : {"10.0.8.1", "10.0.8.1", "10.0.8.1", "10.0.8.2"})
        ASSERT_EQ(start(address), 0u) << "room for four";
    EXPECT_EQ(start("10.0.8.3"), 1u) << "a newcomer: the first of the address with three goes";
    EXPECT_EQ(wide.open(), 4) << "the closed one's place is free";
    EXPECT_EQ(wide.handshakes(), 4);
    EXPECT_EQ(start("10.0.8.1"), id) << "two going and two the most: it goes itself, before any work";
    EXPECT_EQ(start("10.0.8.2"), id) << "one going, one fewer than the most: it goes itself";
    EXPECT_EQ(wide.handshakes(), 4);
    EXPECT_EQ(wide.open(), 4);
    wide.handshakeEnded(2);
    EXPECT_EQ(start("10.0.8.1"), 0u) << "an ended handshake frees its place";
}

} // namespace
