/*
 * Creates an archive, lists one folder level of it, or reads its rule, each driven by one
 * VARIABLES record that brings the inputs and takes the results. Shared helpers first turn the
 * record's raw pointers into checked strings. Creation then scans, plans, writes data and catalog,
 * seals the commit slots, syncs and places, in that order; until placement the volumes have only
 * temporary names. Errors leave through fail(), so the log is filled only after the steps that can
 * reject the request.
 */
#include "ops.h"

#include "catalog.h"
#include "format.h"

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
    // A negative size must stop here: the cast below would turn it into a huge bound.
    if (!v->Passwords || v->passwordsSize <= 0)
        fail(VNX_ERR_BAD_ARGUMENT);
    return readText(v->Passwords, static_cast<size_t>(v->passwordsSize));
}

std::vector<std::string> pathsOf(const VARIABLES* v, size_t cap, bool atLeastOne)
{
    // A null list passes only with size 0, and only when the caller does not need at least one
    // path.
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
    // 0 means one unsplit volume: append() then sees no limit on its room.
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
    // An early refusal that saves the work; placeNew() again refuses a name taken while packing
    // ran.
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
    // Declared before the future below: a std::async future waits in its destructor, so on an
    // early failure the derivation ends before the locals it refers to go away.
    SecretKey kek, dataKey;
    randombytes_buf(dataKey.data(), kKeySize);
    // The key derivation takes a good part of a second: it runs while the sources are walked and the first chunks
    // are compressed, up to the first volume's header, the first thing that needs it.
    auto derived = std::async(std::launch::async, [&] { deriveKek(password, h.salt, h.kdf, kek); });

    ScanResult scan;
    uint32_t nextId = 1;
    // Ids start at 1, which leaves 0 free to stand for the top level as a parent.
    scanSources(inputs, 0, {}, nextId, scan, cancel);
    progress.setTotal(scan.totalBytes);
    cancel.check();

    if (scan.entries.size() > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    cleanStaleTemps(path, false);
    // Unless placeNew() completes, the writer's destructor removes the temporaries, so a failure
    // below needs no clean-up here.
    VolumeWriter writer(path, h, kek, dataKey); // reads kek only when it writes a header
    Catalog cat;
    cat.creator = creatorBlob(v->creatorInfo);
    Packer packer(scan, cat, h.filemark, dataKey, progress, cancel);
    packer.plan();
    // plan() sets each file's content index in scan.entries, so the move must follow it, yet
    // precede estimateCatalogBlob(), which serializes the entries.
    cat.entries = std::move(scan.entries);
    cat.nextId = nextId;
    Commit c;
    c.generation = 1;
    // The catalog's second copy goes to an area in front of the data, out of reach of a cut tail.
    c.areaLength = catalogAreaFor(packer.estimateCatalogBlob(), packSize);
    // Runs once before the first append, or at the end when no file has data. derived.get() must
    // come first, since startNew() needs kek for the header; it also rethrows a failed derivation.
    packer.write(writer, [&] {
        derived.get();
        cancel.check();
        writer.startNew(1, false);
        if (c.areaLength)
            c.areaOffset = writer.reserveArea(c.areaLength);
    });
    writeCatalog(cat, writer, h.filemark, dataKey, c);
    // A new archive has its first commit in both slots, so a damaged slot does not lose it.
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> slot = sealSlot(c, k, h.filemark, dataKey);
        // Slot 0 lies at kHeaderSize, slot 1 at kHeaderSize + kSlotSize, over the random bytes
        // startNew() left there. The writer keeps volume 1 open for this, however many volumes
        // follow.
        writer.writeAt(1, slot.data(), slot.size(), kHeaderSize + static_cast<uint64_t>(k) * kSlotSize);
    }
    cancel.check();
    // Contents reach the disk before any final name exists, so a crash cannot leave a named
    // archive with unwritten data.
    writer.syncAll();
    crashPoint("create.before_place");
    // The last chance to cancel: once placed, the archive stands.
    cancel.check();
    writer.placeNew();
    fillLog(v, VNX_OP_CREATE, h.filemark, path);
    progress.finish();
}

namespace {
    struct CatalogSlot
    {
        CATALOG cat;
        std::vector<CATALOGENTRY> entries;
    };
    // Owns the result per thread: a returned pointer holds until the same thread browses again,
    // even if that call fails, or ends.
    thread_local std::unique_ptr<CatalogSlot> tCatalog;
} // namespace

CATALOG* browseCatalog(VARIABLES* v)
{
    tCatalog.reset();
    const std::string path = archivePathOf(v);
    const std::string password = passwordOf(v);
    uint32_t folder = 0;
    // Only the first id counts; without one, the top level is listed.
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
    // The level's size first: one allocation of exactly its entries.
    size_t count = 0;
    for (const auto& e : cat.entries)
        count += e.parent == folder;
    slot->entries.reserve(count);
    for (const auto& e : cat.entries) {
        if (e.parent != folder)
            continue;
        CATALOGENTRY ce;
        std::memset(&ce, 0, sizeof ce);
        ce.ID = e.id;
        ce.FID = e.parent;
        // A symbolic link is "any other type", which the program shows as a file.
        ce.type = e.type == kFolder ? 0 : e.type == kLink ? 2 : 1;
        copyText(ce.name, sizeof ce.name, e.name);
        ce.byteslength = e.size;
        const uint64_t t = static_cast<uint64_t>(e.mtime);
        // Lowest byte first: an mtime of 258 (0x0102) gives time[0] = 2, time[1] = 1 and zeros
        // after.
        for (int i = 0; i < 8; ++i)
            ce.time[i] = static_cast<uint8_t>(t >> (8 * i));
        // Sums this level only: scanSources() records folders with size 0, so what lies inside
        // them is not counted.
        slot->cat.byteslength += e.size;
        slot->entries.push_back(ce);
    }
    // Taken after the last push_back, which could move the buffer; handing over the unique_ptr
    // later does not.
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
    // The data key is not used afterwards; the call matters for its failure, which leaves the
    // rule, filemark and log in the record untouched.
    unwrapDataKey(raw.data(), kek, dataKey);
    v->rule = h.rule;
    if (v->packHeader)
        std::memcpy(v->packHeader->filemark, h.filemark, 32);
    fillLog(v, VNX_OP_GETRULE, h.filemark, path);
}

} // namespace vnx
