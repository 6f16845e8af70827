// Edits of an existing archive: insert, rename and delete, and the recovery of an interrupted delete.
//
// Insert and rename append new chunks and a new catalog after the committed end and then write a commit record
// into the free one of the two slots of the first volume; until that write the previous commit stays current.
// Delete rewrites the volumes holding deleted or stale data into temporary files, writes a journal naming the
// swaps and the commit record to write, and then swaps; an interrupted swap is completed from the journal by the
// next open.
#include "ops.h"

#include "catalog.h"
#include "format.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vnx {

namespace {

    struct EditSession
    {
        ArchiveLock writer;
        Archive a;
        std::string path;

        void open(const std::string& p, const std::string& password)
        {
            path = p;
            // The writer lock comes first: it keeps every other writer out for the whole edit.
            writer.acquire(p, ArchiveLock::Writer);
            a.open(p, password, true, false, true);
            cleanStaleTemps(p, true);
        }
    };

    // Writes the commit record into both slots of the first volume: first the free one (the commit), then the
    // other, so that afterwards one damaged slot still leaves the newest state. A crash between the two leaves the
    // new commit in the free slot and the previous one in the other: the higher generation wins.
    void writeCommit(Archive& a, const Commit& c, const std::string& stepPrefix)
    {
        Fd f(::open(a.path().c_str(), O_RDWR | O_CLOEXEC));
        if (!f)
            fail(VNX_ERR_WRITE_FAILED);
        crashPoint(stepPrefix, ".before_commit");
        const int first = 1 - a.currentSlot();
        for (int slot : {first, 1 - first}) {
            const std::vector<uint8_t> bytes = sealSlot(c, slot, a.header().filemark, a.dataKey());
            const uint64_t off = kHeaderSize + static_cast<uint64_t>(slot) * kSlotSize;
            if (testCrashWanted(stepPrefix, slot == first ? ".torn_commit" : ".torn_second_slot")) {
                // Test hook: half a commit record reaches the disk.
                pwriteAll(f.fd, bytes.data(), bytes.size() / 2, off);
                ::fsync(f.fd);
                _exit(86);
            }
            pwriteAll(f.fd, bytes.data(), bytes.size(), off);
            fsyncOrFail(f.fd);
            if (slot == first)
                crashPoint(stepPrefix, ".after_first_slot");
        }
        crashPoint(stepPrefix, ".after_commit");
    }

    struct Area
    {
        uint64_t off = 0;
        uint32_t len = 0;
    };

    // A single volume whose catalog has outgrown its area would hold both catalog copies at its end, where one cut
    // tail takes both. The area then grows over the chunks behind it: they are copied verbatim to the end (a
    // chunk's seal binds its number, not its place) and the catalog names their new places. Their old places are
    // only overwritten after the commit (see fillArea). Returns the grown area, or none when it cannot grow.
    Area moveChunksBehindArea(Catalog& cat, VolumeWriter& w, const Commit& c, uint64_t blobLen)
    {
        const uint32_t want = catalogAreaFor(blobLen, 0);
        if (w.packSize() != 0 || w.lastVolume() != 1 || c.volumeCount != 1 || want == 0)
            return {};
        const uint64_t off = c.areaLength ? c.areaOffset : kDataStart;
        const uint64_t oldEnd = off + c.areaLength;
        uint64_t end = std::max<uint64_t>(off + want, oldEnd);
        std::vector<std::pair<uint64_t, uint64_t>> order; // extent offset, chunk number
        for (const auto& [no, ref] : cat.chunks)
            for (const auto& e : ref.extents)
                order.emplace_back(e.off, no);
        std::sort(order.begin(), order.end());
        std::set<uint64_t> moving;
        for (const auto& [at, no] : order) {
            if (at >= end)
                break;
            for (const auto& e : cat.chunks.at(no).extents) {
                if (e.off + e.len > oldEnd) {
                    moving.insert(no);
                    end = std::max<uint64_t>(end, e.off + e.len); // the whole chunk leaves
                }
            }
        }
        if (end - off > UINT32_MAX)
            return {};
        // A small archive: the area reaches past what is written, and what is appended now goes behind it.
        if (end > w.lastLength())
            w.reserveArea(static_cast<uint32_t>(end - w.lastLength()));
        const int fd = w.fdOf(1);
        for (uint64_t no : moving) {
            ChunkRef& ref = cat.chunks.at(no);
            std::vector<Extent> moved;
            for (const auto& e : ref.extents)
                moved.push_back(w.copyFrom(fd, e.off, e.len));
            ref.extents = std::move(moved);
        }
        return {off, static_cast<uint32_t>(end - off)};
    }

