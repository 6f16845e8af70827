#include "ops.h"

#include "format.h"
#include "pack.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace vnx {

std::string archivePathOf(const VARIABLES* v)
{
    const std::string p = readText(v->vnxFileUrl, 1000);
    if (p.empty())
        fail(VNX_ERR_BAD_ARGUMENT);
    return p;
}

std::string passwordOf(const VARIABLES* v)
{
    if (!v->Passwords || v->passwordsSize <= 0)
        fail(VNX_ERR_BAD_ARGUMENT);
    return readText(v->Passwords, static_cast<size_t>(v->passwordsSize));
}

std::vector<std::string> pathsOf(const VARIABLES* v, size_t cap, bool atLeastOne)
{
    if (v->pathListSize < 0 || (v->pathListSize > 0 && !v->pathList) || (atLeastOne && v->pathListSize < 1))
        fail(VNX_ERR_BAD_ARGUMENT);
    std::vector<std::string> r;
    for (int32_t i = 0; i < v->pathListSize; ++i)
        r.push_back(readText(v->pathList[i], cap));
    return r;
}

void fillLog(VARIABLES* v, int type, const uint8_t filemark[32], const std::string& path)
{
    if (!v->log)
        return;
    v->log->type = type;
    std::memcpy(v->log->consistencyMark, filemark, 32);
    copyText(v->log->fileName, sizeof v->log->fileName, baseName(path));
    v->log->datetime = static_cast<int64_t>(std::time(nullptr));
}

void createArchive(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    const std::vector<std::string> inputs = pathsOf(v, 1000, true);
    if (v->rule != RuleNone && v->rule != RuleRestricted && v->rule != RuleViewOnly)
        fail(VNX_ERR_BAD_ARGUMENT);
    const uint64_t packSize = v->packHeader ? v->packHeader->packSize : 0;
    if (packSize != 0 && packSize < kMinPackSize)
        fail(VNX_ERR_BAD_ARGUMENT);
    if (v->creatorInfo) {
        // Every creator text must end inside its field.
        const CREATORINFO* ci = v->creatorInfo;
        readText(ci->creatorOrg, 100);
        readText(ci->creatorContact, 100);
        readText(ci->creatorPhone, 100);
        readText(ci->formatVersion, 100);
        readText(ci->creatorRemark, 71);
    }
    if (pathExists(path))
        fail(VNX_ERR_TARGET_EXISTS);
    const CancelFlag cancel(v->auxBuffer8);
    Progress progress(v);

    VolumeHeader h;
    h.rule = v->rule;
    h.kdf = defaultKdfParams();
    randombytes_buf(h.filemark, sizeof h.filemark);
    randombytes_buf(h.salt, sizeof h.salt);
    h.packSize = packSize;
    SecretKey kek, dataKey;
    randombytes_buf(dataKey.data(), kKeySize);
    // The key derivation takes a good part of a second: it runs while the sources are walked.
    auto derived = std::async(std::launch::async, [&] { deriveKek(password, h.salt, h.kdf, kek); });

    ScanResult scan;
    uint32_t nextId = 1;
    scanSources(inputs, 0, {}, nextId, scan, cancel);
    progress.setTotal(scan.totalBytes);
    derived.get();
    cancel.check();

    VolumeWriter writer(path, h, kek, dataKey);
    writer.startNew(1, false);
    Catalog cat;
    cat.creator = creatorBlob(v->creatorInfo);
    packFiles(scan, cat, writer, h.filemark, dataKey, progress, cancel);
    cat.entries = std::move(scan.entries);
    cat.nextId = nextId;
    Commit c;
    c.generation = 1;
    writeCatalog(cat, writer, h.filemark, dataKey, c);
    // A new archive has its first commit in both slots, so a damaged slot does not lose it.
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> slot = sealSlot(c, k, h.filemark, dataKey);
        writer.writeAt(1, slot.data(), slot.size(), kHeaderSize + static_cast<uint64_t>(k) * kSlotSize);
    }
    cancel.check();
    writer.syncAll();
    crashPoint("create.before_place");
    cancel.check();
    writer.placeNew();
    fillLog(v, VNX_OP_CREATE, h.filemark, path);
    progress.finish();
}

