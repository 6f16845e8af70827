// Endpoints of varnix-service through real HTTPS on a loopback port: main paths, errors, the hash check, tokens,
// permission judging and input handling. One service serves the whole file; names are made unique per test.
#include "ServiceTestClient.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <set>
#include <thread>
#include <vector>

using namespace svctest;

namespace {

// randomHex counts bytes and gives two digits for each, so the suffix is eight hex digits. Tests
// share one database, and without the suffix a second run of a helper would ask for an account
// name that is already taken.
std::string unique(const std::string& prefix)
{
    return prefix + randomHex(4);
}

// Fixture around one running service shared by the whole suite. Accounts, records and notices of
// earlier tests stay in its database, so a test either works with names and file marks of its own
// or compares counters before and after; it must not expect an empty table.
class Api : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The pointer is assigned before start() is tried, so even after a failed start it is not
        // null and TearDownTestSuite still frees the object.
        svc = new ServiceProcess();
        ASSERT_TRUE(svc->start()) << svc->output().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete svc;
        // The reset keeps a repeated run of the suite in one process from seeing the deleted
        // object.
        svc = nullptr;
    }
    // A fatal failure here makes gtest skip the test body, so a service that did not start or died
    // in an earlier test gives one clear failure per test. The null test comes first because
    // isRunning() is called through the pointer.
    void SetUp() override { ASSERT_TRUE(svc && svc->isRunning()); }

    struct Account
    {
        // The password is kept in clear so that a test can log in again later, for example to show
        // that an account outlived a refused cancellation.
        std::string name, password, token;
        int id = -1;
    };
    // A fresh account, logged in.
    Account account(const std::string& nick = {})
    {
        // Adds the user in the service first and only then logs in over HTTPS, which yields the
        // token. An empty nick falls back to the account name, so the nickname is unique too
        // unless a test asks for a fixed one.
        Account a;
        a.name = unique("u");
        a.password = "pw-" + randomHex(4);
        a.id = svc->addUser(QString::fromStdString(a.name), QString::fromStdString(a.password),
                            QString::fromStdString(nick.empty() ? a.name : nick));
        // EXPECT and not ASSERT, because the ASSERT macros leave the function with a bare return
        // and this one returns a value. A failed set-up therefore still hands back an Account, and
        // the test goes on with an id or token that does not work.
        EXPECT_GT(a.id, 0);
        a.token = client.token(a.name, a.password);
        EXPECT_EQ(a.token.size(), 64u);
        return a;
    }
    // The record travels indented while the hash is taken over the stripped text, so each call
    // also exercises that difference. An empty token means a caller who is not logged in, which is
    // allowed for records.
    ApiReply addRecord(const json& record, const std::string& token)
    {
        return client.hashed("server/secretLog/add", indented(record), token);
    }
    // Asks whether an archive may be unpacked. The reply code is 200 with the permission value as
    // data, 500 for a refusal, or 501 where a valid login is needed first. Tests pass empty mac
    // and vnxHash when the device plays no part in the rule.
    ApiReply judge(const std::string& fileId, const std::string& mac, const std::string& vnxHash,
                   const std::string& token)
    {
        return client.hashed("server/secretLog/judgmentDecrypt",
                             compact(json {{"fileId", fileId}, {"mac", mac}, {"vnxHash", vnxHash}}), token);
    }

    // Static because gtest builds a new fixture object for each test, while starting a service per
    // test would be slow and would lose the shared state.
    static ServiceProcess* svc;
    // Built anew for each test, before SetUp runs. It dereferences svc, so SetUpTestSuite must
    // have set the pointer by then.
    Client client {*svc};
};
ServiceProcess* Api::svc = nullptr;

// ---- the request hash ----

TEST_F(Api, HashFromAnySeedPasses)
{
    const std::string body = compact(json {{"clientType", "linux"}});
    // 0 and 254 are the two ends of the accepted seeds; 255 is refused, as the next test shows.
    for (int seed : {0, 1, 100, 200, 254}) {
        ApiReply r = client.post("server/version/getCurrentVersion", body, hashFor(body, seed));
        EXPECT_EQ(r.code(), 200) << "seed " << seed << ": " << r.raw;
    }
}

TEST_F(Api, HashMismatchesAreRefused)
{
    // The token is valid in all cases, so a refusal can only come from the hash and not from a
    // missing login.
    Account a = account();
    const std::string body = compact(json {{"type", "0"}});
    // Each case spoils one thing. The first sends type 1 with the hash of type 0; the last uses a
    // good seed but hashes the indented text, blanks included, which must not match the hash the
    // service takes over the stripped form.
    struct Case
    {
        const char* what;
        std::string body;
        std::optional<std::string> hash;
    } cases[] = {
        {"changed byte", compact(json {{"type", "1"}}), hashFor(body, 9)},
        {"seed 255 is never used", body, hashFor(body, 255)},
        {"missing header", body, std::nullopt},
        {"not hex", body, std::string(32, 'z')},
        {"short", body, hashFor(body, 9).substr(0, 30)},
        {"hash over the unstripped text", indented(json {{"type", "0"}}),
         vnxcrypto::seededHashHex(3, indented(json {{"type", "0"}}))},
    };
    for (const Case& c : cases) {
        ApiReply r = client.post("server/secretLog/list", c.body, c.hash, a.token);
        // Errors of the service travel in the body's code while the HTTP status stays 200, so both
        // are checked.
        EXPECT_EQ(r.http, 200) << c.what;
        EXPECT_EQ(r.code(), 500) << c.what << ": " << r.raw;
        EXPECT_EQ(r.msg(), "hash校验失败") << c.what;
    }
}

TEST_F(Api, IndentedRecordPassesWithHashOfItsStrippedForm)
{
    Account a = account();
    json rec = packRecord(fileMark());
    rec["beginTime"] = localTime(-3600); // blanks inside values travel in the body, not in the hashed text
    rec["endTime"] = localTime(3600);
    rec["permission"] = "1001";
    std::string body = indented(rec);
    // Makes sure the body really holds line breaks and indentation. If indented() ever wrote
    // compact text, body and stripped form would differ far less and the test would prove little.
    ASSERT_NE(body.find("\n    \"beginTime\": \""), std::string::npos);
    // The hash is built by hand from a fixed seed and the stripped body, to spell out the rule
    // that addRecord leaves to the client helper.
    ApiReply r = client.post("server/secretLog/add", body, vnxcrypto::seededHashHex(42, stripped(body)), a.token);
    EXPECT_EQ(r.code(), 200) << r.raw;
}

// ---- login and tokens ----

