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
    // An archive of an older version cannot hold a symbolic link: it is refused rather than left out.
    if (cat.version < kPagedVersion)
        for (const auto& e : scan.entries)
            if (e.type == kLink)
                fail(VNX_ERR_NOT_ARCHIVE);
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
        // A delete in place: bytes written after the commit (the pages' first copies) and ranges made zero (what
        // the new state names nowhere).
        struct Write
        {
            uint32_t vol = 0;
            uint64_t off = 0;
            std::vector<uint8_t> bytes;
        };
        struct Wipe
        {
            uint32_t vol = 0;
            uint64_t off = 0;
            uint64_t len = 0;
        };
        std::vector<Write> writes;
        std::vector<Wipe> wipes;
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
        auto u64 = [&](uint64_t x) {
            for (int i = 0; i < 8; ++i)
                plain.push_back(uint8_t(x >> (8 * i)));
        };
        u32(static_cast<uint32_t>(j.writes.size()));
        for (const auto& w : j.writes) {
            u32(w.vol);
            u64(w.off);
            u32(static_cast<uint32_t>(w.bytes.size()));
            plain.insert(plain.end(), w.bytes.begin(), w.bytes.end());
        }
        u32(static_cast<uint32_t>(j.wipes.size()));
        for (const auto& w : j.wipes) {
            u32(w.vol);
            u64(w.off);
            u64(w.len);
        }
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
        if (n - i < 1 + kSlotSize)
            return false;
        j->slot = p[i];
        if (j->slot > 1)
            return false;
        j->slotBytes.assign(p + i + 1, p + i + 1 + kSlotSize);
        i += 1 + kSlotSize;
        if (i == n)
            return true; // a journal of volume swaps written before deletes in place existed
        auto u64 = [&](uint64_t* x) {
            if (n - i < 8)
                return false;
            *x = 0;
            for (int b = 7; b >= 0; --b)
                *x = (*x << 8) | p[i + size_t(b)];
            i += 8;
            return true;
        };
        uint32_t writes = 0, wipes = 0;
        if (!u32(&writes))
            return false;
        for (uint32_t k = 0; k < writes; ++k) {
            Journal::Write w;
            uint32_t len = 0;
            if (!u32(&w.vol) || !u64(&w.off) || !u32(&len) || w.vol == 0 || w.off < kDataStart || n - i < len)
                return false;
            w.bytes.assign(p + i, p + i + len);
            i += len;
            j->writes.push_back(std::move(w));
        }
        if (!u32(&wipes))
            return false;
        for (uint32_t k = 0; k < wipes; ++k) {
            Journal::Wipe w;
            if (!u32(&w.vol) || !u64(&w.off) || !u64(&w.len) || w.vol == 0 || w.off < kDataStart || w.len == 0
                || w.off + w.len < w.off)
                return false;
            j->wipes.push_back(w);
        }
        return i == n;
    }

    // Makes len bytes at off read as zeros: a hole where the file system makes one (nothing is written), else zeros
    // written over whatever is not zero already.
    void wipeRange(int fd, uint64_t off, uint64_t len)
    {
        if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(off),
                        static_cast<off_t>(len))
            == 0)
            return;
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            fail(VNX_ERR_WRITE_FAILED);
        constexpr size_t kBlock = 1 << 16;
        std::vector<uint8_t> buf(kBlock), zeros(kBlock, 0);
        while (len > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(len, kBlock));
            const ssize_t got = ::pread(fd, buf.data(), n, static_cast<off_t>(off));
            if (got <= 0)
                return; // past the end: nothing there
            if (std::memcmp(buf.data(), zeros.data(), size_t(got)) != 0)
                pwriteAll(fd, zeros.data(), size_t(got), off);
            off += uint64_t(got);
            len -= uint64_t(got);
        }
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
        if (!j.writes.empty() || !j.wipes.empty()) {
            // A delete in place: the pages' first copies, then everything the new state names nowhere made zero,
            // and the last volume cut at its committed length. Only files that carry the archive's mark and the
            // volume's index are touched.
            std::map<uint32_t, Fd> vols;
            auto volumeFd = [&](uint32_t k) {
                auto it = vols.find(k);
                if (it != vols.end())
                    return it->second.fd;
                Fd v(::open(volumePath(base, k).c_str(), O_RDWR | O_CLOEXEC));
                try {
                    const VolumeHeader h = readVolumeHeaderFd(v.fd, nullptr);
                    if (std::memcmp(h.filemark, filemark, 32) != 0 || h.volumeIndex != k)
                        fail(VNX_ERR_RECOVERY_FAILED);
                } catch (const Failure&) {
                    fail(VNX_ERR_RECOVERY_FAILED);
                }
                return vols.emplace(k, std::move(v)).first->second.fd;
            };
            for (const auto& w : j.writes)
                pwriteAll(volumeFd(w.vol), w.bytes.data(), w.bytes.size(), w.off);
            for (auto& [k, v] : vols)
                fsyncOrFail(v.fd);
            crashPoint("delete.after_writes");
            for (const auto& w : j.wipes)
                wipeRange(volumeFd(w.vol), w.off, w.len);
            struct stat st;
            const int last = volumeFd(c.volumeCount);
            if (::fstat(last, &st) == 0 && uint64_t(st.st_size) > c.lastVolumeLength
                && ::ftruncate(last, static_cast<off_t>(c.lastVolumeLength)) != 0)
                fail(VNX_ERR_RECOVERY_FAILED);
            for (auto& [k, v] : vols)
                fsyncOrFail(v.fd);
            crashPoint("delete.after_wipes");
        }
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

