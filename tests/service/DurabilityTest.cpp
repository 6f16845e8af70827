// The service keeps what it acknowledged: across a stop and a start, and with many clients writing at once.
// Tokens expire.
#include "ServiceTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace svctest;

namespace {

// Everything is stored through one service process and read back from its successor. The token,
// the file marks and the user id are kept in the test across the restart, so the later checks
// depend on what the service itself preserved.
TEST(Durability, RecordsAccountsAndTokensSurviveARestart)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const int userId = svc.addUser("keeper", "pw", "保管员");
    ASSERT_GT(userId, 0);
    std::string token;
    std::vector<std::string> marks;
    {
        Client client(svc);
        token = client.token("keeper", "pw");
        ASSERT_FALSE(token.empty());
        for (int i = 0; i < 20; ++i) {
            marks.push_back(fileMark());
            json rec = packRecord(marks.back(), "file" + std::to_string(i) + ".vnx");
            // Permission "1001" together with userIds restricts the record to this user, so the
            // judgments after the restart pass only if the record, its user list and the token all
            // survived.
            rec["permission"] = "1001";
            rec["userIds"] = {userId};
            ASSERT_EQ(client.hashed("server/secretLog/add", indented(rec), token).code(), 200);
        }
        ASSERT_EQ(
            client.hashed("server/feedback/add", compact(json {{"content", "留言"}, {"types", {"3"}}}), token).code(),
            200);
    }
    ASSERT_TRUE(svc.restart()) << svc.output().toStdString();
    // The restarted service listens on a new port, so a new client is needed; the first one went
    // out of scope before the restart.
    Client client(svc);
    ApiReply list = client.hashed("server/secretLog/list", compact(json {{"type", "0"}}), token);
    ASSERT_EQ(list.code(), 200) << "the token is still valid after the restart: " << list.raw;
    // This has to be an ASSERT, because the next line indexes element 0. The list comes newest
    // first: i ran from 0 to 19, so file19.vnx is at the front.
    ASSERT_EQ(list.data()["list"].size(), 20u);
    EXPECT_EQ(list.data()["list"][0]["fileName"], "file19.vnx");
    for (const std::string& m : marks) {
        ApiReply j = client.hashed("server/secretLog/judgmentDecrypt",
                                   compact(json {{"fileId", m}, {"mac", ""}, {"vnxHash", ""}}), token);
        EXPECT_EQ(j.code(), 200) << j.raw;
    }
    EXPECT_EQ(svc.stats().value("feedback"), 1);
    EXPECT_EQ(client.login("keeper", "pw").code(), 200);
}

// Sixteen threads each register a record and at once ask for its judgment, so a write must be
// visible to the next request as soon as it is acknowledged. All of them share one token.
TEST(Durability, ConcurrentClientsLoseNothing)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const int userId = svc.addUser("busy", "pw");
    ASSERT_GT(userId, 0);
    std::string token = Client(svc).token("busy", "pw");
    ASSERT_FALSE(token.empty());

    constexpr int kThreads = 16, kPerThread = 25;
    // Sized before the threads start and not resized afterwards: each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<std::string>> marks(kThreads);
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            Client client(svc);
            for (int i = 0; i < kPerThread; ++i) {
                std::string m = fileMark();
                json rec = packRecord(m);
                rec["permission"] = "1001";
                rec["userIds"] = {userId};
                // 10 + t gives two digits for every thread, 10 to 25. Thread 3 registers
                // AA-BB-CC-00-00-13 and asks as aa:bb:cc:00:00:13, so the match has to ignore case
                // and separator.
                rec["macs"] = {"AA-BB-CC-00-00-" + std::to_string(10 + t)};
                if (client.hashed("server/secretLog/add", indented(rec), token).code() != 200)
                    ++failures;
                // Stored even when the add failed, so front() is valid for each thread further
                // down.
                marks[t].push_back(m);
                ApiReply j = client.hashed(
                    "server/secretLog/judgmentDecrypt",
                    compact(json {{"fileId", m}, {"mac", "aa:bb:cc:00:00:" + std::to_string(10 + t)}, {"vnxHash", ""}}),
                    token);
                if (j.code() != 200)
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // 16 * 25 = 400 records.
    EXPECT_EQ(svc.stats().value("pack_records"), kThreads * kPerThread);

    // And after a restart every one of them is still registered with its restriction.
    ASSERT_TRUE(svc.restart());
    Client client(svc);
    int refusedOtherDevice = 0;
    for (int t = 0; t < kThreads; ++t) {
        // The token is the permitted user's and only the MAC address is foreign, so the 500 comes
        // from the device restriction.
        ApiReply j = client.hashed(
            "server/secretLog/judgmentDecrypt",
            compact(json {{"fileId", marks[t].front()}, {"mac", "11-22-33-44-55-66"}, {"vnxHash", ""}}), token);
        refusedOtherDevice += j.code() == 500;
    }
    EXPECT_EQ(refusedOtherDevice, kThreads);
}

