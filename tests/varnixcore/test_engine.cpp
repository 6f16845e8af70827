// Create, extract, catalog and rule of the archive engine.
#include "engine_helpers.h"
#include "format.h"
#include "pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vt;

namespace {

const std::string kPw = "pass 密码";

// A tree with Chinese and space-containing names, empty files and folders, duplicates, text and random data.
void makeFixture(const std::string& root)
{
    makeDirs(root + "/项目 文件/子目录");
    makeDirs(root + "/empty folder");
    makeDirs(root + "/a/b/c");
    writeFile(root + "/项目 文件/说明.txt", textBytes(5000, 1));
    writeFile(root + "/项目 文件/子目录/data one.bin", randomBytes(70000, 2));
    writeFile(root + "/项目 文件/empty.txt", "");
    writeFile(root + "/a/b/c/deep.txt", textBytes(123, 3));
    writeFile(root + "/a/b/copy1.txt", textBytes(9000, 4));
    writeFile(root + "/a/copy2.txt", textBytes(9000, 4)); // identical to copy1
    writeFile(root + "/big random.bin", randomBytes(300 * 1024, 5)); // larger than one 64 KiB volume
    writeFile(root + "/big text.log", textBytes(5 * 1024 * 1024 + 17, 6)); // more than one chunk
}

TEST(EngineCreate, RoundTripAcrossVolumesIsByteExact)
{
    TempDir t;
    makeFixture(t / "src");
    const std::string archive = t / "out/test.vnx";
    makeDirs(t / "out");
    std::vector<std::string> inputs
        = {t / "src/项目 文件", t / "src/empty folder", t / "src/a", t / "src/big random.bin", t / "src/big text.log"};
    std::string mark;
    ASSERT_EQ(create(archive, kPw, inputs, 64 * 1024, 0, &mark), 0);
    const auto names = listNames(t / "out");
    ASSERT_GE(names.size(), 3u) << "several volumes";
    EXPECT_EQ(names[0], "test.002.vnx");
    for (const auto& n : names) {
        EXPECT_EQ(n.substr(n.size() - 4), ".vnx") << n;
        struct stat st;
        ASSERT_EQ(::stat((t / "out/" + n).c_str(), &st), 0);
        EXPECT_LE(st.st_size, 64 * 1024) << n;
    }
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(snapshot(t / "x"), snapshot(t / "src"));

    // A second create on the same name is refused and leaves the archive alone.
    EXPECT_EQ(create(archive, kPw, inputs, 64 * 1024), VNX_ERR_TARGET_EXISTS);
    EXPECT_EQ(listNames(t / "out"), names);
    EXPECT_EQ(getRule(archive, kPw), 0);
}

TEST(EngineCreate, SingleVolumeWithRuleAndCatalog)
{
    TempDir t;
    makeFixture(t / "src");
    const std::string archive = t / "one.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src"}, 0, RuleViewOnly), 0);
    EXPECT_EQ(listNames(t.path), (std::vector<std::string> {"one.vnx", "src"}));
    int16_t rule = 0;
    ASSERT_EQ(getRule(archive, kPw, &rule), 0);
    EXPECT_EQ(rule, RuleViewOnly);

    int err = -1;
    auto root = browse(archive, kPw, 0, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].name, "src");
    EXPECT_EQ(root[0].type, 0);
    auto level = browse(archive, kPw, root[0].id, &err);
    ASSERT_EQ(err, 0);
    std::map<std::string, Item> byName;
    for (const auto& i : level) {
        EXPECT_EQ(i.fid, root[0].id);
        byName[i.name] = i;
    }
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName["big random.bin"].size, 300u * 1024);
    EXPECT_NE(byName["big random.bin"].type, 0);
    EXPECT_EQ(byName["empty folder"].type, 0);
    browse(archive, kPw, byName["big random.bin"].id, &err);
    EXPECT_EQ(err, VNX_ERR_ID_NOT_FOUND) << "a file is not a folder level";
    browse(archive, kPw, 999999, &err);
    EXPECT_EQ(err, VNX_ERR_ID_NOT_FOUND);
}

TEST(EngineExtract, SelectedEntriesLandDirectlyUnderTheOutputFolder)
{
    TempDir t;
    makeFixture(t / "src");
    const std::string archive = t / "sel.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/项目 文件", t / "src/a"}), 0);
    const uint32_t deep = idOf(archive, kPw, "a/b/c/deep.txt");
    const uint32_t folder = idOf(archive, kPw, "项目 文件/子目录");
    ASSERT_NE(deep, 0u);
    ASSERT_NE(folder, 0u);
    ASSERT_EQ(unpack(archive, kPw, t / "x", {deep, folder}), 0);
    std::map<std::string, std::string> expect = {
        {"deep.txt", readFile(t / "src/a/b/c/deep.txt")},
        {"子目录", "<dir>"},
        {"子目录/data one.bin", readFile(t / "src/项目 文件/子目录/data one.bin")},
    };
    EXPECT_EQ(snapshot(t / "x"), expect);
    EXPECT_EQ(unpack(archive, kPw, t / "y", {deep, 4242}), VNX_ERR_ID_NOT_FOUND);
}

