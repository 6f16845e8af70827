// Archives crafted with the password, which the engine's writer never makes: deep folder chains, pieces that repeat
// stored bytes, duplicate names, sizes beyond the reader limits. And the engine's own layout of files in chunks,
// sparse files, machine code and leftovers of killed writers.
#include "engine_helpers.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vt;

namespace {

const std::string kPw = "crafted-pass";

// An archive holding the given files (name -> contents) at its root.
std::string archiveOf(const TempDir& t, const std::map<std::string, std::string>& files, uint64_t volume = 0)
{
    makeDirs(t / "src");
    std::vector<std::string> inputs;
    for (const auto& kv : files) {
        writeFile(t / "src/" + kv.first, kv.second);
        inputs.push_back(t / "src/" + kv.first);
    }
    makeDirs(t / "arc");
    const std::string archive = t / "arc/c.vnx";
    if (create(archive, kPw, inputs, volume) != 0)
        throw std::runtime_error("create");
    return archive;
}

// A copy of the archive in t/arc (t/copy/c.vnx) whose catalog craft changed, committed as is; returns its path.
std::string craftedCopy(const TempDir& t, const std::function<void(vnx::Catalog&)>& craft)
{
    const std::string copy = t / "copy";
    copyFolder(t / "arc", copy);
    Crafter c(copy + "/c.vnx", kPw);
    craft(c.catalog());
    c.commit();
    return copy + "/c.vnx";
}

vnx::Entry* entryNamed(vnx::Catalog& c, const std::string& name)
{
    for (auto& e : c.entries)
        if (e.name == name)
            return &e;
    throw std::runtime_error("no entry " + name);
}

vnx::Entry folder(uint32_t id, uint32_t parent, const std::string& name)
{
    vnx::Entry e;
    e.id = id;
    e.parent = parent;
    e.type = vnx::kFolder;
    e.mode = 0755;
    e.name = name;
    return e;
}

// Resident memory of this process in MiB.
long residentMiB()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs fn in a child process; returns its exit code and its peak resident memory in MiB. growthMiB: how far the
// peak rose above what the child shared with this process when it started (a sanitizer build keeps freed memory
// resident, which the child inherits).
int inChild(const std::function<int()>& fn, long* peakMiB, long* growthMiB = nullptr)
{
    const long before = residentMiB();
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    struct rusage ru;
    if (::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status))
        return -1;
    *peakMiB = ru.ru_maxrss / 1024;
    if (growthMiB)
        *growthMiB = std::max(0L, *peakMiB - before);
    return WEXITSTATUS(status);
}

// Runs fn in a child process that is stopped after `limit` seconds; returns its exit code (-1 when it was stopped)
// and the seconds it took.
int answerWithin(const std::function<int()>& fn, unsigned limit, double* seconds)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(limit);
        _exit(fn());
    }
    int status = 0;
    const bool done = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return done ? WEXITSTATUS(status) : -1;
}

