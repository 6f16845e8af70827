// Where login password hashes run: in a helper process of the service, so that their memory is not the service's;
// logins go on when the helper is killed, and no helper outlives the service; the helper answers like the library.
#include "Crypto.h"
#include "PasswordChecker.h"
#include "ServiceTestClient.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace svctest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The state letter of a process ('R', 'S', 'Z', ...), 0 when there is no such process.
char stateOf(long pid)
{
    // When the process is gone the file does not open, the text stays empty and the result is 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the last parenthesis is what marks its end. The state follows after one space.
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// Live child processes of pid.
std::vector<long> childrenOf(long pid)
{
    // A snapshot only: processes may start or end during the scan, so callers repeat it with
    // eventually.
    std::vector<long> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        // Only names that are numbers throughout are processes; "self" and the like leave end at a
        // letter and are skipped.
        long p = std::strtol(e->d_name, &end, 10);
        if (p <= 0 || *end)
            continue;
        std::ifstream in("/proc/" + std::to_string(p) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        // A process that ended after its folder was listed gives an empty text.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        // A killed child that is not yet reaped keeps its parent in the listing, but it can no
        // longer check passwords, so it does not count.
        if (ppid == pid && state != 'Z')
            out.push_back(p);
    }
    ::closedir(d);
    return out;
}

// Waits until cond holds, for at most a generous while; the caller asserts the result.
template <class Cond> bool eventually(Cond cond)
{
    // Bounded by the clock and not by the number of rounds, because a condition that scans /proc
    // takes time of its own.
    for (auto until = Clock::now() + 60s; !cond() && Clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    return cond();
}

class LoginHashing : public ::testing::Test
{
protected:
    // Starts a service with one account and waits until it has exactly one live child, which the
    // tests then take to be its helper.
    void SetUp() override
    {
        ASSERT_TRUE(svc.start()) << svc.output().toStdString();
        ASSERT_GT(svc.addUser("alice", "right"), 0);
        pid = svc.processId();
        ASSERT_TRUE(eventually([&] { return childrenOf(pid).size() == 1; }))
            << "the service runs no password check helper";
        helper = childrenOf(pid).front();
    }

    // Real hashes (64 MiB each), so that where they run shows in the memory of the processes.
    ServiceProcess svc {{"--pwhash-cost", "interactive"}};
    long pid = 0, helper = 0;
};

TEST_F(LoginHashing, HashesRunInTheHelperNotInTheService)
{
    // VmHWM is the highest resident memory the process ever had. It shows a hash's memory even
    // after it was freed, which a look at the current size would miss.
    const long before = statusKiB(pid, "VmHWM");
    ASSERT_GT(before, 0);
    struct Case
    {
        const char* what;
        std::string source, user, password;
        int code;
    } cases[] = {
        {"right password", "127.0.0.1", "alice", "right", 200},
        {"wrong password", "127.0.0.1", "alice", "wrong", 500},
        {"a stranger with an unknown name", "127.0.0.6", "nobody", "right", 500},
    };
    for (const Case& c : cases) {
        ApiReply r = Client(svc, "127.0.0.1", c.source).login(c.user, c.password);
        EXPECT_EQ(r.code(), c.code) << c.what << ": " << r.raw;
    }
    // Slightly less than the 65536 KiB of one hash, so a single one computed in the helper is
    // enough.
    EXPECT_GT(statusKiB(helper, "VmHWM"), 60 * 1024) << "the helper computed the 64 MiB hashes";
    // Half the memory of one hash: small growth from handling requests passes, growth by a whole
    // hash does not.
    EXPECT_LT(statusKiB(pid, "VmHWM") - before, 32 * 1024) << "KiB the service itself grew by while hashing";
}

TEST_F(LoginHashing, TheHelperIsConfined)
{
    // Despite the function's name, this field and the next are plain numbers from the process
    // status, not sizes. For Seccomp, 2 means that a filter is in force.
    EXPECT_EQ(statusKiB(helper, "NoNewPrivs"), 1) << "the helper may gain privileges through a program it starts";
    EXPECT_EQ(statusKiB(helper, "Seccomp"), 2) << "the helper runs without a seccomp filter";
    EXPECT_EQ(Client(svc).login("alice", "right").code(), 200);
    // The text says that the name or the password is wrong, so the password was really checked and
    // the login was not turned down for some other reason.
    EXPECT_EQ(Client(svc).login("alice", "wrong").msg(), "用户名或密码错误");
    EXPECT_EQ(childrenOf(pid), std::vector<long> {helper}) << "the confined helper checked both and still runs";
}

TEST_F(LoginHashing, LoginsGoOnWhenTheHelperIsKilled)
{
    ASSERT_EQ(::kill(static_cast<pid_t>(helper), SIGKILL), 0);
    // A zombie would still show as 'Z'; only 0 means that the service has collected its child.
    ASSERT_TRUE(eventually([&] { return stateOf(helper) == 0; })) << "the service reaps its killed helper";
    Client c(svc);
    // The login is sent without waiting for a new helper, so it must be answered whether or not
    // one is already running.
    EXPECT_EQ(c.login("alice", "right").code(), 200);
    EXPECT_EQ(c.login("alice", "wrong").msg(), "用户名或密码错误");
    ASSERT_TRUE(eventually([&] {
        auto now = childrenOf(pid);
        // The process number must differ, so that the old helper cannot pass for its replacement.
        return now.size() == 1 && now.front() != helper;
    })) << "a new helper took over";
    EXPECT_EQ(c.login("alice", "right").code(), 200);
}

TEST_F(LoginHashing, NoHelperOutlivesTheService)
{
    // A login first, so that the helper has been used before the service dies.
    EXPECT_EQ(Client(svc).login("alice", "right").code(), 200);
    svc.kill(); // SIGKILL: the service says nothing to its helper
    EXPECT_TRUE(eventually([&] {
        char s = stateOf(helper);
        return s == 0 || s == 'Z'; // ended; a zombie when nobody reaps orphans here
    })) << "the helper still runs after the service was killed";
}

TEST(PasswordCheckerHelper, AnswersLikeTheLibraryForEveryKindOfPassword)
{
    vnxsvc::PasswordChecker::Options o;
    o.program = ServiceProcess::program().toStdString();
    vnxsvc::PasswordChecker checker(o);
    ASSERT_GT(checker.helperPid(), 0) << "the helper did not start from " << o.program;
    // The length is given because a string built from the literal alone would end at the zero
    // byte; 4 + 1 + 4 bytes make 9.
    const std::string nul("pass\0word", 9), longOne(4000, 'x');
    const std::string utf8 = "密码 ümlaut";
    struct Case
    {
        const char* what;
        std::string stored, given;
        bool known, match;
    } cases[] = {
        {"right password, stranger", vnxsvc::hashPassword("right", "min"), "right", false, true},
        {"right password, known login", vnxsvc::hashPassword("right", "min"), "right", true, true},
        {"wrong password", vnxsvc::hashPassword("right", "min"), "wrong", false, false},
        {"a zero byte inside", vnxsvc::hashPassword(nul, "min"), nul, false, true},
        {"cut at the zero byte", vnxsvc::hashPassword(nul, "min"), "pass", false, false},
        {"4000 bytes", vnxsvc::hashPassword(longOne, "min"), longOne, true, true},
        {"one byte short of them", vnxsvc::hashPassword(longOne, "min"), longOne.substr(1), true, false},
        {"UTF-8", vnxsvc::hashPassword(utf8, "min"), utf8, false, true},
        {"empty password", vnxsvc::hashPassword("", "min"), "", false, true},
        {"a stored text that is no hash", "not a hash", "right", false, false},
    };
    for (const Case& c : cases) {
        // An empty result means that no answer came, which is kept apart from false, a password
        // that does not match.
        std::optional<bool> r = checker.verify(c.stored, c.given, c.known);
        ASSERT_TRUE(r.has_value()) << c.what << ": the helper did not answer";
        EXPECT_EQ(*r, c.match) << c.what;
        // The same expectation is put to the library, so a wrong entry in the table cannot pass as
        // agreement between the two.
        EXPECT_EQ(vnxsvc::verifyPassword(c.stored, c.given), c.match) << c.what << " (the library itself)";
    }
}

TEST(PasswordCheckerHelper, TheConfinedHelperCanOpenNoFileAndNoSocket)
{
    // A file the test itself can read, and the service's own secrets' kind of place.
    char path[] = "/tmp/helper-probe-XXXXXX";
    int fd = ::mkstemp(path);
    // The file is created by the test's own user, so ordinary file permissions are not what keeps
    // the helper from opening it.
    ASSERT_GE(fd, 0);
    ::close(fd);
    vnxsvc::PasswordChecker::Options o;
    o.program = VARNIX_HELPER_PROBE;
    vnxsvc::PasswordChecker checker(o);
    ASSERT_GT(checker.helperPid(), 0) << "the probe helper did not start from " << o.program;
    const std::string stored = vnxsvc::hashPassword("right", "min");
    // An ordinary check has to work first; otherwise the refusals below could come from a helper
    // that answers nothing at all.
    ASSERT_EQ(checker.verify(stored, "right", false), std::optional<bool>(true)) << "the confined helper checks";
    // Each request travels to the helper in place of the password.
    for (const std::string& ask :
         {"open:" + std::string(path), std::string("open:/proc/self/status"), std::string("socket:")}) {
        // Refused: the helper ends (no answer), or, in the sanitizer build, the call fails (no match).
        EXPECT_NE(checker.verify(stored, ask, false), std::optional<bool>(true)) << ask << " succeeded in the helper";
        // Checks go on, in the same helper or a new one.
        EXPECT_TRUE(eventually([&] { return checker.verify(stored, "right", true) == std::optional<bool>(true); }))
            << "after " << ask;
    }
    ::unlink(path);
}

TEST(PasswordCheckerHelper, WithoutAHelperTheCheckIsLeftToTheCaller)
{
    vnxsvc::PasswordChecker::Options o;
    o.program = "/nonexistent/varnix-service";
    vnxsvc::PasswordChecker checker(o);
    EXPECT_EQ(checker.helperPid(), -1);
    // The result has to be empty and not false, even though the password is right: false would
    // tell the caller that it was wrong.
    EXPECT_FALSE(checker.verify(vnxsvc::hashPassword("right", "min"), "right", false).has_value())
        << "a check nobody can answer must be left to the caller";
}

} // namespace