// Writes a file below an open folder.
void writeAt(int dirfd, const std::string& name, const std::string& data)
{
    const int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
    ::close(fd);
}

TEST(EngineCreate, TreesDeeperThanThePathLimitPackAndUnpackIdentically)
{
    // 24 nested folders of 250-byte names: the deepest paths are over 6,000 bytes, beyond what one path may hold.
    TempDir t;
    makeDirs(t / "src/top");
    int dir = ::open((t / "src/top").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    const std::string big = randomBytes(2 * 1024 * 1024 + 5, 7);
    for (int level = 1; level <= 24; ++level) {
        const std::string name = std::string(1, char('a' + level)) + std::string(249, 'n');
        writeAt(dir, "level " + std::to_string(level) + ".txt", textBytes(1000 + level, level));
        if (level == 20)
            writeAt(dir, "copy.bin", big); // identical to the file at the bottom: found by hashing both
        ASSERT_EQ(::mkdirat(dir, name.c_str(), 0755), 0);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
        ASSERT_GE(dir, 0);
    }
    writeAt(dir, "bottom.bin", big); // large: cut into chunks of its own
    writeAt(dir, "empty", "");
    ASSERT_EQ(::mkdirat(dir, "empty folder", 0755), 0);
    ::close(dir);
    const auto want = snapshot(t / "src");
    size_t longest = 0;
    for (const auto& kv : want)
        longest = std::max(longest, (t / "src/" + kv.first).size());
    ASSERT_GT(longest, size_t(6000));
    ASSERT_EQ(want.size(), 24u * 2 + 1 + 4);

    // Packed by a create, and by an insert into an archive that exists.
    ASSERT_EQ(create(t / "deep.vnx", kPw, {t / "src/top"}, 1024 * 1024), 0);
    ASSERT_EQ(unpack(t / "deep.vnx", kPw, t / "x"), 0);
    EXPECT_TRUE(snapshot(t / "x") == want);
    writeFile(t / "one.txt", "one");
    ASSERT_EQ(create(t / "edit.vnx", kPw, {t / "one.txt"}), 0);
    ASSERT_EQ(insert(t / "edit.vnx", kPw, 0, {t / "src/top"}), 0);
    ASSERT_EQ(unpack(t / "edit.vnx", kPw, t / "y"), 0);
    auto withOne = want;
    withOne["one.txt"] = "one";
    EXPECT_TRUE(snapshot(t / "y") == withOne);
}

TEST(EngineNames, NamesThatAreNotUtf8ComeBackByteForByte)
{
    // Names are bytes: what a Latin-1 folder holds is stored and restored as it is, and listed as it is.
    TempDir t;
    makeDirs(t / "src/\xff\xfe dir");
    writeFile(t / "src/caf\xe9.txt", "latin");
    writeFile(t / "src/\xff\xfe dir/na\xefve", "inner");
    const std::string archive = t / "n.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src"}), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));
    const uint32_t id = idOf(archive, kPw, "src/caf\xe9.txt");
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rename(archive, kPw, id, "\xe9t\xe9"), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "y", {id}), 0);
    EXPECT_EQ(listNames(t / "y"), std::vector<std::string> {"\xe9t\xe9"});
}

TEST(EngineNames, LongChineseNameIsStoredWholeAndCutInTheCatalog)
{
    TempDir t;
    std::string name;
    for (int i = 0; i < 84; ++i)
        name += "汉"; // 252 bytes
    makeDirs(t / "src");
    writeFile(t / "src/" + name, "content");
    const std::string archive = t / "long.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/" + name}), 0);
    int err = -1;
    auto items = browse(archive, kPw, 0, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name.size(), 204u) << "206 bytes would split a character";
    EXPECT_EQ(items[0].name, name.substr(0, 204));
    ASSERT_EQ(unpack(archive, kPw, t / "x", {items[0].id}), 0);
    EXPECT_EQ(readFile(t / "x/" + name), "content");
}

