// Crash safety of every edit: a child process stops dead at each step of an insert, a rename, a rename that writes
// over superseded change lists, a delete in place, a delete in place that writes the whole catalog, a delete that
// writes the volumes anew, an insert that writes the whole catalog and one that grows the catalog area.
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
    const uint32_t a = idOf(archive, kPw, "docs/a.txt");
    if (op == "rename2") {
        // Earlier renames left superseded change lists behind the data, which this one writes over.
        ASSERT_EQ(rename(archive, kPw, a, "first.txt"), 0);
        ASSERT_EQ(rename(archive, kPw, a, "second.txt"), 0);
    }
    uint32_t large = 0;
    if (op == "compact") {
        // Deleting a large file too would leave more room than a delete in place lets stay: the delete writes the
        // volumes anew.
        writeFile(t / "add/large.bin", randomBytes(600 * 1024, 12));
        ASSERT_EQ(insert(archive, kPw, 0, {t / "add/large.bin"}), 0);
        large = idOf(archive, kPw, "large.bin");
    }
    if (op == "deletefold")
        fillChangeList(archive, kPw, t / "fill");
    const auto oldState = extractAll(archive, t / "x");
    const uint32_t inner = idOf(archive, kPw, "docs/inner");
    const uint32_t b = idOf(archive, kPw, "docs/inner/b.bin");
    const bool deletes = op == "delete" || op == "compact" || op == "deletefold";
    auto doEdit = [&]() -> int {
        if (op == "insert")
            return insert(archive, kPw, inner, {t / "add/newdir", t / "add/small.txt"});
        if (grow || op == "fold")
            return insert(archive, kPw, inner, {t / "add/many", t / "add/small.txt"});
        if (op == "rename" || op == "rename2")
            return rename(archive, kPw, a, "renamed.txt");
        if (large)
            return remove(archive, kPw, {b, a, large});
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
        EXPECT_EQ(edited.commit().changesChunk != 0,
                  op == "insert" || op == "rename" || op == "rename2" || op == "delete")
            << op;
    }
    // A delete, completed by the next open if need be, leaves nothing readable that the archive does not name.
    if (deletes) {
        EXPECT_EQ(unnamedNonZeroBytes(archive, kPw), 0u);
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

const char* const kDeleteSteps[]
    = {"delete.after_data",   "delete.before_journal", "delete.after_journal", "delete.after_first_slot",
       "delete.after_commit", "delete.after_writes",   "delete.after_wipes"};
const char* const kCompactSteps[]
    = {"delete.after_temps", "delete.before_journal",   "delete.after_journal", "delete.after_first_swap",
       "delete.after_swaps", "delete.after_first_slot", "delete.after_commit",  "delete.after_first_removal"};

std::vector<CrashCase> crashCases()
{
    std::vector<CrashCase> cases = {
        {"insert", "insert.after_data"},          {"insert", "insert.after_catalog"},
        {"insert", "insert.after_sync"},          {"insert", "insert.after_place"},
        {"insert", "insert.before_commit"},       {"insert", "insert.torn_commit"},
        {"insert", "insert.after_first_slot"},    {"insert", "insert.torn_second_slot"},
        {"insert", "insert.after_commit"},        {"fold", "insert.after_catalog"},
        {"fold", "insert.after_place"},           {"fold", "insert.torn_commit"},
        {"fold", "insert.torn_second_slot"},      {"grow", "insert.after_move"},
        {"grow", "insert.after_catalog"},         {"grow", "insert.torn_second_slot"},
        {"grow", "insert.after_commit"},          {"grow", "insert.after_area"},
        {"grow", "insert.area.torn_commit"},      {"grow", "insert.area.after_first_slot"},
        {"grow", "insert.area.torn_second_slot"},
    };
    for (const char* op : {"rename", "rename2"})
        for (const char* step : {"rename.after_catalog", "rename.before_commit", "rename.torn_commit",
                                 "rename.after_first_slot", "rename.torn_second_slot", "rename.after_commit"})
            cases.push_back({op, step});
    for (const char* step : kDeleteSteps) {
        cases.push_back({"delete", step});
        cases.push_back({"deletefold", step});
    }
    for (const char* step : kCompactSteps)
        cases.push_back({"compact", step});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashTest, ::testing::ValuesIn(crashCases()),
                         [](const ::testing::TestParamInfo<CrashCase>& i) {
                             const std::string op = i.param.op;
                             const std::string step = i.param.step;
                             std::string s = step.compare(0, op.size() + 1, op + ".") == 0 ? step : op + "_" + step;
                             for (auto& ch : s)
                                 if (ch == '.')
                                     ch = '_';
                             return s;
                         });

} // namespace
