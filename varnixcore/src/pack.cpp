#include "pack.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace vnx {

namespace {

    int openSourceFile(const std::string& path)
    {
        const int fd = openLong(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    struct DirItem
    {
        std::string name;
        bool dir;
        uint64_t size;
        int64_t mtime;
        uint32_t mode;
        bool link = false; // a symbolic link: stored as the link it is, never followed
        std::string target;
    };

    DirItem itemOf(const std::string& name, const struct stat& st)
    {
        return {name,
                S_ISDIR(st.st_mode) != 0,
                S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0,
                int64_t(st.st_mtime),
                uint32_t(st.st_mode & 0777),
                S_ISLNK(st.st_mode),
                {}};
    }

    // The target of the symbolic link `name` in the folder dirfd, as the system holds it; false when it is gone.
    bool readLinkAt(int dirfd, const char* name, std::string& target)
    {
        char buf[kMaxLinkTarget + 2];
        const ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf);
        if (n <= 0)
            return false;
        if (size_t(n) > kMaxLinkTarget)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        target.assign(buf, size_t(n));
        return true;
    }

    // Lists a folder without following links; regular files, folders and symbolic links are kept.
    std::vector<DirItem> listFolder(const std::string& path)
    {
        Fd d(openLong(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!d)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        DIR* dir = ::fdopendir(d.fd);
        if (!dir)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        const int dfd = d.release();
        std::vector<DirItem> items;
        while (struct dirent* de = ::readdir(dir)) {
            const std::string name = de->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (::fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                continue; // pipes, devices and sockets are not packed
            if (!validEntryName(name))
                continue;
            DirItem it = itemOf(name, st);
            if (it.link && !readLinkAt(dfd, de->d_name, it.target))
                continue; // gone meanwhile
            items.push_back(std::move(it));
        }
        ::closedir(dir);
        std::sort(items.begin(), items.end(), [](const DirItem& a, const DirItem& b) { return a.name < b.name; });
        return items;
    }

} // namespace

void scanSources(const std::vector<std::string>& inputs, uint32_t parent, const std::vector<std::string>& taken,
                 uint32_t& nextId, ScanResult& out, const CancelFlag& cancel)
{
    std::set<std::string> names(taken.begin(), taken.end());
    struct Pending
    {
        std::string path;
        uint32_t id;
    };
    std::vector<Pending> stack;
    auto addItem = [&](const std::string& path, const DirItem& it, uint32_t par) {
        if (nextId == 0xFFFFFFFFu)
            fail(VNX_ERR_BAD_ARGUMENT);
        Entry e;
        e.id = nextId++;
        e.parent = par;
        e.type = it.dir ? kFolder : it.link ? kLink : kFile;
        e.mode = it.mode;
        e.name = it.name;
        e.size = it.dir || it.link ? 0 : it.size;
        e.mtime = it.mtime;
        e.target = it.target;
        out.entries.push_back(e);
        if (it.link)
            return;
        if (it.dir) {
            stack.push_back({path, e.id});
        } else {
            out.files.push_back({path, it.size, out.entries.size() - 1});
            out.totalBytes += it.size;
        }
    };
    for (std::string in : inputs) {
        cancel.check();
        // "folder/" would make lstat follow a link named folder.
        while (in.size() > 1 && in.back() == '/')
            in.pop_back();
        struct stat st;
        if (in.empty() || lstatLong(in, &st) != 0)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
            fail(VNX_ERR_SOURCE_UNREADABLE); // a pipe or device given as a source
        const std::string name = baseName(in);
        if (!validEntryName(name))
            fail(VNX_ERR_INVALID_NAME);
        if (!names.insert(name).second)
            fail(VNX_ERR_NAME_CONFLICT);
        DirItem it = itemOf(name, st);
        if (it.link) {
            // A link given as a source is stored as the link, like one met in a folder.
            Fd dir(openLong(dirName(in), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dir || !readLinkAt(dir.fd, name.c_str(), it.target))
                fail(VNX_ERR_SOURCE_UNREADABLE);
        }
        addItem(in, it, parent);
        // Depth first, so that every folder's entries follow it.
        while (!stack.empty()) {
            cancel.check();
            Pending p = stack.back();
            stack.pop_back();
            const auto items = listFolder(p.path);
            // Children are pushed in reverse so that folders are walked in name order.
            const size_t mark = stack.size();
            for (const auto& it : items)
                addItem(p.path + "/" + it.name, it, p.id);
            std::reverse(stack.begin() + static_cast<long>(mark), stack.end());
        }
    }
}

VolumeWriter::VolumeWriter(std::string base, const VolumeHeader& tmpl, const SecretKey& kek, const SecretKey& dataKey)
    : base_(std::move(base))
    , session_(randomHex(6))
    , tmpl_(tmpl)
    , kek_(kek)
    , dataKey_(dataKey)
{
}

VolumeWriter::~VolumeWriter()
{
    if (!done_)
        abort();
}

namespace {
    // The archives a volume name may belong to: itself as a first volume, and "<stem><suffix>" when it reads as
    // "<stem>.<digits><suffix>".
    std::vector<std::string> archivesOfVolumeName(const std::string& name)
    {
        auto isNumber = [](const std::string& s) {
            return s.size() >= 3 && s.find_first_not_of("0123456789") == std::string::npos;
        };
        std::vector<std::string> r {name};
        const size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || dot == 0)
            return r;
        const size_t num = name.find_last_of('.', dot - 1);
        if (num != std::string::npos && isNumber(name.substr(num + 1, dot - num - 1)))
            r.push_back(name.substr(0, num) + name.substr(dot));
        if (isNumber(name.substr(dot + 1)))
            r.push_back(name.substr(0, dot)); // "<archive>.<digits>" of an archive without a suffix
        return r;
    }

    bool isHex12(const std::string& s)
    {
        return s.size() == 12 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    }

    bool endsWith(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    // Whether another writer of the archive at path is at work: it holds byte 0 of the first volume. A first volume
    // that cannot be opened has no writer; one that cannot be checked counts as busy.
    bool writerAtWork(const std::string& path)
    {
        Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!f)
            return errno != ENOENT;
        return isByteLocked(f.fd, 0);
    }
} // namespace

void cleanStaleTemps(const std::string& base, bool writerOfBase)
{
    const std::string dir = dirName(base);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    struct Temp
    {
        std::string name;
        std::string volume;
    };
    std::map<std::string, std::vector<Temp>> sessions;
    std::vector<std::pair<std::string, std::string>> journalTemps; // file name, its archive's name
    // "<archive>.journal.<12 hex digits>.tmp": journalPath(archive) with the writer's digits.
    const std::string journalMid = ".journal.";
    const size_t journalTail = journalMid.size() + 12 + 4;
    while (struct dirent* de = ::readdir(d)) {
        const std::string n = de->d_name;
        if (n.size() > journalTail && endsWith(n, ".tmp")
            && n.compare(n.size() - journalTail, journalMid.size(), journalMid) == 0
            && isHex12(n.substr(n.size() - 16, 12))) {
            journalTemps.emplace_back(n, n.substr(0, n.size() - journalTail));
            continue;
        }
        // ".<volume name>.<12 hex digits>.part"
        if (n.size() < 1 + 1 + 1 + 12 + 5 || n[0] != '.' || !endsWith(n, ".part"))
            continue;
        const std::string session = n.substr(n.size() - 5 - 12, 12);
        if (!isHex12(session) || n[n.size() - 5 - 13] != '.')
            continue;
        sessions[session].push_back({n, n.substr(1, n.size() - 1 - 13 - 5)});
    }
    ::closedir(d);
    // A journal is written under a temporary name by a delete that holds its archive's writer lock and renamed
    // before the lock is let go: one whose archive has no writer at work belongs to a delete that was interrupted.
    // The caller's own archive is locked by the caller itself.
    for (const auto& [name, archive] : journalTemps)
        if ((writerOfBase && archive == baseName(base)) || !writerAtWork(dir + "/" + archive))
            ::unlinkat(AT_FDCWD, (dir + "/" + name).c_str(), 0);
    static const uint8_t magic[8] = {'V', 'A', 'R', 'N', 'I', 'X', 0x1A, 0x0A};
    for (const auto& kv : sessions) {
        bool keep = false;
        struct Ours
        {
            std::string name;
            std::string volume;
            struct stat st;
            uint32_t index = 0; // 0: the header does not read
        };
        std::vector<Ours> ours;
        bool firstVolumeUnplaced = false;
        for (const auto& t : kv.second) {
            Fd f(::open((dir + "/" + t.name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st;
            uint8_t head[8];
            if (!f || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || ::pread(f.fd, head, 8, 0) != 8
                || std::memcmp(head, magic, 8) != 0)
                continue; // not a volume of ours
            if (isByteLocked(f.fd, kTempLockByte))
                keep = true; // its writer is at work
            for (const auto& a : archivesOfVolumeName(t.volume))
                if (pathExists(dir + "/" + baseName(journalPath(a))))
                    keep = true; // an interrupted delete still needs it
            uint32_t index = 0;
            try {
                index = readVolumeHeaderFd(f.fd, nullptr).volumeIndex;
            } catch (const Failure&) {
            }
            // The first volume of a create that never got its name (a placed first volume that is still the same
            // file as its temporary was placed by a link whose temporary name was not yet removed).
            if (index == 1) {
                struct stat placed;
                firstVolumeUnplaced = ::lstat((dir + "/" + t.volume).c_str(), &placed) != 0
                    || placed.st_dev != st.st_dev || placed.st_ino != st.st_ino;
            }
            ours.push_back({t.name, t.volume, st, index});
        }
        if (keep)
            continue;
        // A create links its other volumes under their names before its first volume gets its name, which is its
        // commit. While the first volume is still a temporary, a volume name that is the same file as a temporary of
        // this writer was placed by a create that never committed: nothing but that create ever knew the file.
        if (firstVolumeUnplaced) {
            for (const auto& o : ours) {
                struct stat placed;
                const std::string finalPath = dir + "/" + o.volume;
                if (o.index >= 2 && ::lstat(finalPath.c_str(), &placed) == 0 && S_ISREG(placed.st_mode)
                    && placed.st_dev == o.st.st_dev && placed.st_ino == o.st.st_ino)
                    ::unlinkat(AT_FDCWD, finalPath.c_str(), 0);
            }
        }
        for (const auto& o : ours)
            ::unlinkat(AT_FDCWD, (dir + "/" + o.name).c_str(), 0);
    }
}

namespace {
    bool isStaleVolumeOf(const std::string& path, const uint8_t filemark[32], uint32_t k)
    {
        try {
            const VolumeHeader h = readVolumeHeader(path, nullptr);
            return std::memcmp(h.filemark, filemark, 32) == 0 && h.volumeIndex == k;
        } catch (const Failure&) {
            return false;
        }
    }
} // namespace

void VolumeWriter::startReplacement(uint32_t k)
{
    startNew(k, true, true);
}

void VolumeWriter::startNew(uint32_t k, bool allowStaleOurs)
{
    startNew(k, allowStaleOurs, false);
}

void VolumeWriter::closeFinished()
{
    // Only the first volume (commit slots) and the current one stay open: archives of many small volumes must not
    // run out of file handles. The rest is synced through its name at the end.
    if (vols_.empty() || vols_.back().k == 1 || !vols_.back().fd)
        return;
    vols_.back().fd.reset();
}

void VolumeWriter::startNew(uint32_t k, bool allowStaleOurs, bool replacing)
{
    closeFinished();
    Vol v;
    v.k = k;
    v.finalPath = volumePath(base_, k);
    if (!replacing && pathExists(v.finalPath)) {
        if (!allowStaleOurs || !isStaleVolumeOf(v.finalPath, tmpl_.filemark, k))
            fail(VNX_ERR_TARGET_EXISTS);
        v.replaceStale = true;
    }
    const std::string dir = dirName(v.finalPath);
    v.tempPath = dir + "/." + baseName(v.finalPath) + "." + session_ + ".part";
    // The temporary gets its name only once it is locked and holds its header, so that every temporary of ours
    // that a clean-up finds can be told apart: locked while its writer runs, stale after. Where the file system has
    // no unnamed files (or /proc, through which one gets its name), it is created under its name and locked at once.
    static const bool procFds = ::access("/proc/self/fd", F_OK) == 0;
    if (procFds)
        v.fd.reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
    const bool unnamed = bool(v.fd);
    if (!unnamed)
        v.fd.reset(::open(v.tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!v.fd)
        fail(errno == ENOENT ? VNX_ERR_BAD_ARGUMENT : VNX_ERR_WRITE_FAILED);
    // Known at once, so that a failure from here on (a full disk while the header is written) removes the file
    // with the others.
    vols_.push_back(std::move(v));
    Vol& nv = vols_.back();
    tryLockByte(nv.fd.fd, kTempLockByte, true);
    VolumeHeader h = tmpl_;
    h.volumeIndex = k;
    std::vector<uint8_t> head = buildHeader(h, kek_, dataKey_);
    head.resize(kDataStart, 0);
    // The commit slots of volumes other than the first are never read; random bytes keep them uniform.
    randombytes_buf(head.data() + kHeaderSize, 2 * kSlotSize);
    std::memcpy(head.data() + kHeaderCopyOffset, head.data(), kHeaderSize);
    pwriteAll(nv.fd.fd, head.data(), head.size(), 0);
    if (unnamed) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", nv.fd.fd);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, nv.tempPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
            fail(VNX_ERR_WRITE_FAILED);
    }
    nv.len = kDataStart;
}

void VolumeWriter::startInPlace(uint32_t k, uint64_t committedLen)
{
    closeFinished();
    Vol v;
    v.k = k;
    v.finalPath = volumePath(base_, k);
    v.fd.reset(::open(v.finalPath.c_str(), O_RDWR | O_CLOEXEC));
    if (!v.fd)
        fail(errno == ENOENT ? VNX_ERR_VOLUME_MISSING : VNX_ERR_WRITE_FAILED);
    struct stat st;
    if (::fstat(v.fd.fd, &st) != 0 || uint64_t(st.st_size) < committedLen)
        fail(VNX_ERR_DAMAGED);
    // Bytes after the committed end belong to an edit that never committed.
    if (uint64_t(st.st_size) > committedLen && ::ftruncate(v.fd.fd, off_t(committedLen)) != 0)
        fail(VNX_ERR_WRITE_FAILED);
    v.len = committedLen;
    v.committedLen = committedLen;
    vols_.push_back(std::move(v));
}

std::vector<Extent> VolumeWriter::append(const uint8_t* data, size_t len)
{
    std::vector<Extent> ext;
    while (len > 0) {
        Vol& v = vols_.back();
        uint64_t room = len;
        if (tmpl_.packSize) {
            room = v.len < tmpl_.packSize ? tmpl_.packSize - v.len : 0;
            if (room == 0) {
                startNew(v.k + 1, true);
                continue;
            }
        }
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({room, len, 0x7FFFFFFFu}));
        pwriteAll(v.fd.fd, data, n, v.len);
        ext.push_back({v.k, v.len, n});
        v.len += n;
        // Start write-back as data arrives, so that the final sync has little left to wait for.
        if (v.len - v.flushedTo >= (8u << 20)) {
            ::sync_file_range(v.fd.fd, static_cast<off_t>(v.flushedTo), static_cast<off_t>(v.len - v.flushedTo),
                              SYNC_FILE_RANGE_WRITE);
            v.flushedTo = v.len;
        }
        data += n;
        len -= n;
    }
    return ext;
}

Extent VolumeWriter::writeLast(uint64_t off, const uint8_t* data, size_t len)
{
    Vol& v = vols_.back();
    if (off > v.len || len > 0x7FFFFFFFu)
        fail(VNX_ERR_BAD_ARGUMENT);
    pwriteAll(v.fd.fd, data, len, off);
    v.len = std::max<uint64_t>(v.len, off + len);
    return Extent {v.k, off, static_cast<uint32_t>(len)};
}

Extent VolumeWriter::copyFrom(int srcFd, uint64_t srcOff, uint32_t len)
{
    Vol& v = vols_.back();
    Extent e {v.k, v.len, len};
    loff_t in = static_cast<loff_t>(srcOff);
    loff_t out = static_cast<loff_t>(v.len);
    size_t left = len;
    while (left > 0) {
        const ssize_t r = ::copy_file_range(srcFd, &in, v.fd.fd, &out, left, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            // Fall back to plain reads and writes (file systems or kernels without the call).
            std::vector<uint8_t> buf(left);
            preadAll(srcFd, buf.data(), left, static_cast<uint64_t>(in), VNX_ERR_DAMAGED);
            pwriteAll(v.fd.fd, buf.data(), left, static_cast<uint64_t>(out));
            break;
        }
        left -= static_cast<size_t>(r);
    }
    v.len += len;
    return e;
}

void VolumeWriter::writeAt(uint32_t k, const void* data, size_t len, uint64_t off)
{
    pwriteAll(fdOf(k), data, len, off);
}

uint64_t VolumeWriter::reserveArea(uint32_t len)
{
    Vol& v = vols_.back();
    const uint64_t off = v.len;
    // The area stays a hole until the catalog is written into it.
    v.len += len;
    return off;
}

void VolumeWriter::writeFirstVolume(const void* data, size_t len, uint64_t off)
{
    for (const auto& v : vols_) {
        if (v.k == 1 && v.fd) {
            pwriteAll(v.fd.fd, data, len, off);
            return;
        }
    }
    if (!firstInPlace_) {
        firstInPlace_.reset(::open(base_.c_str(), O_RDWR | O_CLOEXEC));
        if (!firstInPlace_)
            fail(errno == ENOENT ? VNX_ERR_VOLUME_MISSING : VNX_ERR_WRITE_FAILED);
    }
    pwriteAll(firstInPlace_.fd, data, len, off);
}

int VolumeWriter::fdOf(uint32_t k) const
{
    for (const auto& v : vols_)
        if (v.k == k && v.fd)
            return v.fd.fd;
    fail(VNX_ERR_BAD_ARGUMENT);
}

void VolumeWriter::syncAll()
{
    bool newFiles = false;
    for (const auto& v : vols_) {
        newFiles = newFiles || !v.tempPath.empty();
        if (v.fd) {
            // A volume that ends with its catalog area is as long as the area reaches, written or not.
            struct stat st;
            if (::fstat(v.fd.fd, &st) != 0
                || (uint64_t(st.st_size) < v.len && ::ftruncate(v.fd.fd, static_cast<off_t>(v.len)) != 0))
                fail(VNX_ERR_WRITE_FAILED);
            fsyncOrFail(v.fd.fd);
        } else {
            Fd f(::open((v.tempPath.empty() ? v.finalPath : v.tempPath).c_str(), O_RDONLY | O_CLOEXEC));
            if (!f)
                fail(VNX_ERR_WRITE_FAILED);
            fsyncOrFail(f.fd);
        }
    }
    if (firstInPlace_)
        fsyncOrFail(firstInPlace_.fd);
    // The folder changes only when files were created; an edit that only appended to its volumes leaves it alone.
    if (newFiles)
        fsyncDirOf(vols_.front().finalPath);
}

void VolumeWriter::placeNew()
{
    // The first volume comes last: an archive appears under its name only once every other volume is in place.
    std::vector<Vol*> order;
    for (auto& v : vols_)
        if (!v.tempPath.empty())
            order.push_back(&v);
    std::sort(order.begin(), order.end(), [](const Vol* a, const Vol* b) { return a->k > b->k; });
    // A create (whose first volume is new too) links its other volumes under their names and keeps the temporary
    // names until the first volume has its name: a create killed in between leaves volume names that are the same
    // files as its stale temporaries, which tells the next clean-up that nobody but that create ever had them.
    // File systems without hard links get the volumes renamed.
    const bool linkFirst = !order.empty() && order.back()->k == 1;
    std::vector<Vol*> placed, linked;
    auto undo = [&](int err) {
        // Undo what was placed: an archive is placed whole or not at all.
        for (Vol* w : placed) {
            ::unlink(w->finalPath.c_str());
            if (std::find(linked.begin(), linked.end(), w) == linked.end())
                w->tempPath.clear();
        }
        fail(err == EEXIST ? VNX_ERR_TARGET_EXISTS : VNX_ERR_WRITE_FAILED);
    };
    for (Vol* v : order) {
        bool isLinked = false;
        if (linkFirst && v->k != 1) {
            if (::link(v->tempPath.c_str(), v->finalPath.c_str()) == 0)
                isLinked = true;
            else if (errno == EEXIST)
                undo(EEXIST); // a create never replaces anything
            else if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS && errno != EXDEV)
                undo(errno);
        }
        if (!isLinked && !renameNoReplace(v->tempPath, v->finalPath)) {
            const int err = errno;
            if (err == EEXIST && v->replaceStale && isStaleVolumeOf(v->finalPath, tmpl_.filemark, v->k)
                && ::rename(v->tempPath.c_str(), v->finalPath.c_str()) == 0) {
                // A volume of this archive that an interrupted edit placed without committing it.
            } else {
                undo(err);
            }
        }
        if (isLinked)
            linked.push_back(v);
        else
            v->tempPath.clear();
        placed.push_back(v);
        if (order.size() > 1 && placed.size() == 1)
            crashPoint("place.after_first_volume");
    }
    if (!linked.empty())
        crashPoint("place.after_last_volume");
    for (Vol* v : linked) {
        ::unlink(v->tempPath.c_str());
        v->tempPath.clear();
    }
    if (!placed.empty())
        fsyncDirOf(vols_.front().finalPath);
    done_ = true;
}

std::vector<std::pair<std::string, std::string>> VolumeWriter::pendingRenames() const
{
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& v : vols_)
        if (!v.tempPath.empty())
            r.emplace_back(v.tempPath, v.finalPath);
    return r;
}

void VolumeWriter::abort()
{
    for (auto& v : vols_) {
        if (!v.tempPath.empty()) {
            ::unlink(v.tempPath.c_str());
        } else if (v.tempPath.empty() && v.committedLen >= kDataStart) {
            if ((v.fd ? ::ftruncate(v.fd.fd, off_t(v.committedLen))
                      : ::truncate(v.finalPath.c_str(), off_t(v.committedLen)))
                != 0) {
                // Nothing more to do: the bytes after the committed end are ignored and cut by the next edit.
            }
        }
    }
    vols_.clear();
    done_ = true;
}

void VolumeWriter::forgetTemps()
{
    for (auto& v : vols_)
        v.tempPath.clear();
    done_ = true;
}

namespace {

    struct JobPiece
    {
        size_t file;
        uint64_t off;
        uint32_t len;
        bool exec; // the file starts as machine code (known for large files only; small ones are read whole)
    };

    // Files below this size are read whole by one chunk's worker; larger ones are looked at first, for holes and
    // machine code.
    constexpr uint64_t kSmallFile = 1u << 20;
    // The compression buffers of all pack workers together (the engine's whole peak stays under 300 MiB).
    constexpr uint64_t kPackMemory = 192u << 20;

    // The type a file is sorted and compressed by: its extension, with "lib.so.1.2" counted as "so".
    std::string typeOf(const std::string& path)
    {
        const std::string b = baseName(path);
        if (b.size() > 3 && (b.compare(b.size() - 3, 3, ".so") == 0 || b.find(".so.") != std::string::npos))
            return "so";
        const size_t d = b.find_last_of('.');
        std::string ext = d == std::string::npos ? std::string() : b.substr(d + 1);
        for (auto& ch : ext)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return ext;
    }

    // Machine code for x86 (ELF or PE files): the branch filter makes it compress better.
    bool isExecutableStart(const uint8_t* p, size_t n)
    {
        return n >= 4 && ((p[0] == 0x7F && p[1] == 'E' && p[2] == 'L' && p[3] == 'F') || (p[0] == 'M' && p[1] == 'Z'));
    }

    void hashFile(const std::string& path, uint64_t size, uint8_t out[32])
    {
        Fd f(openSourceFile(path));
        if (!f)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        crypto_generichash_state st;
        crypto_generichash_init(&st, nullptr, 0, 32);
        thread_local Buffer buf;
        buf.resize(static_cast<size_t>(std::min<uint64_t>(size, 1 << 20)));
        uint64_t off = 0;
        while (off < size) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - off));
            preadAll(f.fd, buf.data(), n, off, VNX_ERR_SOURCE_UNREADABLE);
            crypto_generichash_update(&st, buf.data(), n);
            off += n;
        }
        crypto_generichash_final(&st, out, 32);
    }

