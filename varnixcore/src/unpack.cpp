// Extraction: the plan of folders and files, the folders made in one pass, chunks decompressed in parallel and
// written into their files, files of deep folders moved into place at the end.
//
// Time and memory stay linear in the number of entries whatever the depth of the tree: a folder is known by its
// parent's index and its own name, the folder pass walks the tree once keeping a bounded chain of open folders, and
// workers look up a folder by walking down at most kStageDepth levels. Files below that depth are written in the
// output folder under temporary names and moved into their folders by a second walk.
#include "ops.h"

#include "format.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vnx {

namespace {

    constexpr uint32_t kStageDepth = 8;
    constexpr size_t kChainFds = 64; // open folders kept by a walk
    constexpr uint64_t kChunkMemory = 128u << 20; // decompression buffers of all workers together
    // Pieces of file contents that one extraction goes through (a content counted once per file that uses it): the
    // plan takes 32 bytes for each stored one.
    constexpr uint64_t kMaxPlannedPieces = 8000000;

    struct Folder
    {
        const Entry* e = nullptr;
        int32_t parent = -1; // index of the parent folder, -1 for the output folder
        uint32_t depth = 1;
        uint32_t end = 0; // one past the last folder of its subtree (folders are in preorder)
        dev_t dev = 0;
        ino_t ino = 0;
        bool made = false;
    };

    struct FileTask
    {
        const Entry* entry = nullptr;
        int32_t dir = -1; // index of its folder, -1 for the output folder itself
        int fd = -1;
        int dirfd = -1;
        uint32_t pieces = 0;
        uint32_t pending = 0;
        bool ownsDir = false;
        bool direct = false; // created under its own name (nothing was there)
        bool staged = false; // written in the output folder, moved into its folder at the end
        bool holes = false;
        bool failed = false;
        bool finished = false;
        bool placed = false;
    };

    struct Target
    {
        uint64_t chunk;
        uint32_t task;
        uint32_t chunkOff;
        uint64_t fileOff;
        uint32_t len;
    };

