// Crash safety of every edit: a child process stops dead at each step of an insert, a rename, a delete, an insert
// that writes the whole catalog and one that grows the catalog area.
#include "edit_fixture.h"
#include "format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

using namespace vt;

namespace {

// Crash safety: a child process runs the edit and stops dead at the named step; the archive must then read as
// the state before or the state after, and further edits must work.
struct CrashCase
{
    const char* op;
    const char* step;
};

class CrashTest : public EditFixture, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(CrashTest, ArchiveIsOldOrNewAfterAKill)
{
    const CrashCase c = GetParam();
    const std::string op = c.op;
    const bool grow = op == "grow";
    if (grow) {
        // One volume, and an insert of many long names: the catalog outgrows the room for its second copy, which
        // grows over the chunks behind it after the commit.
        ASSERT_EQ(std::system(("rm -rf '" + t / "arc" + "'/*").c_str()), 0);
        ASSERT_EQ(create(archive, kPw, {t / "src/docs", t / "src/empty", t / "src/top.txt"}, 0), 0);
    }
    if (grow || op == "fold") {
        // Their changes are too many for a change list: the whole catalog is written (in several volumes, without
        // room for it at the start of the first one).
        makeDirs(t / "add/many");
        const std::string noise = randomBytes(800 * 24, 9);
        for (size_t i = 0; i < 800; ++i)
            writeFile(t / "add/many" + "/" + hex(reinterpret_cast<const uint8_t*>(noise.data()) + i * 24, 24), "m");
    }
    const auto oldState = extractAll(archive, t / "x");
    const uint32_t inner = idOf(archive, kPw, "docs/inner");
    const uint32_t b = idOf(archive, kPw, "docs/inner/b.bin");
    const uint32_t a = idOf(archive, kPw, "docs/a.txt");
    auto doEdit = [&]() -> int {
        if (std::string(c.op) == "insert")
            return insert(archive, kPw, inner, {t / "add/newdir", t / "add/small.txt"});
        if (grow || op == "fold")
            return insert(archive, kPw, inner, {t / "add/many", t / "add/small.txt"});
        if (std::string(c.op) == "rename")
            return rename(archive, kPw, a, "renamed.txt");
        return remove(archive, kPw, {b, a});
    };
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("VARNIX_TEST_CRASH_AT", c.step, 1);
        _exit(doEdit() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 86) << "the edit reached step " << c.step;

    int rc = -1;
    const auto nowState = extractAll(archive, t / "x", &rc);
    EXPECT_EQ(rc, 0);
    // Run the edit again (or for the first time) on this archive: it must succeed from whatever state it is in,
    // unless the crash already completed it.
    const bool wasNew = nowState != oldState;
    if (!wasNew) {
        ASSERT_EQ(doEdit(), 0);
    }
    const auto newState = extractAll(archive, t / "x");
    EXPECT_NE(newState, oldState);
    if (wasNew)
        EXPECT_EQ(nowState, newState);
    else
        EXPECT_EQ(nowState, oldState);
    {
        // The edit took the way it is meant to test: a change list, or the whole catalog.
        vnx::Archive edited;
        edited.open(archive, kPw, false, false);
        EXPECT_EQ(edited.commit().changesChunk != 0, op == "insert" || op == "rename") << op;
    }
    // Another edit afterwards works, and nothing but the archive's volumes lies beside it.
    writeFile(t / "add/later.txt", "later");
    EXPECT_EQ(insert(archive, kPw, 0, {t / "add/later.txt"}), 0);
    EXPECT_EQ(extractAll(archive, t / "x")["later.txt"], "later");
    vnx::Archive opened;
    opened.open(archive, kPw, false, false);
    std::vector<std::string> want;
    for (uint32_t k = 1; k <= opened.commit().volumeCount; ++k)
        want.push_back(vnx::baseName(vnx::volumePath(archive, k)));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listNames(t / "arc"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CrashTest,
    ::testing::Values(CrashCase {"insert", "insert.after_data"}, CrashCase {"insert", "insert.after_catalog"},
                      CrashCase {"insert", "insert.after_sync"}, CrashCase {"insert", "insert.after_place"},
                      CrashCase {"insert", "insert.before_commit"}, CrashCase {"insert", "insert.torn_commit"},
                      CrashCase {"insert", "insert.after_first_slot"}, CrashCase {"insert", "insert.torn_second_slot"},
                      CrashCase {"insert", "insert.after_commit"}, CrashCase {"fold", "insert.after_catalog"},
                      CrashCase {"fold", "insert.after_place"}, CrashCase {"fold", "insert.torn_commit"},
                      CrashCase {"fold", "insert.torn_second_slot"}, CrashCase {"grow", "insert.after_move"},
                      CrashCase {"grow", "insert.after_catalog"}, CrashCase {"grow", "insert.torn_second_slot"},
                      CrashCase {"grow", "insert.after_commit"}, CrashCase {"grow", "insert.after_area"},
                      CrashCase {"grow", "insert.area.torn_commit"}, CrashCase {"grow", "insert.area.after_first_slot"},
                      CrashCase {"grow", "insert.area.torn_second_slot"}, CrashCase {"rename", "rename.after_catalog"},
                      CrashCase {"rename", "rename.before_commit"}, CrashCase {"rename", "rename.torn_commit"},
                      CrashCase {"rename", "rename.after_first_slot"}, CrashCase {"rename", "rename.torn_second_slot"},
                      CrashCase {"rename", "rename.after_commit"}, CrashCase {"delete", "delete.after_temps"},
                      CrashCase {"delete", "delete.before_journal"}, CrashCase {"delete", "delete.after_journal"},
                      CrashCase {"delete", "delete.after_first_swap"}, CrashCase {"delete", "delete.after_swaps"},
                      CrashCase {"delete", "delete.after_first_slot"}, CrashCase {"delete", "delete.after_commit"},
                      CrashCase {"delete", "delete.after_first_removal"}),
    [](const ::testing::TestParamInfo<CrashCase>& i) {
        const std::string op = i.param.op;
        std::string s = op == "grow" || op == "fold" ? op + "_" + i.param.step : i.param.step;
        for (auto& ch : s)
            if (ch == '.')
                ch = '_';
        return s;
    });

} // namespace