// The file at the end of a chain of `depth` folders named "d" below root, opened level by level.
std::string readAtDepth(const std::string& root, uint32_t depth, const std::string& name)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (uint32_t i = 0; i < depth && fd >= 0; ++i) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return "<missing folder>";
    const int f = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW);
    ::close(fd);
    if (f < 0)
        return "<missing file>";
    std::string s;
    char buf[4096];
    ssize_t r;
    while ((r = ::read(f, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(r));
    ::close(f);
    return s;
}

TEST(Crafted, DeepFolderChainExtractsInLinearTimeAndMemory)
{
    // Ten thousand nested folders, a file at the bottom and files at some levels on the way (the deepest
    // ones are moved into their folders at the end).
    TempDir t;
    const std::string archive = archiveOf(t, {{"bottom.txt", "at the bottom"}, {"mid.txt", "on the way"}});
    constexpr uint32_t kDepth = 10000;
    {
        Crafter c(archive, kPw);
        vnx::Catalog& cat = c.catalog();
        const vnx::Entry bottom = *entryNamed(cat, "bottom.txt");
        const vnx::Entry mid = *entryNamed(cat, "mid.txt");
        cat.entries.clear();
        uint32_t id = 1;
        for (uint32_t level = 1; level <= kDepth; ++level, ++id)
            cat.entries.push_back(folder(id, id - 1, "d"));
        for (uint32_t level : {1u, 7u, 9u, 5000u, kDepth}) {
            vnx::Entry f = level == kDepth ? bottom : mid;
            f.id = id++;
            f.parent = level;
            cat.entries.push_back(f);
        }
        cat.nextId = id;
        c.commit();
    }
    long peak = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = inChild([&] { return unpack(archive, kPw, t / "x"); }, &peak);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(rc, 0);
    // Quadratic work took minutes and gigabytes here; linear work takes a fraction of a second.
    std::printf("extracting %u levels: %.2f s, %ld MiB\n", kDepth, seconds, peak);
    EXPECT_LT(seconds, 30.0);
    EXPECT_LT(peak, 250) << "MiB";
    EXPECT_EQ(readAtDepth(t / "x", kDepth, "bottom.txt"), "at the bottom");
    for (uint32_t level : {1u, 7u, 9u, 5000u})
        EXPECT_EQ(readAtDepth(t / "x", level, "mid.txt"), "on the way") << level;
    // Extracting the chain again replaces what is there; deleting it is linear as well.
    EXPECT_EQ(unpack(archive, kPw, t / "x", {5001}), 0);
    EXPECT_EQ(readAtDepth(t / "x/d", kDepth - 5001, "bottom.txt"), "at the bottom");
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(remove(archive, kPw, {2}), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 30.0);
    int err = -1;
    EXPECT_EQ(browse(archive, kPw, 1, &err).size(), 1u) << "the file at level 1 stays";
    removeTree(t / "x");
}

TEST(Crafted, PiecesThatRepeatStoredBytesAreRefused)
{
    TempDir t;
    const std::string big = randomBytes(2 * 1024 * 1024, 1);
    const std::string archive = archiveOf(t, {{"big.bin", big}, {"small.txt", "small"}, {"other.txt", "other"}});
    struct Case
    {
        const char* what;
        std::function<void(vnx::Catalog&)> craft;
    };
    const std::vector<Case> cases = {
        {"one content repeating its chunk range",
         [](vnx::Catalog& c) {
             vnx::Entry* e = entryNamed(c, "big.bin");
             auto& ct = c.contents[e->content];
             const auto pieces = ct.pieces;
             for (int i = 0; i < 15; ++i)
                 ct.pieces.insert(ct.pieces.end(), pieces.begin(), pieces.end());
             ct.size *= 16;
             e->size = ct.size;
         }},
        {"a second content overlapping the first",
         [](vnx::Catalog& c) {
             vnx::Entry* e = entryNamed(c, "other.txt");
             vnx::Content ct = c.contents[entryNamed(c, "big.bin")->content];
             ct.pieces.resize(1);
             ct.pieces[0].off += 10;
             ct.pieces[0].len -= 10;
             ct.size = ct.pieces[0].len;
             e->content = static_cast<uint32_t>(c.contents.size());
             e->size = ct.size;
             c.contents.push_back(ct);
         }},
        {"two pieces of small files sharing a byte",
         [](vnx::Catalog& c) {
             auto& a = c.contents[entryNamed(c, "small.txt")->content].pieces[0];
             auto& b = c.contents[entryNamed(c, "other.txt")->content].pieces[0];
             ASSERT_EQ(a.chunk, b.chunk);
             b.off = a.off + a.len - 1;
         }},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        craftedCopy(t, cs.craft);
        EXPECT_EQ(unpack(copy + "/c.vnx", kPw, t / "x"), VNX_ERR_DAMAGED) << cs.what;
        EXPECT_TRUE(listNames(t / "x").empty()) << cs.what;
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

TEST(Crafted, ChangeListsThatDoNotFitTheirCatalogAreRefused)
{
    TempDir t;
    const std::string archive
        = archiveOf(t, {{"a.txt", textBytes(3000, 1)}, {"b.txt", "bee"}, {"c.bin", randomBytes(5000, 2)}});
    // A gap in the ids: b.txt is deleted, so its id belongs to no entry of the catalog.
    const uint32_t gone = idOf(archive, kPw, "b.txt");
    ASSERT_EQ(remove(archive, kPw, {gone}), 0);
    struct Case
    {
        const char* what;
        int expected;
        // Changes the catalog and records the change; may change the serialized change list afterwards.
        std::function<void(vnx::Catalog&)> craft;
        std::function<void(vnx::Buffer&)> tamper;
    };
    auto newFile = [](vnx::Catalog& c, uint32_t parent, const vnx::Content& ct) {
        vnx::Entry e = *entryNamed(c, "a.txt");
        e.id = c.nextId++;
        e.parent = parent;
        e.name = "new" + std::to_string(e.id);
        e.size = ct.size;
        e.content = static_cast<uint32_t>(c.contents.size());
        c.contents.push_back(ct);
        c.entries.push_back(e);
        c.changes.entries.insert(e.id);
    };
    const std::vector<Case> cases = {
        {"a rename, as the engine writes it", 0,
         [](vnx::Catalog& c) {
             vnx::Entry* e = entryNamed(c, "a.txt");
             e->name = "renamed.txt";
             c.changes.entries.insert(e->id);
         },
         nullptr},
        {"an entry for an id the catalog does not hold", VNX_ERR_DAMAGED,
         [&](vnx::Catalog& c) {
             vnx::Entry e = *entryNamed(c, "a.txt");
             e.id = gone;
             e.name = "back";
             c.entries.insert(c.entries.begin(), e);
             std::sort(c.entries.begin(), c.entries.end(),
                       [](const vnx::Entry& x, const vnx::Entry& y) { return x.id < y.id; });
             c.changes.entries.insert(gone);
         },
         nullptr},
        {"a new file whose piece lies in no chunk", VNX_ERR_DAMAGED,
         [&](vnx::Catalog& c) {
             newFile(c, 0, {10, {{c.nextChunk + 5, 0, 10}}});
         },
         nullptr},
        {"a new file repeating stored bytes", VNX_ERR_DAMAGED,
         [&](vnx::Catalog& c) { newFile(c, 0, c.contents[entryNamed(c, "a.txt")->content]); }, nullptr},
        {"a new file below a file", VNX_ERR_DAMAGED,
         [&](vnx::Catalog& c) {
             newFile(c, entryNamed(c, "c.bin")->id, {0, {}});
         },
         nullptr},
        {"a new entry whose id is not below the next id", VNX_ERR_DAMAGED,
         [&](vnx::Catalog& c) {
             newFile(c, 0, {0, {}});
             c.nextId--;
         },
         nullptr},
        {"a content count that is not the catalog's", VNX_ERR_DAMAGED,
         [](vnx::Catalog& c) { c.changes.entries.insert(entryNamed(c, "a.txt")->id); },
         [](vnx::Buffer& b) { b[16] ^= 1; }},
        {"bytes after its end", VNX_ERR_DAMAGED,
         [](vnx::Catalog& c) { c.changes.entries.insert(entryNamed(c, "a.txt")->id); },
         [](vnx::Buffer& b) { b.push_back(0); }},
        {"a cut entry", VNX_ERR_DAMAGED, [](vnx::Catalog& c) { c.changes.entries.insert(entryNamed(c, "a.txt")->id); },
         [](vnx::Buffer& b) { b.resize(b.size() - 3); }},
        {"an entry count far beyond its bytes", VNX_ERR_DAMAGED,
         [](vnx::Catalog& c) { c.changes.entries.insert(entryNamed(c, "a.txt")->id); },
         [](vnx::Buffer& b) {
             // The entry count is the last field before the one entry (id, parent, type, mode, name, ...).
             const size_t at = b.size() - (4 + 4 + 1 + 4 + 4 + 5 + 8 + 8 + 4) - 4;
             b[at + 2] = 0x01;
         }},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        copyFolder(t / "arc", copy);
        {
            Crafter c(copy + "/c.vnx", kPw);
            cs.craft(c.catalog());
            vnx::Buffer plain;
            vnx::serializeChanges(c.catalog(), plain);
            if (cs.tamper)
                cs.tamper(plain);
            c.commitChanges(plain);
        }
        int err = -1;
        const auto items = browse(copy + "/c.vnx", kPw, 0, &err);
        EXPECT_EQ(err, cs.expected) << cs.what;
        EXPECT_EQ(unpack(copy + "/c.vnx", kPw, t / "x"), cs.expected) << cs.what;
        if (cs.expected == 0) {
            EXPECT_EQ(readFile(t / "x/renamed.txt"), readFile(t / "src/a.txt"));
        } else {
            EXPECT_TRUE(listNames(t / "x").empty()) << cs.what;
            // An edit refuses it as well, and leaves it as it is.
            EXPECT_EQ(rename(copy + "/c.vnx", kPw, idOf(archive, kPw, "c.bin"), "z"), cs.expected) << cs.what;
        }
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

TEST(Crafted, CatalogsOfAnotherSizeThanTheCommitStatesAreRefused)
{
    // The catalog is decompressed a window at a time: it must still come to exactly the stated size, no byte more
    // or less, whether it is small or spans many windows.
    for (size_t names : {size_t(1), size_t(6000)}) {
        TempDir t;
        makeDirs(t / "src/many");
        for (size_t i = 0; i < names; ++i)
            writeFile(t / ("src/many/" + std::string(40, 'n') + std::to_string(i)), "x");
        makeDirs(t / "arc");
        const std::string archive = t / "arc/c.vnx";
        ASSERT_EQ(create(archive, kPw, {t / "src/many"}), 0);
        for (int32_t error : {-1, 1, 0}) {
            const std::string copy = t / "copy";
            copyFolder(t / "arc", copy);
            {
                Crafter c(copy + "/c.vnx", kPw);
                c.commit([&](vnx::Commit& cm) { cm.catalogPlainLen += error; });
            }
            int err = -1;
            const auto items = browse(copy + "/c.vnx", kPw, 0, &err);
            EXPECT_EQ(err, error == 0 ? 0 : VNX_ERR_DAMAGED) << names << " " << error;
            EXPECT_EQ(items.size(), error == 0 ? 1u : 0u);
            ASSERT_EQ(std::system(("rm -rf '" + copy + "'").c_str()), 0);
        }
    }
}

TEST(Crafted, DeclaredSizeBeyondFreeSpaceStopsBeforeWriting)
{
    // Identical files share one content: legal, and a thousand entries declare a thousand times its size.
    TempDir t;
    const std::string archive = archiveOf(t, {{"one.bin", randomBytes(1024 * 1024, 2)}});
    {
        Crafter c(archive, kPw);
        vnx::Catalog& cat = c.catalog();
        const vnx::Entry one = cat.entries[0];
        for (uint32_t i = 1; i < 1000; ++i) {
            vnx::Entry e = one;
            e.id = cat.nextId++;
            e.name = "copy" + std::to_string(i);
            cat.entries.push_back(e);
        }
        c.commit();
    }
    ::setenv("VARNIX_TEST_FREE_SPACE", std::to_string(200u * 1024 * 1024).c_str(), 1);
    const int rc = unpack(archive, kPw, t / "x");
    const int one = unpack(archive, kPw, t / "y", {1});
    ::unsetenv("VARNIX_TEST_FREE_SPACE");
    EXPECT_EQ(rc, VNX_ERR_WRITE_FAILED);
    EXPECT_TRUE(listNames(t / "x").empty()) << "nothing was written";
    EXPECT_EQ(one, 0) << "one copy fits";
    EXPECT_EQ(readFile(t / "y/one.bin"), readFile(t / "src/one.bin"));
}

// count files at the root that share one content of the given pieces.
void sharedContent(vnx::Catalog& cat, uint32_t count, std::vector<vnx::Piece> pieces)
{
    vnx::Content ct;
    for (const auto& p : pieces)
        ct.size += p.len;
    ct.pieces.insert(ct.pieces.end(), pieces.begin(), pieces.end());
    cat.contents.push_back(std::move(ct));
    vnx::Entry e = cat.entries[0];
    e.parent = 0;
    e.size = cat.contents.back().size;
    e.content = uint32_t(cat.contents.size() - 1);
    cat.entries.reserve(cat.entries.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        e.id = cat.nextId++;
        e.name = "f" + std::to_string(i);
        cat.entries.push_back(e);
    }
}

TEST(Crafted, WhatFilesDeclareIsBoundedBeforeWriting)
{
    // Holes take no room on the disk, so the free space did not bound them: a few MB of archive made petabytes of
    // sparse files. And files sharing a content of many pieces each went through all of them.
    TempDir t;
    const std::string archive = archiveOf(t, {{"a.txt", "a"}});
    const vnx::Piece maxHole {0, 0, 0xFFFFF000u};
    struct Case
    {
        const char* what;
        std::function<void(Crafter&)> craft;
        int want;
    };
    const std::vector<Case> cases = {
        {"200,000 sparse files of 4 GiB",
         [&](Crafter& c) {
             sharedContent(c.catalog(), 200000, {maxHole, {0, 0, 4096}});
         },
         VNX_ERR_WRITE_FAILED},
        {"one file of 1.2 PB in 300,000 holes",
         [&](Crafter& c) { sharedContent(c.catalog(), 1, std::vector<vnx::Piece>(300000, maxHole)); },
         VNX_ERR_WRITE_FAILED},
        {"20 files sharing one content of 1,000,000 one-byte pieces",
         [](Crafter& c) {
             const uint64_t no = c.addChunk(randomBytes(1000000, 5));
             std::vector<vnx::Piece> pieces;
             for (uint32_t i = 0; i < 1000000; ++i)
                 pieces.push_back({no, i, 1});
             sharedContent(c.catalog(), 20, std::move(pieces));
         },
         VNX_ERR_OUT_OF_MEMORY},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        copyFolder(t / "arc", copy);
        {
            Crafter c(copy + "/c.vnx", kPw);
            cs.craft(c);
            c.commit();
        }
        double seconds = 0;
        const int rc = answerWithin([&] { return unpack(copy + "/c.vnx", kPw, t / "x"); }, 60, &seconds);
        std::printf("%s: %.2f s\n", cs.what, seconds);
        EXPECT_EQ(rc, cs.want) << cs.what;
        EXPECT_TRUE(listNames(t / "x").empty()) << cs.what << ": nothing is written";
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

TEST(Sparse, ATenGiBImageUnpacksSparseWithOneGiBFree)
{
    TempDir t;
    struct statvfs fs;
    ASSERT_EQ(::statvfs(t.path.c_str(), &fs), 0);
    if (uint64_t(fs.f_blocks) * fs.f_frsize < (11ull << 30))
        GTEST_SKIP() << "the file system is smaller than the image";
    makeDirs(t / "src");
    const uint64_t size = 10ull << 30;
    const std::map<uint64_t, std::string> data
        = {{0, randomBytes(512 * 1024, 1)}, {5ull << 30, randomBytes(512 * 1024, 2)}};
    {
        const int fd = ::open((t / "src/disk.img").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        for (const auto& kv : data)
            ASSERT_EQ(::pwrite(fd, kv.second.data(), kv.second.size(), off_t(kv.first)), ssize_t(kv.second.size()));
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }
    struct stat st;
    ASSERT_EQ(::stat((t / "src/disk.img").c_str(), &st), 0);
    if (uint64_t(st.st_blocks) * 512 > (4u << 20))
        GTEST_SKIP() << "the file system does not keep holes";
    ASSERT_EQ(create(t / "s.vnx", kPw, {t / "src/disk.img"}), 0);
    ::setenv("VARNIX_TEST_FREE_SPACE", std::to_string(1ull << 30).c_str(), 1);
    const int rc = unpack(t / "s.vnx", kPw, t / "x");
    ::unsetenv("VARNIX_TEST_FREE_SPACE");
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(::stat((t / "x/disk.img").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), size);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 4u << 20) << "written as holes";
    const int fd = ::open((t / "x/disk.img").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const auto& kv : data) {
        std::string back(kv.second.size(), 0);
        ASSERT_EQ(::pread(fd, &back[0], back.size(), off_t(kv.first)), ssize_t(back.size()));
        EXPECT_TRUE(back == kv.second) << kv.first;
    }
    ::close(fd);
}

TEST(Crafted, DuplicateNamesInOneFolderAreAConflict)
{
    TempDir t;
    const std::string archive
        = archiveOf(t, {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}, {"d.txt", "fourth"}});
    struct Case
    {
        const char* what;
        std::function<void(vnx::Catalog&)> craft;
        std::map<std::string, std::string> want;
        std::vector<uint32_t> ids;
    };
    const std::vector<Case> cases = {
        {"two files",
         [](vnx::Catalog& c) { entryNamed(c, "b.txt")->name = "a.txt"; },
         {{"a.txt", "first"}, {"c.txt", "third"}, {"d.txt", "fourth"}},
         {0}},
        {"a folder after a file",
         [](vnx::Catalog& c) {
             c.entries.push_back(folder(c.nextId++, 0, "c.txt"));
             entryNamed(c, "d.txt")->parent = c.entries.back().id;
         },
         {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}},
         {0}},
        {"a file after a folder",
         [](vnx::Catalog& c) {
             vnx::Entry* a = entryNamed(c, "a.txt");
             vnx::Entry dir = folder(a->id, 0, "a.txt");
             vnx::Entry file = *a;
             *a = dir;
             file.id = c.nextId++;
             c.entries.push_back(file);
             entryNamed(c, "b.txt")->parent = dir.id;
         },
         {{"a.txt", "<dir>"}, {"a.txt/b.txt", "second"}, {"c.txt", "third"}, {"d.txt", "fourth"}},
         {0}},
        {"selected entries of one name from two folders",
         [](vnx::Catalog& c) {
             c.entries.push_back(folder(c.nextId++, 0, "dir"));
             vnx::Entry* b = entryNamed(c, "b.txt");
             b->parent = c.entries.back().id;
             b->name = "a.txt";
         },
         {{"a.txt", "first"}, {"c.txt", "third"}},
         {1, 2, 3}},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        craftedCopy(t, cs.craft);
        std::vector<uint32_t> ids = cs.ids;
        if (ids != std::vector<uint32_t> {0}) {
            // Entries 1..3 by name order of the sources: a.txt, b.txt (now dir/a.txt), c.txt.
            ids = {idOf(copy + "/c.vnx", kPw, "a.txt"), idOf(copy + "/c.vnx", kPw, "dir/a.txt"),
                   idOf(copy + "/c.vnx", kPw, "c.txt")};
        }
        EXPECT_EQ(unpack(copy + "/c.vnx", kPw, t / "x", ids), VNX_ERR_NAME_CONFLICT) << cs.what;
        EXPECT_EQ(snapshot(t / "x"), cs.want) << cs.what;
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

vnx::Entry link(uint32_t id, uint32_t parent, const std::string& name, const std::string& target)
{
    vnx::Entry e = folder(id, parent, name);
    e.type = vnx::kLink;
    e.mode = 0777;
    e.target = target;
    return e;
}

// Crafted archives that try to write through a link they make: a link and then an entry below it, a link and then a
// file or folder of its name, links and files in every order. The target folder also holds a link of that name
// already. Nothing is ever written outside the target: an entry below a link makes the catalog damaged, and of two
// entries of one name in a folder only the first is extracted.
TEST(Crafted, LinksInAnArchiveNeverLeadOutsideTheTarget)
{
    TempDir t;
    const std::string archive = archiveOf(t, {{"base.txt", "base"}});
    makeDirs(t / "outside");
    writeFile(t / "outside/secret", "do not touch");
    const std::string outside = t / "outside";
    struct Case
    {
        const char* what;
        int expected;
        std::function<void(vnx::Catalog&)> craft;
        std::map<std::string, std::string> want; // besides base.txt, when anything is extracted
    };
    // A file of base.txt's content (identical files share one) named name in folder parent.
    auto file = [](vnx::Catalog& c, uint32_t parent, const std::string& name) {
        vnx::Entry e = *entryNamed(c, "base.txt");
        e.id = c.nextId++;
        e.parent = parent;
        e.name = name;
        c.entries.push_back(e);
        return e.id;
    };
    std::vector<Case> cases;
    for (const std::string& target : {outside, std::string(".."), std::string("."), outside + "/secret"}) {
        cases.push_back({"an entry below a link",
                         VNX_ERR_DAMAGED,
                         [=](vnx::Catalog& c) {
                             c.entries.push_back(link(c.nextId++, 0, "a", target));
                             file(c, c.entries.back().id, "secret");
                         },
                         {}});
    }
    cases.push_back({"a link, then a folder of its name with a file in it",
                     VNX_ERR_NAME_CONFLICT,
                     [=](vnx::Catalog& c) {
                         c.entries.push_back(link(c.nextId++, 0, "a", outside));
                         c.entries.push_back(folder(c.nextId++, 0, "a"));
                         file(c, c.entries.back().id, "secret");
                     },
                     {{"a", "<link>" + outside}}});
    cases.push_back({"a folder with a file in it, then a link of its name",
                     VNX_ERR_NAME_CONFLICT,
                     [=](vnx::Catalog& c) {
                         c.entries.push_back(folder(c.nextId++, 0, "a"));
                         file(c, c.entries.back().id, "secret");
                         c.entries.push_back(link(c.nextId++, 0, "a", outside));
                     },
                     {{"a", "<dir>"}, {"a/secret", "base"}}});
    cases.push_back({"a link to a file, then a file of its name",
                     VNX_ERR_NAME_CONFLICT,
                     [=](vnx::Catalog& c) {
                         c.entries.push_back(link(c.nextId++, 0, "a", outside + "/secret"));
                         file(c, 0, "a");
                     },
                     {{"a", "<link>" + outside + "/secret"}}});
    cases.push_back({"a file, then a link of its name",
                     VNX_ERR_NAME_CONFLICT,
                     [=](vnx::Catalog& c) {
                         file(c, 0, "a");
                         c.entries.push_back(link(c.nextId++, 0, "a", outside + "/secret"));
                     },
                     {{"a", "base"}}});
    cases.push_back(
        {"links before the files of their folder",
         0,
         [=](vnx::Catalog& c) {
             c.entries.push_back(folder(c.nextId++, 0, "d"));
             const uint32_t d = c.entries.back().id;
             c.entries.push_back(link(c.nextId++, d, "up", ".."));
             c.entries.push_back(link(c.nextId++, d, "out", outside));
             file(c, d, "secret");
             file(c, d, "z");
         },
         {{"d", "<dir>"}, {"d/up", "<link>.."}, {"d/out", "<link>" + outside}, {"d/secret", "base"}, {"d/z", "base"}}});
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        craftedCopy(t, cs.craft);
        // The target already holds a link named like the archive's entries, to the outside folder.
        makeDirs(t / "x");
        ASSERT_EQ(::symlink(outside.c_str(), (t / "x/a").c_str()), 0);
        EXPECT_EQ(unpack(copy + "/c.vnx", kPw, t / "x"), cs.expected) << cs.what;
        auto want = cs.want;
        if (cs.expected == VNX_ERR_DAMAGED) {
            want["a"] = "<link>" + outside; // only what was there before
        } else {
            want["base.txt"] = "base";
            if (!want.count("a"))
                want["a"] = "<link>" + outside; // the archive has no "a": what was there stays
        }
        EXPECT_EQ(snapshot(t / "x"), want) << cs.what;
        EXPECT_EQ(listNames(outside), std::vector<std::string> {"secret"}) << cs.what;
        EXPECT_EQ(readFile(outside + "/secret"), "do not touch") << cs.what;
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

TEST(Crafted, HugeVolumeCountsAnswerAtOnce)
{
    // Volumes that are not where the commit says are searched for among the archive's volume names. A count of
    // billions made that search try every name, once per missing volume.
    TempDir t;
    const std::string archive = archiveOf(t, {{"a.txt", "kept"}});
    struct Case
    {
        const char* what;
        std::function<void(Crafter&)> craft;
        uint32_t count;
        bool firstCopyThere; // the catalog's first copy said to lie in volume `count`, which is missing
        int browseWant, unpackWant;
    };
    const std::vector<Case> cases = {
        {"4,294,967,295 volumes, the catalog's first copy in the last", nullptr, UINT32_MAX, true, 0, 0},
        {"10,000,000 volumes that nothing lies in", nullptr, 10000000, false, VNX_ERR_DAMAGED, VNX_ERR_DAMAGED},
        {"1,000,000 volumes, 50 chunks in missing volumes",
         [](Crafter& c) {
             vnx::Catalog& cat = c.catalog();
             for (uint32_t i = 0; i < 50; ++i) {
                 const std::string data = "chunk " + std::to_string(i);
                 const uint64_t no = c.addChunk(data);
                 cat.chunks[no].extents = {{2 + i, vnx::kDataStart, cat.chunks[no].blobLen}};
                 cat.contents.push_back({data.size(), {{no, 0, uint32_t(data.size())}}});
                 vnx::Entry e = cat.entries[0];
                 e.id = cat.nextId++;
                 e.name = "lost" + std::to_string(i);
                 e.size = data.size();
                 e.content = uint32_t(cat.contents.size() - 1);
                 cat.entries.push_back(e);
             }
         },
         1000000, true, 0, VNX_ERR_VOLUME_MISSING},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        copyFolder(t / "arc", copy);
        {
            Crafter c(copy + "/c.vnx", kPw);
            if (cs.craft)
                cs.craft(c);
            c.commit([&](vnx::Commit& cm) {
                cm.volumeCount = cs.count;
                if (cs.firstCopyThere)
                    cm.catalogExtents = {{cs.count, vnx::kDataStart, static_cast<uint32_t>(cm.imageLength())}};
            });
        }
        double browseSeconds = 0, unpackSeconds = 0;
        const int browsed = answerWithin(
            [&] {
                int err = -1;
                browse(copy + "/c.vnx", kPw, 0, &err);
                return err;
            },
            20, &browseSeconds);
        const int unpacked = answerWithin([&] { return unpack(copy + "/c.vnx", kPw, t / "x"); }, 20, &unpackSeconds);
        std::printf("%s: browse %.2f s, unpack %.2f s\n", cs.what, browseSeconds, unpackSeconds);
        EXPECT_EQ(browsed, cs.browseWant) << cs.what;
        EXPECT_EQ(unpacked, cs.unpackWant) << cs.what;
        // Bounded work takes milliseconds; the unbounded search took minutes to hours.
        EXPECT_LT(browseSeconds + unpackSeconds, 10.0) << cs.what;
        if (cs.unpackWant != VNX_ERR_DAMAGED) {
            EXPECT_EQ(readFile(t / "x/a.txt"), "kept") << cs.what;
        }
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

TEST(Crafted, SizesBeyondTheReaderLimitsAreRefused)
{
    TempDir t;
    const std::string archive = archiveOf(t, {{"a.txt", "a"}});
    struct Case
    {
        const char* what;
        std::function<void(Crafter&)> craft;
    };
    const std::vector<Case> cases = {
        {"a data chunk of 9 MiB",
         [](Crafter& c) {
             const uint64_t no = c.addChunk(std::string(9u << 20, 'z'));
             vnx::Catalog& cat = c.catalog();
             cat.contents.push_back({9u << 20, {{no, 0, 9u << 20}}});
             vnx::Entry e = cat.entries[0];
             e.id = cat.nextId++;
             e.name = "big";
             e.size = 9u << 20;
             e.content = static_cast<uint32_t>(cat.contents.size() - 1);
             cat.entries.push_back(e);
         }},
        {"more entries than the limit",
         [](Crafter& c) {
             vnx::Catalog& cat = c.catalog();
             vnx::Entry e = cat.entries[0];
             e.content = vnx::kNoContent;
             e.size = 0;
             for (uint32_t i = 0; i < vnx::kMaxEntries; ++i) {
                 e.id = cat.nextId++;
                 e.name = std::to_string(i);
                 cat.entries.push_back(e);
             }
         }},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        copyFolder(t / "arc", copy);
        {
            Crafter c(copy + "/c.vnx", kPw);
            cs.craft(c);
            c.commit();
        }
        int err = -1;
        browse(copy + "/c.vnx", kPw, 0, &err);
        EXPECT_EQ(err, VNX_ERR_OUT_OF_MEMORY) << cs.what;
        EXPECT_EQ(unpack(copy + "/c.vnx", kPw, t / "x"), VNX_ERR_OUT_OF_MEMORY) << cs.what;
        EXPECT_TRUE(listNames(t / "x").empty());
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' '" + t / "x" + "'").c_str()), 0);
    }
}

// Rewrites both headers of a one-volume archive with other key-derivation parameters; the data key is wrapped
// under the key those parameters derive (wrapped false: under a key of zeros, as a crafted header could hold).
void setKdf(const std::string& archive, const vnx::KdfParams& kdf, bool wrapped)
{
    vnx::Archive a;
    a.open(archive, kPw, false, false);
    vnx::VolumeHeader h = a.header();
    h.kdf = kdf;
    vnx::SecretKey kek;
    // Derived here without the engine's key cache, which a forked reader would otherwise inherit.
    if (wrapped) {
        ASSERT_EQ(crypto_pwhash(kek.data(), vnx::kKeySize, kPw.data(), kPw.size(), h.salt, kdf.ops,
                                size_t(kdf.memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13),
                  0);
    }
    const auto bytes = vnx::buildHeader(h, kek, a.dataKey());
    std::string file = readFile(archive);
    for (uint64_t at : {uint64_t(0), vnx::kHeaderCopyOffset})
        file.replace(at, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    writeFile(archive, file);
}

TEST(Crafted, KeyDerivationBeyondTheCapIsRefusedBeforeDeriving)
{
    TempDir t;
    const std::string archive = archiveOf(t, {{"a.txt", "a"}});
    struct Case
    {
        const char* what;
        vnx::KdfParams kdf;
        bool wrapped;
        int want;
    };
    const std::vector<Case> cases = {
        {"at the cap", {vnx::kMaxKdfOps, vnx::kMaxKdfMemKiB}, true, 0},
        {"one KiB more memory", {1, vnx::kMaxKdfMemKiB + 1}, true, VNX_ERR_DAMAGED},
        {"one pass more", {vnx::kMaxKdfOps + 1, 8}, true, VNX_ERR_DAMAGED},
        {"16 passes over 512 MiB", {16, 512 * 1024}, false, VNX_ERR_DAMAGED},
    };
    for (const auto& cs : cases) {
        const std::string copy = t / "copy";
        copyFolder(t / "arc", copy);
        setKdf(copy + "/c.vnx", cs.kdf, cs.wrapped);
        long peak = 0, growth = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = inChild(
            [&] {
                int err = -1;
                browse(copy + "/c.vnx", kPw, 0, &err);
                return err;
            },
            &peak, &growth);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: %.2f s, peak %ld MiB (%ld MiB for the open)\n", cs.what, seconds, peak, growth);
        EXPECT_EQ(rc, cs.want) << cs.what;
        // The derivation's memory with room for the rest of an open, well under the 300 MiB of a whole process.
        EXPECT_LT(growth, 200) << cs.what << ": MiB";
        EXPECT_EQ(getRule(copy + "/c.vnx", kPw), cs.want) << cs.what;
        ASSERT_EQ(std::system(("rm -rf '" + copy + "'").c_str()), 0);
    }
}

TEST(Extraction, FullDiskStopsAndLeavesNoTemporaries)
{
    // A file-size limit makes writes past 2 MiB fail as a full disk would; the 3 MiB file cannot be written.
    TempDir t;
    std::map<std::string, std::string> files = {{"big.bin", randomBytes(3 * 1024 * 1024, 9)}};
    for (int i = 0; i < 40; ++i)
        files["small" + std::to_string(i) + ".txt"] = textBytes(20000, i);
    const std::string archive = archiveOf(t, files);
    makeDirs(t / "x");
    writeFile(t / "x/small3.txt", "an older file replaced through a temporary");
    long peak = 0;
    const int rc = inChild(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {2 * 1024 * 1024, 2 * 1024 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            return unpack(archive, kPw, t / "x");
        },
        &peak);
    EXPECT_EQ(rc, VNX_ERR_WRITE_FAILED);
    for (const auto& n : listNames(t / "x")) {
        EXPECT_NE(n, "big.bin") << "a file that could not be written whole is removed";
        EXPECT_EQ(n.find(".vnx-"), std::string::npos) << "temporary left behind: " << n;
        if (n != "small3.txt") {
            EXPECT_EQ(readFile(t / "x/" + n), files[n]) << n;
        }
    }
}

// How many of the archive's data chunks are sealed with each compression method (the byte after the nonce); a chunk
// that does not open is a failure of the test and is not counted.
std::map<uint8_t, size_t> chunkMethods(vnx::Archive& a)
{
    std::map<uint8_t, size_t> methods;
    for (const auto& kv : a.catalog().chunks) {
        vnx::Buffer blob;
        a.readExtents(kv.second.extents, kv.second.blobLen, blob);
        if (!vnx::openChunk(a.header().filemark, kv.first, vnx::kChunkData, a.dataKey(), blob)) {
            ADD_FAILURE() << "chunk " << kv.first << " does not open";
            continue;
        }
        ++methods[blob[vnx::kNonceSize]];
    }
    return methods;
}

// Compares a file with the expected regions of data, zeros elsewhere, without reading both into memory.
bool sparseContentIs(const std::string& path, uint64_t size, const std::map<uint64_t, std::string>& data)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || fileSize(path) != int64_t(size))
        return false;
    std::string buf(1 << 20, 0);
    bool ok = true;
    for (uint64_t off = 0; off < size && ok; off += buf.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - off));
        ok = ::pread(fd, &buf[0], n, static_cast<off_t>(off)) == static_cast<ssize_t>(n);
        for (size_t i = 0; i < n && ok; ++i) {
            char want = 0;
            auto it = data.upper_bound(off + i);
            if (it != data.begin()) {
                --it;
                if (off + i < it->first + it->second.size())
                    want = it->second[off + i - it->first];
            }
            ok = buf[i] == want;
        }
    }
    ::close(fd);
    return ok;
}

TEST(Sparse, HolesAreStoredAsHolesAndComeBackAsHoles)
{
    TempDir t;
    makeDirs(t / "src");
    const uint64_t size = 48ull << 20;
    const std::map<uint64_t, std::string> data = {{0, textBytes(5000, 1)},
                                                  {20ull << 20, randomBytes(70000, 2)},
                                                  {(20ull << 20) + 70000 + 1000, textBytes(3000, 3)}};
    {
        const int fd = ::open((t / "src/disk.img").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        for (const auto& kv : data)
            ASSERT_EQ(::pwrite(fd, kv.second.data(), kv.second.size(), static_cast<off_t>(kv.first)),
                      static_cast<ssize_t>(kv.second.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    struct stat st;
    ASSERT_EQ(::stat((t / "src/disk.img").c_str(), &st), 0);
    if (uint64_t(st.st_blocks) * 512 > (4u << 20))
        GTEST_SKIP() << "the file system does not keep holes";
    const std::string archive = t / "s.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src/disk.img"}), 0);
    EXPECT_LT(fileSize(archive), 1 << 20) << "holes are not stored";
    {
        vnx::Archive a;
        a.open(archive, kPw, true, false);
        uint64_t holes = 0;
        for (const auto& p : a.catalog().contents.at(0).pieces)
            holes += p.hole() ? p.len : 0;
        EXPECT_GT(holes, size - (1u << 20));
    }
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_TRUE(sparseContentIs(t / "x/disk.img", size, data));
    ASSERT_EQ(::stat((t / "x/disk.img").c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 4u << 20) << "written as holes, not as zeros";
    // Replacing an existing file keeps the holes too, and a file that is nothing but a hole comes back.
    ASSERT_EQ(::truncate((t / "src/disk.img").c_str(), 0), 0);
    ASSERT_EQ(::truncate((t / "src/disk.img").c_str(), 8 << 20), 0);
    writeFile(t / "src/keep.txt", "kept");
    ASSERT_EQ(insert(archive, kPw, 0, {t / "src/keep.txt"}), 0);
    makeDirs(t / "hole");
    ASSERT_EQ(::rename((t / "src/disk.img").c_str(), (t / "hole/empty.img").c_str()), 0);
    ASSERT_EQ(insert(archive, kPw, 0, {t / "hole/empty.img"}), 0);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_TRUE(sparseContentIs(t / "x/disk.img", size, data));
    EXPECT_TRUE(sparseContentIs(t / "x/empty.img", 8 << 20, {}));
    EXPECT_EQ(readFile(t / "x/keep.txt"), "kept");
}

class Versions : public ::testing::TestWithParam<uint16_t>
{
};

TEST_P(Versions, EditsKeepAnOlderArchiveReadableByReadersOfItsVersion)
{
    // An archive of an older version: its catalog and every volume header say so.
    const uint16_t version = GetParam();
    TempDir t;
    const std::string archive
        = archiveOf(t, {{"a.txt", textBytes(3000, 1)}, {"b.bin", randomBytes(90000, 2)}}, 64 * 1024);
    {
        Crafter c(archive, kPw);
        c.catalog().version = version;
        c.commit();
    }
    uint32_t volumes = 0;
    {
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        volumes = a.commit().volumeCount;
        for (uint32_t k = 1; k <= volumes; ++k) {
            vnx::VolumeHeader h = a.header();
            h.version = version;
            h.volumeIndex = k;
            const auto bytes = vnx::buildHeader(h, a.kek(), a.dataKey());
            const std::string path = vnx::volumePath(archive, k);
            std::string file = readFile(path);
            file.replace(0, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
            file.replace(vnx::kHeaderCopyOffset, bytes.size(), reinterpret_cast<const char*>(bytes.data()),
                         bytes.size());
            writeFile(path, file);
        }
    }
    // Inserting a sparse file and machine code, deleting and renaming use nothing the version cannot hold: no
    // change list before version 3 (and one that removes nothing before version 5: a delete writes the volumes
    // anew), no holes and no branch filter before version 2, the x86 branch filter in place of the x86-64 filter
    // before version 4, no pages before version 5.
    const int fd = ::open((t / "sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "data", 4, 3 << 20), 4);
    ::close(fd);
    writeFile(t / "prog", std::string("\x7f") + "ELF" + textBytes(200000, 3));
    auto noChangeList = [&] {
        vnx::Archive a;
        a.open(archive, kPw, false, false);
        return a.commit().changesChunk == 0;
    };
    ASSERT_EQ(insert(archive, kPw, 0, {t / "sparse.img", t / "prog"}), 0);
    EXPECT_TRUE(noChangeList());
    ASSERT_EQ(remove(archive, kPw, {idOf(archive, kPw, "b.bin")}), 0);
    ASSERT_EQ(rename(archive, kPw, idOf(archive, kPw, "a.txt"), "c.txt"), 0);
    EXPECT_TRUE(noChangeList());
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    EXPECT_EQ(a.header().version, version);
    EXPECT_EQ(a.catalog().version, version);
    bool holes = false;
    for (const auto& ct : a.catalog().contents)
        for (const auto& p : ct.pieces)
            holes = holes || p.hole();
    const std::map<uint8_t, size_t> methods = chunkMethods(a);
    const bool filtered = methods.count(vnx::kMethodZstdX86) != 0;
    const bool x64 = methods.count(vnx::kMethodZstdX64) != 0;
    EXPECT_EQ(holes, version >= 2);
    EXPECT_EQ(filtered, version >= 2 && version < 4) << "the x86 branch filter in versions 2 and 3";
    if (version < 4) {
        EXPECT_FALSE(x64) << "the x86-64 filter needs version 4";
    }
    EXPECT_EQ(a.commit().pagesLength, 0u) << "pages need version 5";
    for (uint32_t k = 1; k <= a.commit().volumeCount; ++k)
        EXPECT_EQ(vnx::readVolumeHeader(vnx::volumePath(archive, k), nullptr).version, version) << k;
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(readFile(t / "x/sparse.img"), readFile(t / "sparse.img"));
    EXPECT_EQ(readFile(t / "x/prog"), readFile(t / "prog"));
    EXPECT_EQ(readFile(t / "x/c.txt"), readFile(t / "src/a.txt"));
    EXPECT_FALSE(vnx::pathExists(t / "x/b.bin"));
    // A symbolic link needs version 5: inserting one (alone or in a folder) is refused, and nothing changes.
    makeDirs(t / "withlink");
    ASSERT_EQ(::symlink("c.txt", (t / "withlink/l").c_str()), 0);
    const auto before = snapshot(t / "arc");
    EXPECT_EQ(insert(archive, kPw, 0, {t / "withlink"}), VNX_ERR_NOT_ARCHIVE);
    EXPECT_EQ(insert(archive, kPw, 0, {t / "withlink/l"}), VNX_ERR_NOT_ARCHIVE);
    EXPECT_EQ(snapshot(t / "arc"), before);
}

INSTANTIATE_TEST_SUITE_P(Older, Versions, ::testing::Values(uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(4)),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return "v" + std::to_string(i.param); });

// Where each stored piece of a file lies: (chunk number, offset in the chunk, length), in the file's order.
std::vector<std::array<uint64_t, 3>> piecesOf(vnx::Archive& a, const std::string& name)
{
    const vnx::Entry* e = entryNamed(a.catalog(), name);
    std::vector<std::array<uint64_t, 3>> r;
    for (const auto& p : a.catalog().contents.at(e->content).pieces)
        r.push_back({p.chunk, p.off, p.len});
    return r;
}

TEST(Layout, OneRunByTypeThenFolderByFolderWithFilesOfOneNameTogether)
{
    // Two folders, each with a large and small files, named so that sorting by name would interleave the folders;
    // one name in both.
    TempDir t;
    makeDirs(t / "src/a");
    makeDirs(t / "src/b");
    const std::map<std::string, std::string> files
        = {{"a/zeta.txt", textBytes(300000, 1)},  {"a/big.dat", textBytes(1500000, 2)},
           {"a/readme.txt", textBytes(50000, 3)}, {"b/alpha.txt", textBytes(200000, 4)},
           {"b/huge.dat", textBytes(1200000, 5)}, {"b/readme.txt", textBytes(60000, 6)}};
    for (const auto& kv : files)
        writeFile(t / "src/" + kv.first, kv.second);
    const std::string archive = t / "c.vnx";
    ASSERT_EQ(create(archive, kPw, {t / "src"}), 0);
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    ASSERT_EQ(a.catalog().chunks.size(), 1u) << "large and small files fill one chunk together";
    const uint64_t chunk = a.catalog().chunks.begin()->first;
    // "dat" before "txt"; within a type, folder a before folder b, whatever the file names, except that b's
    // readme.txt joins a's.
    using P = std::vector<std::array<uint64_t, 3>>;
    const uint32_t readmeA = 2700000, readmeB = readmeA + 50000, zeta = readmeB + 60000, alpha = zeta + 300000;
    EXPECT_EQ(piecesOf(a, "big.dat"), (P {{chunk, 0, 1500000}}));
    EXPECT_EQ(piecesOf(a, "huge.dat"), (P {{chunk, 1500000, 1200000}}));
    const uint32_t folderB = entryNamed(a.catalog(), "b")->id;
    for (const auto& e : a.catalog().entries) {
        if (e.name == "readme.txt") {
            EXPECT_EQ(a.catalog().contents.at(e.content).pieces.at(0).off, e.parent == folderB ? readmeB : readmeA);
        }
    }
    EXPECT_EQ(piecesOf(a, "zeta.txt"), (P {{chunk, zeta, 300000}}));
    EXPECT_EQ(piecesOf(a, "alpha.txt"), (P {{chunk, alpha, 200000}}));
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    for (const auto& kv : files)
        EXPECT_EQ(readFile(t / "x/src/" + kv.first), kv.second) << kv.first;
}

TEST(Layout, ChunksAreFilledToTheReaderLimitAcrossFileEnds)
{
    // 20 MiB and 5 MiB files of one type: chunks of exactly the reader's limit, the second file starting in the
    // third chunk right after the first one's end, and a short last chunk.
    TempDir t;
    const uint64_t mib = 1u << 20;
    const std::string first = textBytes(20 * mib, 5), second = textBytes(5 * mib, 6);
    const std::string archive = archiveOf(t, {{"one.log", first}, {"two.log", second}});
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    std::vector<uint64_t> plain;
    for (const auto& kv : a.catalog().chunks)
        plain.push_back(kv.second.plainSize);
    const uint64_t limit = vnx::kMaxDataChunkPlain;
    EXPECT_EQ(limit, 8 * mib);
    EXPECT_EQ(plain, (std::vector<uint64_t> {limit, limit, limit, 25 * mib - 3 * limit}));
    const std::vector<std::array<uint64_t, 3>> two = piecesOf(a, "two.log");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0][1], 20 * mib - 2 * limit) << "the second file continues the first one's chunk";
    EXPECT_EQ(two[0][0], piecesOf(a, "one.log").back()[0]);
    // One file alone comes back from the chunks it shares.
    const uint32_t id = idOf(archive, kPw, "two.log");
    ASSERT_EQ(unpack(archive, kPw, t / "x", {id}), 0);
    EXPECT_EQ(readFile(t / "x/two.log"), second);
    EXPECT_FALSE(vnx::pathExists(t / "x/one.log"));
}

TEST(MachineCode, BranchFilterIsExactlyReversible)
{
    // Buffers dense in E8/E9 opcodes, displacements of every kind, candidates cut by the end of the buffer.
    for (size_t size : {size_t(0), size_t(4), size_t(5), size_t(9), size_t(1000), size_t(1 << 20)}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            std::string s = randomBytes(size, seed);
            for (size_t i = 0; i < s.size(); i += 3 + (i % 7)) {
                s[i] = static_cast<char>(i % 2 ? 0xE8 : 0xE9);
                if (i + 4 < s.size())
                    s[i + 4] = static_cast<char>((i / 3) % 3 == 0 ? 0x00 : (i / 3) % 3 == 1 ? 0xFF : 0x12);
            }
            std::string f = s;
            vnx::x86Filter(reinterpret_cast<uint8_t*>(&f[0]), f.size(), true);
            if (size >= 1000) {
                EXPECT_NE(f, s) << "something was converted";
            }
            vnx::x86Filter(reinterpret_cast<uint8_t*>(&f[0]), f.size(), false);
            EXPECT_EQ(f, s) << size << " " << seed;
        }
    }
}

TEST(MachineCode, ExecutablesUseTheFilterAndComeBackExactly)
{
    TempDir t;
    // ELF-shaped: the magic, then calls to a few functions from many places.
    std::string elf = std::string("\x7f") + "ELF" + randomBytes(60, 1);
    uint32_t x = 7;
    while (elf.size() < 3 * 1024 * 1024) {
        x = x * 1103515245u + 12345u;
        const uint32_t target = 0x400000 + (x >> 16) % 64 * 256;
        const uint32_t rel = target - static_cast<uint32_t>(elf.size() + 5);
        elf += '\xE8';
        elf.append(reinterpret_cast<const char*>(&rel), 4);
        elf += randomBytes(3 + (x >> 8) % 8, x);
    }
    const std::string archive = archiveOf(t, {{"prog", elf}, {"libx.so.1", elf.substr(0, 200000)}});
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    EXPECT_EQ(readFile(t / "x/prog"), elf);
    EXPECT_EQ(readFile(t / "x/libx.so.1"), elf.substr(0, 200000));
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    const std::map<uint8_t, size_t> methods = chunkMethods(a);
    EXPECT_EQ(methods, (std::map<uint8_t, size_t> {{vnx::kMethodZstdX64, a.catalog().chunks.size()}}));
}

std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

TEST(MachineCode, FiltersConvertExactlyTheirCandidates)
{
    // Input, what the x86 branch filter makes of it, what the x86-64 filter makes of it (positions count from the
    // start of the buffer, the chunk's start).
    struct Case
    {
        const char* what;
        std::string in, x86, x64;
    };
    const std::string nop3 = bytes({0x90, 0x90, 0x90});
    const std::vector<Case> cases = {
        {"call at 0", bytes({0xE8, 0, 0, 0, 0}), bytes({0xE8, 5, 0, 0, 0}), bytes({0xE8, 5, 0, 0, 0})},
        {"backward jump to 0", bytes({0xE9, 0xFB, 0xFF, 0xFF, 0xFF}), bytes({0xE9, 0, 0, 0, 0}),
         bytes({0xE9, 0, 0, 0, 0})},
        {"call after 3 bytes", nop3 + bytes({0xE8, 0x10, 0, 0, 0}), nop3 + bytes({0xE8, 0x18, 0, 0, 0}),
         nop3 + bytes({0xE8, 0x18, 0, 0, 0})},
        {"past +16 MiB wraps to the negative form", bytes({0xE8, 0xFF, 0xFF, 0xFF, 0}), bytes({0xE8, 4, 0, 0, 0xFF}),
         bytes({0xE8, 4, 0, 0, 0xFF})},
        {"far displacement left alone", bytes({0xE8, 1, 2, 3, 0x12}), bytes({0xE8, 1, 2, 3, 0x12}),
         bytes({0xE8, 1, 2, 3, 0x12})},
        {"call in the last 4 bytes", bytes({0, 0xE8, 1, 2, 0}), bytes({0, 0xE8, 1, 2, 0}), bytes({0, 0xE8, 1, 2, 0})},
        {"E8 E8: the second is the first's operand", bytes({0xE8, 0xE8, 0, 0, 0, 0xE8, 0, 0, 0, 0}),
         bytes({0xE8, 0xED, 0, 0, 0, 0xE8, 10, 0, 0, 0}), bytes({0xE8, 0xED, 0, 0, 0, 0xE8, 10, 0, 0, 0})},
        {"address load", bytes({0x48, 0x8D, 0x05, 0, 0, 0, 0}), bytes({0x48, 0x8D, 0x05, 0, 0, 0, 0}),
         bytes({0x48, 0x8D, 0x05, 7, 0, 0, 0})},
        {"move, all 32 bits converted", bytes({0x4C, 0x8B, 0x15, 0xF9, 0xFF, 0xFF, 0x7F}),
         bytes({0x4C, 0x8B, 0x15, 0xF9, 0xFF, 0xFF, 0x7F}), bytes({0x4C, 0x8B, 0x15, 0, 0, 0, 0x80})},
        {"store after 1 byte", bytes({0x90, 0x48, 0x89, 0x3D, 0x10, 0, 0, 0}),
         bytes({0x90, 0x48, 0x89, 0x3D, 0x10, 0, 0, 0}), bytes({0x90, 0x48, 0x89, 0x3D, 0x18, 0, 0, 0})},
        {"address load cut by the end", bytes({0x48, 0x8D, 0x05, 0, 0, 0}), bytes({0x48, 0x8D, 0x05, 0, 0, 0}),
         bytes({0x48, 0x8D, 0x05, 0, 0, 0})},
        {"not RIP-relative (mod 01)", bytes({0x48, 0x8D, 0x45, 0, 0, 0, 0}), bytes({0x48, 0x8D, 0x45, 0, 0, 0, 0}),
         bytes({0x48, 0x8D, 0x45, 0, 0, 0, 0})},
        {"not a move (opcode 8C)", bytes({0x48, 0x8C, 0x05, 0, 0, 0, 0}), bytes({0x48, 0x8C, 0x05, 0, 0, 0, 0}),
         bytes({0x48, 0x8C, 0x05, 0, 0, 0, 0})},
        {"address load inside a call's operand", bytes({0xE8, 0x48, 0x8D, 0x05, 0, 0, 0, 0}),
         bytes({0xE8, 0x4D, 0x8D, 0x05, 0, 0, 0, 0}), bytes({0xE8, 0x4D, 0x8D, 0x05, 0, 0, 0, 0})},
        {"inside an unconverted call's operand", bytes({0xE8, 0x48, 0x8D, 0x05, 0x12, 0, 0, 0, 0, 0, 0}),
         bytes({0xE8, 0x48, 0x8D, 0x05, 0x12, 0, 0, 0, 0, 0, 0}),
         bytes({0xE8, 0x48, 0x8D, 0x05, 0x12, 0, 0, 0, 0, 0, 0})},
        {"call inside an address load's operand", bytes({0x48, 0x8B, 0x05, 0xE8, 0, 0, 0, 0, 0}),
         bytes({0x48, 0x8B, 0x05, 0xE8, 8, 0, 0, 0, 0}), bytes({0x48, 0x8B, 0x05, 0xEF, 0, 0, 0, 0, 0})},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        for (const bool x64 : {false, true}) {
            std::string f = c.in;
            auto* p = reinterpret_cast<uint8_t*>(&f[0]);
            auto run = x64 ? vnx::x64Filter : vnx::x86Filter;
            run(p, f.size(), true);
            EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(f.data()), f.size()),
                      hex(reinterpret_cast<const uint8_t*>((x64 ? c.x64 : c.x86).data()), f.size()))
                << c.what << (x64 ? " (x86-64)" : " (x86)");
            run(p, f.size(), false);
            EXPECT_EQ(f, c.in) << c.what << (x64 ? " (x86-64)" : " (x86)") << ": reverse";
        }
    }
}

TEST(MachineCode, X64FilterIsExactlyReversibleOnAnyBytes)
{
    // Random bytes, and bytes dense in candidates of both kinds, overlapping and cut by the end, at every length up
    // to 40 and at chunk sizes; each length also as the tail of a longer buffer, as the second chunk of a file sees it.
    std::vector<std::string> inputs;
    const std::string pieces[] = {bytes({0xE8}),
                                  bytes({0xE9, 0, 0}),
                                  bytes({0x48, 0x8D, 0x05}),
                                  bytes({0x4C, 0x8B, 0x3D, 0xE8}),
                                  bytes({0x41, 0x89}),
                                  bytes({0xFF}),
                                  bytes({0})};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::string dense;
        uint32_t x = seed;
        while (dense.size() < (1u << 20)) {
            x = x * 1103515245u + 12345u;
            dense += pieces[(x >> 16) % 7];
        }
        const std::string random = randomBytes(1 << 20, seed);
        for (size_t n = 0; n <= 40; ++n) {
            inputs.push_back(dense.substr(0, n));
            inputs.push_back(random.substr(0, n));
            inputs.push_back(dense.substr(dense.size() - n));
        }
        inputs.push_back(dense);
        inputs.push_back(random);
    }
    for (const auto& in : inputs) {
        std::string f = in;
        auto* p = reinterpret_cast<uint8_t*>(&f[0]);
        vnx::x64Filter(p, f.size(), true);
        if (in.size() >= (1u << 20)) {
            EXPECT_NE(f, in) << "something was converted";
        }
        vnx::x64Filter(p, f.size(), false);
        ASSERT_EQ(f, in) << in.size();
        // Where it keeps the filter, the bytes are the filtered ones; where not, the input.
        std::string g = in, h = in;
        vnx::x64Filter(reinterpret_cast<uint8_t*>(&h[0]), h.size(), true);
        const bool kept = vnx::x64FilterIfItPays(reinterpret_cast<uint8_t*>(&g[0]), g.size());
        ASSERT_EQ(g, kept ? h : in) << in.size();
    }
}

TEST(MachineCode, X64FilterIsKeptOnlyWhereTargetsRepeat)
{
    // Calls of 16 functions from everywhere: the absolute targets repeat. Calls with random displacements: no
    // more repeats than before, so the bytes stay as they were.
    std::string code, noise;
    uint32_t x = 11;
    while (code.size() < 256 * 1024) {
        x = x * 1103515245u + 12345u;
        const uint32_t rel = 0x10000 + (x >> 16) % 16 * 64 - static_cast<uint32_t>(code.size() + 5);
        code += '\xE8';
        code.append(reinterpret_cast<const char*>(&rel), 4);
        code += bytes({0x48, 0x89, 0xC7});
        noise += bytes({0xE8, static_cast<int>(x >> 8 & 0xFF), static_cast<int>(x >> 16 & 0xFF), 0, 0, 0x90});
    }
    std::string c = code, n = noise;
    EXPECT_TRUE(vnx::x64FilterIfItPays(reinterpret_cast<uint8_t*>(&c[0]), c.size()));
    EXPECT_NE(c, code);
    EXPECT_FALSE(vnx::x64FilterIfItPays(reinterpret_cast<uint8_t*>(&n[0]), n.size()));
    EXPECT_EQ(n, noise);
}

TEST(MachineCode, RealExecutablesComeBackExactlyThroughTheX64Filter)
{
    // This test's own executable and the C library: real x86-64 machine code, the first larger than a chunk when
    // built with the sanitizers (pieces of one file in several chunks, each filtered from its own start).
    TempDir t;
    std::map<std::string, std::string> files;
    files["self"] = readFile("/proc/self/exe");
    for (const char* lib : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"})
        if (::access(lib, R_OK) == 0) {
            files["libc.so.6"] = readFile(lib);
            break;
        }
    ASSERT_GT(files["self"].size(), 64u * 1024);
    ASSERT_EQ(files["self"].compare(0, 4,
                                    "\x7f"
                                    "ELF"),
              0);
    const std::string archive = archiveOf(t, files);
    ASSERT_EQ(unpack(archive, kPw, t / "x"), 0);
    for (const auto& kv : files)
        EXPECT_EQ(readFile(t / ("x/" + kv.first)), kv.second) << kv.first;
    vnx::Archive a;
    a.open(archive, kPw, true, false);
    EXPECT_EQ(a.header().version, vnx::kFormatVersion);
    EXPECT_GT(chunkMethods(a).count(vnx::kMethodZstdX64), 0u) << "real machine code goes through the x86-64 filter";
}

TEST(MachineCode, DecodingAnyBytesStaysInBounds)
{
    // Sealed payloads of every method byte holding random bytes, truncated or altered zstd frames and valid frames,
    // opened with plain sizes that do and do not match: the reader fails or returns exactly the plain size, and never
    // reads or writes outside its buffers (the sanitizer build checks). An altered sealed byte always fails.
    vnx::SecretKey key;
    randombytes_buf(key.data(), vnx::kKeySize);
    uint8_t mark[32] = {1};
    const std::string code = randomBytes(3000, 9) + bytes({0xE8, 0, 0, 0, 0, 0x48, 0x8D, 0x05, 1, 2, 3, 4});
    std::string frame(ZSTD_compressBound(code.size()), '\0');
    frame.resize(ZSTD_compress(&frame[0], frame.size(), code.data(), code.size(), 3));
    uint32_t x = 5;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    size_t opened = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string payload;
        switch (round % 3) {
        case 0:
            payload = randomBytes(next() % 200, round);
            break;
        case 1:
            payload = frame.substr(0, round % 6 == 1 ? frame.size() : next() % (frame.size() + 1));
            break;
        default:
            payload = frame;
            payload[next() % payload.size()] ^= static_cast<char>(1 + next() % 255);
            break;
        }
        const uint8_t method = static_cast<uint8_t>(round % 5);
        const uint32_t plainSize = round % 2 ? static_cast<uint32_t>(code.size()) : next() % 5000;
        vnx::Buffer blob(vnx::kNonceSize + 1 + payload.size());
        blob[vnx::kNonceSize] = method;
        std::copy(payload.begin(), payload.end(), blob.begin() + vnx::kNonceSize + 1);
        vnx::sealChunk(mark, 7, vnx::kChunkData, key, blob);
        vnx::Buffer sealed = blob, plain;
        if (vnx::unpackChunk(mark, 7, vnx::kChunkData, key, blob, plainSize, nullptr, plain)) {
            ++opened;
            ASSERT_EQ(plain.size(), plainSize);
        }
        sealed[vnx::kNonceSize + next() % (sealed.size() - vnx::kNonceSize)] ^= 0x10;
        ASSERT_FALSE(vnx::unpackChunk(mark, 7, vnx::kChunkData, key, sealed, plainSize, nullptr, plain));
    }
    EXPECT_GT(opened, 0u);
    // The intact frame under method 3 comes back as the code it was, undone by the reverse filter.
    std::string filtered = code;
    vnx::x64Filter(reinterpret_cast<uint8_t*>(&filtered[0]), filtered.size(), true);
    std::string f(ZSTD_compressBound(filtered.size()), '\0');
    f.resize(ZSTD_compress(&f[0], f.size(), filtered.data(), filtered.size(), 3));
    vnx::Buffer blob(vnx::kNonceSize + 1 + f.size()), plain;
    blob[vnx::kNonceSize] = vnx::kMethodZstdX64;
    std::copy(f.begin(), f.end(), blob.begin() + vnx::kNonceSize + 1);
    vnx::sealChunk(mark, 8, vnx::kChunkData, key, blob);
    ASSERT_TRUE(
        vnx::unpackChunk(mark, 8, vnx::kChunkData, key, blob, static_cast<uint32_t>(code.size()), nullptr, plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), code);
}

// Runs a create that stops dead at `step`; returns the temporaries it left.
std::vector<std::string> killedCreate(const TempDir& t, const std::string& name, const char* step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VARNIX_TEST_CRASH_AT", step, 1);
        _exit(create(t / ("arc/" + name), kPw, {t / "src"}, 64 * 1024) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> parts;
    for (const auto& n : listNames(t / "arc"))
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".part") == 0)
            parts.push_back(n);
    return parts;
}

TEST(StaleTemps, AnyCreateOrEditClearsWhatGoneWritersLeftInItsFolder)
{
    // A killed create of the same name leaves its temporaries; the next create of that name clears them.
    {
        TempDir t;
        makeDirs(t / "src");
        writeFile(t / "src/r.bin", randomBytes(300 * 1024, 3));
        makeDirs(t / "arc");
        ASSERT_FALSE(killedCreate(t, "a.vnx", "create.before_place").empty());
        ASSERT_EQ(create(t / "arc/a.vnx", kPw, {t / "src"}, 64 * 1024), 0);
        for (const auto& n : listNames(t / "arc"))
            EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
    // Every writer cleans the whole folder it writes into, a create as well as an edit.
    struct Cleaner
    {
        const char* what;
        std::function<int(const TempDir&)> run;
    };
    const std::vector<Cleaner> cleaners = {
        {"a create of another archive", [](const TempDir& t) { return create(t / "arc/new.vnx", kPw, {t / "src"}); }},
        {"an insert into another archive",
         [](const TempDir& t) {
             writeFile(t / "more.txt", "more");
             return insert(t / "arc/a.vnx", kPw, 0, {t / "more.txt"});
         }},
    };
    for (const auto& cl : cleaners) {
        SCOPED_TRACE(cl.what);
        TempDir t;
        makeDirs(t / "src");
        writeFile(t / "src/r.bin", randomBytes(300 * 1024, 3));
        makeDirs(t / "arc");
        ASSERT_EQ(create(t / "arc/a.vnx", kPw, {t / "src"}), 0);
        const std::string header = readFile(t / "arc/a.vnx").substr(0, 512);
        // Gone writers: a killed create of another archive, and journals of deletes that never renamed them, of an
        // archive that exists (its writer lock free) and of one that does not.
        ASSERT_FALSE(killedCreate(t, "b.vnx", "create.before_place").empty());
        writeFile(t / "arc/a.vnx.journal.0123456789ab.tmp", "interrupted delete");
        writeFile(t / "arc/gone.vnx.journal.0123456789ab.tmp", "interrupted delete");
        // Writers at work: a temporary volume locked by its writer, and the journal of a delete holding its
        // archive's writer lock.
        const std::string live = t / "arc/.c.vnx.0123456789ab.part";
        writeFile(live, header);
        writeFile(t / "arc/busy.vnx", header);
        const std::string liveJournal = t / "arc/busy.vnx.journal.abcdef012345.tmp";
        writeFile(liveJournal, "delete at work");
        // Kept for good: the volumes an interrupted delete's journal still needs, and a stranger's files of the
        // same shapes.
        const std::string journaled = t / "arc/.d.002.vnx.abcdef012345.part";
        writeFile(journaled, header);
        writeFile(t / "arc/d.vnx.journal", "pending");
        const std::string stranger = t / "arc/.e.vnx.fedcba987654.part";
        writeFile(stranger, "not an archive volume");
        const std::string strangerTmp = t / "arc/e.vnx.journal.old.tmp";
        writeFile(strangerTmp, "not ours either");
        const int liveFd = ::open(live.c_str(), O_RDWR);
        const int busyFd = ::open((t / "arc/busy.vnx").c_str(), O_RDWR);
        ASSERT_GE(liveFd, 0);
        ASSERT_GE(busyFd, 0);
        ASSERT_TRUE(vnx::tryLockByte(liveFd, vnx::kTempLockByte, true));
        ASSERT_TRUE(vnx::tryLockByte(busyFd, 0, true));

        ASSERT_EQ(cl.run(t), 0);
        for (const auto& n : listNames(t / "arc"))
            if (n.rfind(".b.", 0) == 0 || n.rfind("a.vnx.journal.", 0) == 0 || n.rfind("gone.vnx.journal.", 0) == 0)
                ADD_FAILURE() << "stale temporary stays: " << n;
        EXPECT_TRUE(vnx::pathExists(live)) << "a running writer keeps its temporary";
        EXPECT_TRUE(vnx::pathExists(liveJournal)) << "a running delete keeps its journal";
        EXPECT_TRUE(vnx::pathExists(journaled)) << "an interrupted delete keeps its volumes";
        EXPECT_TRUE(vnx::pathExists(stranger)) << "files that are not ours stay";
        EXPECT_TRUE(vnx::pathExists(strangerTmp)) << "files that are not ours stay";

        // Once the writers are gone, the next writer clears their temporaries as well.
        ::close(liveFd);
        ::close(busyFd);
        writeFile(t / "src/z.txt", "z");
        ASSERT_EQ(create(t / "arc/z.vnx", kPw, {t / "src/z.txt"}), 0);
        EXPECT_FALSE(vnx::pathExists(live));
        EXPECT_FALSE(vnx::pathExists(liveJournal));
        EXPECT_TRUE(vnx::pathExists(journaled));
    }
}

// The volume files of the archive at arc/<stem>.vnx other than the first, by name.
std::vector<std::string> laterVolumes(const TempDir& t, const std::string& stem)
{
    std::vector<std::string> r;
    for (const auto& n : listNames(t / "arc"))
        if (n.rfind(stem + ".", 0) == 0 && n != stem + ".vnx" && n.size() > 4
            && n.compare(n.size() - 4, 4, ".vnx") == 0)
            r.push_back(n);
    return r;
}

TEST(StaleTemps, ACreateKilledWhilePlacingItsVolumesLeavesNothingInTheWay)
{
    // Killed after it placed its last volume and before its first: the volume is in the way of the next create of
    // the same name, which clears it as the create's own leftover, and so does any other writer in the folder.
    struct Next
    {
        const char* what;
        std::function<int(const TempDir&)> run;
    };
    const std::vector<Next> nexts = {
        {"the same create again",
         [](const TempDir& t) { return create(t / "arc/a.vnx", kPw, {t / "src"}, 64 * 1024); }},
        {"a create of another archive", [](const TempDir& t) { return create(t / "arc/o.vnx", kPw, {t / "src"}); }},
    };
    for (const auto& next : nexts) {
        SCOPED_TRACE(next.what);
        TempDir t;
        makeDirs(t / "src");
        writeFile(t / "src/r.bin", randomBytes(300 * 1024, 8));
        makeDirs(t / "arc");
        ASSERT_FALSE(killedCreate(t, "a.vnx", "place.after_first_volume").empty());
        ASSERT_FALSE(vnx::pathExists(t / "arc/a.vnx"));
        ASSERT_EQ(laterVolumes(t, "a").size(), 1u) << "the last volume was placed";
        ASSERT_EQ(next.run(t), 0);
        for (const auto& n : listNames(t / "arc"))
            EXPECT_EQ(n.find(".part"), std::string::npos) << n;
        if (vnx::pathExists(t / "arc/a.vnx")) {
            EXPECT_GT(laterVolumes(t, "a").size(), 1u);
            ASSERT_EQ(unpack(t / "arc/a.vnx", kPw, t / "x"), 0);
            EXPECT_EQ(snapshot(t / "x/src"), snapshot(t / "src"));
        } else {
            EXPECT_EQ(laterVolumes(t, "a"), std::vector<std::string> {});
        }
    }
}

TEST(StaleTemps, WhatACreateCannotProveItsOwnStays)
{
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/r.bin", randomBytes(300 * 1024, 9));
    makeDirs(t / "arc");
    // Killed once its first volume had its name (the archive is complete) but before it dropped the temporary names
    // of the others: a clean-up drops those names and keeps every volume.
    {
        ASSERT_FALSE(killedCreate(t, "c.vnx", "place.after_last_volume").empty());
        ASSERT_EQ(unpack(t / "arc/c.vnx", kPw, t / "xc"), 0);
        const auto volumes = laterVolumes(t, "c");
        ASSERT_GT(volumes.size(), 1u);
        writeFile(t / "z.txt", "z");
        ASSERT_EQ(create(t / "arc/z.vnx", kPw, {t / "z.txt"}), 0);
        EXPECT_EQ(laterVolumes(t, "c"), volumes);
        for (const auto& n : listNames(t / "arc"))
            EXPECT_EQ(n.find(".part"), std::string::npos) << n;
        ASSERT_EQ(unpack(t / "arc/c.vnx", kPw, t / "xc2"), 0);
        EXPECT_EQ(snapshot(t / "xc2/src"), snapshot(t / "src"));
    }
    // A killed create's volume name that now holds another file (someone put a volume of another archive there):
    // it stays, and a create of that name refuses to replace it.
    {
        ASSERT_EQ(create(t / "arc/b.vnx", kPw, {t / "src"}, 64 * 1024), 0);
        ASSERT_FALSE(killedCreate(t, "a.vnx", "place.after_first_volume").empty());
        const auto placed = laterVolumes(t, "a");
        ASSERT_EQ(placed.size(), 1u);
        const std::string theirs = readFile(t / ("arc/b" + placed[0].substr(1)));
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(::unlink((t / ("arc/" + placed[0])).c_str()), 0);
        writeFile(t / ("arc/" + placed[0]), theirs);
        EXPECT_EQ(create(t / "arc/a.vnx", kPw, {t / "src"}, 64 * 1024), VNX_ERR_TARGET_EXISTS);
        EXPECT_EQ(readFile(t / ("arc/" + placed[0])), theirs);
        EXPECT_FALSE(vnx::pathExists(t / "arc/a.vnx"));
        for (const auto& n : listNames(t / "arc"))
            EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
}

TEST(StaleTemps, AWriteFailureLeavesNoTemporary)
{
    // A file-size limit makes writes fail as a full disk would: while the first volume's header is written (nothing
    // of it, or its first page), or later with the data.
    TempDir t;
    makeDirs(t / "src");
    writeFile(t / "src/r.bin", randomBytes(300 * 1024, 4));
    makeDirs(t / "arc");
    for (rlim_t limit : {rlim_t(0), rlim_t(4096), rlim_t(100 * 1024)}) {
        long peak = 0;
        const int rc = inChild(
            [&] {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit rl = {limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &rl);
                return create(t / "arc/f.vnx", kPw, {t / "src"});
            },
            &peak);
        EXPECT_EQ(rc, VNX_ERR_WRITE_FAILED) << limit;
        EXPECT_EQ(listNames(t / "arc"), std::vector<std::string> {}) << limit;
    }
}

} // namespace
