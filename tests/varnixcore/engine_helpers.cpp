/*
 * Wraps the engine's C calls for tests and adds the file-system and archive tools needed around
 * them. A Record owns the buffers that the call struct v points to; create(), unpack() and the
 * other wrappers fill one, make a single engine call and copy the results out before it goes away.
 * snapshot() turns a file tree into a map, so that two trees can be compared directly. The last
 * helpers use vnx::Archive instead: Crafter appends blobs first and then writes the commit that
 * refers to them.
 */
#include "engine_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

// v receives pointers into this object's own members, so the Record must stay in place and alive
// during the engine call.
Record::Record(const std::string& archive, const std::string& pw)
{
    url.assign(1000, 0);
    // Copies at most 999 bytes into the 1000 zeroed ones, so the path always ends in a zero byte;
    // a longer path is cut.
    std::memcpy(url.data(), archive.data(), std::min<size_t>(archive.size(), 999));
    password.assign(pw.begin(), pw.end());
    // The terminator counts in passwordsSize: a password of 9 characters is passed with size 10.
    password.push_back(0);
    v.packHeader = &ph;
    v.creatorInfo = &ci;
    v.auxBuffer8 = aux8;
    v.auxBuffer8Size = 8;
    v.Passwords = password.data();
    v.passwordsSize = static_cast<int32_t>(password.size());
    v.vnxFileUrl = url.data();
    v.auxBuffer64 = aux64;
    v.auxBuffer64Size = 0;
    v.log = &log;
}

// Gives each path its own zero-filled buffer of cap bytes, cut to cap - 1 characters so that a
// terminator remains. cap must be at least 1.
void Record::setPaths(const std::vector<std::string>& p, size_t cap)
{
    paths.clear();
    pathPtrs.clear();
    for (const auto& s : p) {
        std::vector<char> b(cap, 0);
        std::memcpy(b.data(), s.data(), std::min(s.size(), cap - 1));
        paths.push_back(std::move(b));
    }
    for (auto& b : paths)
        pathPtrs.push_back(b.data());
    // Taken only after the last push_back, since a growing vector may move its storage and leave
    // an earlier pointer dangling.
    v.pathList = pathPtrs.data();
    v.pathListSize = static_cast<int32_t>(pathPtrs.size());
}

// Keeps its own copy of the list, so callers may pass a temporary such as {folder}.
void Record::setIds(const std::vector<uint32_t>& i)
{
    ids = i;
    v.idList = ids.data();
    v.idListSize = static_cast<int32_t>(ids.size());
}

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    // Two digits and the terminator: byte 0x0A becomes "0A", with its leading zero kept.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

std::string Record::mark() const
{
    return hex(log.consistencyMark, 32);
}

// Returns the engine's result unchanged. mark is filled from the log on failure too, so check the
// result before relying on it.
int create(const std::string& archive, const std::string& pw, const std::vector<std::string>& inputs, uint64_t packSize,
           int16_t rule, std::string* mark)
{
    Record r(archive, pw);
    r.setPaths(inputs);
    r.ph.packSize = packSize;
    r.v.rule = rule;
    std::strcpy(r.ci.formatVersion, "V1.0.0");
    std::strcpy(r.ci.creatorRemark, "测试测试！");
    const int rc = Varnix_Create(&r.v);
    if (mark)
        *mark = r.mark();
    return rc;
}

// The output folder travels as the only entry of the path list; an empty ids list reaches the
// engine as size 0.
int unpack(const std::string& archive, const std::string& pw, const std::string& out, const std::vector<uint32_t>& ids,
           std::string* mark)
{
    Record r(archive, pw);
    r.setPaths({out});
    r.setIds(ids);
    const int rc = Varnix_Unpack(&r.v);
    if (mark)
        *mark = r.mark();
    return rc;
}

int getRule(const std::string& archive, const std::string& pw, int16_t* rule, std::string* mark)
{
    Record r(archive, pw);
    r.setIds({0});
    const int rc = Varnix_GetRule(&r.v);
    if (rule)
        *rule = r.v.rule;
    // Here the mark comes from the pack header, whereas create() and unpack() read theirs from the
    // log.
    if (mark)
        *mark = hex(r.ph.filemark, 32);
    return rc;
}