    // Runs fn(i) for i in [0, n) on up to workerCount() threads; rethrows the first failure.
    template <class Fn> void parallelFor(size_t n, Fn fn)
    {
        std::atomic<size_t> next {0};
        std::atomic<int> err {0};
        auto body = [&] {
            for (;;) {
                const size_t i = next.fetch_add(1);
                if (i >= n || err.load())
                    return;
                try {
                    fn(i);
                } catch (const Failure& f) {
                    int z = 0;
                    err.compare_exchange_strong(z, f.code);
                } catch (const std::bad_alloc&) {
                    int z = 0;
                    err.compare_exchange_strong(z, int(VNX_ERR_OUT_OF_MEMORY));
                }
            }
        };
        const unsigned t = static_cast<unsigned>(std::min<size_t>(workerCount(), n));
        std::vector<std::thread> threads;
        for (unsigned k = 1; k < t; ++k)
            threads.emplace_back(body);
        body();
        for (auto& th : threads)
            th.join();
        if (err.load())
            fail(err.load());
    }

    // What a large file holds: whether it is machine code, and its data regions (the gaps between them are holes
    // of at least kMinHole bytes). Without hole support, or where the file system cannot tell, one region.
    constexpr uint64_t kMinHole = 64 * 1024;
    struct FileShape
    {
        bool exec = false;
        std::vector<std::pair<uint64_t, uint64_t>> data; // offset, length
    };