namespace {

    // Opens (and with create, makes) the folder chain below root without following links. A link or file where a
    // folder belongs is replaced by the folder. Returns -1 on failure.
    int openDirChain(int root, const std::vector<std::string>& comps, bool create)
    {
        int cur = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
        for (const auto& c : comps) {
            if (cur < 0)
                return -1;
            int next = ::openat(cur, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && create) {
                if (errno == ELOOP || errno == ENOTDIR)
                    ::unlinkat(cur, c.c_str(), 0);
                if (::mkdirat(cur, c.c_str(), 0755) != 0 && errno != EEXIST) {
                    ::close(cur);
                    return -1;
                }
                next = ::openat(cur, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            ::close(cur);
            cur = next;
        }
        return cur;
    }

    struct FileTask
    {
        const Entry* entry = nullptr;
        int dir = -1; // index of its folder in the plan, -1 for the output folder itself
        std::mutex m;
        int fd = -1;
        int dirfd = -1;
        bool ownsDir = false;
        bool direct = false; // created under its own name (nothing was there)
        std::string tmp;
        uint32_t pieces = 0;
        uint32_t pending = 0;
        bool failed = false;
        bool finished = false;
    };

    struct Target
    {
        FileTask* file;
        uint64_t fileOff;
        uint32_t chunkOff;
        uint32_t len;
    };

    // Open folders of one worker, so that files of the same folder do not walk the chain again.
    class DirCache
    {
    public:
        DirCache(int root, const std::vector<std::vector<std::string>>& dirs)
            : root_(root)
            , dirs_(dirs)
        {
        }
        ~DirCache() { clear(); }
        int get(int dir)
        {
            if (dir < 0)
                return root_;
            auto it = fds_.find(dir);
            if (it != fds_.end())
                return it->second;
            if (fds_.size() >= 16)
                clear();
            const int fd = openDirChain(root_, dirs_[static_cast<size_t>(dir)], false);
            if (fd >= 0)
                fds_[dir] = fd;
            return fd;
        }

    private:
        void clear()
        {
            for (auto& kv : fds_)
                ::close(kv.second);
            fds_.clear();
        }
        int root_;
        const std::vector<std::vector<std::string>>& dirs_;
        std::unordered_map<int, int> fds_;
    };

    // Creates the file in its folder (caller holds the task's mutex): under its own name when nothing is there,
    // else under a temporary name that replaces the existing entry at the end. Links are never followed.
    bool openTask(FileTask& t, DirCache& cache)
    {
        if (t.fd >= 0)
            return true;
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
        t.tmp = ".vnx-" + randomHex(8) + ".tmp";
        t.fd = ::openat(t.dirfd, t.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return t.fd >= 0;
    }

    void releaseDir(FileTask& t)
    {
        if (t.ownsDir && t.dirfd >= 0)
            ::close(t.dirfd);
        t.dirfd = -1;
    }

    // Sets mode and time, and moves a temporary into place; an existing file or link of that name is replaced,
    // never followed. Returns 0 or an error number.
    int finishTask(FileTask& t)
    {
        int rc = 0;
        ::fchmod(t.fd, t.entry->mode & 0777);
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(t.entry->mtime);
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        ::futimens(t.fd, ts);
        if (::close(t.fd) != 0)
            rc = VNX_ERR_WRITE_FAILED;
        t.fd = -1;
        const std::string& written = t.direct ? t.entry->name : t.tmp;
        if (rc == 0 && !t.direct && ::renameat(t.dirfd, t.tmp.c_str(), t.dirfd, t.entry->name.c_str()) != 0)
            rc = (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) ? VNX_ERR_TARGET_EXISTS
                                                                            : VNX_ERR_WRITE_FAILED;
        if (rc != 0)
            ::unlinkat(t.dirfd, written.c_str(), 0);
        releaseDir(t);
        t.finished = true;
        return rc;
    }

    // Gives up a file: whatever was written of it is removed.
    void dropTask(FileTask& t)
    {
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
            ::unlinkat(t.dirfd, (t.direct ? t.entry->name : t.tmp).c_str(), 0);
        }
        releaseDir(t);
        t.failed = true;
    }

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

    std::unordered_map<uint32_t, std::vector<const Entry*>> children;
    for (const auto& e : cat.entries)
        children[e.parent].push_back(&e);

    std::vector<const Entry*> roots;
    bool all = false;
    for (int32_t i = 0; i < v->idListSize; ++i)
        if (v->idList[i] == 0)
            all = true;
    if (all) {
        roots = children[0];
    } else {
        for (int32_t i = 0; i < v->idListSize; ++i) {
            const Entry* e = cat.find(v->idList[i]);
            if (!e)
                fail(VNX_ERR_ID_NOT_FOUND);
            if (std::find(roots.begin(), roots.end(), e) == roots.end())
                roots.push_back(e);
        }
    }

    // The plan: folders to make and files to write, each placed by a chain of validated names below the output
    // folder. An entry with a name extraction cannot hold is skipped with everything below it.
    bool badName = false;
    std::vector<std::vector<std::string>> dirs;
    std::vector<std::unique_ptr<FileTask>> tasks;
    uint64_t total = 0;
    struct Walk
    {
        const Entry* e;
        std::vector<std::string> parentDirs;
        int dir;
    };
    std::vector<Walk> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, {}, -1});
    while (!stack.empty()) {
        Walk w = std::move(stack.back());
        stack.pop_back();
        if (!validEntryName(w.e->name)) {
            badName = true;
            continue;
        }
        if (w.e->type == kFolder) {
            std::vector<std::string> d = w.parentDirs;
            d.push_back(w.e->name);
            dirs.push_back(d);
            const int index = static_cast<int>(dirs.size() - 1);
            const auto& ch = children[w.e->id];
            for (auto it = ch.rbegin(); it != ch.rend(); ++it)
                stack.push_back({*it, d, index});
        } else {
            auto t = std::make_unique<FileTask>();
            t->entry = w.e;
            t->dir = w.dir;
            total += w.e->size;
            tasks.push_back(std::move(t));
        }
    }
    progress.setTotal(total);

