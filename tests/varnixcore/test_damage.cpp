// Damage after edits: one flipped byte in a commit slot, a cut last volume, a missing or misnamed volume. The
// archive opens at its newest state or reports an error, never an older state as success, and entries whose data
// lies elsewhere still come out.
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vt;

namespace {

const std::string kPw = "damage-pass";
constexpr uint64_t kVolumes = 1024 * 1024; // volume size of the multi-volume cases

// Relative path -> contents of everything an extraction wrote; rc is the engine's answer.
std::map<std::string, std::string> extract(const std::string& archive, const std::string& out, int* rc)
{
    *rc = unpack(archive, kPw, out);
    auto s = snapshot(out);
    if (std::system(("rm -rf '" + out + "'").c_str()) != 0) { }
    return s;
}

// An archive of a few files of every kind (bundled small files, large files) in one or several volumes, and the
// edits whose results are damaged afterwards. The archives are made once per volume size and copied for each test.
struct Archive
{
    TempDir t;
    std::string archive;

    // `small`: the same tree without the large files, under 256 KiB in all, so that a delete seals its chunk again
    // in place rather than writing the volumes anew (which it does once a quarter of the archive is unused room).
    explicit Archive(uint64_t vol, bool small = false)
    {
        static TempDir made;
        const std::string from = made / ((small ? "s" : "v") + std::to_string(vol));
        if (small && !vnx::pathExists(from)) {
            makeDirs(made / "small/docs/deep");
            writeFile(made / "small/docs/a.txt", textBytes(3000, 1));
            writeFile(made / "small/docs/deep/b.txt", textBytes(5000, 2));
            writeFile(made / "small/docs/c.bin", randomBytes(100 * 1024, 3));
            writeFile(made / "small/docs/early.log", textBytes(60 * 1024, 7));
            writeFile(made / "small/top.txt", textBytes(2000, 5));
            makeDirs(from);
            if (create(from + "/d.vnx", kPw, {made / "small/docs", made / "small/top.txt"}, vol) != 0)
                throw std::runtime_error("create");
        }
        if (!vnx::pathExists(from)) {
            makeDirs(made / "src/docs/deep");
            writeFile(made / "src/docs/a.txt", textBytes(3000, 1));
            writeFile(made / "src/docs/deep/b.txt", textBytes(5000, 2));
            writeFile(made / "src/docs/c.bin", randomBytes(40 * 1024, 3));
            writeFile(made / "src/docs/early.log", textBytes(1100 * 1024, 7));
            // More than a chunk: the first chunk holds c.bin and the start of large.bin, the last one the rest of
            // it with the log and the text files, so a damaged tail leaves c.bin whole.
            writeFile(made / "src/large.bin", randomBytes(vnx::kChunkTarget + 1500 * 1024, 4));
            writeFile(made / "src/top.txt", textBytes(2000, 5));
            makeDirs(from);
            if (create(from + "/d.vnx", kPw, {made / "src/docs", made / "src/large.bin", made / "src/top.txt"}, vol)
                != 0)
                throw std::runtime_error("create");
        }
        copyFolder(from, t / "arc");
        writeFile(t / "add.txt", textBytes(1500, 6));
        archive = t / "arc/d.vnx";
    }

    // A folder of files with long random names: inserted, it makes the catalog outgrow the room kept for its
    // second copy at the start of the archive.
    std::string manyNames()
    {
        const std::string dir = t / "many";
        if (!vnx::pathExists(dir)) {
            makeDirs(dir);
            const std::string noise = randomBytes(3000 * 24, 9);
            for (size_t i = 0; i < 3000; ++i)
                writeFile(dir + "/" + hex(reinterpret_cast<const uint8_t*>(noise.data()) + i * 24, 24), "x");
        }
        return dir;
    }