    FileShape shapeOf(const std::string& path, uint64_t size, bool holes)
    {
        FileShape s;
        Fd f(openSourceFile(path));
        if (!f)
            fail(VNX_ERR_SOURCE_UNREADABLE);
        uint8_t magic[4] = {0};
        s.exec = ::pread(f.fd, magic, 4, 0) == 4 && isExecutableStart(magic, 4);
        uint64_t off = 0;
        while (holes && off < size) {
            const off_t d = ::lseek(f.fd, static_cast<off_t>(off), SEEK_DATA);
            if (d < 0) {
                if (errno == ENXIO) // nothing but a hole up to the end
                    break;
                s.data.clear(); // no support: all of it is data
                s.data.emplace_back(0, size);
                return s;
            }
            if (uint64_t(d) >= size)
                break;
            off_t h = ::lseek(f.fd, d, SEEK_HOLE);
            const uint64_t end = h < 0 ? size : std::min<uint64_t>(uint64_t(h), size);
            // Short holes are not worth a piece of their own: the data on both sides is joined.
            if (!s.data.empty() && uint64_t(d) - (s.data.back().first + s.data.back().second) < kMinHole)
                s.data.back().second = end - s.data.back().first;
            else
                s.data.emplace_back(uint64_t(d), end - uint64_t(d));
            off = end;
        }
        if (!holes)
            s.data.emplace_back(0, size);
        return s;
    }

} // namespace

