// Writing the catalog: its pages and catalog chunk, where their two copies go, change lists, the catalog area.
#include "catalog.h"

#include <zstd.h>

#include <algorithm>

namespace vnx {

// Where the first copy of a catalog or change list goes. A create or a delete that writes its volumes anew appends
// it. An edit in place puts it at the first place behind the last data chunk of the last volume that nothing the
// current state names overlaps (and that the volume size leaves room for), or appends it when there is none: the
// bytes of superseded catalogs and change lists behind the data are used again, so that edits that write no data
// (renames, a string of them) do not grow the archive. What is overwritten there belongs to no state a crash could
// leave current.
std::vector<Extent> placeFirstCopy(const uint8_t* data, size_t len, VolumeWriter& writer, const Commit& current,
                                   const Catalog& cat, const std::vector<Extent>* stillNamed)
{
    if (!writer.lastInPlace())
        return writer.append(data, len);
    const uint32_t k = writer.lastVolume();
    std::vector<std::pair<uint64_t, uint64_t>> named; // [from, to) in volume k
    uint64_t behind = kDataStart;
    auto name = [&](const Extent& e, bool isData) {
        if (e.vol != k)
            return;
        named.emplace_back(e.off, e.off + e.len);
        if (isData)
            behind = std::max<uint64_t>(behind, e.off + e.len);
    };
    for (const auto& kv : cat.chunks)
        for (const auto& e : kv.second.extents)
            name(e, true);
    if (stillNamed)
        for (const auto& e : *stillNamed)
            name(e, true);
    if (k == 1 && current.areaLength != 0)
        name(Extent {1, current.areaOffset, current.areaLength}, true);
    for (const auto* list :
         {&current.catalogExtents, &current.catalogCopyExtents, &current.changesExtents, &current.changesCopyExtents})
        for (const auto& e : *list)
            name(e, false);
    std::sort(named.begin(), named.end());
    std::vector<uint64_t> candidates {behind};
    for (const auto& [from, to] : named)
        if (to > behind)
            candidates.push_back(to);
    std::sort(candidates.begin(), candidates.end());
    const uint64_t pack = writer.packSize();
    for (uint64_t at : candidates) {
        if (pack != 0 && (at > pack || len > pack - at))
            break;
        const bool free = std::none_of(named.begin(), named.end(), [&](const std::pair<uint64_t, uint64_t>& r) {
            return r.first < at + len && at < r.second;
        });
        if (free)
            return {writer.writeLast(at, data, len)};
    }
    return writer.append(data, len);
}

void sealCatalog(Catalog& cat, const uint8_t filemark[32], const SecretKey& dataKey, Commit& commit, Buffer& blob,
                 Buffer* scratch, bool withinLimits)
{
    if (withinLimits && cat.entries.size() > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    Buffer local;
    Buffer& plain = scratch ? *scratch : local;
    // Version 5: the entries go into pages, sealed one by one in front of the catalog chunk, each in a slot with a
    // little room to spare, so that a delete can write a page again in its place.
    blob.clear();
    cat.pages.clear();
    uint64_t plainTotal = 0;
    if (cat.version >= kPagedVersion) {
        Buffer page;
        // One context for all pages: a context of its own for each would cost more than compressing it.
        struct CCtx
        {
            ZSTD_CCtx* p = ZSTD_createCCtx();
            ~CCtx() { ZSTD_freeCCtx(p); }
        } cctx;
        for (const auto& [from, to] : pageSplit(cat)) {
            PageRef pg;
            pg.chunk = cat.nextChunk++;
            pg.firstId = cat.entries[from].id;
            pg.lastId = cat.entries[to - 1].id;
            serializePage(cat.entries.data() + from, cat.entries.data() + to, plain);
            packChunk(filemark, pg.chunk, kChunkPage, dataKey, plain.data(), plain.size(), cctx.p, page,
                      Compression {kCatalogZstdLevel});
            pg.plainSize = static_cast<uint32_t>(plain.size());
            pg.blobLen = static_cast<uint32_t>(page.size());
            pg.slotLen = pg.blobLen + kPageSlack;
            plainTotal += plain.size();
            blob.insert(blob.end(), page.begin(), page.end());
            blob.resize(blob.size() + kPageSlack, 0);
            cat.pages.push_back(pg);
        }
    }
    const uint64_t no = cat.nextChunk++;
    serializeCatalog(cat, plain);
    plainTotal += plain.size();
    if ((withinLimits && plainTotal > kMaxChunkPlain) || blob.size() > UINT32_MAX)
        fail(VNX_ERR_OUT_OF_MEMORY);
    Buffer chunk;
    packChunk(filemark, no, kChunkCatalog, dataKey, plain.data(), plain.size(), nullptr, chunk,
              Compression {kCatalogZstdLevel});
    commit.pagesLength = static_cast<uint32_t>(blob.size());
    blob.insert(blob.end(), chunk.begin(), chunk.end());
    commit.catalogChunk = no;
    commit.catalogPlainLen = static_cast<uint32_t>(plain.size());
    commit.catalogBlobLen = static_cast<uint32_t>(chunk.size());
}

void placeCatalog(const Buffer& blob, VolumeWriter& writer, Commit& commit, const Catalog& cat,
                  const std::vector<Extent>* stillNamed)
{
    // A whole catalog has no change list on top of it.
    commit.changesChunk = 0;
    commit.changesBlobLen = commit.changesPlainLen = 0;
    commit.changesExtents.clear();
    commit.changesCopyExtents.clear();
    if (commit.areaLength >= blob.size()) {
        commit.catalogExtents = placeFirstCopy(blob.data(), blob.size(), writer, commit, cat, stillNamed);
        writer.writeFirstVolume(blob.data(), blob.size(), commit.areaOffset);
        commit.catalogCopyExtents = {Extent {1, commit.areaOffset, static_cast<uint32_t>(blob.size())}};
    } else if (writer.packSize() != 0) {
        commit.catalogCopyExtents = writer.append(blob.data(), blob.size());
        writer.startNew(writer.lastVolume() + 1, true);
        commit.catalogExtents = writer.append(blob.data(), blob.size());
    } else {
        commit.catalogExtents = writer.append(blob.data(), blob.size());
        commit.catalogCopyExtents = writer.append(blob.data(), blob.size());
    }
    if (commit.catalogExtents.size() + commit.catalogCopyExtents.size() > kMaxCatalogExtents)
        fail(VNX_ERR_OUT_OF_MEMORY);
    commit.volumeCount = writer.lastVolume();
    commit.lastVolumeLength = writer.lastLength();
}

void writeCatalog(Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32], const SecretKey& dataKey,
                  Commit& commit, Buffer* scratch)
{
    Buffer blob;
    sealCatalog(cat, filemark, dataKey, commit, blob, scratch);
    placeCatalog(blob, writer, commit, cat);
}

bool writeChanges(Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32], const SecretKey& dataKey,
                  Commit& commit, const std::vector<Extent>* stillNamed)
{
    if (cat.version < kChangeListVersion || !commit.catalogInArea())
        return false;
    const uint64_t no = cat.nextChunk++;
    Buffer plain, blob;
    serializeChanges(cat, plain);
    if (plain.size() <= kFoldChanges)
        packChunk(filemark, no, kChunkChanges, dataKey, plain.data(), plain.size(), nullptr, blob,
                  Compression {kCatalogZstdLevel});
    if (plain.size() > kFoldChanges || blob.size() > commit.areaLength - commit.imageLength()) {
        cat.nextChunk--; // nothing was written under it
        return false;
    }
    commit.changesChunk = no;
    commit.changesPlainLen = static_cast<uint32_t>(plain.size());
    commit.changesBlobLen = static_cast<uint32_t>(blob.size());
    commit.changesExtents = placeFirstCopy(blob.data(), blob.size(), writer, commit, cat, stillNamed);
    const uint64_t at = commit.areaOffset + commit.imageLength();
    writer.writeFirstVolume(blob.data(), blob.size(), at);
    commit.changesCopyExtents = {Extent {1, at, commit.changesBlobLen}};
    if (commit.catalogExtents.size() + commit.catalogCopyExtents.size() + commit.changesExtents.size() + 1
        > kMaxCatalogExtents)
        fail(VNX_ERR_OUT_OF_MEMORY);
    commit.volumeCount = writer.lastVolume();
    commit.lastVolumeLength = writer.lastLength();
    return true;
}

uint32_t catalogAreaFor(uint64_t blobLen, uint64_t packSize)
{
    uint64_t len = (blobLen + blobLen / 2 + 16384 + 4095) / 4096 * 4096;
    if (packSize != 0) {
        const uint64_t room = packSize > kDataStart ? (packSize - kDataStart) / 2 / 4096 * 4096 : 0;
        len = std::min(len, room);
    }
    if (len < blobLen || len > kMaxChunkPlain)
        return 0;
    return static_cast<uint32_t>(len);
}

} // namespace vnx