    mkdirs(outDir);
    Fd root(::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        fail(VNX_ERR_WRITE_FAILED);

    int firstError = 0;
    auto note = [&](int code) {
        if (!firstError)
            firstError = code;
    };
    for (const auto& d : dirs) {
        const int fd = openDirChain(root.fd, d, true);
        if (fd < 0)
            note(VNX_ERR_WRITE_FAILED);
        else
            ::close(fd);
    }

    // Chunk jobs: which byte ranges of each chunk go to which file.
    std::map<uint64_t, std::vector<Target>> jobs;
    for (auto& t : tasks) {
        const Entry* e = t->entry;
        if (e->content == kNoContent)
            continue;
        uint64_t off = 0;
        for (const auto& p : cat.contents[e->content].pieces) {
            jobs[p.chunk].push_back({t.get(), off, p.off, p.len});
            off += p.len;
            ++t->pending;
            ++t->pieces;
        }
    }
    // Empty files need no chunk.
    DirCache mainCache(root.fd, dirs);
    for (auto& t : tasks) {
        if (t->pending != 0)
            continue;
        if (!openTask(*t, mainCache)) {
            dropTask(*t);
            note(VNX_ERR_WRITE_FAILED);
            continue;
        }
        const int rc = finishTask(*t);
        if (rc)
            note(rc);
    }

    std::vector<std::pair<uint64_t, std::vector<Target>*>> order;
    for (auto& kv : jobs)
        order.emplace_back(kv.first, &kv.second);
    std::atomic<size_t> next {0};
    std::atomic<bool> cancelled {false};
    std::mutex errMutex;
    auto worker = [&] {
        ZSTD_DCtx* dctx = ZSTD_createDCtx();
        DirCache cache(root.fd, dirs);
        Buffer blob, plain;
        for (;;) {
            if (cancel.requested()) {
                cancelled = true;
                break;
            }
            const size_t i = next.fetch_add(1);
            if (i >= order.size())
                break;
            const uint64_t no = order[i].first;
            auto& targets = *order[i].second;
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
            for (const auto& tg : targets) {
                FileTask& t = *tg.file;
                std::lock_guard<std::mutex> g(t.m);
                if (t.failed || t.finished)
                    continue;
                int rc = chunkErr;
                if (!rc) {
                    if (!openTask(t, cache)) {
                        rc = VNX_ERR_WRITE_FAILED;
                    } else {
                        try {
                            pwriteAll(t.fd, plain.data() + tg.chunkOff, tg.len, tg.fileOff);
                        } catch (const Failure& f) {
                            rc = f.code;
                        }
                    }
                }
                if (rc) {
                    dropTask(t);
                    std::lock_guard<std::mutex> eg(errMutex);
                    note(rc);
                    continue;
                }
                progress.add(tg.len);
                if (--t.pending == 0) {
                    rc = finishTask(t);
                    if (rc) {
                        std::lock_guard<std::mutex> eg(errMutex);
                        note(rc);
                    }
                }
            }
        }
        ZSTD_freeDCtx(dctx);
    };
    const unsigned n = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workerCount(), order.size())));
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < n; ++k)
        threads.emplace_back(worker);
    worker();
    for (auto& th : threads)
        th.join();
    // Files left unfinished (cancel) lose their temporaries.
    for (auto& t : tasks)
        if (!t->finished)
            dropTask(*t);
    fillLog(v, VNX_OP_UNPACK, a.header().filemark, path);
    if (cancelled || cancel.requested())
        fail(VNX_ERR_CANCELLED);
    if (firstError)
        fail(firstError);
    if (badName)
        fail(VNX_ERR_INVALID_NAME);
    progress.finish();
}