    // Applies an edit by name: "none", "insert", "rename", "delete", "grow", or several joined by '+'.
    void edit(const std::string& what)
    {
        std::stringstream ss(what);
        std::string op;
        while (std::getline(ss, op, '+')) {
            int rc = 0;
            if (op == "insert")
                rc = insert(archive, kPw, idOf(archive, kPw, "docs"), {t / "add.txt"});
            else if (op == "rename")
                rc = rename(archive, kPw, idOf(archive, kPw, "docs/a.txt"), "renamed.txt");
            else if (op == "delete")
                rc = remove(archive, kPw, {idOf(archive, kPw, "top.txt")});
            else if (op == "deletedeep")
                rc = remove(archive, kPw, {idOf(archive, kPw, "docs/deep")});
            else if (op == "grow")
                rc = insert(archive, kPw, idOf(archive, kPw, "docs"), {manyNames()});
            else if (op != "none")
                throw std::runtime_error("unknown edit " + op);
            if (rc != 0)
                throw std::runtime_error(op + " failed: " + std::to_string(rc));
        }
    }
};

struct SlotCase
{
    const char* edit;
    uint64_t volumeSize;
};

class SlotFlip : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(SlotFlip, OneDamagedSlotOpensTheNewestState)
{
    Archive x(GetParam().volumeSize);
    int rc = -1;
    const auto before = extract(x.archive, x.t / "x", &rc);
    ASSERT_EQ(rc, 0);
    x.edit(GetParam().edit);
    const auto after = extract(x.archive, x.t / "x", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(before, after);
    // Either end of either slot: the nonce and the tag (any byte between fails authentication alike).
    for (int slot = 0; slot < 2; ++slot) {
        for (uint64_t at : {uint64_t(3), uint64_t(vnx::kSlotSize - 5)}) {
            const std::string dir = x.t / ("flip" + std::to_string(slot) + "_" + std::to_string(at));
            copyFolder(x.t / "arc", dir);
            flipByte(dir + "/d.vnx", vnx::kHeaderSize + slot * vnx::kSlotSize + at);
            const auto got = extract(dir + "/d.vnx", dir + "/x", &rc);
            EXPECT_EQ(rc, 0) << "slot " << slot << " byte " << at;
            EXPECT_EQ(got, after) << "slot " << slot << " byte " << at << (got == before ? ": the older state" : "");
            int err = -1;
            browse(dir + "/d.vnx", kPw, 0, &err);
            EXPECT_EQ(err, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, SlotFlip,
                         ::testing::Values(SlotCase {"insert", 0}, SlotCase {"rename", 0}, SlotCase {"delete", 0},
                                           SlotCase {"insert+rename", 0}, SlotCase {"rename+delete+insert", 0},
                                           SlotCase {"grow", 0}, SlotCase {"insert", kVolumes},
                                           SlotCase {"delete", kVolumes}, SlotCase {"rename+insert", kVolumes}),
                         [](const ::testing::TestParamInfo<SlotCase>& i) {
                             std::string s = i.param.edit;
                             for (auto& ch : s)
                                 if (ch == '+')
                                     ch = '_';
                             return s + (i.param.volumeSize ? "_volumes" : "_single");
                         });

// The commit record an archive opens at.
vnx::Commit commitOf(const std::string& archive)
{
    vnx::Archive a;
    a.open(archive, kPw, false, false);
    return a.commit();
}

// What an extraction should give when the extents that `lost` says are gone can no longer be read: every folder,
// every file whose chunks all lie elsewhere, nothing else.
std::map<std::string, std::string> survivors(const std::string& archive,
                                             const std::map<std::string, std::string>& whole,
                                             const std::function<bool(const vnx::Extent&)>& lost)
{
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    const vnx::Catalog& cat = a.catalog();
    std::map<std::string, std::string> want;
    for (const auto& e : cat.entries) {
        std::string path = e.name;
        for (const vnx::Entry* p = cat.find(e.parent); p; p = cat.find(p->parent))
            path = p->name + "/" + path;
        bool intact = true;
        if (e.content != vnx::kNoContent)
            for (const auto& pc : cat.contents[e.content].pieces)
                if (!pc.hole())
                    for (const auto& ext : cat.chunks.at(pc.chunk).extents)
                        intact = intact && !lost(ext);
        if (intact)
            want[path] = whole.at(path);
    }
    return want;
}

struct CutCase
{
    const char* edit;
    const char* damage; // "cut9000", "cutcopy", "lastmissing", "swap12"
    uint64_t volumeSize;
};

class TailDamage : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(TailDamage, EntriesStoredElsewhereStillExtract)
{
    const CutCase c = GetParam();
    Archive x(c.volumeSize);
    x.edit(c.edit);
    int rc = -1;
    const auto whole = extract(x.archive, x.t / "x", &rc);
    ASSERT_EQ(rc, 0);
    const vnx::Commit commit = commitOf(x.archive);
    const uint32_t last = commit.volumeCount;
    const std::string lastPath = vnx::volumePath(x.archive, last);
    const int64_t lastSize = fileSize(lastPath);
    const std::string damage = c.damage;
    std::function<bool(const vnx::Extent&)> lost;
    if (damage == "cut9000" || damage == "cutcopy") {
        // A truncated copy or download: the end of the last volume is gone (for "cutcopy" exactly the first
        // catalog copy and one byte before it).
        uint64_t cut = 9000;
        if (damage == "cutcopy")
            cut = commit.imageLength() + 1;
        ASSERT_GT(uint64_t(lastSize), cut + vnx::kDataStart);
        const uint64_t keep = uint64_t(lastSize) - cut;
        ASSERT_EQ(::truncate(lastPath.c_str(), static_cast<off_t>(keep)), 0);
        lost = [=](const vnx::Extent& e) { return e.vol == last && e.off + e.len > keep; };
    } else if (damage == "lastmissing") {
        ASSERT_GT(last, 1u);
        ASSERT_EQ(::unlink(lastPath.c_str()), 0);
        lost = [=](const vnx::Extent& e) { return e.vol == last; };
    } else {
        ASSERT_GT(last, 1u);
        const std::string second = vnx::volumePath(x.archive, 2);
        ASSERT_EQ(::rename(x.archive.c_str(), (x.t / "arc/tmp").c_str()), 0);
        ASSERT_EQ(::rename(second.c_str(), x.archive.c_str()), 0);
        ASSERT_EQ(::rename((x.t / "arc/tmp").c_str(), second.c_str()), 0);
        lost = [](const vnx::Extent&) { return false; };
    }
    // The expectation comes from the damaged archive itself: its catalog must still open.
    std::map<std::string, std::string> want;
    ASSERT_NO_THROW(want = survivors(x.archive, whole, lost)) << "the catalog no longer opens";
    const auto got = extract(x.archive, x.t / "y", &rc);
    EXPECT_EQ(got, want);
    if (want == whole)
        EXPECT_EQ(rc, 0);
    else
        EXPECT_TRUE(rc == VNX_ERR_CHUNK_AUTH || rc == VNX_ERR_VOLUME_MISSING) << rc;
    size_t files = 0;
    for (const auto& kv : want)
        files += kv.second != "<dir>";
    EXPECT_GE(files, 1u) << "some file has its data elsewhere";
}

INSTANTIATE_TEST_SUITE_P(
    Damage, TailDamage,
    ::testing::Values(CutCase {"none", "cut9000", 0}, CutCase {"insert", "cut9000", 0},
                      CutCase {"rename", "cut9000", 0}, CutCase {"delete", "cut9000", 0},
                      CutCase {"rename", "cutcopy", 0}, CutCase {"insert+rename", "cutcopy", 0},
                      CutCase {"grow", "cutcopy", 0}, CutCase {"grow+rename", "cutcopy", 0},
                      CutCase {"grow", "lastmissing", kVolumes}, CutCase {"none", "cut9000", kVolumes},
                      CutCase {"insert", "cut9000", kVolumes}, CutCase {"none", "lastmissing", kVolumes},
                      CutCase {"insert", "lastmissing", kVolumes}, CutCase {"rename", "lastmissing", kVolumes},
                      CutCase {"delete", "lastmissing", kVolumes}, CutCase {"none", "swap12", kVolumes},
                      CutCase {"rename", "swap12", kVolumes}),
    [](const ::testing::TestParamInfo<CutCase>& i) {
        std::string s = std::string(i.param.edit) + "_" + i.param.damage;
        for (auto& ch : s)
            if (ch == '+')
                ch = '_';
        return s + (i.param.volumeSize ? "_volumes" : "_single");
    });

TEST(Damage, EitherCopyOfTheChangeListStandsInNeverTheOlderState)
{
    for (uint64_t vol : {uint64_t(0), kVolumes}) {
        Archive x(vol);
        int rc = -1;
        const auto before = extract(x.archive, x.t / "x", &rc);
        x.edit("insert+rename");
        const auto after = extract(x.archive, x.t / "x", &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_NE(before, after);
        const vnx::Commit c = commitOf(x.archive);
        ASSERT_NE(c.changesChunk, 0u) << "the edits wrote a change list";
        ASSERT_FALSE(c.changesExtents.empty());
        ASSERT_EQ(c.changesCopyExtents.size(), 1u);
        auto flipIn = [&](const vnx::Extent& e) { flipByte(vnx::volumePath(x.archive, e.vol), e.off + e.len / 2); };
        flipIn(c.changesExtents.back());
        EXPECT_EQ(extract(x.archive, x.t / "y", &rc), after) << vol;
        EXPECT_EQ(rc, 0);
        flipIn(c.changesCopyExtents[0]);
        const auto got = extract(x.archive, x.t / "y", &rc);
        EXPECT_EQ(rc, VNX_ERR_DAMAGED) << vol;
        EXPECT_TRUE(got.empty()) << vol << (got == before ? ": the older state" : "");
    }
}

// Every byte of the catalog's copies (pages and catalog chunk) and of the change list's, one at a time, after
// deletes that wrote pages again in their slots and a change list: whichever byte is damaged, the other copy of
// that part stands in and the archive opens at its newest state.
class CatalogFlips : public ::testing::TestWithParam<uint64_t>
{
};

TEST_P(CatalogFlips, AnyOneDamagedByteOfTheCatalogLosesNothing)
{
    Archive x(GetParam(), true);
    x.edit("insert+delete+rename+deletedeep");
    int rc = -1;
    const auto after = extract(x.archive, x.t / "x", &rc);
    ASSERT_EQ(rc, 0);
    const vnx::Commit c = commitOf(x.archive);
    if (GetParam() != 0)
        ASSERT_GT(c.volumeCount, 1u) << "the archive spans volumes";
    {
        vnx::Archive a;
        a.open(x.archive, kPw, true, false);
        ASSERT_FALSE(a.catalog().changes.pages.empty()) << "the deletes wrote pages in place";
    }
    ASSERT_NE(c.changesChunk, 0u);
    ASSERT_GT(c.pagesLength, 0u);
    size_t flips = 0;
    auto flipAndRead = [&](uint32_t vol, uint64_t off) {
        const std::string path = vnx::volumePath(x.archive, vol);
        flipByte(path, off);
        const auto got = extract(x.archive, x.t / "y", &rc);
        flipByte(path, off); // back as it was
        ++flips;
        EXPECT_EQ(rc, 0) << "volume " << vol << " offset " << off;
        EXPECT_EQ(got, after) << "volume " << vol << " offset " << off;
    };
    // Every 29th byte and the last one of each extent: the nonces, the ciphertexts and the tags of every part.
    for (const auto* list : {&c.catalogExtents, &c.catalogCopyExtents, &c.changesExtents, &c.changesCopyExtents})
        for (const auto& e : *list) {
            for (uint64_t at = 0; at < e.len; at += 29)
                flipAndRead(e.vol, e.off + at);
            flipAndRead(e.vol, e.off + e.len - 1);
        }
    EXPECT_GT(flips, 40u);
}

INSTANTIATE_TEST_SUITE_P(Deletes, CatalogFlips, ::testing::Values(uint64_t(0), vnx::kMinPackSize),
                         [](const ::testing::TestParamInfo<uint64_t>& i) {
                             return std::string(i.param ? "volumes" : "single");
                         });

TEST(Damage, SwappedVolumesAreNotEdited)
{
    Archive x(kVolumes);
    const std::string second = vnx::volumePath(x.archive, 2);
    ASSERT_EQ(::rename(x.archive.c_str(), (x.t / "arc/tmp").c_str()), 0);
    ASSERT_EQ(::rename(second.c_str(), x.archive.c_str()), 0);
    ASSERT_EQ(::rename((x.t / "arc/tmp").c_str(), second.c_str()), 0);
    EXPECT_EQ(insert(x.archive, kPw, 0, {x.t / "add.txt"}), VNX_ERR_VOLUME_MISSING);
    int rc = -1;
    extract(x.archive, x.t / "x", &rc);
    EXPECT_EQ(rc, 0) << "reading still works";
}

} // namespace