TEST(EngineMark, SameFromCreateRuleOfEveryVolumeAndExtract)
{
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/r.bin", randomBytes(200 * 1024, 9));
    std::string m1, m2;
    ASSERT_EQ(create(t / "m.vnx", kPw, {t / "src"}, 64 * 1024, 0, &m1), 0);
    ASSERT_EQ(create(t / "n.vnx", kPw, {t / "src"}, 0, 0, &m2), 0);
    EXPECT_EQ(m1.size(), 64u);
    EXPECT_NE(m1, std::string(64, '0'));
    EXPECT_NE(m1, m2);
    int volumes = 0;
    for (const auto& n : listNames(t.path)) {
        if (n.rfind("m.", 0) != 0)
            continue;
        std::string rm;
        ASSERT_EQ(getRule(t / n, kPw, nullptr, &rm), 0) << n;
        EXPECT_EQ(rm, m1) << n;
        ++volumes;
    }
    EXPECT_GE(volumes, 4);
    std::string um;
    ASSERT_EQ(unpack(t / "m.vnx", kPw, t / "x", {0}, &um), 0);
    EXPECT_EQ(um, m1);
}

TEST(EngineErrors, WrongPasswordNotAnArchiveAndDamage)
{
    TempDir t;
    makeDirs(t / "src");
    // Two chunks: the start of a large random file, then its end with the small files.
    writeFile(t / "src/large.bin", randomBytes(vnx::kChunkTarget + 1024 * 1024, 1));
    writeFile(t / "src/small1.txt", textBytes(1000, 2));
    writeFile(t / "src/small2.txt", textBytes(2000, 3));
    const std::string archive = t / "e.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/large.bin", t / "src/small1.txt", t / "src/small2.txt"}), 0);

    int err = 0;
    EXPECT_EQ(getRule(archive, "wrong"), VNX_ERR_WRONG_PASSWORD);
    browse(archive, "wrong", 0, &err);
    EXPECT_EQ(err, VNX_ERR_WRONG_PASSWORD);
    EXPECT_EQ(unpack(archive, "wrong", t / "w"), VNX_ERR_WRONG_PASSWORD);
    EXPECT_TRUE(listNames(t / "w").empty());

    writeFile(t / "plain.vnx",
              "this is not an archive at all, just some text that is long enough..." + std::string(600, 'x'));
    EXPECT_EQ(getRule(t / "plain.vnx", kPw), VNX_ERR_NOT_ARCHIVE);
    EXPECT_EQ(unpack(t / "plain.vnx", kPw, t / "p"), VNX_ERR_NOT_ARCHIVE);
    EXPECT_EQ(getRule(t / "missing.vnx", kPw), VNX_ERR_VOLUME_MISSING);

    // Flip one byte inside the first chunk (it is written first, right after the slots): only the large file has
    // bytes there.
    {
        int fd = ::open(archive.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        uint8_t b;
        ASSERT_EQ(::pread(fd, &b, 1, 100000), 1);
        b ^= 0x40;
        ASSERT_EQ(::pwrite(fd, &b, 1, 100000), 1);
        ::close(fd);
    }
    EXPECT_EQ(unpack(archive, kPw, t / "d"), VNX_ERR_CHUNK_AUTH);
    EXPECT_EQ(listNames(t / "d"), (std::vector<std::string> {"small1.txt", "small2.txt"}))
        << "the damaged file is dropped, the others come out, no temporary stays";
    EXPECT_EQ(readFile(t / "d/small2.txt"), readFile(t / "src/small2.txt"));

    // One damaged header is covered by its copy; both damaged is damage, not a wrong password.
    auto flip = [&](uint64_t off) {
        int fd = ::open(archive.c_str(), O_RDWR);
        uint8_t b = 0;
        ASSERT_EQ(::pread(fd, &b, 1, static_cast<off_t>(off)), 1);
        b ^= 0x55;
        ASSERT_EQ(::pwrite(fd, &b, 1, static_cast<off_t>(off)), 1);
        ::close(fd);
    };
    flip(40);
    EXPECT_EQ(getRule(archive, kPw), 0);
    EXPECT_EQ(unpack(archive, kPw, t / "h"), VNX_ERR_CHUNK_AUTH);
    EXPECT_EQ(readFile(t / "h/small1.txt"), readFile(t / "src/small1.txt"));
    flip(vnx::kHeaderCopyOffset + 40);
    EXPECT_EQ(getRule(archive, kPw), VNX_ERR_DAMAGED);
    EXPECT_EQ(unpack(archive, kPw, t / "h2"), VNX_ERR_DAMAGED);
}