namespace {
    struct CatalogSlot
    {
        CATALOG cat;
        std::vector<CATALOGENTRY> entries;
    };
    thread_local std::unique_ptr<CatalogSlot> tCatalog;
} // namespace

CATALOG* browseCatalog(VARIABLES* v)
{
    tCatalog.reset();
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    uint32_t folder = 0;
    if (v->idListSize >= 1 && v->idList)
        folder = v->idList[0];
    Archive a;
    a.open(path, password, true, false);
    const Catalog& cat = a.catalog();
    auto slot = std::make_unique<CatalogSlot>();
    std::memset(&slot->cat, 0, sizeof slot->cat);
    slot->cat.ID = folder;
    if (folder != 0) {
        const Entry* f = cat.find(folder);
        if (!f || f->type != kFolder)
            fail(VNX_ERR_ID_NOT_FOUND);
        slot->cat.FID = f->parent;
        copyText(slot->cat.name, sizeof slot->cat.name, f->name);
        slot->cat.time = f->mtime;
    }
    for (const auto& e : cat.entries) {
        if (e.parent != folder)
            continue;
        CATALOGENTRY ce;
        std::memset(&ce, 0, sizeof ce);
        ce.ID = e.id;
        ce.FID = e.parent;
        ce.type = e.type == kFolder ? 0 : 1;
        copyText(ce.name, sizeof ce.name, e.name);
        ce.byteslength = e.size;
        const uint64_t t = static_cast<uint64_t>(e.mtime);
        for (int i = 0; i < 8; ++i)
            ce.time[i] = static_cast<uint8_t>(t >> (8 * i));
        slot->cat.byteslength += e.size;
        slot->entries.push_back(ce);
    }
    slot->cat.CatalogList = slot->entries.empty() ? nullptr : slot->entries.data();
    slot->cat.CatalogListSize = static_cast<int32_t>(slot->entries.size());
    fillLog(v, VNX_OP_BROWSE, a.header().filemark, path);
    tCatalog = std::move(slot);
    return &tCatalog->cat;
}

void getRule(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    std::vector<uint8_t> raw;
    const VolumeHeader h = readVolumeHeader(path, &raw);
    SecretKey kek, dataKey;
    deriveKek(password, h.salt, h.kdf, kek);
    unwrapDataKey(raw.data(), kek, dataKey);
    v->rule = h.rule;
    if (v->packHeader)
        std::memcpy(v->packHeader->filemark, h.filemark, 32);
    fillLog(v, VNX_OP_GETRULE, h.filemark, path);
}

} // namespace vnx