// Each thread sends two adds without a token: one for the shared mark, then one for a mark of its
// own.
TEST(Durability, RacingRegistrationsOfOneArchiveLetExactlyOneWin)
{
    // Writes that arrive together are committed together; a refused one must not take its neighbours with it.
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const std::string contested = fileMark();
    constexpr int kThreads = 24;
    std::atomic<int> ready {0}, contestedWins {0}, contestedRefusals {0}, ownStored {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Client client(svc);
            client.plain("server/notice/list", "{\n}\n"); // connect before the race starts
            const std::string own = indented(packRecord(fileMark(), "own" + std::to_string(t) + ".vnx"));
            json rec = packRecord(contested, "contested" + std::to_string(t) + ".vnx");
            rec["permission"] = t == 0 ? "1002" : "0";
            const std::string body = indented(rec);
            // A start gate: the bodies are built beforehand, so once the count reaches 24 the
            // threads have only the request left to send.
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            // Any code but 200 counts as a refusal, so wins and refusals add up to 24.
            int code = client.hashed("server/secretLog/add", body).code();
            (code == 200 ? contestedWins : contestedRefusals)++;
            ownStored += client.hashed("server/secretLog/add", own).code() == 200;
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(contestedWins.load(), 1);
    EXPECT_EQ(contestedRefusals.load(), kThreads - 1);
    EXPECT_EQ(ownStored.load(), kThreads);
    // 24 own records plus the single contested one make 25.
    EXPECT_EQ(svc.stats().value("pack_records"), kThreads + 1);
}

TEST(Durability, TokensExpire)
{
    ServiceProcess svc({"--token-ttl", "2"});
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const int userId = svc.addUser("brief", "pw");
    ASSERT_GT(userId, 0);
    Client client(svc);
    std::string token = client.token("brief", "pw");
    ASSERT_FALSE(token.empty());
    const std::string restricted = fileMark();
    json rec = packRecord(restricted);
    rec["permission"] = "1001";
    rec["userIds"] = {userId};
    ASSERT_EQ(client.hashed("server/secretLog/add", indented(rec), token).code(), 200);
    const std::string judgeBody = compact(json {{"fileId", restricted}, {"mac", ""}, {"vnxHash", ""}});
    // Shows that the token opens the archive while it is fresh, so the 501 after the sleep is due
    // to its age alone.
    EXPECT_EQ(client.hashed("server/secretLog/judgmentDecrypt", judgeBody, token).code(), 200);
    // Longer than the lifetime of 2 seconds, with about a second to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    EXPECT_EQ(client.hashed("server/secretLog/judgmentDecrypt", judgeBody, token).code(), 501)
        << "an expired token is no login for a user-restricted archive";
    ApiReply r = client.plain("server/user/getLatelyUserList", indented(json::object()), token);
    EXPECT_EQ(r.code(), 501) << r.raw;
    // An expired token on a record: the record is kept without a user.
    std::string m = fileMark();
    EXPECT_EQ(client.hashed("server/secretLog/add", indented(packRecord(m)), token).code(), 501);
    // The restricted record and the one answered with 501: that reply reports the expired token,
    // not a failed write.
    EXPECT_EQ(svc.stats().value("pack_records"), 2);
}

} // namespace