TEST(EngineErrors, DamagedCatalogCopyIsReplacedByTheOther)
{
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/a.txt", textBytes(20000, 1));
    writeFile(t / "src/b.bin", randomBytes(5000, 2));
    const std::string archive = t / "cat.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src"}), 0);
    vnx::Commit c;
    {
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        c = a.commit();
    }
    ASSERT_EQ(c.catalogExtents.size(), 1u);
    ASSERT_EQ(c.catalogCopyExtents.size(), 1u);
    ASSERT_GT(c.pagesLength, 0u) << "the entries are in a page in front of the catalog chunk";
    auto flipAt = [&](const vnx::Extent& e, uint64_t at) {
        int fd = ::open(archive.c_str(), O_RDWR);
        uint8_t b = 0;
        const off_t off = static_cast<off_t>(e.off + at);
        ASSERT_EQ(::pread(fd, &b, 1, off), 1);
        b ^= 0x01;
        ASSERT_EQ(::pwrite(fd, &b, 1, off), 1);
        ::close(fd);
    };
    // The page in one copy and the catalog chunk in the other: each is read from the copy where it is whole.
    const uint64_t inPage = 30, inCatalog = c.pagesLength + c.catalogBlobLen / 2;
    const std::string copy = t / "copy.vnx";
    ASSERT_EQ(std::system(("cp '" + archive + "' '" + copy + "'").c_str()), 0);
    flipAt(c.catalogExtents[0], inCatalog);
    flipAt(c.catalogCopyExtents[0], inPage);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));
    // Both copies of one of them damaged: the archive is.
    flipAt(c.catalogCopyExtents[0], inCatalog);
    EXPECT_EQ(unpack(archive, kPw, t / "y"), VNX_ERR_DAMAGED);
    ASSERT_EQ(std::system(("cp '" + copy + "' '" + archive + "'").c_str()), 0);
    flipAt(c.catalogExtents[0], inPage);
    flipAt(c.catalogCopyExtents[0], inPage);
    EXPECT_EQ(unpack(archive, kPw, t / "z"), VNX_ERR_DAMAGED);

    // A new archive's commit record is in both slots: either one alone opens it.
    const std::string second = t / "slots.vnx";
    ASSERT_EQ(create(second, kPw, {t / "src"}), 0);
    for (uint64_t slotOff : {uint64_t(vnx::kHeaderSize + 100), uint64_t(vnx::kHeaderSize + vnx::kSlotSize + 100)}) {
        const std::string copy = t / "slotcopy.vnx";
        ASSERT_EQ(std::system(("cp '" + second + "' '" + copy + "'").c_str()), 0);
        int fd = ::open(copy.c_str(), O_RDWR);
        uint8_t b = 0;
        ASSERT_EQ(::pread(fd, &b, 1, static_cast<off_t>(slotOff)), 1);
        b ^= 0x10;
        ASSERT_EQ(::pwrite(fd, &b, 1, static_cast<off_t>(slotOff)), 1);
        ::close(fd);
        int err = -1;
        EXPECT_EQ(browse(copy, kPw, 0, &err).size(), 1u);
        EXPECT_EQ(err, 0);
        ::unlink(copy.c_str());
    }
}