TEST_F(Api, LoginReplyCarriesTokenAndUserFacts)
{
    // The password holds a blank and two Chinese characters, so enciphering on the client and
    // deciphering in the service must agree on the bytes beyond plain ASCII.
    std::string name = unique("ann");
    int id = svc->addUser(QString::fromStdString(name), "s3cret 密码", "Ann", QString::fromStdString(unique("U7-")),
                          "sales");
    ASSERT_GT(id, 0);
    ApiReply r = client.login(name, "s3cret 密码");
    ASSERT_EQ(r.code(), 200) << r.raw;
    const json& d = r.data();
    ASSERT_TRUE(d["token"].is_string());
    // 64 lower-case digits are 32 bytes in hex. regex_match covers the whole string, so a longer
    // token fails as well.
    EXPECT_TRUE(std::regex_match(d["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(d["nickName"], "Ann");
    EXPECT_TRUE(d["uniqueNumber"].is_string());
    // Checked before get<int>(), which would also turn a fraction such as 5.0 into an int and hide
    // a wrong type.
    ASSERT_TRUE(d["userId"].is_number_integer());
    EXPECT_EQ(d["userId"].get<int>(), id);

    // The same login body sent again is a login like the first, with a token of its own.
    json again = {{"clientType", "pc"},
                  {"cpuId", "X"},
                  {"mac", ""},
                  {"password", encipherHex("s3cret 密码")},
                  {"userName", name}};
    // Enciphered once and sent twice, so both requests carry the same bytes. A service that
    // refused repeated bodies would fail the second login.
    std::string body = compact(again);
    ApiReply r1 = client.hashed("server/user/login", body);
    ApiReply r2 = client.hashed("server/user/login", body);
    ASSERT_EQ(r1.code(), 200);
    ASSERT_EQ(r2.code(), 200);
    EXPECT_NE(r1.data()["token"], r2.data()["token"]);
}

TEST_F(Api, LoginFailures)
{
    // All cases must give the same message, so the reply does not tell an unknown name from a
    // wrong password. Six of the seven use the same name and none expects the lock message, though
    // five wrong passwords in a row bring it in RepeatedLoginFailuresAreSlowedDown. Keep that in
    // mind when adding or reordering cases.
    std::string name = unique("bob");
    ASSERT_GT(svc->addUser(QString::fromStdString(name), "right"), 0);
    struct Case
    {
        const char* what;
        std::string user, passwordField;
    } cases[] = {
        {"wrong password", name, encipherHex("wrong")},
        {"unknown user", unique("nobody"), encipherHex("right")},
        {"not hex", name, "zz-not-hex"},
        {"hex but no cipher text", name, "00112233445566778899"},
        {"plain password", name, "right"},
        {"enciphered under another key", name, encipherHex("right", "another key")},
        {"empty password", name, ""},
    };
    for (const Case& c : cases) {
        // The password field is written directly and not through client.login, which would
        // encipher it; only so can text that is no hex or no cipher text reach the service.
        json b
            = {{"clientType", "pc"}, {"cpuId", "X"}, {"mac", ""}, {"password", c.passwordField}, {"userName", c.user}};
        ApiReply r = client.hashed("server/user/login", compact(b));
        EXPECT_EQ(r.code(), 500) << c.what << ": " << r.raw;
        EXPECT_EQ(r.msg(), "用户名或密码错误") << c.what;
        EXPECT_TRUE(r.data().is_null()) << c.what;
    }
}

TEST_F(Api, RepeatedLoginFailuresAreSlowedDown)
{
    std::string name = unique("carl");
    ASSERT_GT(svc->addUser(QString::fromStdString(name), "right"), 0);
    // Five failures are still answered as plain wrong passwords. The sixth attempt is the first to
    // meet the lock.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.login(name, "wrong").msg(), "用户名或密码错误");
    // The right password is used on purpose: the lock must apply before the password counts,
    // otherwise a guesser would learn of a hit while locked.
    ApiReply locked = client.login(name, "right");
    EXPECT_EQ(locked.code(), 500);
    EXPECT_EQ(locked.msg(), "登录失败次数过多，请稍后再试");
    // Must outlast the lock that follows five failures. If that time is made longer in the
    // service, this wait has to grow with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(client.login(name, "right").code(), 200);
}

TEST_F(Api, AStrangersFailuresDoNotLockTheUserOut)
{
    std::string name = unique("dora");
    ASSERT_GT(svc->addUser(QString::fromStdString(name), "right"), 0);
    // The third argument is the address the client connects from. On Linux the whole 127.x block
    // is loopback, so one machine can play two callers that the service tells apart.
    Client stranger(*svc, "127.0.0.1", "127.0.0.2");
    // ASSERT because the rest only makes sense once the stranger has used up the five free
    // failures and the lock is set.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(stranger.login(name, "guess" + std::to_string(i)).msg(), "用户名或密码错误");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stranger.login(name, "guess").msg(), "登录失败次数过多，请稍后再试") << "the stranger keeps failing";
    // Same name, other address: the failures are held against the pair of name and address.
    // Counting by name alone would let anybody lock a user out.
    EXPECT_EQ(client.login(name, "right").code(), 200) << "the user, from another address, is not locked out";
    EXPECT_EQ(stranger.login(name, "right").msg(), "登录失败次数过多，请稍后再试")
        << "the stranger's lock holds even with the right password";
}

TEST_F(Api, AStrangersLockedOutAttemptsAreAnsweredLate)
{
    std::string name = unique("fred");
    ASSERT_GT(svc->addUser(QString::fromStdString(name), "right"), 0);
    Client stranger(*svc, "127.0.0.1", "127.0.0.7");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(stranger.login(name, "guess" + std::to_string(i)).msg(), "用户名或密码错误");
    // Each locked-out attempt costs the one who keeps guessing a second, so a flood sends fewer of them.
    for (const char* password : {"guess", "right"}) {
        // steady_clock never jumps, so a change of the system time during the request cannot spoil
        // the measurement.
        auto start = std::chrono::steady_clock::now();
        ApiReply r = stranger.login(name, password);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.msg(), "登录失败次数过多，请稍后再试") << password;
        // 900 ms leaves some room below the expected second. The right password is tried as well,
        // because a quick answer for it would give it away.
        EXPECT_GE(took, std::chrono::milliseconds(900)) << password << ": the refusal came at once";
    }
    EXPECT_EQ(client.login(name, "right").code(), 200) << "the user, from another address, is not held up";
}

TEST(ApiLogin, FreshNamesFromOneAddressAreSlowedDownThere)
{
    // A service of its own, since this test drives the count of a whole address up. The database
    // is new, so fixed names such as "erin" cannot clash.
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("erin", "right"), 0);
    Client flood(svc, "127.0.0.1", "127.0.0.3"), user(svc);
    int locked = 0;
    // Stops at the first lock message. The threshold itself is left open: it only has to come
    // within 40 attempts, each with a name never used before, so no single pair of name and
    // address could have reached five failures.
    for (int i = 0; i < 40 && locked == 0; ++i) {
        ApiReply r = flood.login("nobody-" + randomHex(6), "guess");
        ASSERT_EQ(r.code(), 500) << r.raw;
        // The comparison gives 0 or 1, so locked becomes 1 at the first lock message, which also
        // ends the loop.
        locked += r.msg() == "登录失败次数过多，请稍后再试";
    }
    EXPECT_EQ(locked, 1) << "a stream of fresh names is stopped at its address";
    // erin has never logged in from this address, so she gets no exception there, unlike alice in
    // the next test.
    EXPECT_EQ(flood.login("erin", "right").msg(), "登录失败次数过多，请稍后再试");
    EXPECT_EQ(user.login("erin", "right").code(), 200) << "other addresses are not affected";
}

TEST(ApiLogin, AFloodAtASharedAddressDoesNotLockOutWhoLoggedInThereBefore)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    ASSERT_GT(svc.addUser("alice", "right"), 0);
    Client shared(svc, "127.0.0.1", "127.0.0.4"); // everybody behind one NAT
    // Has to come before the flood. This success is what later exempts alice's name at this
    // address from the lock of the address as a whole.
    ASSERT_EQ(shared.login("alice", "right").code(), 200) << "alice has logged in from here before";
    // Runs on until three lock messages have come, so the address is seen to stay throttled and
    // not just refuse once. 60 attempts are the upper limit.
    int locked = 0;
    for (int i = 0; i < 60 && locked < 3; ++i)
        locked += shared.login("guess-" + randomHex(6), "wrong").msg() == "登录失败次数过多，请稍后再试";
    ASSERT_EQ(locked, 3) << "the flood of wrong passwords from the address is throttled";
    // Three logins in a row, so that an exemption used up by its first login would be noticed.
    for (int i = 0; i < 3; ++i) {
        ApiReply r = shared.login("alice", "right");
        EXPECT_EQ(r.code(), 200) << "alice is locked out by the flood at her address: " << r.raw;
    }
    EXPECT_EQ(shared.login("guess-" + randomHex(6), "wrong").msg(), "登录失败次数过多，请稍后再试")
        << "the flood stays throttled";
    // The exemption covers the address lock only. Five wrong passwords for alice herself fill the
    // counter of her name and address, and then the right one is refused too.
    for (int i = 0; i < 5; ++i)
        shared.login("alice", "wrong");
    EXPECT_EQ(shared.login("alice", "right").msg(), "登录失败次数过多，请稍后再试")
        << "guesses at alice's own password from there still lock her pair";
}