// Copies the entries into Items, so callers hold no engine pointers. A failed call and an empty
// folder both give an empty list; only err tells them apart.
std::vector<Item> browse(const std::string& archive, const std::string& pw, uint32_t folder, int* err)
{
    Record r(archive, pw);
    r.setIds({folder});
    int32_t e = 0;
    CATALOG* c = Varnix_BrowseCatalog(&r.v, &e);
    if (err)
        *err = e;
    std::vector<Item> items;
    if (e == 0 && c) {
        for (int32_t i = 0; i < c->CatalogListSize; ++i) {
            const CATALOGENTRY& ce = c->CatalogList[i];
            items.push_back({ce.ID, ce.FID, ce.type, std::string(ce.name), ce.byteslength});
        }
    }
    return items;
}

// Resolves a path one component at a time, starting in folder 0. For "docs/inner" it finds the id
// of docs in folder 0, then browses that id for inner. The result 0 means not found, and an empty
// path or a failed browse gives it too.
uint32_t idOf(const std::string& archive, const std::string& pw, const std::string& path)
{
    uint32_t folder = 0;
    std::stringstream ss(path);
    std::string part;
    uint32_t found = 0;
    while (std::getline(ss, part, '/')) {
        int err = 0;
        // Reset for each component; otherwise a missing name would return the id of its parent.
        found = 0;
        for (const auto& it : browse(archive, pw, folder, &err))
            if (it.name == part)
                found = it.id;
        if (!found)
            return 0;
        folder = found;
    }
    return found;
}

int insert(const std::string& archive, const std::string& pw, uint32_t folder, const std::vector<std::string>& paths)
{
    Record r(archive, pw);
    // Buffers of 8000 bytes let paths of up to 7999 characters through uncut.
    r.setPaths(paths, 8000);
    r.setIds({folder});
    return Varnix_Insert(&r.v);
}

int remove(const std::string& archive, const std::string& pw, const std::vector<uint32_t>& ids)
{
    Record r(archive, pw);
    r.setPaths({});
    r.setIds(ids);
    return Varnix_Delete(&r.v);
}

// The new name goes in the path list and the entry to rename in the id list.
int rename(const std::string& archive, const std::string& pw, uint32_t id, const std::string& name)
{
    Record r(archive, pw);
    r.setPaths({name});
    r.setIds({id});
    return Varnix_Rename(&r.v);
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vnxtest-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back(0);
    if (!::mkdtemp(b.data()))
        throw std::runtime_error("mkdtemp");
    path = b.data();
}

TempDir::~TempDir()
{
    // The quotes keep spaces in the path together, but a path containing a single quote would
    // break the command.
    const std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
        // Leftovers in the temporary folder do no harm.
    }
}

// Replaces an existing file. Parent folders are not created, so a missing one makes this throw.
void writeFile(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!f)
        throw std::runtime_error("write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void makeDirs(const std::string& path)
{
    // With -p, missing parents are created and an existing folder is no error.
    const std::string cmd = "mkdir -p '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("mkdir " + path);
}

// Repeatable xorshift bytes: the same seed and length give the same data.
std::string randomBytes(size_t n, uint32_t seed)
{
    std::string s(n, 0);
    // The + 1 gives seed 0 a state of 1; a zero state would stay zero through every shift and
    // produce only zero bytes.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Repeatable, compressible text. With seed 1, x starts at 8 and becomes 238199713 modulo 2^32;
// shifted right by 16 that is 3634, and 3634 % 8 = 2 picks "gamma ".
std::string textBytes(size_t n, uint32_t seed)
{
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "归档 ", "value=42 ", "{ }", "return;\n"};
    std::string s;
    uint32_t x = seed + 7;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        // Uses bits 16 to 18 because the lowest bits of such a generator repeat after a few steps.
        s += words[(x >> 16) % 8];
    }
    // The loop may overshoot n; the cut can fall inside a word, even inside a multibyte character.
    s.resize(n);
    return s;
}

// Reads a whole file below an open folder.
static std::string readAt(int dirfd, const char* name)
{
    const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW);
    // A marker instead of an exception, so that the problem appears as a difference between
    // snapshots.
    if (fd < 0)
        return "<unreadable>";
    std::string s;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(r));
    ::close(fd);
    return s;
}