TEST(EngineErrors, BadRecordsAreRefused)
{
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/f", "x");
    {
        Record r(t / "a.vnx", kPw);
        r.setPaths({t / "src/f"});
        r.v.rule = 7;
        EXPECT_EQ(Varnix_Create(&r.v), VNX_ERR_BAD_ARGUMENT);
        r.v.rule = 0;
        r.ph.packSize = 1000;
        EXPECT_EQ(Varnix_Create(&r.v), VNX_ERR_BAD_ARGUMENT) << "volume size below the minimum";
        r.ph.packSize = 0;
        std::memset(r.ci.creatorOrg, 'x', sizeof r.ci.creatorOrg);
        EXPECT_EQ(Varnix_Create(&r.v), VNX_ERR_TEXT_TOO_LONG) << "a creator text without its zero byte";
        std::memset(r.ci.creatorOrg, 0, sizeof r.ci.creatorOrg);
        std::memset(r.url.data(), 'a', r.url.size());
        EXPECT_EQ(Varnix_Create(&r.v), VNX_ERR_TEXT_TOO_LONG);
    }
    EXPECT_EQ(Varnix_Create(nullptr), VNX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(create(t / "b.vnx", kPw, {t / "src/nothing"}), VNX_ERR_SOURCE_UNREADABLE);
    EXPECT_EQ(create(t / "c.vnx", kPw, {t / "src/f", t / "src/f"}), VNX_ERR_NAME_CONFLICT);
    ASSERT_EQ(create(t / "d.vnx", kPw, {t / "src/f"}), 0);
    EXPECT_EQ(unpack(t / "d.vnx", kPw, t / "x", {}), VNX_ERR_BAD_ARGUMENT) << "an empty selection extracts nothing";
    EXPECT_FALSE(listNames(t.path).empty());
    for (const auto& n : listNames(t.path))
        EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

// Symbolic links are stored as links, their targets as they were read, whatever they point at (a file, a folder,
// nothing, an absolute path, a place outside the packed tree), and come back as links; a pipe is still left out.
// Extraction never writes through a link, neither one it made nor one already in the target.
TEST(EngineLinks, LinksAreStoredAndComeBackAsLinks)
{
    TempDir t;
    makeDirs(t / "src/dir/sub");
    makeDirs(t / "outside");
    writeFile(t / "src/dir/file.txt", "inside");
    writeFile(t / "outside/secret", "do not touch");
    const std::map<std::string, std::string> links = {{"tofile", "file.txt"},
                                                      {"tofolder", "sub"},
                                                      {"missing", "nowhere/at/all"},
                                                      {"absolute", t / "outside/secret"},
                                                      {"leaves", "../../outside"},
                                                      {"dot", "."},
                                                      {"up", ".."}};
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(target.c_str(), (t / "src/dir/" + name).c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "src/dir/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "src/toplink").c_str()), 0);
    const std::string archive = t / "s.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/dir", t / "src/toplink"}), 0);

    int err = 0;
    std::map<std::string, Item> listed;
    for (const auto& it : browse(archive, kPw, idOf(archive, kPw, "dir"), &err))
        listed[it.name] = it;
    ASSERT_EQ(err, 0);
    EXPECT_EQ(listed.count("pipe"), 0u);
    for (const auto& [name, target] : links) {
        ASSERT_EQ(listed.count(name), 1u) << name;
        EXPECT_EQ(listed[name].type, 2) << name << ": a link, which the program shows as a file";
        EXPECT_EQ(listed[name].size, 0u) << name;
    }
    EXPECT_EQ(listed["sub"].type, 0);

    // A link already in the target where the archive has a folder: replaced by the folder, never followed.
    makeDirs(t / "x");
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "x/dir").c_str()), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    auto snap = snapshot(t / "x");
    EXPECT_EQ(snap["dir"], "<dir>");
    EXPECT_EQ(snap["dir/file.txt"], "inside");
    EXPECT_EQ(snap["dir/sub"], "<dir>");
    for (const auto& [name, target] : links)
        EXPECT_EQ(snap["dir/" + name], "<link>" + target) << name;
    EXPECT_EQ(snap["toplink"], "<link>" + t / "outside");
    EXPECT_EQ(snap.count("dir/pipe"), 0u);
    EXPECT_EQ(readFile(t / "outside/secret"), "do not touch");
    EXPECT_EQ(listNames(t / "outside"), std::vector<std::string> {"secret"});

    // Links and files already in the target under the names of the archive's files and links: each is replaced by
    // what the archive holds, and the link's target is never written.
    makeDirs(t / "y/dir");
    ASSERT_EQ(::symlink((t / "outside/secret").c_str(), (t / "y/dir/file.txt").c_str()), 0);
    writeFile(t / "y/dir/tofile", "a file where the archive has a link");
    ASSERT_EQ(::symlink((t / "outside/secret").c_str(), (t / "y/dir/missing").c_str()), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "y"), 0);
    snap = snapshot(t / "y");
    EXPECT_EQ(snap["dir/file.txt"], "inside");
    EXPECT_EQ(snap["dir/tofile"], "<link>file.txt");
    EXPECT_EQ(snap["dir/missing"], "<link>nowhere/at/all");
    EXPECT_EQ(readFile(t / "outside/secret"), "do not touch");

    // One link selected: it lands directly under the output folder.
    ASSERT_EQ(unpack(archive, kPw, t / "z", {idOf(archive, kPw, "dir/absolute")}), 0);
    EXPECT_EQ(snapshot(t / "z"), (std::map<std::string, std::string> {{"absolute", "<link>" + t / "outside/secret"}}));

    // Renamed, deleted and inserted like any entry; an inserted link is stored, not what it points at.
    ASSERT_EQ(rename(archive, kPw, idOf(archive, kPw, "dir/leaves"), "renamed-link"), 0);
    ASSERT_EQ(remove(archive, kPw, {idOf(archive, kPw, "dir/up"), idOf(archive, kPw, "toplink")}), 0);
    ASSERT_EQ(::symlink("dir/file.txt", (t / "inserted").c_str()), 0);
    ASSERT_EQ(insert(archive, kPw, 0, {t / "inserted"}), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "w"), 0);
    snap = snapshot(t / "w");
    EXPECT_EQ(snap["dir/renamed-link"], "<link>../../outside");
    EXPECT_EQ(snap.count("dir/leaves") + snap.count("dir/up") + snap.count("toplink"), 0u);
    EXPECT_EQ(snap["inserted"], "<link>dir/file.txt");
    EXPECT_EQ(snap["dir/file.txt"], "inside");
}