TEST_F(Api, TokenAfterLogoutIs501WhereLoginIsNeededAndIgnoredElsewhere)
{
    Account a = account();
    // Shows that the token works before the logout; without this the 501 answers below could come
    // from a token that was never good.
    EXPECT_EQ(client.plain("server/user/getLatelyUserList", indented(json::object()), a.token).code(), 200);
    ApiReply out = client.plain("server/user/logout", indented(json::object()), a.token);
    EXPECT_EQ(out.code(), 200) << out.raw;

    ApiReply lately = client.plain("server/user/getLatelyUserList", indented(json::object()), a.token);
    EXPECT_EQ(lately.code(), 501);
    EXPECT_FALSE(lately.msg().empty());
    // Logging out needs a login itself, so a second logout with the same token is refused and not
    // quietly accepted.
    EXPECT_EQ(client.plain("server/user/logout", indented(json::object()), a.token).code(), 501);
    EXPECT_EQ(client.hashed("server/secretLog/list", compact(json {{"type", "0"}}), a.token).code(), 501);

    // Where no login is needed the stale token is ignored.
    EXPECT_EQ(client.plain("server/notice/list", indented(json::object()), a.token).code(), 200);
    EXPECT_EQ(
        client.hashed("server/version/getCurrentVersion", compact(json {{"clientType", "linux"}}), a.token).code(),
        200);
    std::string unrestricted = fileMark();
    // packRecord sets no restriction by default, so the judgment below needs no login and the
    // stale token in it must not turn the 200 into a 501.
    ASSERT_EQ(addRecord(packRecord(unrestricted), "").code(), 200);
    EXPECT_EQ(judge(unrestricted, "", "x", a.token).code(), 200);
}

TEST_F(Api, EndpointsNeedingLoginAnswer501WithoutValidToken)
{
    // The bodies are well formed, so a reply of 500 for bad input would show that the login is
    // checked too late. An empty string marks an endpoint that is called with plain() and an empty
    // object.
    const std::vector<std::pair<std::string, std::string>> endpoints = {
        {"server/user/logout", ""},
        {"server/user/getLatelyUserList", ""},
        {"server/user/sendVerificationCode", compact(json {{"type", "1"}})},
        {"server/user/signOut", compact(json {{"verificationCode", "1234"}})},
        {"server/user/getUserList", compact(json {{"searchValue", ""}, {"pageNum", 1}, {"pageSize", 10}})},
        {"server/secretLog/list", compact(json {{"type", "0"}})},
        {"server/feedback/add", compact(json {{"content", "hi"}, {"types", json::array()}})},
    };
    // No token, one of the wrong length, and one that looks right (32 bytes make 64 digits) but
    // was never issued. With seven endpoints that makes 21 requests.
    for (const std::string& token : {std::string(), std::string("abc"), randomHex(32)}) {
        for (const auto& [endpoint, body] : endpoints) {
            ApiReply r = body.empty() ? client.plain(endpoint, indented(json::object()), token)
                                      : client.hashed(endpoint, body, token);
            EXPECT_EQ(r.code(), 501) << endpoint << " token '" << token << "': " << r.raw;
            EXPECT_TRUE(r.body["msg"].is_string()) << endpoint;
        }
    }
}

// ---- records ----

TEST_F(Api, SecondPackRecordForAFileMarkIsRefused)
{
    // owner packs, other is the one user allowed, and stranger tries to replace the rule.
    Account owner = account(), other = account(), stranger = account();
    std::string id = fileMark();
    json rec = packRecord(id);
    rec["permission"] = "1001";
    rec["userIds"] = json::array({other.id});
    ASSERT_EQ(addRecord(rec, owner.token).code(), 200);

    // If the last record won, this one would open the archive to everybody.
    json lift = packRecord(id); // same mark, no restriction, by someone else
    ApiReply again = addRecord(lift, stranger.token);
    EXPECT_EQ(again.code(), 500);
    EXPECT_FALSE(again.msg().empty());
    // Lower-case spelling of the same mark is the same archive.
    std::string lower = id;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // Accepting the lower-case mark would be a way round the rule, since the mark would then name
    // two archives with different restrictions.
    EXPECT_EQ(addRecord(packRecord(lower), "").code(), 500);

    EXPECT_EQ(judge(id, "", "", stranger.token).code(), 500); // the restriction still holds
    EXPECT_EQ(judge(id, "", "", other.token).code(), 200);
    // Unpack records of one archive are all kept.
    EXPECT_EQ(addRecord(unpackRecord(id, "a.vnx", localTime(0)), other.token).code(), 200);
    // The same unpack record twice is no duplicate error: unpacking is an event that may happen
    // again, while the pack record fixes the rule for the archive.
    EXPECT_EQ(addRecord(unpackRecord(id, "a.vnx", localTime(0)), other.token).code(), 200);
}

TEST_F(Api, RecordWithStaleTokenIsKeptAndAnswered501)
{
    Account a = account();
    // The logout makes the token stale while the client still holds it, as happens to a program
    // that stays open.
    ASSERT_EQ(client.plain("server/user/logout", indented(json::object()), a.token).code(), 200);
    std::string id = fileMark();
    json rec = packRecord(id);
    rec["permission"] = "1002";
    ApiReply r = addRecord(rec, a.token);
    // The 501 tells the client to log in again, but the record is stored all the same. A client
    // must not take this code to mean that nothing was saved.
    EXPECT_EQ(r.code(), 501) << r.raw;
    EXPECT_FALSE(r.msg().empty());
    // An unregistered mark would be answered with 500 here, so the 200 proves that the record was
    // kept together with its permission.
    ApiReply j = judge(id, "", "", "");
    EXPECT_EQ(j.code(), 200) << j.raw; // registered: view only
    EXPECT_EQ(j.data(), "1002");
}