    // After the commit of a grown area: waits for the readers of the previous state (which may still read chunks at
    // their old places) to leave, writes the catalog's second copy into the area and commits that. The edit is
    // already committed with both copies at the end, so a failure here (readers that stay, a full disk) keeps that
    // state; the next edit grows the area again.
    void fillArea(Archive& a, const Commit& c, const Area& area, const Buffer& blob, const std::string& step)
    {
        try {
            ArchiveLock swap;
            swap.acquire(a.path(), ArchiveLock::SwapExclusive, 2000);
            Fd f(::open(a.path().c_str(), O_RDWR | O_CLOEXEC));
            if (!f)
                return;
            pwriteAll(f.fd, blob.data(), blob.size(), area.off);
            fsyncOrFail(f.fd);
            crashPoint(step, ".after_area");
            Commit next = c;
            next.generation++;
            next.areaOffset = area.off;
            next.areaLength = area.len;
            next.catalogCopyExtents = {Extent {1, area.off, static_cast<uint32_t>(c.imageLength())}};
            writeCommit(a, next, step + ".area");
        } catch (const Failure&) {
        }
    }

    // Appends the catalog's change list, or when that is not possible the whole catalog, and commits it (insert,
    // rename). The second copy overwrites its place in the catalog area, which the current commit names as its
    // second copy too: from there on the previous state has its first copy only, so nothing that can be cancelled
    // comes after it.
    void appendAndCommit(Archive& a, Catalog& cat, VolumeWriter& w, const CancelFlag& cancel, const std::string& step)
    {
        Commit c = a.commit();
        c.generation++;
        cancel.check();
        const uint8_t* mark = a.header().filemark;
        // Mostly only what changed since the last whole catalog is written: its cost does not grow with the archive.
        if (writeChanges(cat, w, mark, a.dataKey(), c)) {
            crashPoint(step, ".after_catalog");
            w.syncAll();
            crashPoint(step, ".after_sync");
            w.placeNew();
            crashPoint(step, ".after_place");
            writeCommit(a, c, step);
            return;
        }
        Buffer blob;
        sealCatalog(cat, mark, a.dataKey(), c, blob);
        Area grown;
        if (blob.size() > c.areaLength) {
            grown = moveChunksBehindArea(cat, w, c, blob.size());
            if (grown.len != 0) {
                // The moved chunks' places changed: the catalog is sealed again, under the same number.
                cat.nextChunk--;
                sealCatalog(cat, mark, a.dataKey(), c, blob);
                crashPoint(step, ".after_move");
            }
        }
        placeCatalog(blob, w, c, cat);
        crashPoint(step, ".after_catalog");
        w.syncAll();
        crashPoint(step, ".after_sync");
        w.placeNew();
        crashPoint(step, ".after_place");
        writeCommit(a, c, step);
        if (grown.len != 0 && blob.size() <= grown.len && c.catalogCopyExtents.size() == 1
            && c.catalogCopyExtents[0].off != c.areaOffset)
            fillArea(a, c, grown, blob, step);
    }

    uint32_t firstId(const VARIABLES* v)
    {
        if (v->idListSize < 1 || !v->idList)
            fail(VNX_ERR_BAD_ARGUMENT);
        return v->idList[0];
    }

} // namespace