// Rewrites the catalog of an archive with the given names, committing it as an edit would.
void craftNames(const std::string& archive, const std::vector<std::string>& names)
{
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    vnx::Catalog cat = a.catalog();
    ASSERT_EQ(cat.entries.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        cat.entries[i].name = names[i];
    vnx::VolumeWriter w(archive, a.header(), a.kek(), a.dataKey());
    w.startInPlace(a.commit().volumeCount, a.commit().lastVolumeLength);
    vnx::Commit c = a.commit();
    c.generation++;
    vnx::writeCatalog(cat, w, a.header().filemark, a.dataKey(), c);
    const int slot = 1 - a.currentSlot();
    const auto bytes = vnx::sealSlot(c, slot, a.header().filemark, a.dataKey());
    w.writeAt(1, bytes.data(), bytes.size(), vnx::kHeaderSize + slot * vnx::kSlotSize);
    w.syncAll();
    w.placeNew();
}

// A catalog of folders given as (id, parent) pairs, plus one file under the last folder.
vnx::Catalog folderCatalog(const std::vector<std::pair<uint32_t, uint32_t>>& folders)
{
    vnx::Catalog c;
    for (const auto& f : folders) {
        vnx::Entry e;
        e.id = f.first;
        e.parent = f.second;
        e.type = vnx::kFolder;
        e.name = "d" + std::to_string(f.first);
        c.entries.push_back(e);
    }
    vnx::Entry file;
    file.id = c.entries.empty() ? 1 : c.entries.back().id + 1;
    file.parent = c.entries.empty() ? 0 : c.entries.back().id;
    file.name = "f";
    c.entries.push_back(file);
    c.nextId = file.id + 1;
    return c;
}

bool parsesCleanly(const vnx::Catalog& c)
{
    const vnx::Buffer b = vnx::serializeCatalog(c);
    try {
        const vnx::Catalog back = vnx::parseCatalog(b.data(), b.size());
        return back.entries.size() == c.entries.size();
    } catch (const vnx::Failure& f) {
        EXPECT_EQ(f.code, VNX_ERR_DAMAGED);
        return false;
    }
}

TEST(EngineCatalog, ParentChainsMustReachTheRootThroughFolders)
{
    // A long chain whose parents have higher ids than their children, walked from its deep end first.
    std::vector<std::pair<uint32_t, uint32_t>> deep;
    for (uint32_t id = 1; id <= 300; ++id)
        deep.emplace_back(id, id == 300 ? 0 : id + 1);
    EXPECT_TRUE(parsesCleanly(folderCatalog(deep)));
    // Siblings under one folder, and two separate trees.
    EXPECT_TRUE(parsesCleanly(folderCatalog({{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 5}, {7, 6}})));

    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> folders;
    };
    const std::vector<Case> bad = {
        {"folder that is its own parent", {{1, 1}}},
        {"two folders in a cycle", {{1, 2}, {2, 1}}},
        {"cycle hanging below a valid folder", {{1, 0}, {2, 1}, {3, 4}, {4, 5}, {5, 3}}},
        {"parent missing", {{1, 0}, {2, 9}}},
        {"chain of valid folders ending in a cycle", {{1, 2}, {2, 3}, {3, 4}, {4, 3}}},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(parsesCleanly(folderCatalog(c.folders))) << c.what;

    // A file's parent must be a folder, even when an earlier sibling's parent was checked already.
    vnx::Catalog c = folderCatalog({{1, 0}});
    vnx::Entry f2 = c.entries.back();
    f2.id = 3;
    f2.parent = 2; // the file "f" (id 2)
    c.entries.push_back(f2);
    c.nextId = 4;
    EXPECT_FALSE(parsesCleanly(c));
}

TEST(EngineSafety, CraftedNamesWriteNothingOutsideTheTarget)
{
    TempDir t;
    makeDirs(t / "src");
    const std::vector<std::string> files = {"f1", "f2", "f3", "f4", "f5", "good"};
    std::vector<std::string> inputs;
    for (const auto& f : files) {
        writeFile(t / "src/" + f, "data of " + f);
        inputs.push_back(t / "src/" + f);
    }
    const std::string archive = t / "c.vnx";
    ASSERT_EQ(create(archive, kPw, inputs), 0);
    craftNames(archive, {"..", "a/b", "/tmp/abs", "", ".", "good"});
    makeDirs(t / "deep/target");
    EXPECT_EQ(unpack(archive, kPw, t / "deep/target"), VNX_ERR_INVALID_NAME);
    EXPECT_EQ(snapshot(t / "deep/target"), (std::map<std::string, std::string> {{"good", "data of good"}}));
    EXPECT_EQ(listNames(t / "deep"), std::vector<std::string> {"target"});
    EXPECT_FALSE(vnx::pathExists("/tmp/abs"));
}

TEST(EngineCancel, CancelledCreateLeavesNothingBehind)
{
    TempDir t;
    makeDirs(t / "src");
    for (int i = 0; i < 6; ++i)
        writeFile(t / ("src/r" + std::to_string(i)), randomBytes(4 * 1024 * 1024, 100 + i));
    {
        Record r(t / "pre.vnx", kPw);
        r.setPaths({t / "src"});
        r.cancel();
        EXPECT_EQ(Varnix_Create(&r.v), VNX_ERR_CANCELLED);
    }
    Record r(t / "mid.vnx", kPw);
    r.setPaths({t / "src"});
    r.ph.packSize = 1024 * 1024;
    std::thread stopper([&] {
        while (__atomic_load_n(&r.v.cumulativeBytes, __ATOMIC_ACQUIRE) == 0)
            std::this_thread::yield();
        r.cancel();
    });
    const int rc = Varnix_Create(&r.v);
    stopper.join();
    EXPECT_EQ(rc, VNX_ERR_CANCELLED);
    EXPECT_EQ(listNames(t.path), std::vector<std::string> {"src"}) << "no volume, no temporary file";
}

TEST(EngineCancel, KilledCreateLeavesNothingUnderTheArchiveName)
{
    for (const char* step : {"create.before_place", "place.after_first_volume"}) {
        TempDir t;
        makeDirs(t / "src");
        writeFile(t / "src/r.bin", randomBytes(300 * 1024, 77));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("VARNIX_TEST_CRASH_AT", step, 1);
            _exit(create(t / "k.vnx", kPw, {t / "src"}, 64 * 1024) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 86) << step;
        EXPECT_FALSE(vnx::pathExists(t / "k.vnx")) << step;
        EXPECT_EQ(getRule(t / "k.vnx", kPw), VNX_ERR_VOLUME_MISSING) << step;
    }
}

TEST(EngineVolumes, ManyVolumesWithFewFileHandles)
{
    // Three hundred volumes under a limit of 64 open files: create, insert and extract still work.
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/r.bin", randomBytes(19 * 1024 * 1024, 5));
    writeFile(t / "more.bin", randomBytes(200 * 1024, 6));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit rl = {64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &rl) != 0)
            _exit(2);
        if (create(t / "many.vnx", kPw, {t / "src"}, 64 * 1024) != 0)
            _exit(3);
        if (insert(t / "many.vnx", kPw, 0, {t / "more.bin"}) != 0)
            _exit(4);
        _exit(unpack(t / "many.vnx", kPw, t / "x") == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(listNames(t.path).size(), 300u);
    EXPECT_EQ(readFile(t / "x/src/r.bin"), readFile(t / "src/r.bin"));
    EXPECT_EQ(readFile(t / "x/more.bin"), readFile(t / "more.bin"));
}

TEST(EngineThreads, WorkersFollowTheProcessorsTheCallerMayUse)
{
    // Confined to one processor (as taskset does), the engine makes one worker, not one per processor of the
    // machine: more only time-slice one core and stall the in-order writer.
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned confined = vnx::workerCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(confined, 1u);
    EXPECT_EQ(vnx::workerCount(), std::min(12u, unsigned(CPU_COUNT(&all))));
}

TEST(EngineProgress, CountersFromParallelCalls)
{
    TempDir t;
    makeDirs(t / "src");
    // Enough chunks per call (two per large file) that the pollers, busy machine or not, see it under way.
    for (int i = 0; i < 4; ++i)
        writeFile(t / ("src/f" + std::to_string(i)), textBytes(6 * 1024 * 1024, 50 + i));
    for (int i = 0; i < 200; ++i)
        writeFile(t / ("src/s" + std::to_string(i)), textBytes(3000, i));
    constexpr int kCalls = 4;
    std::vector<std::unique_ptr<Record>> recs;
    for (int i = 0; i < kCalls; ++i) {
        recs.push_back(std::make_unique<Record>(t / ("p" + std::to_string(i) + ".vnx"), kPw));
        recs.back()->setPaths({t / "src"});
    }
    std::atomic<bool> violated {false};
    std::vector<std::atomic<bool>> done(kCalls);
    std::vector<std::atomic<bool>> sawMiddle(kCalls);
    std::vector<std::atomic<int>> rcs(kCalls);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i) {
        done[i] = false;
        sawMiddle[i] = false;
        rcs[i] = -1;
        threads.emplace_back([&, i] {
            // The call and the worker threads it starts (they inherit this thread's nice value) yield to the
            // pollers, so a loaded machine does not keep a poller off the processor for the whole call.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
            rcs[i] = Varnix_Create(&recs[i]->v);
            done[i] = true;
        });
        // The poller reads as the program does: each counter as one atomic 64-bit load, no lock.
        threads.emplace_back([&, i] {
            uint64_t last = 0, lastTotal = 0;
            bool equal = false;
            while (!done[i].load()) {
                const uint64_t tot = __atomic_load_n(&recs[i]->v.totalBytes, __ATOMIC_ACQUIRE);
                const uint64_t c = __atomic_load_n(&recs[i]->v.cumulativeBytes, __ATOMIC_ACQUIRE);
                if (c < last || (c > 0 && tot == 0) || c > tot || (equal && (c != last || tot != lastTotal)))
                    violated = true;
                if (tot > 0 && c > 0 && c < tot)
                    sawMiddle[i] = true;
                equal = tot != 0 && c == tot;
                last = c;
                lastTotal = tot;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(violated.load());
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(rcs[i].load(), 0);
        EXPECT_TRUE(sawMiddle[i].load()) << "progress was seen between start and end";
        EXPECT_EQ(recs[i]->v.cumulativeBytes, recs[i]->v.totalBytes);
        EXPECT_GT(recs[i]->v.totalBytes, 24u * 1024 * 1024);
    }
    // Extraction counts the same way.
    Record u(t / "p0.vnx", kPw);
    u.setPaths({t / "x"});
    u.setIds({0});
    ASSERT_EQ(Varnix_Unpack(&u.v), 0);
    EXPECT_EQ(u.v.cumulativeBytes, u.v.totalBytes);
    EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));
}

TEST(EngineCatalog, EachThreadKeepsItsOwnCatalogUntilItsNextCall)
{
    TempDir t;
    makeDirs(t / "src/sub");
    writeFile(t / "src/one.txt", "1");
    writeFile(t / "src/sub/two.txt", "22");
    const std::string archive = t / "c.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/one.txt", t / "src/sub"}), 0);
    Record r(archive, kPw);
    r.setIds({0});
    int32_t err = -1;
    CATALOG* mine = Varnix_BrowseCatalog(&r.v, &err);
    ASSERT_EQ(err, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->CatalogListSize, 2);
    const uint32_t sub
        = std::string(mine->CatalogList[0].name) == "sub" ? mine->CatalogList[0].ID : mine->CatalogList[1].ID;
    // Other threads list other levels meanwhile; this thread's catalog stays as it was.
    std::vector<std::thread> others;
    std::atomic<int> bad {0};
    for (int i = 0; i < 4; ++i)
        others.emplace_back([&] {
            for (int k = 0; k < 5; ++k) {
                Record o(archive, kPw);
                o.setIds({sub});
                int32_t e = -1;
                CATALOG* c = Varnix_BrowseCatalog(&o.v, &e);
                if (e != 0 || !c || c->CatalogListSize != 1 || std::string(c->CatalogList[0].name) != "two.txt"
                    || c->CatalogList[0].FID != sub || c->ID != sub)
                    ++bad;
            }
        });
    for (auto& th : others)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    ASSERT_EQ(mine->CatalogListSize, 2);
    EXPECT_TRUE(std::string(mine->CatalogList[0].name) == "one.txt"
                || std::string(mine->CatalogList[1].name) == "one.txt");
    // A failing call on this thread returns no catalog and an error number.
    Record w(archive, "wrong");
    w.setIds({0});
    err = 0;
    EXPECT_EQ(Varnix_BrowseCatalog(&w.v, &err), nullptr);
    EXPECT_EQ(err, VNX_ERR_WRONG_PASSWORD);
}

TEST(EngineKdf, DefaultParametersAreStrong)
{
    // Without the test switch the key derivation uses Argon2id at 64 MiB and 3 passes.
    const char* saved = std::getenv("VARNIX_TEST_FAST_KDF");
    std::string keep = saved ? saved : "";
    ::unsetenv("VARNIX_TEST_FAST_KDF");
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/f", "x");
    const int rc = create(t / "k.vnx", kPw, {t / "src/f"});
    if (saved)
        ::setenv("VARNIX_TEST_FAST_KDF", keep.c_str(), 1);
    ASSERT_EQ(rc, 0);
    const vnx::VolumeHeader h = vnx::readVolumeHeader(t / "k.vnx", nullptr);
    EXPECT_GE(h.kdf.memKiB, 64u * 1024);
    EXPECT_GE(h.kdf.ops, 3u);
    EXPECT_EQ(unpack(t / "k.vnx", kPw, t / "x"), 0);
    EXPECT_EQ(unpack(t / "k.vnx", "other", t / "y"), VNX_ERR_WRONG_PASSWORD);
}

} // namespace