// Walks below an open folder, each folder opened relative to its parent, so that paths of any length are read.
static void walk(int dirfd, const std::string& rel, std::map<std::string, std::string>& out)
{
    // closedir() also closes the descriptor given to fdopendir(). The duplicate takes that, while
    // dirfd stays open for the calls below and is closed by the caller.
    DIR* d = ::fdopendir(::dup(dirfd));
    if (!d)
        return;
    while (struct dirent* de = ::readdir(d)) {
        const std::string n = de->d_name;
        if (n == "." || n == "..")
            continue;
        const std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (::fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlinkat() writes no terminator, so the string is built from the returned length;
            // a failure gives an empty target.
            const ssize_t n = ::readlinkat(dirfd, de->d_name, target, sizeof target);
            out[r] = "<link>" + std::string(target, n > 0 ? size_t(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            // Entered before descending, so that empty folders appear in the map as well.
            out[r] = "<dir>";
            const int sub = ::openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                walk(sub, r, out);
                ::close(sub);
            } else {
                out[r] = "<unreadable folder>";
            }
        } else {
            out[r] = readAt(dirfd, n.c_str());
        }
    }
    ::closedir(d);
}

// Keys are relative to root, so trees in different places compare equal when their contents match.
// A root that cannot be opened gives an empty map, just like an empty folder.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> m;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        walk(fd, "", m);
        ::close(fd);
    }
    return m;
}

std::vector<std::string> listNames(const std::string& dir)
{
    std::vector<std::string> r;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return r;
    while (struct dirent* de = ::readdir(d)) {
        const std::string n = de->d_name;
        if (n != "." && n != "..")
            r.push_back(n);
    }
    ::closedir(d);
    // readdir() promises no order; sorting makes results repeatable.
    std::sort(r.begin(), r.end());
    return r;
}

// XORs one byte with mask, so a second identical call restores it: 0x41 with mask 0x01 becomes
// 0x40, then 0x41 again. An offset at or past the end reads nothing and throws, so the file does
// not grow.
void flipByte(const std::string& path, uint64_t offset, uint8_t mask)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        throw std::runtime_error("open " + path);
    uint8_t b = 0;
    if (::pread(fd, &b, 1, static_cast<off_t>(offset)) != 1)
        throw std::runtime_error("read " + path);
    b ^= mask;
    if (::pwrite(fd, &b, 1, static_cast<off_t>(offset)) != 1)
        throw std::runtime_error("write " + path);
    ::close(fd);
}

// Copies a single level and expects plain files only. Files already in the target under other
// names stay there.
void copyFolder(const std::string& from, const std::string& to)
{
    makeDirs(to);
    for (const auto& n : listNames(from))
        writeFile(to + "/" + n, readFile(from + "/" + n));
}

// Works in a loop with relative opens instead of recursion, so depth uses up neither descriptors
// nor the path length limit. names records the way down: for path/a/b it holds a, b while b is
// being emptied.
void removeTree(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    std::vector<std::string> names; // folders entered below path
    while (fd >= 0) {
        // Files of this folder go at once; the first subfolder is entered. A folder without subfolders is empty
        // then and is removed from its parent.
        DIR* d = ::fdopendir(::dup(fd));
        std::string sub;
        while (struct dirent* de = d ? ::readdir(d) : nullptr) {
            const std::string n = de->d_name;
            if (n == "." || n == "..")
                continue;
            struct stat st;
            // A link to a folder is not a folder here, so the link itself is unlinked and its
            // target is left alone.
            if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                sub = n;
                break;
            }
            ::unlinkat(fd, n.c_str(), 0);
        }
        if (d)
            ::closedir(d);
        if (!sub.empty()) {
            const int next = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ::close(fd);
            fd = next;
            names.push_back(sub);
            continue;
        }
        // No names left means that fd is path itself, which is removed by its full path.
        if (names.empty()) {
            ::close(fd);
            ::rmdir(path.c_str());
            return;
        }
        // Opening ".." gives a new descriptor, so the parent is scanned again from its start and
        // the entries left by the earlier break are found.
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ::unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
        fd = parent;
    }
}