struct Packer::Job
{
    std::vector<JobPiece> pieces;
    uint32_t plain = 0;
};

Packer::Packer(ScanResult& scan, Catalog& cat, const uint8_t filemark[32], const SecretKey& dataKey, Progress& progress,
               const CancelFlag& cancel)
    : scan_(scan)
    , cat_(cat)
    , filemark_(filemark)
    , dataKey_(dataKey)
    , progress_(progress)
    , cancel_(cancel)
{
}

Packer::~Packer() = default;

void Packer::plan()
{
    auto& files = scan_.files;
    // Identical files are stored once: only files sharing a size can be identical, so only those are hashed.
    std::vector<size_t> sameOf(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        sameOf[i] = i;
    {
        std::map<uint64_t, std::vector<size_t>> bySize;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].size > 0)
                bySize[files[i].size].push_back(i);
        std::vector<size_t> toHash;
        for (const auto& kv : bySize)
            if (kv.second.size() > 1)
                toHash.insert(toHash.end(), kv.second.begin(), kv.second.end());
        std::vector<std::array<uint8_t, 32>> digests(files.size());
        parallelFor(toHash.size(), [&](size_t i) {
            cancel_.check();
            hashFile(files[toHash[i]].path, files[toHash[i]].size, digests[toHash[i]].data());
        });
        std::map<std::pair<uint64_t, std::array<uint8_t, 32>>, size_t> seen;
        for (size_t i : toHash) {
            auto r = seen.emplace(std::make_pair(files[i].size, digests[i]), i);
            if (!r.second)
                sameOf[i] = r.first->second;
        }
    }

    // Plan: the data of every file in one run, cut into chunks of kChunkTarget bytes. A chunk is compressed alone, so
    // what repeats across files is found only between files that share a chunk: the run is sorted by type (files of
    // one kind are alike), then kept in the order the files were found, folder by folder, since the files of one
    // folder belong to one project and share its names, notices and layout; files of one name are gathered (below).
    // Large files join the run like small ones, so that a chunk never ends half empty at the end of a file.
    std::vector<size_t> order;
    std::vector<bool> small(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        if (sameOf[i] != i || files[i].size == 0)
            continue;
        order.push_back(i);
        small[i] = files[i].size < kSmallFile;
    }
    {
        std::vector<std::string> types(files.size());
        for (size_t f : order)
            types[f] = typeOf(files[f].path);
        // Files of one name in different folders (a package's copyright notice, a program's message catalog in
        // each language, a manifest) are usually alike: each joins the first file of its name. Files of names of
        // their own keep the order of their folders.
        std::vector<size_t> at(files.size());
        std::unordered_map<std::string_view, size_t> firstOfName;
        firstOfName.reserve(order.size());
        for (size_t f : order)
            at[f] = firstOfName.emplace(scan_.entries[files[f].entry].name, f).first->second;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (types[a] != types[b])
                return types[a] < types[b];
            return at[a] != at[b] ? at[a] < at[b] : a < b;
        });
    }
    const bool holes = cat_.version >= 2;
    std::vector<size_t> large;
    std::vector<uint32_t> shapeOfFile(files.size(), kNoContent);
    for (size_t f : order)
        if (!small[f]) {
            shapeOfFile[f] = static_cast<uint32_t>(large.size());
            large.push_back(f);
        }
    std::vector<FileShape> shapes(large.size());
    parallelFor(large.size(), [&](size_t i) {
        cancel_.check();
        shapes[i] = shapeOf(files[large[i]].path, files[large[i]].size, holes);
    });

    std::vector<uint32_t> contentOf(files.size(), kNoContent);
    firstChunk_ = cat_.nextChunk;
    for (size_t f : order) {
        contentOf[f] = static_cast<uint32_t>(cat_.contents.size());
        cat_.contents.push_back(Content {files[f].size, {}});
        Content& ct = cat_.contents.back();
        FileShape whole;
        if (small[f])
            whole.data.emplace_back(0, files[f].size);
        const FileShape& shape = small[f] ? whole : shapes[shapeOfFile[f]];
        auto addHole = [&](uint64_t len) {
            while (len > 0) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(len, 0xFFFFF000u));
                ct.pieces.push_back({0, 0, n});
                len -= n;
            }
        };
        uint64_t pos = 0, stored = 0;
        for (const auto& region : shape.data) {
            addHole(region.first - pos);
            uint64_t off = region.first;
            const uint64_t end = region.first + region.second;
            while (off < end) {
                if (jobs_.empty() || jobs_.back().plain >= kChunkTarget)
                    jobs_.emplace_back();
                Job& job = jobs_.back();
                const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(kChunkTarget - job.plain, end - off));
                ct.pieces.push_back({firstChunk_ + jobs_.size() - 1, job.plain, len});
                job.pieces.push_back({f, off, len, shape.exec});
                job.plain += len;
                off += len;
            }
            stored += region.second;
            pos = end;
        }
        addHole(files[f].size - pos);
        // Holes count as processed at once.
        progress_.add(files[f].size - stored);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Entry& e = scan_.entries[files[i].entry];
        if (files[i].size == 0)
            e.content = kNoContent;
        else
            e.content = contentOf[sameOf[i]];
    }
    // Duplicates count as processed at once.
    for (size_t i = 0; i < files.size(); ++i)
        if (sameOf[i] != i)
            progress_.add(files[i].size);
}

