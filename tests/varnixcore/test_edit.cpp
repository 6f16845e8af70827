// Insert, rename and delete on existing archives; the shape of multi-volume archives after edits; change lists;
// writers and readers at once.
#include "edit_fixture.h"
#include "format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vt;

namespace {

TEST_F(EditFixture, InsertRenameDeleteInARow)
{
    std::string mark0;
    ASSERT_EQ(getRule(archive, kPw, nullptr, &mark0), 0);
    const uint32_t docs = idOf(archive, kPw, "docs");
    const uint32_t inner = idOf(archive, kPw, "docs/inner");
    const uint32_t a = idOf(archive, kPw, "docs/a.txt");
    const uint32_t top = idOf(archive, kPw, "top.txt");
    ASSERT_TRUE(docs && inner && a && top);
    uint32_t maxId = 0;
    for (auto n : {"docs", "docs/inner", "docs/inner/b.bin", "docs/a.txt", "docs/same1.txt", "docs/same2.txt", "empty",
                   "top.txt"})
        maxId = std::max(maxId, idOf(archive, kPw, n));

    // The expected tree is kept as a folder beside the archive.
    makeDirs(t / "want");
    ASSERT_EQ(std::system(("cp -a '" + t / "src/docs" + "' '" + t / "src/empty" + "' '" + t / "src/top.txt" + "' '"
                           + t / "want" + "'")
                              .c_str()),
              0);

    ASSERT_EQ(insert(archive, kPw, inner, {t / "add/newdir", t / "add/small.txt"}), 0);
    ASSERT_EQ(
        std::system(
            ("cp -a '" + t / "add/newdir" + "' '" + t / "add/small.txt" + "' '" + t / "want/docs/inner" + "'").c_str()),
        0);
    EXPECT_EQ(extractAll(archive, t / "x"), snapshot(t / "want"));
    const uint32_t small = idOf(archive, kPw, "docs/inner/small.txt");
    EXPECT_GT(small, maxId) << "new ids continue after the old ones";
    EXPECT_EQ(idOf(archive, kPw, "docs/a.txt"), a);

    ASSERT_EQ(rename(archive, kPw, a, "改名 a.txt"), 0);
    ASSERT_EQ(::rename((t / "want/docs/a.txt").c_str(), (t / "want/docs/改名 a.txt").c_str()), 0);
    EXPECT_EQ(idOf(archive, kPw, "docs/改名 a.txt"), a) << "the id survives a rename";
    ASSERT_EQ(rename(archive, kPw, inner, "inner2"), 0);
    ASSERT_EQ(::rename((t / "want/docs/inner").c_str(), (t / "want/docs/inner2").c_str()), 0);
    EXPECT_EQ(rename(archive, kPw, top, "top.txt"), 0) << "the same name again is accepted";
    EXPECT_EQ(extractAll(archive, t / "x"), snapshot(t / "want"));

    const uint32_t same1 = idOf(archive, kPw, "docs/same1.txt");
    const uint32_t newdir = idOf(archive, kPw, "docs/inner2/newdir");
    ASSERT_EQ(remove(archive, kPw, {same1, newdir, top}), 0);
    ASSERT_EQ(std::system(("rm -r '" + t / "want/docs/same1.txt" + "' '" + t / "want/docs/inner2/newdir" + "' '"
                           + t / "want/top.txt" + "'")
                              .c_str()),
              0);
    EXPECT_EQ(extractAll(archive, t / "x"), snapshot(t / "want")) << "the identical copy survives its twin";
    EXPECT_EQ(idOf(archive, kPw, "docs/same1.txt"), 0u);
    EXPECT_EQ(idOf(archive, kPw, "docs/inner2/small.txt"), small);

    // Ids are never reused, the mark and the rule never change, and more edits keep working.
    ASSERT_EQ(insert(archive, kPw, 0, {t / "add/small.txt"}), 0);
    EXPECT_GT(idOf(archive, kPw, "small.txt"), small);
    ASSERT_EQ(::link((t / "add/small.txt").c_str(), (t / "want/small.txt").c_str()), 0);
    EXPECT_EQ(extractAll(archive, t / "x"), snapshot(t / "want"));
    for (const auto& n : listNames(t / "arc")) {
        std::string m;
        int16_t rule = -1;
        ASSERT_EQ(getRule(t / "arc/" + n, kPw, &rule, &m), 0) << n;
        EXPECT_EQ(m, mark0);
        EXPECT_EQ(rule, 0);
    }
    std::string um;
    ASSERT_EQ(unpack(archive, kPw, t / "y", {0}, &um), 0);
    EXPECT_EQ(um, mark0);
}

// The sealed bytes of the chunk holding an entry, read straight from the volumes.
std::string chunkBytesOf(const std::string& archive, uint32_t id)
{
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    const vnx::Entry* e = a.catalog().find(id);
    const auto& piece = a.catalog().contents.at(e->content).pieces.at(0);
    const auto& ref = a.catalog().chunks.at(piece.chunk);
    vnx::Buffer blob;
    a.readExtents(ref.extents, ref.blobLen, blob);
    return std::string(blob.begin(), blob.end());
}

TEST_F(EditFixture, DeleteRemovesTheBytesAndTouchesOnlyAffectedVolumes)
{
    // Enough volumes that some hold nothing of the deleted file.
    writeFile(t / "add/big.bin", randomBytes(600 * 1024, 12));
    ASSERT_EQ(insert(archive, kPw, 0, {t / "add/big.bin"}), 0);
    const uint32_t b = idOf(archive, kPw, "docs/inner/b.bin");
    const std::string sealed = chunkBytesOf(archive, b);
    ASSERT_GT(sealed.size(), 100u * 1024);
    const std::string probe = sealed.substr(sealed.size() / 2, 64);
    auto before = volumes(t / "arc");
    bool found = false;
    for (const auto& kv : before)
        found = found || kv.second.find(probe) != std::string::npos;
    ASSERT_TRUE(found);
    std::map<std::string, ino_t> inodes;
    for (const auto& kv : before) {
        struct stat st;
        ::stat((t / "arc/" + kv.first).c_str(), &st);
        inodes[kv.first] = st.st_ino;
    }

    ASSERT_EQ(remove(archive, kPw, {b}), 0);
    auto after = volumes(t / "arc");
    size_t untouched = 0;
    for (const auto& kv : after) {
        EXPECT_EQ(kv.second.find(probe), std::string::npos) << "deleted bytes remain in " << kv.first;
        struct stat st;
        ::stat((t / "arc/" + kv.first).c_str(), &st);
        if (before.count(kv.first) && before[kv.first] == kv.second && inodes[kv.first] == st.st_ino)
            ++untouched;
    }
    EXPECT_GE(untouched, 3u) << "volumes without deleted data are left as they were";
    EXPECT_FALSE(vnx::pathExists(vnx::journalPath(archive)));
    auto snap = extractAll(archive, t / "x");
    EXPECT_EQ(snap.count("docs/inner/b.bin"), 0u);
    EXPECT_EQ(snap["big.bin"], readFile(t / "add/big.bin"));
    EXPECT_EQ(snap["docs/same2.txt"], readFile(t / "src/docs/same2.txt"));
    for (const auto& n : listNames(t / "arc"))
        EXPECT_EQ(n.substr(n.size() - 4), ".vnx") << "no temporary or journal stays: " << n;
}

// The shape of a multi-volume archive after deletes and inserts: never more volumes than before a delete, and
// every volume but the last at least half full, whatever chunk the deleted data lay in.
constexpr size_t kChunk = vnx::kChunkTarget; // a file of this size, at the start of a chunk, fills it alone
struct ShapeCase
{
    const char* name;
    std::vector<std::pair<std::string, size_t>> files; // name, size: random bytes (".txt": text)
    std::vector<std::string> deleted;
    size_t untouched; // volumes the first delete must leave as they were, at least
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class VolumeShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(VolumeShape, DeletesDoNotGrowAndLeaveNoNearlyEmptyVolumes)
{
    const ShapeCase c = GetParam();
    constexpr uint64_t kPack = 100 * 1024;
    TempDir t;
    makeDirs(t / "src");
    makeDirs(t / "arc");
    uint32_t seed = 40;
    for (const auto& [name, size] : c.files)
        writeFile(t / "src/" + name,
                  name.find(".txt") != std::string::npos ? textBytes(size, seed++) : randomBytes(size, seed++));
    const std::string archive = t / "arc/s.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src"}, kPack), 0);
    auto shape = [&](const char* when, size_t* count) {
        const auto names = listNames(t / "arc");
        std::vector<int64_t> sizes;
        for (uint32_t k = 1; vnx::pathExists(vnx::volumePath(archive, k)); ++k)
            sizes.push_back(fileSize(vnx::volumePath(archive, k)));
        EXPECT_EQ(names.size(), sizes.size()) << when << ": nothing but the volumes 1.." << sizes.size();
        for (size_t k = 0; k + 1 < sizes.size(); ++k)
            EXPECT_GE(uint64_t(sizes[k]), kPack / 2) << when << ": volume " << k + 1 << " of " << sizes.size();
        for (int64_t s : sizes)
            EXPECT_LE(uint64_t(s), kPack) << when;
        *count = sizes.size();
    };
    size_t created = 0, deleted = 0, inserted = 0, again = 0;
    shape("created", &created);
    ASSERT_GE(created, 5u);

    std::map<std::string, std::pair<ino_t, std::string>> before;
    for (const auto& n : listNames(t / "arc")) {
        struct stat st;
        ASSERT_EQ(::stat((t / "arc/" + n).c_str(), &st), 0);
        before[n] = {st.st_ino, readFile(t / "arc/" + n)};
    }
    std::vector<uint32_t> ids;
    for (const auto& n : c.deleted) {
        ids.push_back(idOf(archive, kPw, "src/" + n));
        ASSERT_NE(ids.back(), 0u) << n;
        ::unlink((t / "src/" + n).c_str());
    }
    ASSERT_EQ(remove(archive, kPw, ids), 0);
    shape("after the delete", &deleted);
    EXPECT_LE(deleted, created);
    size_t untouched = 0;
    for (const auto& n : listNames(t / "arc")) {
        struct stat st;
        ASSERT_EQ(::stat((t / "arc/" + n).c_str(), &st), 0);
        untouched += before.count(n) && before[n].first == st.st_ino && before[n].second == readFile(t / "arc/" + n);
    }
    EXPECT_GE(untouched, c.untouched) << "volumes after the ones the delete rewrote stay as they were";
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));

    // An insert continues in the last volume and opens only the volumes its data needs.
    makeDirs(t / "add");
    writeFile(t / "add/more.bin", randomBytes(250 * 1000, 90));
    ASSERT_EQ(insert(archive, kPw, idOf(archive, kPw, "src"), {t / "add/more.bin"}), 0);
    ::link((t / "add/more.bin").c_str(), (t / "src/more.bin").c_str());
    shape("after the insert", &inserted);
    EXPECT_LE(inserted, deleted + 3) << "250 KB need at most three more volumes of 100 KiB";

    // Another delete of what was just inserted brings the archive back to its size.
    ASSERT_EQ(remove(archive, kPw, {idOf(archive, kPw, "src/more.bin")}), 0);
    ::unlink((t / "src/more.bin").c_str());
    shape("after the second delete", &again);
    EXPECT_LE(again, deleted);
    ASSERT_EQ(std::system(("rm -rf '" + t / "x" + "'").c_str()), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, VolumeShape,
    ::testing::Values(
        // Small files share one bundle that spans every volume: the bundle is packed again without the file.
        ShapeCase {
            "bundle", {{"f1", 120000}, {"f2", 120000}, {"f3", 120000}, {"f4", 120000}, {"f5", 120000}}, {"f3"}, 0},
        // Files of a chunk each: whole chunks drop out of the middle, the start or the end.
        ShapeCase {"middle", {{"a", kChunk}, {"b", kChunk}, {"c", kChunk}}, {"b"}, 0},
        ShapeCase {"first", {{"a", kChunk}, {"b", kChunk}, {"c", kChunk}}, {"a"}, 0},
        ShapeCase {"last", {{"a", kChunk}, {"b", kChunk}, {"c", kChunk}}, {"c"}, 0},
        // A file at the start of a longer archive, sharing the first chunk with the next file: that chunk is packed
        // again where it was, and the volumes after it stay as they were.
        ShapeCase {"early", {{"a", 1050000}, {"b", 6000000}, {"c", 6000000}, {"d", 6000000}}, {"a"}, 30},
        // Text that compresses, a bundle and a large file at once.
        ShapeCase {"mixed",
                   {{"a.txt", 300000}, {"b.txt", 300000}, {"big", 1100000}, {"c.txt", 300000}, {"d", 400000}},
                   {"b.txt", "big"},
                   0}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

// A tree of folders of 100 small text files each (tree/src/d<k>/f<i>.txt), archived in one volume as "src".
std::string archiveOfTree(const TempDir& t, size_t files)
{
    for (size_t i = 0; i < files; ++i) {
        const std::string dir = t / ("tree/src/d" + std::to_string(i / 100));
        if (i % 100 == 0)
            makeDirs(dir);
        writeFile(dir + "/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    makeDirs(t / "arc");
    const std::string archive = t / "arc/c.vnx";
    if (create(archive, kPw, {t / "tree/src"}) != 0)
        throw std::runtime_error("create");
    return archive;
}

// An insert or a rename writes what changed since the last whole catalog, not the catalog: what it adds to the
// archive does not grow with the number of entries. Once the changes outgrow their bound they are folded into a
// whole catalog, and the next edits write changes again.
class ChangeLists : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ChangeLists, EditsWriteWhatChangedWhateverTheArchiveSize)
{
    TempDir t;
    const std::string archive = archiveOfTree(t, GetParam());
    auto changeList = [&] {
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        return a.commit().changesChunk != 0;
    };
    const uint32_t id = idOf(archive, kPw, "src/d0/f1.txt");
    int64_t size = fileSize(archive);
    auto grewBy = [&] {
        const int64_t now = fileSize(archive);
        const int64_t d = now - size;
        size = now;
        return d;
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(rename(archive, kPw, id, "r" + std::to_string(i)), 0);
        EXPECT_LE(grewBy(), 400) << "rename " << i;
        EXPECT_TRUE(changeList());
    }
    ASSERT_EQ(::rename((t / "tree/src/d0/f1.txt").c_str(), (t / "tree/src/d0/r4").c_str()), 0);
    makeDirs(t / "add");
    for (int i = 0; i < 3; ++i) {
        const std::string f = t / ("add/n" + std::to_string(i) + ".txt");
        writeFile(f, "new " + std::to_string(i));
        ASSERT_EQ(insert(archive, kPw, idOf(archive, kPw, "src/d0"), {f}), 0);
        EXPECT_LE(grewBy(), 700) << "insert " << i;
        ASSERT_EQ(::link(f.c_str(), (t / ("tree/src/d0/n" + std::to_string(i) + ".txt")).c_str()), 0);
    }
    EXPECT_TRUE(changeList());
    int rc = -1;
    EXPECT_EQ(extractAll(archive, t / "x", &rc), snapshot(t / "tree"));
    EXPECT_EQ(rc, 0);

    // Many new entries at once: their changes exceed the bound and a whole catalog is written.
    makeDirs(t / "tree/src/many");
    for (int i = 0; i < 1500; ++i)
        writeFile(t / ("tree/src/many/" + std::string(60, 'm') + std::to_string(i)), "m");
    ASSERT_EQ(insert(archive, kPw, idOf(archive, kPw, "src"), {t / "tree/src/many"}), 0);
    EXPECT_FALSE(changeList());
    grewBy();
    ASSERT_EQ(rename(archive, kPw, id, "after-fold"), 0);
    EXPECT_TRUE(changeList());
    EXPECT_LE(grewBy(), 400);
    ASSERT_EQ(::rename((t / "tree/src/d0/r4").c_str(), (t / "tree/src/d0/after-fold").c_str()), 0);
    EXPECT_EQ(extractAll(archive, t / "x", &rc), snapshot(t / "tree"));
    EXPECT_EQ(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, ChangeLists, ::testing::Values(size_t(40), size_t(4000)),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::to_string(i.param); });

// What this process has handed to write calls so far, copies between files included (/proc/self/io).
uint64_t bytesWritten()
{
    const std::string io = readFile("/proc/self/io");
    const size_t at = io.find("wchar:");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 6));
}

// The catalog and change list of a state, as its commit names them: whether any copy of them that is still readable
// where it was written holds an entry of that name.
bool stateHoldsName(const std::string& archive, const vnx::Commit& c, const std::string& name)
{
    vnx::Archive a;
    a.open(archive, kPw, false, false);
    const uint8_t* mark = a.header().filemark;
    auto read = [&](const std::vector<vnx::Extent>& ext, uint64_t from, uint32_t len, vnx::Buffer& blob) {
        blob.clear();
        for (const auto& e : vnx::sliceExtents(ext, from, len)) {
            const std::string v = readFile(vnx::volumePath(archive, e.vol));
            if (e.off + e.len > v.size())
                return false;
            blob.insert(blob.end(), v.begin() + long(e.off), v.begin() + long(e.off + e.len));
        }
        return true;
    };
    auto named = [&](const std::vector<vnx::Entry>& entries) {
        return std::any_of(entries.begin(), entries.end(), [&](const vnx::Entry& e) { return e.name == name; });
    };
    vnx::Buffer blob, plain;
    uint32_t contents = 0;
    for (const auto* ext : {&c.catalogExtents, &c.catalogCopyExtents}) {
        vnx::Catalog cat;
        try {
            if (ext->empty() || !read(*ext, c.pagesLength, c.catalogBlobLen, blob)
                || !vnx::openCatalogChunk(mark, c.catalogChunk, a.dataKey(), blob, c.catalogPlainLen, cat))
                continue;
        } catch (const vnx::Failure&) {
            continue; // something else lies there now
        }
        contents = static_cast<uint32_t>(cat.contents.size());
        uint64_t at = 0;
        for (const auto& pg : cat.pages) {
            std::vector<vnx::Entry> entries;
            if (read(*ext, at, pg.blobLen, blob)
                && vnx::unpackChunk(mark, pg.chunk, vnx::kChunkPage, a.dataKey(), blob, pg.plainSize, nullptr, plain)) {
                vnx::parsePage(plain.data(), plain.size(), cat.version, entries);
                if (named(entries))
                    return true;
            }
            at += pg.slotLen;
        }
    }
    for (const auto* ext : {&c.changesExtents, &c.changesCopyExtents}) {
        if (ext->empty() || !read(*ext, 0, c.changesBlobLen, blob)
            || !vnx::unpackChunk(mark, c.changesChunk, vnx::kChunkChanges, a.dataKey(), blob, c.changesPlainLen,
                                 nullptr, plain))
            continue;
        if (named(vnx::parseChanges(plain.data(), plain.size(), vnx::kFormatVersion, contents).entries))
            return true;
    }
    return false;
}

// A delete of one small file writes what changed (a change list, the page that held the entry, the chunk it shared
// with other files, the journal), never the catalog. Afterwards the entry's names and data are in no state the
// archive ever held: not in its current catalog, not in the catalogs and change lists that earlier edits left
// behind, and no byte that the archive names nowhere is anything but zero.
TEST(DeleteInPlace, WritesWhatChangedAndLeavesNothingOfTheRemovedEntry)
{
    TempDir t;
    const std::string secret = randomBytes(3000, 77);
    makeDirs(t / "tree/src/d7");
    writeFile(t / "tree/src/d7/secret-original.txt", secret);
    const std::string archive = archiveOfTree(t, 3000);
    const uint32_t id = idOf(archive, kPw, "src/d7/secret-original.txt");
    std::vector<vnx::Commit> states;
    auto keep = [&] {
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        states.push_back(a.commit());
    };
    keep();
    // Its names in change lists, in a catalog written whole once the changes outgrow a change list, and in a
    // change list after that.
    ASSERT_EQ(rename(archive, kPw, id, "secret-second.txt"), 0);
    keep();
    ASSERT_EQ(rename(archive, kPw, id, "secret-third.txt"), 0);
    keep();
    makeDirs(t / "add/many");
    for (int i = 0; i < 700; ++i)
        writeFile(t / ("add/many/" + std::string(80, 'm') + std::to_string(i)), "m");
    ASSERT_EQ(insert(archive, kPw, 0, {t / "add/many"}), 0);
    keep();
    ASSERT_EQ(states.back().changesChunk, 0u) << "the insert wrote the whole catalog";
    ASSERT_EQ(rename(archive, kPw, id, "secret-last.txt"), 0);
    keep();
    const std::vector<std::string> names
        = {"secret-original.txt", "secret-second.txt", "secret-third.txt", "secret-last.txt"};
    size_t leftBehind = 0;
    for (const auto& st : states)
        for (const auto& n : names)
            leftBehind += stateHoldsName(archive, st, n);
    ASSERT_GE(leftBehind, 4u) << "earlier states still hold the names where they were written";
    const std::string sealed = chunkBytesOf(archive, id);
    const std::string probe = sealed.substr(sealed.size() / 2, 64);

    vnx::Catalog before;
    {
        vnx::Archive a;
        a.open(archive, kPw, true, false);
        before = a.catalog();
    }
    const uint64_t w0 = bytesWritten();
    ASSERT_EQ(remove(archive, kPw, {id}), 0);
    const uint64_t written = bytesWritten() - w0;

    vnx::Archive a;
    a.open(archive, kPw, true, false);
    EXPECT_EQ(a.commit().catalogChunk, states.back().catalogChunk) << "the catalog was not written again";
    EXPECT_NE(a.commit().changesChunk, 0u);
    uint64_t moved = 0;
    for (const auto& kv : a.catalog().chunks)
        if (!before.chunks.count(kv.first))
            moved += kv.second.blobLen;
    EXPECT_GT(moved, 0u) << "the chunk it shared was sealed again";
    EXPECT_LE(written, (64u << 10) + moved);
    std::printf("the delete wrote %llu bytes, %llu of them the chunk sealed again\n",
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(moved));

    EXPECT_EQ(unnamedNonZeroBytes(archive, kPw), 0u);
    for (const auto& st : states)
        for (const auto& n : names)
            EXPECT_FALSE(stateHoldsName(archive, st, n)) << n << " in the state of generation " << st.generation;
    for (const auto& e : a.catalog().entries)
        EXPECT_EQ(e.name.find("secret"), std::string::npos);
    for (const auto& kv : volumes(t / "arc"))
        EXPECT_EQ(kv.second.find(probe), std::string::npos) << "sealed bytes of the removed data in " << kv.first;
    vnx::Buffer blob, plain;
    for (const auto& [no, ref] : a.catalog().chunks) {
        a.readExtents(ref.extents, ref.blobLen, blob);
        ASSERT_TRUE(vnx::unpackChunk(a.header().filemark, no, vnx::kChunkData, a.dataKey(), blob, ref.plainSize,
                                     nullptr, plain));
        EXPECT_EQ(std::string(plain.begin(), plain.end()).find(secret.substr(1000, 64)), std::string::npos)
            << "the removed data in chunk " << no;
    }
    ::unlink((t / "tree/src/d7/secret-original.txt").c_str());
    std::map<std::string, std::string> extracted;
    for (const auto& kv : extractAll(archive, t / "x"))
        if (kv.first.compare(0, 3, "src") == 0)
            extracted[kv.first] = kv.second;
    EXPECT_EQ(extracted, snapshot(t / "tree"));
}

// Renames in a row write their change lists over the ones they supersede, and whole catalogs over the catalogs
// before them: the archive stays about as large as after the first rename.
TEST(ChangeListReuse, RenamesInARowDoNotGrowTheArchive)
{
    TempDir t;
    const std::string archive = archiveOfTree(t, 400);
    const uint32_t folder = idOf(archive, kPw, "src/d1");
    ASSERT_EQ(rename(archive, kPw, folder, "first-name"), 0);
    const int64_t first = fileSize(archive);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(rename(archive, kPw, folder, i % 2 ? "first-name" : "other-name"), 0);
    EXPECT_LE(fileSize(archive) - first, 512) << "200 renames of one folder";

    // Renames of different entries: the change list grows until a whole catalog is written, and again.
    vnx::Commit c;
    int folds = 0;
    bool hadChanges = true;
    for (int i = 0; i < 400; ++i) {
        if (i / 100 == 1)
            continue; // d1 is renamed
        const uint32_t id = idOf(archive, kPw, "src/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt");
        ASSERT_NE(id, 0u);
        ASSERT_EQ(rename(archive, kPw, id, std::string(240, 'r') + std::to_string(i)), 0);
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        c = a.commit();
        folds += hadChanges && c.changesChunk == 0;
        hadChanges = c.changesChunk != 0;
    }
    EXPECT_GE(folds, 1) << "the changes outgrew a change list";
    const uint64_t bound = 2 * (c.imageLength() + vnx::kFoldChanges);
    EXPECT_LE(uint64_t(fileSize(archive) - first), bound) << "at most two catalogs and change lists behind the data";
    int rc = -1;
    extractAll(archive, t / "x", &rc);
    EXPECT_EQ(rc, 0);
}

TEST_F(EditFixture, ConflictsAndInvalidNamesChangeNothing)
{
    const auto before = volumes(t / "arc");
    const uint32_t docs = idOf(archive, kPw, "docs");
    const uint32_t a = idOf(archive, kPw, "docs/a.txt");
    writeFile(t / "add/a.txt", "clash");
    EXPECT_EQ(insert(archive, kPw, docs, {t / "add/a.txt"}), VNX_ERR_NAME_CONFLICT);
    EXPECT_EQ(insert(archive, kPw, 0, {t / "add/small.txt", t / "add/small.txt"}), VNX_ERR_NAME_CONFLICT);
    EXPECT_EQ(insert(archive, kPw, a, {t / "add/small.txt"}), VNX_ERR_ID_NOT_FOUND) << "a file is no target folder";
    EXPECT_EQ(insert(archive, kPw, 9999, {t / "add/small.txt"}), VNX_ERR_ID_NOT_FOUND);
    EXPECT_EQ(insert(archive, kPw, 0, {t / "add/missing"}), VNX_ERR_SOURCE_UNREADABLE);
    EXPECT_EQ(insert(archive, "wrong", 0, {t / "add/small.txt"}), VNX_ERR_WRONG_PASSWORD);
    EXPECT_EQ(rename(archive, kPw, a, "same1.txt"), VNX_ERR_NAME_CONFLICT);
    for (const std::string& bad : std::vector<std::string> {"", ".", "..", "a/b", std::string(256, 'n')})
        EXPECT_EQ(rename(archive, kPw, a, bad), VNX_ERR_INVALID_NAME) << "'" << bad << "'";
    EXPECT_EQ(rename(archive, kPw, 0, "root"), VNX_ERR_ID_NOT_FOUND);
    EXPECT_EQ(rename(archive, kPw, 9999, "x"), VNX_ERR_ID_NOT_FOUND);
    EXPECT_EQ(remove(archive, kPw, {a, 9999}), VNX_ERR_ID_NOT_FOUND);
    EXPECT_EQ(remove(archive, kPw, {0}), VNX_ERR_ID_NOT_FOUND);
    EXPECT_EQ(remove(archive, kPw, {}), VNX_ERR_BAD_ARGUMENT);
    {
        Record r(archive, kPw);
        r.setPaths({t / "add/newdir"}, 8000);
        r.setIds({0});
        r.cancel();
        EXPECT_EQ(Varnix_Insert(&r.v), VNX_ERR_CANCELLED);
    }
    EXPECT_EQ(volumes(t / "arc"), before);
}

TEST_F(EditFixture, SecondWriterGetsArchiveInUse)
{
    {
        vnx::ArchiveLock held;
        held.acquire(archive, vnx::ArchiveLock::Writer);
        EXPECT_EQ(rename(archive, kPw, idOf(archive, kPw, "top.txt"), "t2"), VNX_ERR_IN_USE);
        EXPECT_EQ(insert(archive, kPw, 0, {t / "add/small.txt"}), VNX_ERR_IN_USE);
        EXPECT_EQ(remove(archive, kPw, {idOf(archive, kPw, "top.txt")}), VNX_ERR_IN_USE);
        int err = -1;
        browse(archive, kPw, 0, &err);
        EXPECT_EQ(err, 0) << "readers go on beside a writer";
    }
    // Writers racing for real, with a reader reading all along: every result is success or "in use", the archive
    // holds exactly what succeeded, and the reader always sees a whole state.
    for (int i = 0; i < 6; ++i)
        writeFile(t / ("add/w" + std::to_string(i)), randomBytes(400 * 1024, 20 + i));
    std::atomic<bool> stop {false};
    std::atomic<int> readerErrors {0};
    std::thread reader([&] {
        while (!stop.load()) {
            int err = -1;
            auto items = browse(archive, kPw, 0, &err);
            if (err != 0 || items.size() < 3)
                ++readerErrors;
        }
    });
    std::vector<std::thread> writers;
    std::vector<int> rcs(6, -1);
    for (int i = 0; i < 6; ++i)
        writers.emplace_back([&, i] { rcs[i] = insert(archive, kPw, 0, {t / ("add/w" + std::to_string(i))}); });
    for (auto& w : writers)
        w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(readerErrors.load(), 0);
    int ok = 0;
    auto snap = extractAll(archive, t / "x");
    for (int i = 0; i < 6; ++i) {
        const std::string n = "w" + std::to_string(i);
        ASSERT_TRUE(rcs[i] == 0 || rcs[i] == VNX_ERR_IN_USE) << rcs[i];
        EXPECT_EQ(snap.count(n), rcs[i] == 0 ? 1u : 0u) << n;
        ok += rcs[i] == 0;
    }
    EXPECT_GE(ok, 1);
}

TEST_F(EditFixture, InsertRefusesAVolumeNameTakenByAnotherFile)
{
    // The next volume's name belongs to something else: the insert stops and the archive stays as it was.
    std::string next;
    for (uint32_t k = 2;; ++k) {
        next = vnx::volumePath(archive, k);
        if (!vnx::pathExists(next))
            break;
    }
    writeFile(next, "another archive's volume");
    const auto before = volumes(t / "arc");
    writeFile(t / "add/big.bin", randomBytes(200 * 1024, 30));
    EXPECT_EQ(insert(archive, kPw, 0, {t / "add/big.bin"}), VNX_ERR_TARGET_EXISTS);
    EXPECT_EQ(volumes(t / "arc"), before);
    EXPECT_EQ(readFile(next), "another archive's volume");
    ::unlink(next.c_str());
    EXPECT_EQ(insert(archive, kPw, 0, {t / "add/big.bin"}), 0);
    EXPECT_EQ(extractAll(archive, t / "x")["big.bin"], readFile(t / "add/big.bin"));
}

TEST_F(EditFixture, ReadersDuringDeletesSeeWholeStatesAndCountersEnd)
{
    // Readers list and extract all along while entries are deleted one by one: every read succeeds and shows
    // either the state before or the state after a delete.
    ASSERT_EQ(insert(archive, kPw, 0, {t / "add/newdir"}), 0);
    std::vector<uint32_t> victims = {idOf(archive, kPw, "newdir/n2.bin"), idOf(archive, kPw, "docs/a.txt"),
                                     idOf(archive, kPw, "newdir/sub"), idOf(archive, kPw, "top.txt")};
    for (uint32_t id : victims)
        ASSERT_NE(id, 0u);
    std::atomic<bool> stop {false};
    std::atomic<int> failures {0};
    std::atomic<int> reads {0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            int n = 0;
            while (!stop.load()) {
                const std::string out = t / ("r" + std::to_string(r) + "_" + std::to_string(n++));
                int rc = -1;
                auto snap = extractAll(archive, out, &rc);
                if (rc != 0 || snap.count("docs/inner/b.bin") == 0
                    || snap["docs/inner/b.bin"] != readFile(t / "src/docs/inner/b.bin"))
                    ++failures;
                ++reads;
            }
        });
    for (uint32_t id : victims) {
        Record d(archive, kPw);
        d.setIds({id});
        ASSERT_EQ(Varnix_Delete(&d.v), 0);
        EXPECT_GT(d.v.totalBytes, 0u);
        EXPECT_EQ(d.v.cumulativeBytes, d.v.totalBytes);
    }
    stop = true;
    for (auto& th : readers)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reads.load(), 0);
    auto snap = extractAll(archive, t / "x");
    EXPECT_EQ(snap.count("newdir/n2.bin") + snap.count("docs/a.txt") + snap.count("top.txt"), 0u);
    EXPECT_EQ(snap["newdir"], "<dir>");

    // A cancelled delete leaves the archive as it was.
    const auto before = volumes(t / "arc");
    Record c(archive, kPw);
    c.setIds({idOf(archive, kPw, "docs/same1.txt")});
    c.cancel();
    EXPECT_EQ(Varnix_Delete(&c.v), VNX_ERR_CANCELLED);
    EXPECT_EQ(volumes(t / "arc"), before);

    // An insert counts its bytes like a create.
    Record ins(archive, kPw);
    ins.setPaths({t / "add/small.txt"}, 8000);
    ins.setIds({0});
    ASSERT_EQ(Varnix_Insert(&ins.v), 0);
    EXPECT_EQ(ins.v.totalBytes, std::string("small file").size() + 1);
    EXPECT_EQ(ins.v.cumulativeBytes, ins.v.totalBytes);
}

} // namespace