void insertEntries(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    const std::vector<std::string> inputs = pathsOf(v, 8000, true);
    const uint32_t folder = firstId(v);
    const CancelFlag cancel(v->auxBuffer8);
    Progress progress(v);

    EditSession s;
    s.open(path, password);
    // Edited in place: the session's copy is not needed once the edit starts, and copying it costs as much as
    // reading it.
    Catalog& cat = s.a.catalog();
    if (folder != 0) {
        const Entry* f = cat.find(folder);
        if (!f || f->type != kFolder)
            fail(VNX_ERR_ID_NOT_FOUND);
    }
    std::vector<std::string> taken;
    for (const auto& e : cat.entries)
        if (e.parent == folder)
            taken.push_back(e.name);
    ScanResult scan;
    scanSources(inputs, folder, taken, cat.nextId, scan, cancel);
    if (cat.entries.size() + scan.entries.size() > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    progress.setTotal(scan.totalBytes);

    VolumeWriter w(path, s.a.header(), s.a.kek(), s.a.dataKey());
    w.startInPlace(s.a.commit().volumeCount, s.a.commit().lastVolumeLength);
    const uint64_t firstChunk = cat.nextChunk;
    packFiles(scan, cat, w, s.a.header().filemark, s.a.dataKey(), progress, cancel);
    crashPoint("insert.after_data");
    for (auto it = cat.chunks.lower_bound(firstChunk); it != cat.chunks.end(); ++it)
        cat.changes.chunks.insert(it->first);
    for (auto& e : scan.entries) {
        cat.changes.entries.insert(e.id);
        cat.entries.push_back(std::move(e));
    }
    appendAndCommit(s.a, cat, w, cancel, "insert");
    fillLog(v, VNX_OP_INSERT, s.a.header().filemark, path);
    progress.finish();
}

void renameEntry(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    const std::vector<std::string> names = pathsOf(v, 1000, true);
    const std::string& newName = names[0];
    const uint32_t id = firstId(v);
    const CancelFlag cancel(v->auxBuffer8);
    Progress progress(v);
    progress.setTotal(0);

    EditSession s;
    s.open(path, password);
    Catalog& cat = s.a.catalog(); // edited in place, see insertEntries
    Entry* e = id ? cat.find(id) : nullptr;
    if (!e)
        fail(VNX_ERR_ID_NOT_FOUND);
    if (!validEntryName(newName))
        fail(VNX_ERR_INVALID_NAME);
    if (e->name != newName) {
        for (const auto& o : cat.entries)
            if (o.parent == e->parent && o.id != e->id && o.name == newName)
                fail(VNX_ERR_NAME_CONFLICT);
        e->name = newName;
        cat.changes.entries.insert(e->id);
        VolumeWriter w(path, s.a.header(), s.a.kek(), s.a.dataKey());
        w.startInPlace(s.a.commit().volumeCount, s.a.commit().lastVolumeLength);
        appendAndCommit(s.a, cat, w, cancel, "rename");
    }
    fillLog(v, VNX_OP_RENAME, s.a.header().filemark, path);
    progress.finish();
}

namespace {

    constexpr uint32_t kJournalMagic = 0x4C4E524A; // "JRNL"

    struct Journal
    {
        std::vector<std::pair<std::string, std::string>> renames; // names within the archive's folder
        uint8_t slot = 0;
        std::vector<uint8_t> slotBytes;
    };

    std::vector<uint8_t> sealJournal(const Journal& j, uint64_t generation, const uint8_t filemark[32],
                                     const SecretKey& dataKey)
    {
        std::vector<uint8_t> plain;
        auto u32 = [&](uint32_t x) {
            for (int i = 0; i < 4; ++i)
                plain.push_back(uint8_t(x >> (8 * i)));
        };
        auto str = [&](const std::string& s) {
            u32(static_cast<uint32_t>(s.size()));
            plain.insert(plain.end(), s.begin(), s.end());
        };
        u32(kJournalMagic);
        u32(static_cast<uint32_t>(j.renames.size()));
        for (const auto& r : j.renames) {
            str(r.first);
            str(r.second);
        }
        plain.push_back(j.slot);
        plain.insert(plain.end(), j.slotBytes.begin(), j.slotBytes.end());
        Buffer blob(kNonceSize);
        blob.insert(blob.end(), plain.begin(), plain.end());
        sealChunk(filemark, generation, kChunkJournal, dataKey, blob);
        std::vector<uint8_t> out(8 + blob.size());
        for (int i = 0; i < 8; ++i)
            out[i] = uint8_t(generation >> (8 * i));
        std::memcpy(out.data() + 8, blob.data(), blob.size());
        return out;
    }

    bool openJournal(std::vector<uint8_t> bytes, const uint8_t filemark[32], const SecretKey& dataKey, Journal* j)
    {
        if (bytes.size() < 8 + kSealOverhead)
            return false;
        uint64_t gen = 0;
        for (int i = 7; i >= 0; --i)
            gen = (gen << 8) | bytes[i];
        Buffer blob(bytes.begin() + 8, bytes.end());
        if (!openChunk(filemark, gen, kChunkJournal, dataKey, blob))
            return false;
        const uint8_t* p = blob.data() + kNonceSize;
        const size_t n = blob.size() - kSealOverhead;
        size_t i = 0;
        auto u32 = [&](uint32_t* x) {
            if (n - i < 4)
                return false;
            *x = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
            i += 4;
            return true;
        };
        auto str = [&](std::string* s) {
            uint32_t len;
            if (!u32(&len) || len > 4096 || n - i < len)
                return false;
            s->assign(reinterpret_cast<const char*>(p + i), len);
            i += len;
            return true;
        };
        uint32_t magic, count;
        if (!u32(&magic) || magic != kJournalMagic || !u32(&count) || count > 100000)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            std::string a, b;
            if (!str(&a) || !str(&b) || a.find('/') != std::string::npos || b.find('/') != std::string::npos)
                return false;
            j->renames.emplace_back(a, b);
        }
        if (n - i != 1 + kSlotSize)
            return false;
        j->slot = p[i];
        if (j->slot > 1)
            return false;
        j->slotBytes.assign(p + i + 1, p + n);
        return true;
    }

    // Completes the swap: moves every replacement that is still there into place, writes the commit record into
    // its slot and then into the other one, and removes the journal. Every step can be repeated, so an
    // interruption here is recovered the same way.
    void applyJournal(const std::string& base, const Journal& j, const std::string& journalFile,
                      const uint8_t filemark[32], const SecretKey& dataKey)
    {
        Commit c;
        if (!openSlot(j.slotBytes.data(), j.slot, filemark, dataKey, &c))
            fail(VNX_ERR_RECOVERY_FAILED);
        const std::vector<uint8_t> other = sealSlot(c, 1 - j.slot, filemark, dataKey);
        const std::string dir = dirName(base);
        for (size_t k = 0; k < j.renames.size(); ++k) {
            const std::string from = dir + "/" + j.renames[k].first;
            const std::string to = dir + "/" + j.renames[k].second;
            if (pathExists(from) && ::rename(from.c_str(), to.c_str()) != 0)
                fail(VNX_ERR_RECOVERY_FAILED);
            if (k == 0)
                crashPoint("delete.after_first_swap");
        }
        fsyncDirOf(base);
        crashPoint("delete.after_swaps");
        Fd f(::open(base.c_str(), O_RDWR | O_CLOEXEC));
        if (!f)
            fail(VNX_ERR_RECOVERY_FAILED);
        pwriteAll(f.fd, j.slotBytes.data(), j.slotBytes.size(), kHeaderSize + uint64_t(j.slot) * kSlotSize);
        fsyncOrFail(f.fd);
        crashPoint("delete.after_first_slot");
        pwriteAll(f.fd, other.data(), other.size(), kHeaderSize + uint64_t(1 - j.slot) * kSlotSize);
        fsyncOrFail(f.fd);
        crashPoint("delete.after_commit");
        // Volumes after the new last one are no longer part of the archive (it shrank), and may hold deleted data.
        // They go from the last one down, so that an interruption leaves the ones after the new last volume, which
        // the recovery finds the same way.
        std::vector<std::string> gone;
        for (uint32_t k = c.volumeCount + 1;; ++k) {
            const std::string p = volumePath(base, k);
            try {
                const VolumeHeader h = readVolumeHeader(p, nullptr);
                if (std::memcmp(h.filemark, filemark, 32) != 0 || h.volumeIndex != k)
                    break;
            } catch (const Failure&) {
                break;
            }
            gone.push_back(p);
        }
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            if (::unlink(it->c_str()) != 0)
                fail(VNX_ERR_RECOVERY_FAILED);
            crashPoint("delete.after_first_removal");
        }
        ::unlink(journalFile.c_str());
        fsyncDirOf(base);
    }

} // namespace