uint64_t Packer::estimateCatalogBlob() const
{
    // The catalog as it stands (entries and contents are final), compressed as it will be, plus a record for every
    // planned chunk, whose numbers compress poorly.
    const Buffer plain = serializeCatalog(cat_);
    const size_t bound = ZSTD_compressBound(plain.size());
    Buffer out(bound);
    const size_t n = ZSTD_compress(out.data(), bound, plain.data(), plain.size(), kCatalogZstdLevel);
    const uint64_t packed = ZSTD_isError(n) ? plain.size() : std::min<uint64_t>(n, plain.size());
    return packed + 1 + kSealOverhead + 36 * uint64_t(jobs_.size());
}

void Packer::write(VolumeWriter& writer, const std::function<void()>& beforeFirstAppend)
{
    auto& files = scan_.files;
    const auto& jobs = jobs_;
    const uint64_t firstChunk = firstChunk_;
    const CodeFilter filter = codeFilterFor(static_cast<uint16_t>(cat_.version));
    // The pipeline: workers read, compress and seal chunks; this thread appends them in order. Each worker holds a
    // plain chunk, its match finder's tables (a few MiB) and a sealed chunk: their number follows kPackMemory. Two more
    // sealed chunks may wait for the writer.
    const size_t byMemory = std::max<size_t>(1, kPackMemory / (3 * kChunkTarget));
    const unsigned nWorkers
        = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({workerCount(), jobs.size(), byMemory})));
    const size_t maxInFlight = nWorkers + 2;
    std::mutex m;
    std::condition_variable cv;
    size_t nextJob = 0;
    size_t inFlight = 0;
    int error = 0;
    bool stop = false;
    std::vector<std::unique_ptr<Buffer>> results(jobs.size());
    // Written blobs go back to the workers: fresh multi-MiB buffers cost a page fault per page every time.
    std::vector<std::unique_ptr<Buffer>> pool;

    auto worker = [&] {
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        Buffer plain;
        std::map<size_t, Fd> open; // the file a large file's chunks keep reading from
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] {
                    return stop || (nextJob < jobs.size() && inFlight < maxInFlight) || nextJob >= jobs.size();
                });
                if (stop || nextJob >= jobs.size())
                    break;
                i = nextJob++;
                ++inFlight;
            }
            try {
                const Job& job = jobs[i];
                plain.resize(job.plain);
                size_t pos = 0;
                uint64_t execBytes = 0;
                for (const auto& pc : job.pieces) {
                    auto it = open.find(pc.file);
                    if (it == open.end()) {
                        if (open.size() > 4)
                            open.clear();
                        Fd f(openSourceFile(files[pc.file].path));
                        if (!f)
                            fail(VNX_ERR_SOURCE_UNREADABLE);
                        it = open.emplace(pc.file, std::move(f)).first;
                    }
                    // A file that shrank since the scan cannot be packed as planned.
                    preadAll(it->second.fd, plain.data() + pos, pc.len, pc.off, VNX_ERR_SOURCE_UNREADABLE);
                    if (pc.exec || (pc.off == 0 && isExecutableStart(plain.data() + pos, pc.len)))
                        execBytes += pc.len;
                    pos += pc.len;
                    if (files[pc.file].size < kSmallFile)
                        open.erase(pc.file);
                }
                // Mostly machine code: the filter of the archive's version and matches down to 4 bytes pay there.
                const bool code = filter != CodeFilter::None && execBytes * 2 >= job.plain;
                std::unique_ptr<Buffer> blob;
                {
                    std::lock_guard<std::mutex> g(m);
                    if (!pool.empty()) {
                        blob = std::move(pool.back());
                        pool.pop_back();
                    }
                }
                if (!blob)
                    blob = std::make_unique<Buffer>();
                packChunk(filemark_, firstChunk + i, kChunkData, dataKey_, plain.data(), plain.size(), cctx, *blob,
                          code ? codeCompression(filter) : kDataCompression, true);
                std::lock_guard<std::mutex> g(m);
                results[i] = std::move(blob);
                cv.notify_all();
            } catch (const Failure& f) {
                std::lock_guard<std::mutex> g(m);
                if (!error)
                    error = f.code;
                stop = true;
                cv.notify_all();
            } catch (const std::bad_alloc&) {
                std::lock_guard<std::mutex> g(m);
                if (!error)
                    error = VNX_ERR_OUT_OF_MEMORY;
                stop = true;
                cv.notify_all();
            }
        }
        ZSTD_freeCCtx(cctx);
    };
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < nWorkers && !jobs.empty(); ++k)
        threads.emplace_back(worker);
    auto stopAll = [&](int code) {
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
            if (!error)
                error = code;
            cv.notify_all();
        }
        for (auto& t : threads)
            t.join();
        threads.clear();
    };
    try {
        for (size_t i = 0; i < jobs.size(); ++i) {
            std::unique_ptr<Buffer> blob;
            {
                std::unique_lock<std::mutex> g(m);
                while (!results[i] && !stop) {
                    cv.wait_for(g, std::chrono::milliseconds(50));
                    if (cancel_.requested()) {
                        g.unlock();
                        stopAll(VNX_ERR_CANCELLED);
                        g.lock();
                    }
                }
                if (stop && !results[i])
                    break;
                blob = std::move(results[i]);
            }
            if (i == 0 && beforeFirstAppend)
                beforeFirstAppend();
            ChunkRef ref;
            ref.plainSize = jobs[i].plain;
            ref.blobLen = static_cast<uint32_t>(blob->size());
            ref.extents = writer.append(blob->data(), blob->size());
            cat_.chunks[firstChunk + i] = std::move(ref);
            {
                std::lock_guard<std::mutex> g(m);
                pool.push_back(std::move(blob));
                --inFlight;
                cv.notify_all();
            }
            progress_.add(jobs[i].plain);
            if (cancel_.requested())
                stopAll(VNX_ERR_CANCELLED);
        }
    } catch (const Failure& f) {
        stopAll(f.code);
    } catch (const std::bad_alloc&) {
        stopAll(VNX_ERR_OUT_OF_MEMORY);
    }
    stopAll(0);
    if (error)
        fail(error);
    if (jobs.empty() && beforeFirstAppend)
        beforeFirstAppend();
    cat_.nextChunk = firstChunk + jobs.size();
}

void packFiles(ScanResult& scan, Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32],
               const SecretKey& dataKey, Progress& progress, const CancelFlag& cancel)
{
    Packer p(scan, cat, filemark, dataKey, progress, cancel);
    p.plan();
    p.write(writer);
}

std::string creatorBlob(const CREATORINFO* ci)
{
    if (!ci)
        return std::string();
    auto field = [](const char* p, size_t cap) {
        const void* z = std::memchr(p, 0, cap);
        return std::string(p, z ? static_cast<const char*>(z) - p : cap);
    };
    std::string s;
    for (const std::string& f :
         {field(ci->creatorOrg, 100), field(ci->creatorContact, 100), field(ci->creatorPhone, 100),
          field(ci->formatVersion, 100), std::to_string(ci->creatorValue), std::to_string(ci->creatorByte),
          field(ci->creatorRemark, 71)}) {
        s += f;
        s.push_back('\0');
    }
    return s;
}

} // namespace vnx