    // Opens (create: makes) one folder below an open one without following links. A link or file where a folder
    // belongs is replaced by the folder. The folder's identity is recorded when it is made and checked afterwards,
    // so a folder swapped for another by someone else is never written into.
    int openFolder(int parentFd, Folder& f, bool create)
    {
        const char* name = f.e->name.c_str();
        if (create && ::mkdirat(parentFd, name, 0755) != 0 && errno != EEXIST)
            return -1;
        int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && create && (errno == ELOOP || errno == ENOTDIR)) {
            ::unlinkat(parentFd, name, 0);
            if (::mkdirat(parentFd, name, 0755) != 0)
                return -1;
            fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0)
            return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0 || (!create && (st.st_dev != f.dev || st.st_ino != f.ino))) {
            ::close(fd);
            return -1;
        }
        if (create) {
            f.dev = st.st_dev;
            f.ino = st.st_ino;
            f.made = true;
        }
        return fd;
    }

    // Walks the folders in preorder from the output folder, keeping the chain of folders from there to the current
    // one. Only the lowest kChainFds folders of the chain stay open; an upper one is opened again through ".." on
    // the way back, and checked to be the folder that was made. Each step up or down costs one open.
    class FolderWalk
    {
    public:
        FolderWalk(int root, std::vector<Folder>& folders, bool create)
            : folders_(folders)
            , create_(create)
        {
            chain_.push_back({-1, root});
        }
        ~FolderWalk()
        {
            for (size_t i = 1; i < chain_.size(); ++i)
                if (chain_[i].fd >= 0)
                    ::close(chain_[i].fd);
        }
        // The open folder f (-1: the output folder), or -1 when it cannot be reached.
        int moveTo(int32_t f)
        {
            while (chain_.size() > 1 && !contains(chain_.back().folder, f))
                if (!up())
                    return -1;
            std::vector<int32_t> down;
            for (int32_t g = f; g != chain_.back().folder; g = folders_[size_t(g)].parent)
                down.push_back(g);
            for (auto it = down.rbegin(); it != down.rend(); ++it) {
                Folder& fo = folders_[size_t(*it)];
                if (!create_ && !fo.made)
                    return -1;
                const int fd = openFolder(chain_.back().fd, fo, create_);
                if (fd < 0)
                    return -1;
                chain_.push_back({*it, fd});
                if (chain_.size() > kChainFds + 1) {
                    Link& old = chain_[chain_.size() - 1 - kChainFds];
                    ::close(old.fd);
                    old.fd = -1;
                }
            }
            return chain_.back().fd;
        }

    private:
        struct Link
        {
            int32_t folder;
            int fd;
        };
        bool contains(int32_t a, int32_t f) const { return a < 0 || (f >= a && uint32_t(f) < folders_[size_t(a)].end); }
        bool up()
        {
            Link child = chain_.back();
            chain_.pop_back();
            Link& parent = chain_.back();
            bool ok = true;
            if (parent.fd < 0) {
                const int fd = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                struct stat st;
                const Folder& pf = folders_[size_t(parent.folder)];
                if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == pf.dev && st.st_ino == pf.ino) {
                    parent.fd = fd;
                } else {
                    if (fd >= 0)
                        ::close(fd);
                    ok = false;
                }
            }
            ::close(child.fd);
            if (!ok) {
                // The chain is broken: start again from the output folder.
                for (size_t i = 1; i < chain_.size(); ++i)
                    if (chain_[i].fd >= 0)
                        ::close(chain_[i].fd);
                chain_.resize(1);
            }
            return ok;
        }
        std::vector<Folder>& folders_;
        bool create_;
        std::vector<Link> chain_;
    };

    // Open folders of one worker, for files of folders at most kStageDepth deep: a folder missing here is opened
    // from its nearest open ancestor, walking down a few levels.
    class DirCache
    {
    public:
        DirCache(int root, const std::vector<Folder>& folders)
            : root_(root)
            , folders_(folders)
        {
        }
        ~DirCache() { clear(); }
        int get(int32_t dir)
        {
            if (dir < 0)
                return root_;
            auto it = fds_.find(dir);
            if (it != fds_.end())
                return it->second;
            if (fds_.size() >= 32)
                clear();
            std::vector<int32_t> down;
            int base = root_;
            for (int32_t g = dir; g >= 0; g = folders_[size_t(g)].parent) {
                auto c = fds_.find(g);
                if (c != fds_.end()) {
                    base = c->second;
                    break;
                }
                down.push_back(g);
            }
            for (auto d = down.rbegin(); d != down.rend(); ++d) {
                Folder f = folders_[size_t(*d)];
                const int fd = f.made ? openFolder(base, f, false) : -1;
                if (fd < 0)
                    return -1;
                fds_[*d] = fd;
                base = fd;
            }
            return base;
        }

    private:
        void clear()
        {
            for (auto& kv : fds_)
                ::close(kv.second);
            fds_.clear();
        }
        int root_;
        const std::vector<Folder>& folders_;
        std::unordered_map<int32_t, int> fds_;
    };

    // The temporary name of task i: in its folder while it replaces something, in the output folder when staged.
    std::string tempName(const std::string& prefix, size_t i)
    {
        char b[24];
        std::snprintf(b, sizeof b, "%zx.tmp", i);
        return prefix + b;
    }

    class Extraction
    {
    public:
        Extraction(int root, std::vector<Folder>& folders, std::vector<FileTask>& tasks)
            : root_(root)
            , folders_(folders)
            , tasks_(tasks)
            , prefix_(".vnx-" + randomHex(6) + "-")
        {
        }
        std::mutex& lockOf(size_t task) { return locks_[task % kLocks]; }

        // Creates the file (caller holds its lock): in its folder under its own name when nothing is there, else
        // under a temporary name that replaces the existing entry at the end; a staged file under a temporary name
        // in the output folder. Links are never followed.
        bool open(size_t i, DirCache& cache)
        {
            FileTask& t = tasks_[i];
            if (t.fd >= 0)
                return true;
            if (t.staged) {
                t.dirfd = root_;
                t.fd = ::openat(root_, tempName(prefix_, i).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                return t.fd >= 0;
            }
            const int dirfd = cache.get(t.dir);
            if (dirfd < 0)
                return false;
            // A file written from several chunks may be finished by another worker: it keeps its own folder handle.
            t.ownsDir = t.pieces > 1;
            t.dirfd = t.ownsDir ? ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0) : dirfd;
            if (t.dirfd < 0)
                return false;
            t.fd = ::openat(t.dirfd, t.entry->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (t.fd >= 0) {
                t.direct = true;
                return true;
            }
            if (errno != EEXIST)
                return false;
            t.fd = ::openat(t.dirfd, tempName(prefix_, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
            return t.fd >= 0;
        }

        // Sets size (holes), mode and time, and moves a temporary into place; an existing file or link of that name
        // is replaced, never followed. A staged file waits for place(). Returns 0 or an error number.
        int finish(size_t i)
        {
            FileTask& t = tasks_[i];
            int rc = 0;
            if (t.holes && ::ftruncate(t.fd, static_cast<off_t>(t.entry->size)) != 0)
                rc = VNX_ERR_WRITE_FAILED;
            ::fchmod(t.fd, t.entry->mode & 0777);
            struct timespec ts[2];
            ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(t.entry->mtime);
            ts[0].tv_nsec = ts[1].tv_nsec = 0;
            ::futimens(t.fd, ts);
            if (::close(t.fd) != 0)
                rc = VNX_ERR_WRITE_FAILED;
            t.fd = -1;
            const std::string written = t.direct ? t.entry->name : tempName(prefix_, i);
            if (rc == 0 && !t.direct && !t.staged)
                rc = moveInto(t.dirfd, written, t.dirfd, t.entry->name);
            if (rc != 0)
                ::unlinkat(t.dirfd, written.c_str(), 0);
            releaseDir(t);
            t.finished = true;
            if (rc != 0)
                t.failed = true;
            return rc;
        }

        // Makes the symbolic link e in the folder dirfd: under its name when nothing is there, else under a
        // temporary name moved over what has its name (a file or a link is replaced, never followed; a folder is
        // not). Returns 0 or an error number.
        int makeLink(int dirfd, const Entry& e, size_t i)
        {
            const char* name = e.name.c_str();
            if (::symlinkat(e.target.str().c_str(), dirfd, name) != 0) {
                if (errno != EEXIST)
                    return VNX_ERR_WRITE_FAILED;
                const std::string tmp = tempName(prefix_, i);
                if (::symlinkat(e.target.str().c_str(), dirfd, tmp.c_str()) != 0)
                    return VNX_ERR_WRITE_FAILED;
                const int rc = moveInto(dirfd, tmp, dirfd, e.name);
                if (rc != 0) {
                    ::unlinkat(dirfd, tmp.c_str(), 0);
                    return rc;
                }
            }
            struct timespec ts[2];
            ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(e.mtime);
            ts[0].tv_nsec = ts[1].tv_nsec = 0;
            ::utimensat(dirfd, name, ts, AT_SYMLINK_NOFOLLOW);
            return 0;
        }

        // Gives up a file: whatever was written of it is removed.
        void drop(size_t i)
        {
            FileTask& t = tasks_[i];
            if (t.fd >= 0) {
                ::close(t.fd);
                t.fd = -1;
                ::unlinkat(t.dirfd, (t.direct ? t.entry->name : tempName(prefix_, i)).c_str(), 0);
            } else if (t.staged && t.finished && !t.placed && !t.failed) {
                ::unlinkat(root_, tempName(prefix_, i).c_str(), 0);
            }
            releaseDir(t);
            t.failed = true;
        }

        // Moves the finished staged files into their folders, walking the folders once in order. Returns the first
        // error number (0 when all were placed).
        int place()
        {
            std::vector<size_t> staged;
            for (size_t i = 0; i < tasks_.size(); ++i)
                if (tasks_[i].staged && tasks_[i].finished && !tasks_[i].failed)
                    staged.push_back(i);
            std::stable_sort(staged.begin(), staged.end(),
                             [&](size_t a, size_t b) { return tasks_[a].dir < tasks_[b].dir; });
            FolderWalk walk(root_, folders_, false);
            int first = 0;
            for (size_t i : staged) {
                FileTask& t = tasks_[i];
                const int dirfd = walk.moveTo(t.dir);
                const std::string tmp = tempName(prefix_, i);
                const int rc = dirfd < 0 ? VNX_ERR_WRITE_FAILED : moveInto(root_, tmp, dirfd, t.entry->name);
                if (rc != 0) {
                    ::unlinkat(root_, tmp.c_str(), 0);
                    t.failed = true;
                    if (!first)
                        first = rc;
                    continue;
                }
                t.placed = true;
            }
            return first;
        }

    private:
        static constexpr size_t kLocks = 256;
        static int moveInto(int fromDir, const std::string& from, int toDir, const std::string& to)
        {
            if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0)
                return 0;
            return (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) ? VNX_ERR_TARGET_EXISTS
                                                                              : VNX_ERR_WRITE_FAILED;
        }
        void releaseDir(FileTask& t)
        {
            if (t.ownsDir && t.dirfd >= 0)
                ::close(t.dirfd);
            t.ownsDir = false;
            t.dirfd = -1;
        }
        int root_;
        std::vector<Folder>& folders_;
        std::vector<FileTask>& tasks_;
        std::string prefix_;
        std::mutex locks_[kLocks];
    };

    void mkdirs(const std::string& path)
    {
        std::string cur;
        size_t pos = 0;
        while (pos <= path.size()) {
            const size_t next = path.find('/', pos);
            cur = path.substr(0, next == std::string::npos ? path.size() : next);
            if (!cur.empty())
                ::mkdir(cur.c_str(), 0755);
            if (next == std::string::npos)
                break;
            pos = next + 1;
        }
    }

    bool diskFullErrno()
    {
        return errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    }

} // namespace

void unpackArchive(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    const std::vector<std::string> outs = pathsOf(v, 1000, true);
    const std::string outDir = outs[0];
    if (outDir.empty() || v->idListSize < 1 || !v->idList)
        fail(VNX_ERR_BAD_ARGUMENT);
    const CancelFlag cancel(v->auxBuffer8);
    Progress progress(v);

    Archive a;
    a.open(path, password, true);
    cancel.check();
    const Catalog& cat = a.catalog();
    const size_t n = cat.entries.size();

    // Children of every folder, in id order: slot 0 for the root, slot i + 1 for entry i.
    std::vector<uint32_t> childStart(n + 2, 0), childList(n);
    {
        std::vector<uint32_t> parentSlot(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = cat.entries[i].parent;
            parentSlot[i] = p == 0 ? 0 : static_cast<uint32_t>(cat.find(p) - cat.entries.data()) + 1;
            ++childStart[parentSlot[i] + 1];
        }
        for (size_t s = 1; s < childStart.size(); ++s)
            childStart[s] += childStart[s - 1];
        std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
        for (size_t i = 0; i < n; ++i)
            childList[fill[parentSlot[i]]++] = static_cast<uint32_t>(i);
    }

    std::vector<const Entry*> roots;
    bool all = false;
    for (int32_t i = 0; i < v->idListSize; ++i)
        if (v->idList[i] == 0)
            all = true;
    if (all) {
        for (uint32_t k = childStart[0]; k < childStart[1]; ++k)
            roots.push_back(&cat.entries[childList[k]]);
    } else {
        for (int32_t i = 0; i < v->idListSize; ++i) {
            const Entry* e = cat.find(v->idList[i]);
            if (!e)
                fail(VNX_ERR_ID_NOT_FOUND);
            if (std::find(roots.begin(), roots.end(), e) == roots.end())
                roots.push_back(e);
        }
    }

    // The plan: folders in preorder and the files in them. An entry whose name extraction cannot hold is skipped
    // with everything below it, and so is an entry whose name another entry of the same folder had already.
    bool badName = false, duplicate = false;
    std::vector<Folder> folders;
    std::vector<FileTask> tasks;
    struct LinkTask
    {
        const Entry* entry;
        int32_t dir;
    };
    std::vector<LinkTask> links;
    struct Walk
    {
        const Entry* e;
        int32_t dir;
    };
    std::vector<Walk> stack;
    std::unordered_set<std::string_view> seen;
    auto pushLevel = [&](const std::vector<const Entry*>& level, int32_t dir) {
        seen.clear();
        std::vector<const Entry*> keep;
        for (const Entry* e : level) {
            if (!validEntryName(e->name)) {
                badName = true;
                continue;
            }
            if (!seen.insert(e->name).second) {
                duplicate = true;
                continue;
            }
            keep.push_back(e);
        }
        for (auto it = keep.rbegin(); it != keep.rend(); ++it)
            stack.push_back({*it, dir});
    };
    pushLevel(roots, -1);
    std::vector<const Entry*> level;
    // What each content holds, worked out once: many files may share one content.
    struct ContentSum
    {
        uint64_t stored = 0; // bytes in pieces that are not holes
        uint64_t pieces = 0;
        bool known = false;
    };
    std::vector<ContentSum> sums(cat.contents.size());
    auto sumOf = [&](uint32_t c) -> const ContentSum& {
        ContentSum& s = sums[c];
        if (!s.known) {
            for (const auto& p : cat.contents[c].pieces)
                if (!p.hole())
                    s.stored += p.len;
            s.pieces = cat.contents[c].pieces.size();
            s.known = true;
        }
        return s;
    };
    // Sums that stop at 2^64 - 1: files sharing a content count it each time, so a crafted archive could wrap them.
    auto add = [](uint64_t& sum, uint64_t n) { sum = n > UINT64_MAX - sum ? UINT64_MAX : sum + n; };
    uint64_t total = 0, holeBytes = 0, allocate = 0, pieces = 0;
    mkdirs(outDir);
    struct statvfs fs;
    const bool haveFs = ::statvfs(outDir.c_str(), &fs) == 0 && fs.f_blocks > 0;
    const uint64_t block = haveFs && fs.f_frsize ? fs.f_frsize : 4096;
    uint64_t available = haveFs ? uint64_t(fs.f_bavail) * block : 0;
    // The tests' small disk (test build only).
    const bool givenSpace = testFreeSpace(&available);
    while (!stack.empty()) {
        const Walk w = stack.back();
        stack.pop_back();
        if (w.e->type == kFolder) {
            Folder f;
            f.e = w.e;
            f.parent = w.dir;
            f.depth = w.dir < 0 ? 1 : folders[size_t(w.dir)].depth + 1;
            folders.push_back(f);
            const int32_t index = static_cast<int32_t>(folders.size() - 1);
            const size_t slot = static_cast<size_t>(w.e - cat.entries.data()) + 1;
            level.clear();
            for (uint32_t k = childStart[slot]; k < childStart[slot + 1]; ++k)
                level.push_back(&cat.entries[childList[k]]);
            pushLevel(level, index);
        } else if (w.e->type == kLink) {
            links.push_back({w.e, w.dir});
        } else {
            FileTask t;
            t.entry = w.e;
            t.dir = w.dir;
            t.staged = w.dir >= 0 && folders[size_t(w.dir)].depth > kStageDepth;
            add(total, w.e->size);
            uint64_t stored = w.e->size;
            if (w.e->content != kNoContent) {
                const ContentSum& cs = sumOf(w.e->content);
                stored = cs.stored;
                t.holes = stored != w.e->size;
                add(pieces, cs.pieces);
            }
            add(holeBytes, w.e->size - stored);
            add(allocate, stored / block * block + (stored % block ? block : 0));
            tasks.push_back(t);
        }
    }
    for (size_t i = folders.size(); i-- > 0;) {
        folders[i].end = std::max<uint32_t>(folders[i].end, static_cast<uint32_t>(i + 1));
        if (folders[i].parent >= 0) {
            Folder& p = folders[size_t(folders[i].parent)];
            p.end = std::max(p.end, folders[i].end);
        }
    }
    // Refused before anything is made: a plan beyond the reader limit (files sharing a content of many pieces go
    // through them each), files that declare more than the whole file system holds, holes included (sparse files
    // take no room, but whoever reads them later reads every byte), and stored bytes beyond the free space.
    if (pieces > kMaxPlannedPieces)
        fail(VNX_ERR_OUT_OF_MEMORY);
    if (haveFs && total > uint64_t(fs.f_blocks) * block)
        fail(VNX_ERR_WRITE_FAILED);
    add(allocate, folders.size() * block);
    if ((haveFs || givenSpace) && allocate > available)
        fail(VNX_ERR_WRITE_FAILED);
    progress.setTotal(total);
    Fd root(::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        fail(VNX_ERR_WRITE_FAILED);

    int firstError = 0;
    std::mutex errMutex;
    auto note = [&](int code) {
        std::lock_guard<std::mutex> g(errMutex);
        if (!firstError)
            firstError = code;
    };
    {
        FolderWalk walk(root.fd, folders, true);
        for (size_t i = 0; i < folders.size(); ++i)
            if (walk.moveTo(static_cast<int32_t>(i)) < 0)
                note(VNX_ERR_WRITE_FAILED);
    }

    // Chunk jobs: which byte ranges of each chunk go to which file.
    std::vector<Target> targets;
    for (size_t i = 0; i < tasks.size(); ++i) {
        FileTask& t = tasks[i];
        if (t.entry->content == kNoContent)
            continue;
        uint64_t off = 0;
        for (const auto& p : cat.contents[t.entry->content].pieces) {
            if (!p.hole()) {
                targets.push_back({p.chunk, static_cast<uint32_t>(i), p.off, off, p.len});
                ++t.pending;
                ++t.pieces;
            }
            off += p.len;
        }
    }
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target& x, const Target& y) { return x.chunk < y.chunk; });
    std::vector<size_t> order; // where each chunk's targets start
    uint32_t largest = 0;
    for (size_t k = 0; k < targets.size(); ++k) {
        if (k == 0 || targets[k].chunk != targets[k - 1].chunk) {
            order.push_back(k);
            largest = std::max(largest, cat.chunks.at(targets[k].chunk).plainSize);
        }
    }
    order.push_back(targets.size());
    progress.add(holeBytes);

    Extraction x(root.fd, folders, tasks);
    // Files without stored bytes (empty, or nothing but holes) need no chunk.
    {
        DirCache mainCache(root.fd, folders);
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (tasks[i].pending != 0)
                continue;
            if (!x.open(i, mainCache)) {
                x.drop(i);
                note(VNX_ERR_WRITE_FAILED);
                continue;
            }
            const int rc = x.finish(i);
            if (rc)
                note(rc);
        }
    }

    std::atomic<size_t> next {0};
    std::atomic<bool> cancelled {false}, diskFull {false};
    const size_t chunks = order.size() - 1;
    auto worker = [&] {
        ZSTD_DCtx* dctx = ZSTD_createDCtx();
        DirCache cache(root.fd, folders);
        Buffer blob, plain;
        for (;;) {
            if (cancel.requested()) {
                cancelled = true;
                break;
            }
            if (diskFull.load())
                break;
            const size_t c = next.fetch_add(1);
            if (c >= chunks)
                break;
            const uint64_t no = targets[order[c]].chunk;
            int chunkErr = 0;
            try {
                const ChunkRef& ref = cat.chunks.at(no);
                a.readExtents(ref.extents, ref.blobLen, blob);
                if (!unpackChunk(a.header().filemark, no, kChunkData, a.dataKey(), blob, ref.plainSize, dctx, plain))
                    chunkErr = VNX_ERR_CHUNK_AUTH;
            } catch (const Failure& f) {
                chunkErr = f.code;
            } catch (const std::bad_alloc&) {
                chunkErr = VNX_ERR_OUT_OF_MEMORY;
            }
            for (size_t k = order[c]; k < order[c + 1]; ++k) {
                const Target& tg = targets[k];
                FileTask& t = tasks[tg.task];
                std::lock_guard<std::mutex> g(x.lockOf(tg.task));
                if (t.failed || t.finished)
                    continue;
                int rc = chunkErr;
                if (!rc) {
                    if (!x.open(tg.task, cache)) {
                        rc = VNX_ERR_WRITE_FAILED;
                    } else {
                        try {
                            pwriteAll(t.fd, plain.data() + tg.chunkOff, tg.len, tg.fileOff);
                        } catch (const Failure& f) {
                            rc = f.code;
                            if (diskFullErrno())
                                diskFull = true;
                        }
                    }
                }
                if (rc) {
                    x.drop(tg.task);
                    note(rc);
                    continue;
                }
                progress.add(tg.len);
                if (--t.pending == 0) {
                    rc = x.finish(tg.task);
                    if (rc)
                        note(rc);
                }
            }
        }
        ZSTD_freeDCtx(dctx);
    };
    // Each worker holds a compressed and a plain chunk: their number follows the largest chunk.
    const size_t byMemory = std::max<size_t>(1, kChunkMemory / (2 * std::max<uint64_t>(largest, 1)));
    const unsigned nThreads
        = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({workerCount(), chunks, byMemory})));
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < nThreads; ++k)
        threads.emplace_back(worker);
    worker();
    for (auto& th : threads)
        th.join();
    const bool stopped = cancelled || cancel.requested() || diskFull;
    if (!stopped) {
        const int rc = x.place();
        if (rc)
            note(rc);
    }
    // Symbolic links come last, when every file is in place, each in its folder reached without following links:
    // nothing is ever written through one, whatever it points at.
    if (!stopped && !links.empty()) {
        std::stable_sort(links.begin(), links.end(),
                         [](const LinkTask& a, const LinkTask& b) { return a.dir < b.dir; });
        FolderWalk walk(root.fd, folders, false);
        for (size_t i = 0; i < links.size(); ++i) {
            const int dirfd = walk.moveTo(links[i].dir);
            const int rc = dirfd < 0 ? VNX_ERR_WRITE_FAILED : x.makeLink(dirfd, *links[i].entry, tasks.size() + i);
            if (rc)
                note(rc);
        }
    }
    // Files left unfinished (cancel, full disk) lose their temporaries.
    for (size_t i = 0; i < tasks.size(); ++i)
        if (!tasks[i].finished || (tasks[i].staged && !tasks[i].placed))
            x.drop(i);
    fillLog(v, VNX_OP_UNPACK, a.header().filemark, path);
    if (cancelled || cancel.requested())
        fail(VNX_ERR_CANCELLED);
    if (firstError)
        fail(firstError);
    if (badName)
        fail(VNX_ERR_INVALID_NAME);
    if (duplicate)
        fail(VNX_ERR_NAME_CONFLICT);
    progress.finish();
}

} // namespace vnx