namespace {

    // Writes the journal under a temporary name, moves it into place and applies it: from the rename on, the delete
    // completes, here or in the next open. The caller holds the swap lock.
    void commitThroughJournal(const std::string& path, const Journal& j, uint64_t generation,
                              const uint8_t filemark[32], const SecretKey& dataKey, VolumeWriter* temps)
    {
        const std::string jp = journalPath(path);
        const std::string jtmp = jp + "." + randomHex(6) + ".tmp";
        {
            const std::vector<uint8_t> bytes = sealJournal(j, generation, filemark, dataKey);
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
        if (temps)
            temps->forgetTemps();
        crashPoint("delete.after_journal");
        applyJournal(path, j, jp, filemark, dataKey);
    }

    // The entries a delete removes: every id given with everything below it (VNX_ERR_ID_NOT_FOUND for an id that
    // names nothing).
    std::set<uint32_t> entriesToRemove(const Catalog& cat, const VARIABLES* v)
    {
        std::set<uint32_t> removed;
        bool folders = false;
        for (int32_t i = 0; i < v->idListSize; ++i) {
            const uint32_t id = v->idList[i];
            const Entry* e = id ? cat.find(id) : nullptr;
            if (!e)
                fail(VNX_ERR_ID_NOT_FOUND);
            removed.insert(id);
            folders = folders || e->type == kFolder;
        }
        if (!folders)
            return removed;
        // Everything below a removed folder goes with it: one pass over the children of each removed folder.
        std::unordered_map<uint32_t, std::vector<uint32_t>> children;
        for (const auto& e : cat.entries)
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
        return removed;
    }

    // The delete that writes volumes anew (see the format description): for archives before version 5, and when
    // the archive holds much room that nothing uses any more.
    void compactingDelete(EditSession& s, const std::set<uint32_t>& removed, const CancelFlag& cancel,
                          Progress& progress)
    {
        Archive& a = s.a;
        const std::string& path = s.path;
        const Catalog& old = a.catalog();
        const uint8_t* mark = a.header().filemark;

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
        // A single volume is written anew whole: its catalog area is sized again for the catalog it will hold. The
        // first of several volumes keeps its area, so that what it holds still fits.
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
                const auto share = static_cast<uint64_t>(
                    (static_cast<unsigned __int128>(cap) * run.bytes + run.room - 1) / run.room);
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
        commitThroughJournal(path, j, c.generation, mark, a.dataKey(), &w);
    }

    // A chunk that a delete in place seals again is compressed at this zstd level, not the data's: a 4 MiB chunk takes
    // a fifth of the time (10 to 15 ms here) and comes out up to a sixth larger on text, about 3% larger on machine
    // code. So the delete of one small file stays about as quick as a rename.
    constexpr int kRepackLevel = 3;

    // A delete in place writes the volumes anew instead when, after it, more than a quarter of the archive's bytes,
    // and more than this, would be room that nothing uses (what earlier deletes left as holes, superseded copies):
    // the archive then shrinks to what it holds.
    constexpr uint64_t kCompactAbove = 256u << 10;

    // What a state (its catalog and commit) names in volume k: its chunks and the copies of its catalog and change
    // list, as sorted ranges.
    std::vector<std::pair<uint64_t, uint64_t>> namedIn(uint32_t k, const Catalog& cat, const Commit& c)
    {
        std::vector<std::pair<uint64_t, uint64_t>> named;
        auto name = [&](const Extent& e) {
            if (e.vol == k)
                named.emplace_back(e.off, e.off + e.len);
        };
        for (const auto& kv : cat.chunks)
            for (const auto& e : kv.second.extents)
                name(e);
        for (const auto* list : {&c.catalogExtents, &c.catalogCopyExtents, &c.changesExtents, &c.changesCopyExtents})
            for (const auto& e : *list)
                name(e);
        std::sort(named.begin(), named.end());
        return named;
    }

    uint64_t namedEnd(uint32_t k, const Catalog& cat, const Commit& c)
    {
        uint64_t end = 0;
        for (const auto& r : namedIn(k, cat, c))
            end = std::max(end, r.second);
        return end;
    }

    // The ranges of volume k that nothing names, in [kDataStart, end): what a delete in place makes zero.
    void unnamedRanges(uint32_t k, uint64_t end, const Catalog& cat, const Commit& c, std::vector<Journal::Wipe>& out)
    {
        const auto named = namedIn(k, cat, c);
        uint64_t at = kDataStart;
        for (const auto& [from, to] : named) {
            if (from > at && at < end)
                out.push_back({k, at, std::min(from, end) - at});
            at = std::max(at, to);
        }
        if (at < end)
            out.push_back({k, at, end - at});
    }

    // The delete that writes what changed and nothing else (version 5, catalog area in use): chunks that held only
    // removed data are dropped, chunks that held some are sealed again under new numbers with the removed bytes made
    // zero (so every other piece keeps its offset), the pages that held removed entries are written again in their
    // slots, and a change list records it all. After the commit, every byte the new state names nowhere is made
    // zero: the removed data and entries, and every superseded catalog, page and change list with them. The commit,
    // the pages' first copies and those ranges go through the journal, so a crash in between is completed by the
    // next open. Returns false, having written nothing, when the archive cannot be edited this way or holds so much
    // unused room that it is written anew instead.
    bool deleteInPlace(EditSession& s, const std::set<uint32_t>& removed, const CancelFlag& cancel, Progress& progress)
    {
        Archive& a = s.a;
        Catalog& cat = a.catalog(); // edited in place, see insertEntries
        const Commit& cur = a.commit();
        if (a.header().version < kPagedVersion || cat.version < kPagedVersion || !cur.catalogInArea())
            return false;
        const uint8_t* mark = a.header().filemark;
        const uint32_t n = cur.volumeCount;

        // Contents that no remaining entry uses die with the removed ones.
        std::vector<uint8_t> used(cat.contents.size(), 0), dying(cat.contents.size(), 0);
        {
            auto gone = removed.begin();
            for (const auto& e : cat.entries) {
                while (gone != removed.end() && *gone < e.id)
                    ++gone;
                if (e.content != kNoContent)
                    (gone != removed.end() && *gone == e.id ? dying : used)[e.content] = 1;
            }
        }
        // Chunks that held dying pieces: where those pieces lie, and whether anything else lies there too.
        std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> deadSpans;
        std::set<uint64_t> shared;
        for (size_t i = 0; i < cat.contents.size(); ++i)
            if (dying[i] && !used[i])
                for (const auto& p : cat.contents[i].pieces)
                    if (!p.hole())
                        deadSpans[p.chunk].emplace_back(p.off, p.len);
        if (!deadSpans.empty()) {
            for (size_t i = 0; i < cat.contents.size(); ++i)
                if (used[i])
                    for (const auto& p : cat.contents[i].pieces)
                        if (!p.hole() && deadSpans.count(p.chunk))
                            shared.insert(p.chunk);
        }

        // The volumes are written anew instead when the delete would leave much room that nothing uses (chunks
        // sealed again are appended, their old places become room too), or volumes at the end that hold nothing
        // but what the delete itself writes there.
        {
            uint64_t bytes = 0, kept = uint64_t(n) * kDataStart + cur.areaLength;
            for (uint32_t k = 1; k <= n; ++k) {
                struct stat st;
                if (::fstat(a.volume(k)->fd, &st) != 0)
                    fail(VNX_ERR_VOLUME_MISSING);
                bytes += uint64_t(st.st_size);
            }
            uint32_t highest = 1;
            for (const auto& [no, ref] : cat.chunks) {
                if (deadSpans.count(no) && !shared.count(no))
                    continue;
                for (const auto& e : ref.extents)
                    highest = std::max(highest, e.vol);
                kept += ref.blobLen;
                if (shared.count(no))
                    bytes += ref.blobLen; // about what its new seal appends; its old place becomes room
            }
            for (const auto* list : {&cur.catalogExtents, &cur.catalogCopyExtents})
                for (const auto& e : *list)
                    highest = std::max(highest, e.vol);
            for (const auto* list : {&cur.catalogExtents, &cur.changesExtents})
                for (const auto& e : *list)
                    kept += e.len;
            const uint64_t unused = bytes > kept ? bytes - kept : 0;
            if ((unused > kCompactAbove && unused > bytes / 4) || highest < n)
                return false;
        }

        VolumeWriter w(s.path, a.header(), a.kek(), a.dataKey());
        w.startInPlace(n, cur.lastVolumeLength);
        // What the current state names and the new one will not: left alone until the commit.
        std::vector<Extent> stillNamed;
        for (const auto& kv : deadSpans)
            for (const auto& e : cat.chunks.at(kv.first).extents)
                stillNamed.push_back(e);

        // Chunks holding surviving pieces too are sealed again under new numbers, the removed bytes made zero.
        uint64_t total = 0;
        for (uint64_t no : shared)
            total += 2 * uint64_t(cat.chunks.at(no).plainSize);
        progress.setTotal(total);
        std::map<uint64_t, uint64_t> renumbered;
        {
            struct CCtx
            {
                ZSTD_CCtx* p = ZSTD_createCCtx();
                ~CCtx() { ZSTD_freeCCtx(p); }
            } cctx;
            Buffer blob, plain;
            for (uint64_t no : shared) {
                cancel.check();
                const ChunkRef& ref = cat.chunks.at(no);
                a.readExtents(ref.extents, ref.blobLen, blob);
                if (!unpackChunk(mark, no, kChunkData, a.dataKey(), blob, ref.plainSize, nullptr, plain))
                    fail(VNX_ERR_CHUNK_AUTH);
                progress.add(ref.plainSize);
                for (const auto& [off, len] : deadSpans.at(no))
                    std::memset(plain.data() + off, 0, len);
                // Machine code keeps its filter; the level is the fast one (see kRepackLevel).
                const CodeFilter filter = codeFilterOf(blob[kNonceSize]);
                Compression how = filter != CodeFilter::None ? codeCompression(filter) : kDataCompression;
                how.level = std::min(how.level, kRepackLevel);
                const uint64_t by = cat.nextChunk++;
                packChunk(mark, by, kChunkData, a.dataKey(), plain.data(), plain.size(), cctx.p, blob, how, true);
                ChunkRef nr;
                nr.plainSize = ref.plainSize;
                nr.blobLen = static_cast<uint32_t>(blob.size());
                nr.extents = w.append(blob.data(), blob.size());
                cat.chunks[by] = std::move(nr);
                renumbered[no] = by;
                progress.add(ref.plainSize);
            }
        }

        // The pages that held removed entries, written again from what they hold now without them (a page only
        // shrinks; should it not fit its slot all the same, the whole catalog is written).
        std::vector<uint32_t> ids(removed.begin(), removed.end());
        bool whole = cat.changes.baseInline != 0; // entries outside pages only a whole catalog can drop
        std::vector<std::pair<size_t, Buffer>> pages; // page, its slot's bytes
        for (size_t k = 0; k < cat.pages.size() && !whole; ++k) {
            const PageRef pg = cat.pages[k];
            if (pg.firstId == 0)
                continue;
            const auto from = std::lower_bound(ids.begin(), ids.end(), pg.firstId);
            if (from == ids.end() || *from > pg.lastId)
                continue;
            Buffer plain, blob;
            a.readPage(k, plain);
            std::vector<Entry> held;
            parsePage(plain.data(), plain.size(), cat.version, held);
            held.erase(std::remove_if(held.begin(), held.end(), [&](const Entry& e) { return removed.count(e.id); }),
                       held.end());
            serializePage(held.data(), held.data() + held.size(), plain);
            PageRef np = pg;
            np.chunk = cat.nextChunk++;
            // Fewer entries need not compress smaller at the catalog's fast level: harder levels are tried until
            // the page fits (a page is small, the hardest takes milliseconds).
            for (int level : {kCatalogZstdLevel, 3, 9, 19}) {
                packChunk(mark, np.chunk, kChunkPage, a.dataKey(), plain.data(), plain.size(), nullptr, blob,
                          Compression {level});
                if (blob.size() <= pg.slotLen)
                    break;
            }
            if (blob.size() > pg.slotLen) {
                whole = true;
                break;
            }
            np.plainSize = static_cast<uint32_t>(plain.size());
            np.blobLen = static_cast<uint32_t>(blob.size());
            blob.resize(pg.slotLen, 0);
            cat.pages[k] = np;
            cat.changes.pages.insert(static_cast<uint32_t>(k));
            pages.emplace_back(k, std::move(blob));
        }

        // The catalog without them: entries, contents that died, chunks dropped or replaced.
        cat.entries.erase(std::remove_if(cat.entries.begin(), cat.entries.end(),
                                         [&](const Entry& e) { return removed.count(e.id) != 0; }),
                          cat.entries.end());
        for (uint32_t id : removed)
            cat.changes.entries.erase(id);
        for (size_t i = 0; i < cat.contents.size(); ++i) {
            if (!dying[i] || used[i])
                continue;
            cat.contents[i] = Content();
            if (i < cat.changes.baseContents)
                cat.changes.emptied.insert(static_cast<uint32_t>(i));
        }
        if (!renumbered.empty())
            for (auto& ct : cat.contents)
                for (auto& p : ct.pieces) {
                    const auto it = p.hole() ? renumbered.end() : renumbered.find(p.chunk);
                    if (it != renumbered.end())
                        p.chunk = it->second;
                }
        for (const auto& kv : deadSpans) {
            const uint64_t no = kv.first;
            const auto it = renumbered.find(no);
            const uint64_t by = it == renumbered.end() ? 0 : it->second;
            cat.chunks.erase(no);
            if (by)
                cat.changes.chunks.insert(by);
            if (no < cat.changes.baseNextChunk) {
                cat.changes.removedChunks[no] = by;
            } else {
                // A chunk added since the whole catalog: it leaves the change list, and so does any catalog
                // chunk's replacement by it.
                cat.changes.chunks.erase(no);
                for (auto& kv2 : cat.changes.removedChunks)
                    if (kv2.second == no)
                        kv2.second = by;
            }
        }

        // A change list, with the pages' second copies in place in the area (the first copies follow the commit);
        // or, when it does not fit, the whole catalog.
        Commit c = cur;
        c.generation++;
        cancel.check();
        const bool changes = !whole && writeChanges(cat, w, mark, a.dataKey(), c, &stillNamed);
        if (changes) {
            for (const auto& [k, bytes] : pages)
                w.writeFirstVolume(bytes.data(), bytes.size(), c.areaOffset + a.pageOffset(k));
        } else {
            pages.clear();
            Buffer blob;
            sealCatalog(cat, mark, a.dataKey(), c, blob);
            placeCatalog(blob, w, c, cat, &stillNamed);
        }
        cancel.check();
        w.syncAll();
        w.placeNew();
        crashPoint("delete.after_data");
        cancel.check();

        // The journal: the commit, the pages' first copies, and every range the new state names nowhere. The last
        // volume ends where the last thing it names ends.
        Journal j;
        j.slot = static_cast<uint8_t>(1 - a.currentSlot());
        for (const auto& [k, bytes] : pages) {
            size_t at = 0;
            for (const Extent& e : sliceExtents(c.catalogExtents, a.pageOffset(k), bytes.size())) {
                j.writes.push_back(
                    {e.vol, e.off, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + e.len)});
                at += e.len;
            }
        }
        for (uint32_t k = 1; k <= std::min(n, c.volumeCount); ++k) {
            struct stat st;
            if (::fstat(a.volume(k)->fd, &st) != 0)
                fail(VNX_ERR_VOLUME_MISSING);
            uint64_t end = uint64_t(st.st_size);
            if (k == c.volumeCount) {
                // Unnamed bytes at the end are cut off, but never into the catalog area that the file reaches.
                const uint64_t area = k == 1 && c.areaLength ? std::min(c.areaOffset + c.areaLength, end) : 0;
                end = std::max({namedEnd(k, cat, c), area, kDataStart});
                c.lastVolumeLength = end;
            }
            unnamedRanges(k, end, cat, c, j.wipes);
        }
        j.slotBytes = sealSlot(c, j.slot, mark, a.dataKey());

        // Readers of the current state must be out before its bytes are made zero.
        ArchiveLock swap;
        swap.acquire(s.path, ArchiveLock::SwapExclusive, 10000);
        commitThroughJournal(s.path, j, c.generation, mark, a.dataKey(), nullptr);
        return true;
    }

} // namespace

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
    const std::set<uint32_t> removed = entriesToRemove(s.a.catalog(), v);
    if (!deleteInPlace(s, removed, cancel, progress))
        compactingDelete(s, removed, cancel, progress);
    fillLog(v, VNX_OP_DELETE, s.a.header().filemark, path);
    progress.finish();
}

} // namespace vnx