// Follows links, and returns -1 when the file cannot be examined, which keeps that apart from an
// empty file.
int64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Counts nonzero bytes from kDataStart on that belong to no chunk, catalog, catalog copy or change
// list extent of the current commit. Such bytes are data that the archive no longer refers to.
uint64_t unnamedNonZeroBytes(const std::string& archive, const std::string& pw)
{
    vnx::Archive a;
    a.open(archive, pw, true, false);
    const vnx::Commit& c = a.commit();
    uint64_t found = 0;
    for (uint32_t k = 1; k <= c.volumeCount; ++k) {
        const std::string bytes = readFile(vnx::volumePath(archive, k));
        std::vector<uint8_t> named(bytes.size(), 0);
        auto name = [&](const vnx::Extent& e) {
            // Marks only extents of volume k; the last condition keeps an extent that runs past a
            // short volume inside the array.
            for (uint64_t i = e.off; e.vol == k && i < e.off + e.len && i < named.size(); ++i)
                named[i] = 1;
        };
        for (const auto& kv : a.catalog().chunks)
            for (const auto& e : kv.second.extents)
                name(e);
        for (const auto* list : {&c.catalogExtents, &c.catalogCopyExtents, &c.changesExtents, &c.changesCopyExtents})
            for (const auto& e : *list)
                name(e);
        for (size_t i = vnx::kDataStart; i < bytes.size(); ++i)
            found += !named[i] && bytes[i] != 0;
    }
    return found;
}

// Inserts empty files into folder 0 until the change list is at most 67 bytes short of
// kFoldChanges without exceeding it. It throws if that cannot be reached.
void fillChangeList(const std::string& archive, const std::string& pw, const std::string& dir)
{
    makeDirs(dir);
    // Opens the archive anew each time, because every insert() changes it on disk.
    auto changes = [&] {
        vnx::Archive a;
        a.open(archive, pw, false, false);
        return a.commit().changesPlainLen;
    };
    // An empty file adds exactly its entry to the change list: 37 bytes and its name.
    constexpr size_t kEntry = 37;
    // Counts across all add() calls, so each file name starts with a different number.
    int made = 0;
    auto add = [&](const std::vector<size_t>& nameLengths) {
        std::vector<std::string> paths;
        for (size_t len : nameLengths) {
            std::string name = "e" + std::to_string(made++) + "-";
            name.resize(len, 'n');
            paths.push_back(dir + "/" + name);
            writeFile(paths.back(), "");
        }
        if (insert(archive, pw, 0, paths) != 0)
            throw std::runtime_error("fillChangeList: insert");
    };
    add({200});
    uint32_t now = changes();
    if (now == 0)
        throw std::runtime_error("fillChangeList: the archive writes no change list");
    // Each 200-character name costs 237 bytes. With 10000 bytes left, count is 9953 / 237 = 41,
    // leaving 283; the next count would be 0, so the max() adds one more and leaves 46.
    while (vnx::kFoldChanges - now > 10 + kEntry + 200) {
        const size_t count = std::min<size_t>(400, (vnx::kFoldChanges - now - 10 - kEntry) / (kEntry + 200));
        add(std::vector<size_t>(std::max<size_t>(count, 1), 200));
        now = changes();
    }
    const size_t gap = vnx::kFoldChanges - now;
    // The gap is now at most 247. A gap of 200 gives a name of 153 characters, an entry of 190
    // bytes and 10 bytes left. The condition keeps names at 21 characters or more, enough for the
    // numbered prefix.
    if (gap > 10 + kEntry + 20)
        add({gap - 10 - kEntry});
    now = changes();
    // Tests for an overrun first, since the unsigned subtraction would wrap.
    if (now > vnx::kFoldChanges || vnx::kFoldChanges - now > 10 + kEntry + 20)
        throw std::runtime_error("fillChangeList: the change list is " + std::to_string(now) + " bytes");
}

// The archive must be open before the writer is made, which takes its header and keys from it.
// cat_ is a separate copy, so added chunks do not alter the catalog held by a_.
Crafter::Crafter(const std::string& archive, const std::string& password)
{
    a_.open(archive, password, true, false, true);
    cat_ = a_.catalog();
    w_ = std::make_unique<vnx::VolumeWriter>(archive, a_.header(), a_.kek(), a_.dataKey());
    w_->startInPlace(a_.commit().volumeCount, a_.commit().lastVolumeLength);
}