bool recoverJournal(const std::string& base, const VolumeHeader& h, const SecretKey& dataKey)
{
    const std::string jp = journalPath(base);
    Fd f(::open(jp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!f)
        return false;
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || st.st_size > (16 << 20))
        fail(VNX_ERR_RECOVERY_FAILED);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    preadAll(f.fd, bytes.data(), bytes.size(), 0, VNX_ERR_RECOVERY_FAILED);
    Journal j;
    if (!openJournal(std::move(bytes), h.filemark, dataKey, &j))
        fail(VNX_ERR_RECOVERY_FAILED);
    applyJournal(base, j, jp, h.filemark, dataKey);
    return true;
}

void deleteEntries(VARIABLES* v)
{
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    if (v->idListSize < 1 || !v->idList)
        fail(VNX_ERR_BAD_ARGUMENT);
    const CancelFlag cancel(v->auxBuffer8);
    Progress progress(v);

    EditSession s;
    s.open(path, password);
    Archive& a = s.a;
    const Catalog& old = a.catalog();
    const uint8_t* mark = a.header().filemark;

    // Entries to remove: every id given with everything below it.
    std::set<uint32_t> removed;
    for (int32_t i = 0; i < v->idListSize; ++i) {
        const uint32_t id = v->idList[i];
        if (id == 0 || !old.find(id))
            fail(VNX_ERR_ID_NOT_FOUND);
        removed.insert(id);
    }
    // Everything below a removed folder goes with it: one pass over the children of each removed folder.
    {
        std::unordered_map<uint32_t, std::vector<uint32_t>> children;
        for (const auto& e : old.entries)
            if (e.parent != 0)
                children[e.parent].push_back(e.id);
        std::vector<uint32_t> todo(removed.begin(), removed.end());
        while (!todo.empty()) {
            const uint32_t id = todo.back();
            todo.pop_back();
            const auto it = children.find(id);
            if (it == children.end())
                continue;
            for (uint32_t c : it->second)
                if (removed.insert(c).second)
                    todo.push_back(c);
        }
    }

    Catalog cat;
    cat.version = old.version;
    cat.nextId = old.nextId;
    cat.nextChunk = old.nextChunk;
    cat.creator = old.creator;
    // Contents still referred to, renumbered.
    std::map<uint32_t, uint32_t> contentMap;
    for (const auto& e : old.entries) {
        if (removed.count(e.id))
            continue;
        Entry ne = e;
        if (e.content != kNoContent) {
            auto it = contentMap.find(e.content);
            if (it == contentMap.end()) {
                it = contentMap.emplace(e.content, static_cast<uint32_t>(cat.contents.size())).first;
                cat.contents.push_back(old.contents[e.content]);
            }
            ne.content = it->second;
        }
        cat.entries.push_back(std::move(ne));
    }
    // Classify chunks: live (every piece survives), mixed (some pieces survive) or dead.
    std::map<uint64_t, uint64_t> liveBytes, deadBytes;
    for (uint32_t ci = 0; ci < old.contents.size(); ++ci) {
        const bool live = contentMap.count(ci) != 0;
        for (const auto& p : old.contents[ci].pieces)
            if (!p.hole())
                (live ? liveBytes : deadBytes)[p.chunk] += p.len;
    }
    std::set<uint64_t> keep, repack;
    for (const auto& kv : old.chunks) {
        if (!liveBytes.count(kv.first))
            continue;
        (deadBytes.count(kv.first) ? repack : keep).insert(kv.first);
    }

    // Volumes to rewrite: those holding dropped or repacked chunks, stale bytes (older catalogs, an unfinished
    // edit's tail) or the current catalog, and always the last one, which receives the new chunks and catalog.
    const uint32_t n = a.commit().volumeCount;
    std::map<uint32_t, uint64_t> referenced;
    std::set<uint32_t> rewrite = {n};
    for (const auto& kv : old.chunks) {
        const bool dropped = !keep.count(kv.first);
        for (const auto& e : kv.second.extents) {
            if (e.vol > n)
                fail(VNX_ERR_DAMAGED);
            if (dropped)
                rewrite.insert(e.vol);
            else
                referenced[e.vol] += e.len;
        }
    }
    // The catalog area is written again in place; a catalog or change list stored anywhere else is stale from now
    // on (a delete writes the whole catalog).
    const Commit& cur = a.commit();
    for (const auto& e : cur.catalogExtents)
        rewrite.insert(e.vol);
    for (const auto& e : cur.changesExtents)
        rewrite.insert(e.vol);
    if (!cur.catalogInArea())
        for (const auto& e : cur.catalogCopyExtents)
            rewrite.insert(e.vol);
    for (uint32_t k = 1; k < n; ++k) {
        if (rewrite.count(k))
            continue;
        struct stat st;
        const uint64_t area = k == 1 ? cur.areaLength : 0;
        if (::fstat(a.volume(k)->fd, &st) != 0 || uint64_t(st.st_size) != kDataStart + area + referenced[k])
            rewrite.insert(k);
    }
    // A single volume is written anew whole: its catalog area is sized again for the catalog it will hold. The first
    // of several volumes keeps its area, so that what it holds still fits.
    Commit c = cur;
    c.generation++;
    if (n == 1) {
        c.areaLength = catalogAreaFor(cur.imageLength() + cur.changesBlobLen, 0);
        c.areaOffset = c.areaLength ? kDataStart : 0;
    }

    // Chunks that also held deleted data are packed again with only their surviving pieces (new chunk numbers),
    // before anything is written: the size of what each rewritten volume will hold is known then.
    struct Repack
    {
        uint64_t oldNo = 0;
        uint64_t newNo = 0;
        Extent home; // where the chunk began: it takes that place in the rewritten volumes
        std::vector<std::pair<uint32_t, uint32_t>> spans; // surviving bytes of the old chunk, in their new order
        uint32_t blobLen = 0;
        Buffer blob; // empty when it did not fit the memory budget: packed again when it is written
    };
    std::vector<Repack> repacks;
    uint64_t total = 0;
    for (uint64_t no : repack)
        total += 2 * uint64_t(old.chunks.at(no).plainSize);
    // Runs of rewritten volumes only extend forwards: what is kept from the first rewritten volume on is copied
    // at most.
    for (const auto& kv : old.chunks)
        if (keep.count(kv.first))
            for (const auto& e : kv.second.extents)
                if (e.vol >= *rewrite.begin())
                    total += e.len;
    progress.setTotal(total);
    struct CCtx
    {
        ZSTD_CCtx* p = ZSTD_createCCtx();
        ~CCtx() { ZSTD_freeCCtx(p); }
    } cctx;
    Buffer blob, plain, fresh;
    // Packs r again into out (the result is the same every time: zstd is deterministic).
    auto packAgain = [&](const Repack& r, Buffer& out) {
        const ChunkRef& ref = old.chunks.at(r.oldNo);
        a.readExtents(ref.extents, ref.blobLen, blob);
        if (!unpackChunk(mark, r.oldNo, kChunkData, a.dataKey(), blob, ref.plainSize, nullptr, plain))
            fail(VNX_ERR_CHUNK_AUTH);
        // Machine code keeps its filter and level.
        const CodeFilter filter = codeFilterOf(blob[kNonceSize]);
        fresh.clear();
        for (const auto& [off, len] : r.spans)
            fresh.insert(fresh.end(), plain.begin() + off, plain.begin() + off + len);
        packChunk(mark, r.newNo, kChunkData, a.dataKey(), fresh.data(), fresh.size(), cctx.p, out,
                  filter != CodeFilter::None ? codeCompression(filter) : kDataCompression, true);
    };
    {
        // The surviving pieces of each chunk to pack again, found in one pass.
        std::map<uint64_t, std::vector<Piece*>> survivors;
        for (auto& ct : cat.contents)
            for (auto& p : ct.pieces)
                if (repack.count(p.chunk))
                    survivors[p.chunk].push_back(&p);
        constexpr uint64_t kRepackMemory = 64u << 20;
        uint64_t held = 0;
        for (uint64_t no : repack) {
            cancel.check();
            Repack r;
            r.oldNo = no;
            r.newNo = cat.nextChunk++;
            r.home = old.chunks.at(no).extents.front();
            uint32_t at = 0;
            for (Piece* p : survivors[no]) {
                r.spans.emplace_back(p->off, p->len);
                p->chunk = r.newNo;
                p->off = at;
                at += p->len;
            }
            Buffer out;
            packAgain(r, out);
            r.blobLen = static_cast<uint32_t>(out.size());
            if (held + out.size() <= kRepackMemory) {
                held += out.size();
                r.blob = std::move(out);
            }
            ChunkRef nr;
            nr.plainSize = at;
            nr.blobLen = r.blobLen;
            cat.chunks[r.newNo] = std::move(nr);
            progress.add(old.chunks.at(no).plainSize);
            repacks.push_back(std::move(r));
        }
    }

    // The rewritten volumes form runs of consecutive volumes, each written as one stream: kept extents in their
    // order, a repacked chunk where the old one began. A run that ends before the last volume keeps its number of
    // volumes and spreads its bytes evenly over them; one that would fill them less than half is extended over the
    // following volumes, and so is one followed by fewer volumes than it holds. The run that ends with the last
    // volume fills its volumes and takes the catalog, so the archive never has more volumes than before, and
    // volumes it no longer needs are removed after the commit.
    const uint64_t pack = a.header().packSize;
    auto capacity = [&](uint32_t k) -> uint64_t {
        const uint64_t start = kDataStart + (k == 1 ? c.areaLength : 0);
        return pack > start ? pack - start : 0;
    };
    std::map<uint32_t, uint64_t> repackBytes; // by the volume where the old chunk began
    for (const auto& r : repacks)
        repackBytes[r.home.vol] += r.blobLen;
    struct Run
    {
        uint32_t first, last;
        uint64_t bytes = 0, room = 0;
    };
    std::vector<Run> runs;
    for (uint32_t k = 1; k <= n; ++k) {
        if (!rewrite.count(k))
            continue;
        Run run {k, k};
        auto take = [&](uint32_t v) {
            rewrite.insert(v);
            run.last = v;
            run.bytes += referenced[v] + repackBytes[v];
            run.room += capacity(v);
        };
        take(k);
        for (;;) {
            while (run.last < n && rewrite.count(run.last + 1))
                take(run.last + 1);
            if (run.last == n || pack == 0 || (2 * run.bytes >= run.room && run.bytes <= run.room))
                break;
            take(run.last + 1);
        }
        // When fewer volumes follow than the run rewrites already, rewriting them too (at most twice the work)
        // lets the archive shrink by the room that was freed.
        if (pack != 0 && n - run.last <= run.last - run.first + 1)
            while (run.last < n)
                take(run.last + 1);
        runs.push_back(run);
        k = run.last;
    }

    VolumeWriter w(path, a.header(), a.kek(), a.dataKey());
    // What goes into each rewritten volume: kept extents and repacked chunks, in the order they were stored.
    struct Item
    {
        uint64_t off;
        uint64_t chunk; // kept chunk, or the index of the repacked chunk
        size_t extent;
        bool repacked;
    };
    std::map<uint32_t, std::vector<Item>> items;
    for (const auto& run : runs)
        for (uint32_t k = run.first; k <= run.last; ++k)
            items[k];
    for (uint64_t no : keep) {
        const auto& ext = old.chunks.at(no).extents;
        for (size_t i = 0; i < ext.size(); ++i) {
            auto it = items.find(ext[i].vol);
            if (it != items.end())
                it->second.push_back({ext[i].off, no, i, false});
        }
        cat.chunks[no] = old.chunks.at(no);
    }
    for (size_t i = 0; i < repacks.size(); ++i)
        items.at(repacks[i].home.vol).push_back({repacks[i].home.off, i, 0, true});
    // The new extents of kept chunks, by old extent (empty: the extent stays where it is).
    std::map<uint64_t, std::vector<std::vector<Extent>>> moved;

    auto startVolume = [&](uint32_t k) {
        cancel.check();
        if (k > n) {
            w.startNew(k, true);
            return;
        }
        w.startReplacement(k);
        if (k == 1) {
            // The current commit stays readable in the replacement until the journal's commit is written.
            std::vector<uint8_t> slots(2 * kSlotSize);
            preadAll(a.volume(1)->fd, slots.data(), slots.size(), kHeaderSize, VNX_ERR_DAMAGED);
            w.writeAt(1, slots.data(), slots.size(), kHeaderSize);
            if (c.areaLength)
                w.reserveArea(c.areaLength);
        }
    };
    for (const Run& run : runs) {
        const bool toEnd = run.last == n;
        uint32_t k = run.first;
        auto limitOf = [&](uint32_t v) -> uint64_t {
            if (pack == 0)
                return UINT64_MAX;
            if (toEnd || run.room == 0)
                return pack;
            const uint64_t cap = capacity(v);
            const auto share
                = static_cast<uint64_t>((static_cast<unsigned __int128>(cap) * run.bytes + run.room - 1) / run.room);
            return pack - cap + std::min(cap, share);
        };
        startVolume(k);
        uint64_t limit = limitOf(k);
        // Room left in the volume being written; moves on to the next volume of the run when it is full.
        auto room = [&]() -> uint64_t {
            while (w.lastLength() >= limit) {
                if (!toEnd && k >= run.last)
                    fail(VNX_ERR_WRITE_FAILED); // more than was measured: nothing has been committed
                startVolume(++k);
                limit = limitOf(k);
            }
            return limit - w.lastLength();
        };
        for (uint32_t v = run.first; v <= run.last; ++v) {
            auto& list = items[v];
            std::sort(list.begin(), list.end(), [](const Item& x, const Item& y) { return x.off < y.off; });
            for (const Item& it : list) {
                if (it.repacked) {
                    Repack& r = repacks[it.chunk];
                    if (r.blob.empty())
                        packAgain(r, r.blob);
                    if (r.blob.size() != r.blobLen)
                        fail(VNX_ERR_WRITE_FAILED);
                    std::vector<Extent>& ext = cat.chunks.at(r.newNo).extents;
                    for (size_t done = 0; done < r.blob.size();) {
                        const size_t m = static_cast<size_t>(std::min<uint64_t>(room(), r.blob.size() - done));
                        for (const Extent& e : w.append(r.blob.data() + done, m))
                            ext.push_back(e);
                        done += m;
                    }
                    Buffer().swap(r.blob);
                    progress.add(old.chunks.at(r.oldNo).plainSize);
                    continue;
                }
                const Extent src = old.chunks.at(it.chunk).extents[it.extent];
                auto& parts = moved[it.chunk];
                parts.resize(old.chunks.at(it.chunk).extents.size());
                const std::shared_ptr<Fd> srcVol = a.volume(src.vol);
                for (uint32_t done = 0; done < src.len;) {
                    const auto m = static_cast<uint32_t>(std::min<uint64_t>(room(), src.len - done));
                    parts[it.extent].push_back(w.copyFrom(srcVol->fd, src.off + done, m));
                    done += m;
                }
                progress.add(src.len);
            }
        }
        // Every volume of a run is replaced, even one that is left with nothing.
        while (!toEnd && k < run.last)
            startVolume(++k);
    }
    for (auto& [no, parts] : moved) {
        const auto& before = old.chunks.at(no).extents;
        std::vector<Extent> ext;
        for (size_t i = 0; i < before.size(); ++i) {
            if (parts[i].empty())
                ext.push_back(before[i]);
            else
                ext.insert(ext.end(), parts[i].begin(), parts[i].end());
        }
        cat.chunks.at(no).extents = std::move(ext);
    }
    writeCatalog(cat, w, mark, a.dataKey(), c);
    cancel.check();
    w.syncAll();
    crashPoint("delete.after_temps");
    cancel.check();

    // From here on the delete completes, or the next open completes it from the journal.
    Journal j;
    for (const auto& r : w.pendingRenames())
        j.renames.emplace_back(baseName(r.first), baseName(r.second));
    // The first volume goes last, so that a reader finding the new first volume finds every other one in place.
    std::stable_partition(j.renames.begin(), j.renames.end(),
                          [&](const std::pair<std::string, std::string>& r) { return r.second != baseName(path); });
    j.slot = static_cast<uint8_t>(1 - a.currentSlot());
    j.slotBytes = sealSlot(c, j.slot, mark, a.dataKey());

    // Readers must be out while volumes are swapped; the replacement first volume is locked before it appears.
    ArchiveLock swap;
    swap.acquire(path, ArchiveLock::SwapExclusive, 10000);
    ArchiveLock newWriter, newSwap;
    if (rewrite.count(1)) {
        newWriter.acquireOn(w.fdOf(1), ArchiveLock::Writer);
        newSwap.acquireOn(w.fdOf(1), ArchiveLock::SwapExclusive);
    }
    const std::string jp = journalPath(path);
    const std::string jtmp = jp + "." + randomHex(6) + ".tmp";
    {
        const std::vector<uint8_t> bytes = sealJournal(j, c.generation, mark, a.dataKey());
        Fd jf(::open(jtmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!jf)
            fail(VNX_ERR_WRITE_FAILED);
        try {
            pwriteAll(jf.fd, bytes.data(), bytes.size(), 0);
            fsyncOrFail(jf.fd);
        } catch (...) {
            ::unlink(jtmp.c_str());
            throw;
        }
    }
    crashPoint("delete.before_journal");
    if (::rename(jtmp.c_str(), jp.c_str()) != 0) {
        ::unlink(jtmp.c_str());
        fail(VNX_ERR_WRITE_FAILED);
    }
    fsyncDirOf(path);
    w.forgetTemps();
    crashPoint("delete.after_journal");
    applyJournal(path, j, jp, mark, a.dataKey());
    fillLog(v, VNX_OP_DELETE, mark, path);
    progress.finish();
}

} // namespace vnx