TEST_F(Api, RecordListsNewestFirstWithTheOtherParty)
{
    Account packer = account("打包者"), unpacker = account("O'Neil");
    std::string f1 = fileMark(), f2 = fileMark();
    // createTime shows whole seconds and both records may fall into the same one; the later record
    // must come first even then.
    ASSERT_EQ(addRecord(packRecord(f1, "first.vnx"), packer.token).code(), 200);
    ASSERT_EQ(addRecord(packRecord(f2, "second.vnx"), packer.token).code(), 200);
    // The unpack record shares only the mark f1 with the pack record. Through it the unpacker's
    // nickname appears in the packer's list, and the packer's in the unpacker's.
    ASSERT_EQ(addRecord(unpackRecord(f1, "first.vnx", localTime(0)), unpacker.token).code(), 200);

    ApiReply packs = client.hashed("server/secretLog/list", compact(json {{"type", "0"}}), packer.token);
    ASSERT_EQ(packs.code(), 200) << packs.raw;
    const json& list = packs.data()["list"];
    // The packer is a fresh account, so the exact number holds in spite of records left by other
    // tests. It is an ASSERT because the rows are indexed next.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["fileName"], "second.vnx");
    // second.vnx has not been unpacked by anyone, so there is no other party and the name is an
    // empty string, not null.
    EXPECT_EQ(list[0]["userName"], "");
    EXPECT_EQ(list[1]["fileName"], "first.vnx");
    EXPECT_EQ(list[1]["userName"], "O'Neil");
    for (const json& row : list) {
        for (const char* k : {"userName", "fileName", "fileSize", "createTime"})
            EXPECT_TRUE(row[k].is_string()) << k;
        EXPECT_TRUE(
            std::regex_match(row["createTime"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    }
    ApiReply unpacks = client.hashed("server/secretLog/list", compact(json {{"type", "1"}}), unpacker.token);
    ASSERT_EQ(unpacks.data()["list"].size(), 1u);
    EXPECT_EQ(unpacks.data()["list"][0]["userName"], "打包者");
    // The size is text in the reply, as it is in the record.
    EXPECT_EQ(unpacks.data()["list"][0]["fileSize"], "4");

    // Type 2 is a known type that yields an empty list here, while type 3 is unknown and refused;
    // a client can tell "nothing there" from "wrong question".
    ApiReply device = client.hashed("server/secretLog/list", compact(json {{"type", "2"}}), packer.token);
    EXPECT_EQ(device.code(), 200);
    EXPECT_TRUE(device.data()["list"].is_array());
    EXPECT_TRUE(device.data()["list"].empty());
    EXPECT_EQ(client.hashed("server/secretLog/list", compact(json {{"type", "3"}}), packer.token).code(), 500);
}

// ---- judging an unpack ----

TEST_F(Api, JudgmentDecryptTable)
{
    Account owner = account(), allowed = account(), other = account(), loggedOut = account();
    // Done before the table is built, so the token in the case "logged-out token" belongs to a
    // real, allowed user and fails only because it has ended.
    ASSERT_EQ(client.plain("server/user/logout", indented(json::object()), loggedOut.token).code(), 200);
    const std::string device = "AA-BB-CC-DD-EE-01", deviceId = "0123456789abcdef0123456789abcdef";

    // One row is one archive with its own rule and one question about it. The rule changes a
    // default pack record in place, so a row names only what matters to it.
    struct Case
    {
        const char* what;
        std::function<void(json&)> rule; // nullptr: no record at all
        std::string token, mac, vnxHash;
        int code;
        std::string data; // for 200
    };
    // The three builders return a function that edits the record. The inner lambdas copy their
    // arguments, because the parameters are gone by the time the rule runs in the loop.
    auto users = [&](std::vector<int> ids) {
        return [ids](json& r) {
            r["permission"] = "1001";
            r["userIds"] = ids;
        };
    };
    // The list may hold MAC addresses and device ids side by side. A question matches if either
    // its mac or its vnxHash is in the list, whatever the case of the letters or the separator.
    auto devices = [&](std::vector<std::string> list) {
        return [list](json& r) {
            r["permission"] = "1001";
            r["macs"] = list;
        };
    };
    // An empty string leaves that end of the window open: window(localTime(3600), "") has a
    // beginning but no end.
    auto window = [&](std::string begin, std::string end) {
        return [begin, end](json& r) {
            r["permission"] = "1001";
            r["beginTime"] = begin;
            r["endTime"] = end;
        };
    };
    // Of the 16 rows, 8 are granted and 8 refused. A user rule without a valid token gives 501,
    // since logging in could help; a known user who is not on the list gets 500. A list of blank
    // devices counts as no list, yet an empty MAC in the question must not match anything. In the
    // last row user, device and time rules must all hold at once.
    const std::vector<Case> cases = {
        {"no record", nullptr, owner.token, device, deviceId, 500, ""},
        {"no restriction", [](json&) {}, "", "", "未计算", 200, "0"},
        {"view only", [](json& r) { r["permission"] = "1002"; }, "", device, deviceId, 200, "1002"},
        {"allowed user with token", users({allowed.id}), allowed.token, device, deviceId, 200, "1001"},
        {"allowed user without token", users({allowed.id}), "", device, deviceId, 501, ""},
        {"other user", users({allowed.id}), other.token, device, deviceId, 500, ""},
        {"logged-out token", users({loggedOut.id}), loggedOut.token, device, deviceId, 501, ""},
        {"allowed device by MAC, other case and separator", devices({"aa:bb:cc:dd:ee:01"}), "", device, "未计算", 200,
         "1001"},
        {"allowed device by device id", devices({"0123456789ABCDEF0123456789ABCDEF"}), "", "", deviceId, 200, "1001"},
        {"other device", devices({"AA-BB-CC-DD-EE-02"}), owner.token, device, deviceId, 500, ""},
        {"empty MAC never matches a device", devices({"AA-BB-CC-DD-EE-02"}), "", "", "", 500, ""},
        {"blank device rows are no restriction", devices({"", " "}), "", device, deviceId, 200, "1001"},
        {"before the window", window(localTime(3600), ""), "", device, deviceId, 500, ""},
        {"inside the window", window(localTime(-3600), localTime(3600)), "", device, deviceId, 200, "1001"},
        {"after the window", window("", localTime(-3600)), "", device, deviceId, 500, ""},
        {"all restrictions met",
         [&](json& r) {
             users({allowed.id, other.id})(r);
             r["macs"] = {device};
             r["beginTime"] = localTime(-60);
             r["endTime"] = localTime(60);
         },
         other.token, "aa-bb-cc-dd-ee-01", "", 200, "1001"},
    };
    int64_t refusals = 0;
    // Taken as a difference, because other tests of the shared service leave refusals behind too.
    const int64_t before = svc->stats().value("judgments");
    for (const Case& c : cases) {
        // A new mark for each row; a second pack record for the same mark would be refused and the
        // first rule would stay in force.
        std::string id = fileMark();
        if (c.rule) {
            // The row "no record" skips this step, so its mark stays unknown to the service. The
            // owner's token is used for adding only; the question is asked with the token of the
            // row.
            json rec = packRecord(id);
            c.rule(rec);
            ASSERT_EQ(addRecord(rec, owner.token).code(), 200) << c.what;
        }
        ApiReply r = judge(id, c.mac, c.vnxHash, c.token);
        EXPECT_EQ(r.code(), c.code) << c.what << ": " << r.raw;
        ASSERT_TRUE(r.body["msg"].is_string()) << c.what;
        if (c.code == 200)
            EXPECT_EQ(r.data(), c.data) << c.what;
        else {
            EXPECT_FALSE(r.msg().empty()) << c.what;
            ++refusals;
        }
    }
    // Equality works both ways: the 8 refusals, among them the 501 answers, are counted, and the 8
    // grants are not.
    EXPECT_EQ(svc->stats().value("judgments") - before, refusals) << "every refusal is recorded";
}

TEST_F(Api, JudgmentOfUnknownArchiveSaysSo)
{
    ApiReply r = judge(fileMark(), "", "", "");
    EXPECT_EQ(r.code(), 500);
    // The text matters beyond this test: others ask about a mark and take this message as proof
    // that no record was stored.
    EXPECT_EQ(r.msg(), "文件未登记");
}

// ---- bad input ----

TEST_F(Api, BadInputIsRefusedAndNothingIsStored)
{
    Account a = account();
    // All spoiled records share this mark, so one question at the end shows whether a record was
    // stored under it.
    const std::string id = fileMark();
    json rec = packRecord(id);
    // Works on a copy, so a case never sees the change of another. An unknown key such as "pad" is
    // added, a known one is replaced.
    auto with = [&](const char* key, json value) {
        json r = rec;
        r[key] = value;
        return indented(r);
    };
    auto without = [&](const char* key) {
        json r = rec;
        r.erase(key);
        return indented(r);
    };
    std::string invalidUtf8 = indented(rec);
    // The first character of the file name takes three bytes in UTF-8. Three bytes that can never
    // occur in UTF-8 take its place, so the length stays the same and only the encoding is wrong.
    invalidUtf8.replace(invalidUtf8.find("报告"), 3, "\xff\xfe\xfd");
    // 16 bytes of file name over one MiB. The "pad" case in the table has 70 KiB, so the cap is
    // tried both nearby and far beyond.
    std::string oversized = with("fileName", std::string(1024 * 1024 + 16, 'a'));

    struct Case
    {
        const char* what;
        std::string endpoint, body;
    };
    // Each row has one fault in an otherwise usable body. Strings with a NUL are built with an
    // explicit length, because a plain literal would end at the NUL: "\0GARBAGE" is 8 bytes. These
    // rows fail if the parser stops at the NUL or after the first object and ignores the rest.
    // insert(2, ...) puts the NUL just behind the opening brace and its line break.
    const std::vector<Case> cases = {
        {"record: not JSON", "server/secretLog/add", "fileId=1"},
        {"record: empty body", "server/secretLog/add", ""},
        {"record: array", "server/secretLog/add", "[1,2]\n"},
        {"record: truncated", "server/secretLog/add", indented(rec).substr(0, 40)},
        {"record: size as number", "server/secretLog/add", with("fileSize", 12)},
        {"record: size not digits", "server/secretLog/add", with("fileSize", "12kb")},
        {"record: missing fileId", "server/secretLog/add", without("fileId")},
        {"record: missing type", "server/secretLog/add", without("type")},
        {"record: missing permission", "server/secretLog/add", without("permission")},
        {"record: unknown type", "server/secretLog/add", with("type", "7")},
        {"record: unknown permission", "server/secretLog/add", with("permission", "5")},
        {"record: fileId not hex", "server/secretLog/add", with("fileId", "XYZ")},
        {"record: macs as string", "server/secretLog/add", with("macs", "AA-BB")},
        {"record: userIds with a string", "server/secretLog/add", with("userIds", json::array({1, "2"}))},
        {"record: userIds with a fraction", "server/secretLog/add", with("userIds", json::array({1.5}))},
        {"record: time in another format", "server/secretLog/add", with("beginTime", "2024/01/02 10:00:00")},
        {"record: impossible date", "server/secretLog/add", with("endTime", "2024-02-30 10:00:00")},
        {"record: invalid UTF-8", "server/secretLog/add", invalidUtf8},
        {"record: over the size cap", "server/secretLog/add", with("pad", std::string(70 * 1024, 'a'))},
        {"record: far over the size cap", "server/secretLog/add", oversized},
        {"record: NUL and text after the object", "server/secretLog/add", indented(rec) + std::string("\0GARBAGE", 8)},
        {"record: NUL and invalid bytes after the object", "server/secretLog/add",
         indented(rec) + std::string("\0\xff\xfe", 3)},
        {"record: NUL inside the object", "server/secretLog/add", indented(rec).insert(2, std::string(1, '\0'))},
        {"record: a second object after the first", "server/secretLog/add", indented(rec) + indented(rec)},
        {"record: text after the object", "server/secretLog/add", indented(rec) + "x"},
        {"feedback: 500 characters", "server/feedback/add",
         compact(json {{"content", std::string(500, 'x')}, {"types", json::array()}})},
        {"feedback: empty", "server/feedback/add", compact(json {{"content", ""}, {"types", json::array()}})},
        {"feedback: content as number", "server/feedback/add",
         compact(json {{"content", 5}, {"types", json::array()}})},
        {"feedback: unknown category", "server/feedback/add", compact(json {{"content", "x"}, {"types", {"4"}}})},
        {"feedback: categories as string", "server/feedback/add", compact(json {{"content", "x"}, {"types", "0"}})},
        {"feedback: missing types", "server/feedback/add", compact(json {{"content", "x"}})},
        {"device: mac as number", "server/user/addMac", indented(json {{"mac", 5}})},
        {"device: no mac", "server/user/addMac", indented(json::object())},
        {"device: invalid UTF-8", "server/user/addMac", "{\n    \"mac\": \"\xc3\x28\"\n}\n"},
        {"search: page as text", "server/user/getUserList",
         compact(json {{"searchValue", ""}, {"pageNum", "1"}, {"pageSize", 10}})},
        {"search: page size 0", "server/user/getUserList",
         compact(json {{"searchValue", ""}, {"pageNum", 1}, {"pageSize", 0}})},
        {"search: page 1.5", "server/user/getUserList",
         compact(json {{"searchValue", ""}, {"pageNum", 1.5}, {"pageSize", 10}})},
        {"login: user name as number", "server/user/login", compact(json {{"userName", 1}, {"password", "00"}})},
        {"judge: missing mac", "server/secretLog/judgmentDecrypt", compact(json {{"fileId", id}, {"vnxHash", ""}})},
        {"notices: not JSON", "server/notice/list", "{"},
        {"version: missing clientType", "server/version/getCurrentVersion", compact(json::object())},
        {"version: clientType as number", "server/version/getCurrentVersion", compact(json {{"clientType", 1}})},
        {"code: type as number", "server/user/sendVerificationCode", compact(json {{"type", 1}})},
        {"cancel: code as number", "server/user/signOut", compact(json {{"verificationCode", 1234}})},
        {"list: type as number", "server/secretLog/list", compact(json {{"type", 0}})},
    };
    // Taken after account(), so that its login and user are not part of the comparison.
    const QMap<QString, qint64> before = svc->stats();
    for (const Case& c : cases) {
        // Hash and token are right in all rows, so the body is the only reason left for a refusal.
        ApiReply r = client.hashed(c.endpoint, c.body, a.token);
        EXPECT_EQ(r.http, 200) << c.what;
        // The reply is cut to 200 characters, so a failing case with a long reply does not flood
        // the log.
        EXPECT_EQ(r.code(), 500) << c.what << ": " << r.raw.substr(0, 200);
        EXPECT_TRUE(r.body["msg"].is_string() && !r.msg().empty()) << c.what;
    }
    const QMap<QString, qint64> after = svc->stats();
    // The counters also catch a row that was stored although its reply said 500, including records
    // whose own mark was missing or changed.
    for (const char* table : {"pack_records", "unpack_records", "feedback", "devices", "judgments"})
        EXPECT_EQ(after.value(table), before.value(table)) << table;
    EXPECT_EQ(judge(id, "", "", "").msg(), "文件未登记");
}

TEST_F(Api, BlanksAfterTheObjectAreAccepted)
{
    // The counterpart to the rows above with text after the object: blanks, tabs and line breaks
    // may follow, anything else may not.
    for (const char* tail : {"", "\n", "  \r\n\t\n"}) {
        ApiReply r = client.plain("server/user/addMac", indented(json {{"mac", randomHex(8)}}) + tail);
        EXPECT_EQ(r.code(), 200) << "tail of " << std::strlen(tail) << " blanks: " << r.raw;
    }
}

TEST_F(Api, NumbersOutOfRangeNameTheirField)
{
    Account a = account();
    // The body is put together as text because a json number could not carry these values: 1e400
    // is above the largest double, about 1.8e308, and would be lost before it was sent.
    auto search = [](const std::string& num, const std::string& size) {
        return "{\"searchValue\":\"\",\"pageNum\":" + num + ",\"pageSize\":" + size + "}";
    };
    // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit number. The record with the
    // list also lacks "permission", but the message names userIds, so the range is checked before
    // missing fields are. A number in an unread field is refused too, under its own name.
    struct Case
    {
        const char* what;
        std::string endpoint, body, msg;
    } cases[] = {
        {"beyond a double", "server/user/getUserList", search("1e400", "10"), "字段超出范围: pageNum"},
        {"beyond a double, negative", "server/user/getUserList", search("1", "-1e400"), "字段超出范围: pageSize"},
        {"beyond 64 bits", "server/user/getUserList", search("1", "18446744073709551615"), "字段超出范围: pageSize"},
        {"beyond the field's range", "server/user/getUserList", search("2000000", "10"), "字段超出范围: pageNum"},
        {"in a list", "server/secretLog/add", "{\"type\":\"0\",\"userIds\":[1,1e400],\"fileId\":\"AB\"}",
         "字段超出范围: userIds"},
        {"in a field nobody reads", "server/user/addMac", "{\"mac\":\"x\",\"extra\":1e400}", "字段超出范围: extra"},
    };
    for (const Case& c : cases) {
        ApiReply r = client.hashed(c.endpoint, c.body, a.token);
        EXPECT_EQ(r.code(), 500) << c.what << ": " << r.raw;
        EXPECT_EQ(r.msg(), c.msg) << c.what;
    }
}

TEST_F(Api, AKeyGivenTwiceInOneObjectIsRefused)
{
    Account a = account();
    const std::string id = fileMark();
    // A restricted record with a second "permission" that would lift the restriction if the last value won.
    std::string record = indented(packRecord(id));
    // Must match the spacing of indented() to the letter. The check below stops the test if that
    // format changes, before replace() is given a position that does not exist.
    const std::string perm = "\"permission\": \"0\"";
    ASSERT_NE(record.find(perm), std::string::npos);
    std::string twice = record;
    // The strict value comes first and the open one second, the order in which a parser that keeps
    // the last value would drop the restriction.
    twice.replace(twice.find(perm), perm.size(), "\"permission\": \"1002\",\n    \"permission\": \"0\"");
    std::string escaped = record; // the same key, once spelled with an escape
    escaped.replace(escaped.find(perm), perm.size(), "\"permission\": \"1002\",\n    \"permissio\\u006e\": \"0\"");
    struct Case
    {
        const char* what;
        std::string endpoint, body, msg;
    } cases[] = {
        {"record: permission twice", "server/secretLog/add", twice, "字段重复: permission"},
        {"record: the second spelled with an escape", "server/secretLog/add", escaped, "字段重复: permission"},
        {"login: user name twice", "server/user/login",
         "{\"userName\":\"" + a.name + "\",\"userName\":\"x\",\"password\":\"" + encipherHex(a.password) + "\"}",
         "字段重复: userName"},
        {"device: in a nested object", "server/user/addMac", "{\"mac\":\"m1\",\"x\":{\"k\":1,\"k\":2}}", "字段重复: k"},
    };
    // The test's own login has already made its token, so any growth of the tokens table below
    // comes from the login case with two user names.
    const QMap<QString, qint64> before = svc->stats();
    for (const Case& c : cases) {
        ApiReply r = client.hashed(c.endpoint, c.body, a.token);
        EXPECT_EQ(r.code(), 500) << c.what << ": " << r.raw;
        EXPECT_EQ(r.msg(), c.msg) << c.what;
    }
    const QMap<QString, qint64> after = svc->stats();
    for (const char* table : {"pack_records", "devices", "tokens"})
        EXPECT_EQ(after.value(table), before.value(table)) << table;
    EXPECT_EQ(judge(id, "", "", "").msg(), "文件未登记");

    // The same name in two different objects, and names that differ only in case, are different keys.
    ApiReply ok = client.plain("server/user/addMac", "{\"mac\":\"" + randomHex(6) + "\",\"a\":{\"mac\":1},\"MAC\":2}");
    EXPECT_EQ(ok.code(), 200) << ok.raw;
}

TEST_F(Api, TextsAreStoredAndReturnedExactly)
{
    // Quotes and a backslash, SQL text, Chinese, characters with a meaning in search patterns, and
    // an emoji that takes four bytes in UTF-8.
    const std::vector<std::string> texts = {
        "a\"b'c\\d.vnx", "x'); DROP TABLE pack_records;--.vnx", "机密 文件（一）.vnx", "%_*?[]{}.vnx", "😀 emoji.vnx",
    };
    Account a = account();
    for (const std::string& name : texts)
        ASSERT_EQ(addRecord(packRecord(fileMark(), name), a.token).code(), 200) << name;
    ApiReply list = client.hashed("server/secretLog/list", compact(json {{"type", "0"}}), a.token);
    // Compared as a set because only the texts matter here; the order is covered by
    // RecordListsNewestFirstWithTheOtherParty. The account is new, so no other file names can turn
    // up.
    std::set<std::string> got;
    for (const json& row : list.data()["list"])
        got.insert(row["fileName"].get<std::string>());
    EXPECT_EQ(got, std::set<std::string>(texts.begin(), texts.end()));

    // Names and remarks of accounts, found by a search and returned as stored.
    std::string tag = unique("张三");
    const std::string nick = "O'Brien \"Bob\" " + tag, remark = "'; DELETE FROM users; --";
    int id = svc->addUser(QString::fromStdString(unique("obrien")), "pw", QString::fromStdString(nick),
                          QString::fromStdString(unique("编号")), QString::fromStdString(remark));
    ASSERT_GT(id, 0);
    ApiReply found = client.hashed("server/user/getUserList",
                                   compact(json {{"searchValue", tag}, {"pageNum", 1}, {"pageSize", 10}}), a.token);
    ASSERT_EQ(found.code(), 200) << found.raw;
    ASSERT_EQ(found.data().size(), 1u) << found.raw;
    EXPECT_EQ(found.data()[0]["nickName"], nick);
    EXPECT_EQ(found.data()[0]["remark"], remark);
    EXPECT_EQ(found.data()[0]["userId"], id);

    // Feedback with quotes, SQL, Chinese, a blank and an escaped line break.
    const std::string content = "界面 \"很好\"\n'; DROP TABLE feedback; -- " + unique("");
    ASSERT_EQ(client.hashed("server/feedback/add", compact(json {{"content", content}, {"types", {"0", "2"}}}), a.token)
                  .code(),
              200);
    QString out;
    // Feedback is read back through the admin command. A limit of one gives the newest entry,
    // which is the one just sent, and so a single JSON object to parse.
    ASSERT_TRUE(svc->admin({"feedback", "list", "--limit", "1"}, &out));
    json row = json::parse(out.toStdString());
    EXPECT_EQ(row["content"], content);
    EXPECT_EQ(row["types"], json::array({"0", "2"}));
    EXPECT_EQ(row["userId"], a.id);
}

// ---- accounts, users, devices ----

TEST_F(Api, UserSearchFindsUsersAndGroupsAndPages)
{
    Account me = account();
    // The tag is put into a different field each time: the nickname of u1, the remark of u2, the
    // unique number of u3 and the name of a group. The login names do not hold it, so each hit
    // comes from the field meant.
    std::string tag = unique("srch");
    int u1 = svc->addUser(QString::fromStdString(unique("s1")), "pw", QString::fromStdString("Nick " + tag), "", "",
                          {QString::fromStdString("组" + tag)});
    int u2 = svc->addUser(QString::fromStdString(unique("s2")), "pw", "Other", "", QString::fromStdString(tag),
                          {QString::fromStdString("组" + tag)});
    int u3 = svc->addUser(QString::fromStdString(unique("s3")), "pw", "Third", QString::fromStdString("N-" + tag));
    ASSERT_GT(u1, 0);
    ASSERT_GT(u2, 0);
    ASSERT_GT(u3, 0);
    auto search = [&](const std::string& text, int page, int size) {
        return client.hashed("server/user/getUserList",
                             compact(json {{"searchValue", text}, {"pageNum", page}, {"pageSize", size}}), me.token);
    };
    ApiReply all = search(tag, 1, 10);
    ASSERT_EQ(all.code(), 200) << all.raw;
    // The exact size also shows that the two members of the group are not listed a second time as
    // hits of their own.
    ASSERT_EQ(all.data().size(), 4u) << all.raw; // three users (nickname, remark, unique number) and the group
    EXPECT_EQ(all.data()[0]["userId"], u1);
    EXPECT_EQ(all.data()[1]["userId"], u2);
    EXPECT_EQ(all.data()[2]["userId"], u3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all.data()[i]["type"], "0");
        EXPECT_TRUE(all.data()[i]["uniqueNumber"].is_string());
        EXPECT_TRUE(all.data()[i]["remark"].is_string());
    }
    const json& group = all.data()[3];
    EXPECT_EQ(group["type"], "1");
    EXPECT_EQ(group["nickName"], "组" + tag);
    ASSERT_EQ(group["userList"].size(), 2u);
    EXPECT_EQ(group["userList"][0]["userId"], u1);
    EXPECT_EQ(group["userList"][1]["userId"], u2);

    // Users and groups are paged as one sequence of four hits, users first. With one hit a page,
    // page 2 is u2 and page 4 is the group.
    ApiReply page2 = search(tag, 2, 1);
    ASSERT_EQ(page2.data().size(), 1u);
    EXPECT_EQ(page2.data()[0]["userId"], u2);
    ApiReply page4 = search(tag, 4, 1);
    ASSERT_EQ(page4.data().size(), 1u);
    EXPECT_EQ(page4.data()[0]["type"], "1");
    // Two pages of two hold all four hits, so page 3 lies past the end and is empty.
    EXPECT_TRUE(search(tag, 3, 2).data().empty());
    EXPECT_TRUE(search(unique("none"), 1, 10).data().empty());
}

TEST_F(Api, LatelyUsersAreTheMostRecentlyAllowed)
{
    Account me = account();
    std::vector<int> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(svc->addUser(QString::fromStdString(unique("l")), "pw"));
    json first = packRecord(fileMark());
    first["permission"] = "1001";
    // The first 11 of the 12 users. The second record then names the twelfth and, once more, the
    // first.
    first["userIds"] = std::vector<int>(ids.begin(), ids.begin() + 11);
    ASSERT_EQ(addRecord(first, me.token).code(), 200);
    json second = packRecord(fileMark());
    second["permission"] = "1001";
    second["userIds"] = {ids[11], ids[0]};
    ASSERT_EQ(addRecord(second, me.token).code(), 200);

    ApiReply r = client.plain("server/user/getLatelyUserList", indented(json::object()), me.token);
    ASSERT_EQ(r.code(), 200) << r.raw;
    // Twelve different users have been allowed, but the list ends at ten.
    ASSERT_EQ(r.data().size(), 10u);
    // A set, since the order of two users from the same record is left open. ids[0] stands in both
    // records and has to move up to the front with the newer one.
    std::set<int> firstTwo = {r.data()[0]["userId"].get<int>(), r.data()[1]["userId"].get<int>()};
    EXPECT_EQ(firstTwo, (std::set<int> {ids[11], ids[0]}));
    EXPECT_EQ(r.data()[0]["type"], "0");
    // Somebody else's records do not show.
    Account other = account();
    EXPECT_TRUE(client.plain("server/user/getLatelyUserList", indented(json::object()), other.token).data().empty());
}

TEST_F(Api, DeviceRegistrationIsIdempotent)
{
    const std::string id = randomHex(16);
    // The id is random, so the first call adds one row; the second must succeed as well without
    // adding another.
    const int64_t before = svc->stats().value("devices");
    EXPECT_EQ(client.plain("server/user/addMac", indented(json {{"mac", id}})).code(), 200);
    EXPECT_EQ(client.plain("server/user/addMac", indented(json {{"mac", id}})).code(), 200);
    EXPECT_EQ(svc->stats().value("devices"), before + 1);
}

TEST_F(Api, VerificationCodeAndAccountCancellation)
{
    Account a = account();
    const std::string typeBody = compact(json {{"type", "1"}});
    ASSERT_EQ(client.hashed("server/user/sendVerificationCode", typeBody, a.token).code(), 200);
    // The code is taken from the service process, as the reply to the request does not give it to
    // the test.
    std::string code = svc->latestCode(QString::fromStdString(a.name)).toStdString();
    ASSERT_TRUE(std::regex_match(code, std::regex("[0-9]{4}"))) << code;
    ApiReply soon = client.hashed("server/user/sendVerificationCode", typeBody, a.token);
    EXPECT_EQ(soon.code(), 500) << "at most one code a minute";

    // A code known to differ from the real one; a fixed wrong code would be right once in 10,000
    // runs.
    std::string wrong = code == "0000" ? "0001" : "0000";
    ApiReply bad = client.hashed("server/user/signOut", compact(json {{"verificationCode", wrong}}), a.token);
    EXPECT_EQ(bad.code(), 500);
    EXPECT_EQ(bad.msg(), "验证码错误");
    // The right code still works after one wrong try. The next test shows that five wrong tries
    // end it.
    ApiReply ok = client.hashed("server/user/signOut", compact(json {{"verificationCode", code}}), a.token);
    EXPECT_EQ(ok.code(), 200) << ok.raw;

    // The account is gone in both ways: its open token no longer counts as a login, and name and
    // password do not give a new one.
    EXPECT_EQ(client.plain("server/user/getLatelyUserList", indented(json::object()), a.token).code(), 501);
    EXPECT_EQ(client.login(a.name, a.password).code(), 500);
}

TEST_F(Api, FiveWrongCodesVoidTheCode)
{
    Account a = account();
    ASSERT_EQ(client.hashed("server/user/sendVerificationCode", compact(json {{"type", "1"}}), a.token).code(), 200);
    std::string code = svc->latestCode(QString::fromStdString(a.name)).toStdString();
    // Same precaution as above: the guess must not happen to be the real code.
    std::string wrong = code == "1111" ? "2222" : "1111";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.hashed("server/user/signOut", compact(json {{"verificationCode", wrong}}), a.token).code(),
                  500);
    // Only the code is spent, not the account, so this must be refused although the number is
    // right.
    ApiReply late = client.hashed("server/user/signOut", compact(json {{"verificationCode", code}}), a.token);
    EXPECT_EQ(late.code(), 500) << "the right code no longer counts";
    EXPECT_EQ(client.login(a.name, a.password).code(), 200) << "the account is still there";
}

TEST_F(Api, SignOutWithoutCodeIsRefused)
{
    Account a = account();
    // "1234" has the form of a code, but none was ever requested, so the lack of a code is what
    // leads to the refusal.
    ApiReply r = client.hashed("server/user/signOut", compact(json {{"verificationCode", "1234"}}), a.token);
    EXPECT_EQ(r.code(), 500);
    EXPECT_EQ(client.login(a.name, a.password).code(), 200);
}

// ---- feedback, notices ----

TEST_F(Api, FeedbackLengthCountsCharacters)
{
    Account a = account();
    const int64_t before = svc->stats().value("feedback");
    // The length tells the two ways of counting apart: a limit of 499 applied to bytes would
    // refuse this text, as each character takes three.
    std::string chinese;
    for (int i = 0; i < 499; ++i)
        chinese += "字"; // 499 characters, 1497 bytes
    EXPECT_EQ(
        client.hashed("server/feedback/add", compact(json {{"content", chinese}, {"types", json::array()}}), a.token)
            .code(),
        200);
    EXPECT_EQ(
        client.hashed("server/feedback/add", compact(json {{"content", chinese + "字"}, {"types", {"1"}}}), a.token)
            .code(),
        500);
    EXPECT_EQ(
        client.hashed("server/feedback/add", compact(json {{"content", "a"}, {"types", {"0", "1", "2", "3"}}}), a.token)
            .code(),
        200);
    // Two of the three were accepted, the 499 characters and the one with all four categories; the
    // text with 500 characters left no row.
    EXPECT_EQ(svc->stats().value("feedback"), before + 2);
}

TEST_F(Api, NoticesNewestFirst)
{
    const std::string older = "<p>old " + randomHex(2) + "</p>";
    // Markup with quotes inside must come back unchanged, neither escaped nor cleaned up.
    const std::string newer = "<p>新通知 <img src=\"https://example.invalid/a.png\" width=\"300\"></p>";
    int id1 = svc->addNotice(QString::fromStdString(older));
    int id2 = svc->addNotice(QString::fromStdString(newer));
    ASSERT_GT(id2, id1);
    ApiReply r = client.plain("server/notice/list", "{\n}\n");
    ASSERT_EQ(r.code(), 200) << r.raw;
    const json& list = r.data()["list"];
    // At least two and not exactly two, because notices belong to no account and others may exist
    // in the shared service. The newest two still have to be in front.
    ASSERT_GE(list.size(), 2u);
    ASSERT_TRUE(list[0]["noticeId"].is_number_integer());
    EXPECT_EQ(list[0]["noticeId"], id2);
    EXPECT_EQ(list[0]["noticeContent"], newer);
    EXPECT_EQ(list[1]["noticeId"], id1);
}

TEST_F(Api, UnknownPathsAndMethods)
{
    ApiReply r = client.plain("server/nothing/here", "{}");
    // An unknown path is a real HTTP 404, unlike the errors of known endpoints, which come with
    // status 200. The body still has a message for clients that read only that.
    EXPECT_EQ(r.http, 404);
    EXPECT_TRUE(r.body["msg"].is_string());
    // get() takes the full path with its /varnix prefix. The endpoint exists, but only for POST.
    auto get = client.get("/varnix/server/notice/list");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
}

// ---- version and packages (a service of their own: nothing published at first) ----

TEST(ApiVersion, NothingPublishedThenPublishedPackageIsServed)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    Client client(svc);
    const std::string programBody = compact(json {{"clientType", "debian"}});
    const std::string updaterBody = "{\n    \"clientType\": \"windows\"\n}\n";

    // Having nothing published is no error: the reply is 200 with an object that lacks
    // versionNumber, and a client must test for the key.
    ApiReply none = client.hashed("server/version/getCurrentVersion", programBody);
    ASSERT_EQ(none.code(), 200) << none.raw;
    EXPECT_TRUE(none.data().is_object());
    EXPECT_FALSE(none.data().contains("versionNumber"));

    QTemporaryDir tmp;
    const QString pkg = tmp.path() + "/Varnix-V1.2.0.vnx";
    std::string bytes = randomHex(150000); // 300,000 bytes
    {
        // The inner block closes the file and so writes out its buffer before publishVersion reads
        // it.
        QFile f(pkg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    ASSERT_TRUE(svc.publishVersion("V1.2.0", pkg));

    // The same endpoint is asked in two ways, compact with a hash and indented without one. Both
    // must give the same package, for either client type.
    for (const ApiReply& r : {client.hashed("server/version/getCurrentVersion", programBody),
                              client.plain("server/version/getCurrentVersion", updaterBody)}) {
        ASSERT_EQ(r.code(), 200) << r.raw;
        EXPECT_EQ(r.data()["versionNumber"], "V1.2.0");
        EXPECT_EQ(r.data()["fileUrl"], "/packages/Varnix-V1.2.0.vnx");
    }
    // The hash itself is well formed but belongs to the other body. This endpoint lets the header
    // be absent, yet does not ignore a wrong one.
    EXPECT_EQ(client.post("server/version/getCurrentVersion", programBody, hashFor(updaterBody, 1)).code(), 500)
        << "a hash that is present is checked";

    // The updater appends fileUrl to the base address without its trailing "/".
    auto res = client.get("/varnix/packages/Varnix-V1.2.0.vnx");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(bytes.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300,000 characters, as
    // EXPECT_EQ would.
    EXPECT_TRUE(res->body == bytes);

    // A file that does not exist, a hidden name and two paths that lead out of the folder, one
    // with the slash encoded. All get the same 404, so the reply does not tell them apart.
    for (const char* path : {"/varnix/packages/missing.vnx", "/varnix/packages/..%2Fvarnix.db",
                             "/varnix/packages/.hidden", "/varnix/pictures/../varnix.db"}) {
        auto miss = client.get(path);
        ASSERT_TRUE(miss) << path;
        EXPECT_EQ(miss->status, 404) << path;
    }

    // Notice pictures are served the same way.
    const QString pic = tmp.path() + "/banner.png";
    {
        QFile f(pic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Just the eight-byte signature that opens each PNG file. The length is passed explicitly,
        // and the size check at the end expects the same 8.
        f.write("\x89PNG\r\n\x1a\n", 8);
    }
    QString out;
    ASSERT_TRUE(svc.admin({"picture", "add", "--file", pic}, &out));
    EXPECT_TRUE(out.contains("/varnix/pictures/banner.png"));
    auto png = client.get("/varnix/pictures/banner.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->body.size(), 8u);
}

TEST(ApiTls, CertificateNamesLocalhostToo)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    Client byName(svc, "localhost");
    EXPECT_EQ(byName.plain("server/notice/list", "{\n}\n").code(), 200);
}

} // namespace

namespace {

TEST(ApiAdmin, AddingAnExistingUserFailsUnlessToldToKeepIt)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    const int id = svc.addUser("demo", "demo-pass", "演示");
    ASSERT_GT(id, 0);
    QString out, err;
    // Without --exists-ok a name that is taken makes the command fail with a text on the error
    // output.
    EXPECT_FALSE(svc.admin({"user", "add", "--name", "demo", "--password", "other"}, &out, &err));
    EXPECT_FALSE(err.isEmpty());
    // With the option the command succeeds and reports the id of the account that was there
    // before, but the new password is not applied, as the two logins below show.
    ASSERT_TRUE(svc.admin({"user", "add", "--name", "demo", "--password", "other", "--exists-ok", "yes"}, &out));
    EXPECT_TRUE(out.contains(QStringLiteral("userId=%1").arg(id))) << out.toStdString();
    Client client(svc);
    EXPECT_EQ(client.login("demo", "demo-pass").code(), 200) << "the kept account keeps its password";
    EXPECT_EQ(client.login("demo", "other").code(), 500);
}

TEST(ApiConfig, ConfigFileInTheDataFolderIsRead)
{
    ServiceProcess svc;
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    // The first start sets up the data folder. The service is stopped because the file is read at
    // the start, and the same folder is used again afterwards.
    svc.stop();
    {
        QFile conf(svc.dataDir() + "/service.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("# small bodies only\nmax-body = 2048\n");
    }
    ASSERT_TRUE(svc.start()) << svc.output().toStdString();
    Client client(svc);
    // The whole body stays below the 2048 bytes set above, so this refusal comes from the limit of
    // the mac field and not from max-body.
    EXPECT_EQ(client.plain("server/user/addMac", indented(json {{"mac", std::string(1500, 'a')}})).code(), 500)
        << "1500 characters is over the field's limit";
    // Here mac is short and only the unread "pad" pushes the body over 2048 bytes, so the message
    // has to be the one about size. The same request with 1000 characters passes.
    ApiReply big = client.plain("server/user/addMac", indented(json {{"mac", "x"}, {"pad", std::string(3000, 'a')}}));
    EXPECT_EQ(big.code(), 500);
    EXPECT_EQ(big.msg(), "请求内容过大");
    EXPECT_EQ(client.plain("server/user/addMac", indented(json {{"mac", "x"}, {"pad", std::string(1000, 'a')}})).code(),
              200);
    svc.stop();
    {
        QFile conf(svc.dataDir() + "/service.conf");
        // Truncate drops the earlier content, so the bad value is the only setting left in the
        // file.
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("sync = sometimes\n");
    }
    // An unknown value must stop the start with a message that names the accepted ones; falling
    // back to a default would leave the mistake unnoticed.
    EXPECT_FALSE(svc.start());
    EXPECT_TRUE(svc.output().contains("sync must be full or normal")) << svc.output().toStdString();
}

} // namespace