Crafter::~Crafter() = default;

// Packs the bytes under the next free chunk number, appends the blob and records it in cat_. Only
// commit() writes cat_, so the chunk is not in the archive's catalog before that. The sizes are
// stored in 32 bits.
uint64_t Crafter::addChunk(const std::string& plain)
{
    const uint64_t no = cat_.nextChunk++;
    vnx::Buffer blob;
    vnx::packChunk(a_.header().filemark, no, vnx::kChunkData, a_.dataKey(),
                   reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), nullptr, blob);
    vnx::ChunkRef ref;
    ref.plainSize = static_cast<uint32_t>(plain.size());
    ref.blobLen = static_cast<uint32_t>(blob.size());
    ref.extents = w_->append(blob.data(), blob.size());
    cat_.chunks[no] = ref;
    return no;
}

// Starts from the commit read at opening, which is not refreshed here: a second call would use the
// same generation number again.
void Crafter::commit(const std::function<void(vnx::Commit&)>& tweak)
{
    const uint8_t* mark = a_.header().filemark;
    vnx::Commit c = a_.commit();
    c.generation++;
    vnx::Buffer blob;
    vnx::sealCatalog(cat_, mark, a_.dataKey(), c, blob, nullptr, false);
    c.catalogExtents = w_->append(blob.data(), blob.size());
    // The same blob is appended twice, giving the catalog and its copy separate extents.
    c.catalogCopyExtents = w_->append(blob.data(), blob.size());
    c.areaOffset = 0;
    c.areaLength = 0;
    // The full catalog has just been written, so the new commit carries no change list.
    c.changesChunk = 0;
    c.changesBlobLen = c.changesPlainLen = 0;
    c.changesExtents.clear();
    c.changesCopyExtents.clear();
    // Read after the appends, which may have moved on to a further volume.
    c.volumeCount = w_->lastVolume();
    c.lastVolumeLength = w_->lastLength();
    // Runs last before sealing, so a test can override the fields set above and still get properly
    // sealed slots.
    if (tweak)
        tweak(c);
    // Both slots get the same commit but are sealed separately, as the slot number goes into the
    // sealing. They lie one after the other behind the header.
    for (int slot = 0; slot < 2; ++slot) {
        const auto bytes = vnx::sealSlot(c, slot, mark, a_.dataKey());
        w_->writeFirstVolume(bytes.data(), bytes.size(), vnx::kHeaderSize + slot * vnx::kSlotSize);
    }
    w_->syncAll();
    w_->placeNew();
}

// Keeps the catalog extents of the opened commit and replaces only the change list. The bytes in
// plain are packed as given, without checking, so a test can supply malformed lists.
void Crafter::commitChanges(const vnx::Buffer& plain)
{
    const uint8_t* mark = a_.header().filemark;
    vnx::Commit c = a_.commit();
    c.generation++;
    // Takes a number from cat_ so that it differs from those of chunks added earlier; cat_ itself
    // is not written here.
    c.changesChunk = cat_.nextChunk++;
    vnx::Buffer blob;
    vnx::packChunk(mark, c.changesChunk, vnx::kChunkChanges, a_.dataKey(), plain.data(), plain.size(), nullptr, blob,
                   vnx::Compression {1});
    c.changesPlainLen = static_cast<uint32_t>(plain.size());
    c.changesBlobLen = static_cast<uint32_t>(blob.size());
    c.changesExtents = w_->append(blob.data(), blob.size());
    c.changesCopyExtents = w_->append(blob.data(), blob.size());
    c.volumeCount = w_->lastVolume();
    c.lastVolumeLength = w_->lastLength();
    for (int slot = 0; slot < 2; ++slot) {
        const auto bytes = vnx::sealSlot(c, slot, mark, a_.dataKey());
        w_->writeFirstVolume(bytes.data(), bytes.size(), vnx::kHeaderSize + slot * vnx::kSlotSize);
    }
    w_->syncAll();
    w_->placeNew();
}

} // namespace vt
