// Writing the catalog: its pages and catalog chunk, where their two copies go, change lists, the catalog area. Used
// by create and by every edit, on the calling thread.
#pragma once

#include "pack.h"

namespace vnx {

// Room a page's slot keeps beyond its sealed page: a page written again without some of its entries may compress
// a few bytes worse.
constexpr uint32_t kPageSlack = 64;

// Serializes the catalog (into scratch when given) and seals it under the next chunk numbers: in version 5 its
// entries as pages and then the catalog chunk, each page in a slot of its own in front of the catalog chunk (blob
// holds the slots and the catalog chunk); fills cat.pages and the commit's catalog number and lengths.
// withinLimits: refuse what readers refuse (VNX_ERR_OUT_OF_MEMORY); only a crafting test writes past them.
void sealCatalog(Catalog& cat, const uint8_t filemark[32], const SecretKey& dataKey, Commit& commit, Buffer& blob,
                 Buffer* scratch = nullptr, bool withinLimits = true);
// Stores a sealed catalog twice as writeCatalog describes, and fills the commit fields that locate it. commit holds
// the current state's places on entry, cat the chunks the new state names.
// stillNamed: chunks the current state names that cat no longer holds (a delete's), which stay untouched too.
void placeCatalog(const Buffer& blob, VolumeWriter& writer, Commit& commit, const Catalog& cat,
                  const std::vector<Extent>* stillNamed = nullptr);

// Seals the catalog as a chunk and stores it twice, where no single cut tail or missing volume takes both: once
// after everything the operation wrote (placeFirstCopy), and once in the first volume's catalog area named by the
// commit (when it fits). Without room there, a multi-volume archive gets the second copy at the end of one volume and
// the first at the start of the next; a single volume holds both at its end (insert and rename then grow the area, see
// edit.cpp). Fills the commit fields that locate them.
// scratch (may be null): memory to serialize into, such as the buffer the catalog was read from.
void writeCatalog(Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32], const SecretKey& dataKey,
                  Commit& commit, Buffer* scratch = nullptr);

// Writes the catalog's change list (version 3) instead of the whole catalog: sealed under the next chunk number,
// once after everything the operation wrote (placeFirstCopy), and a second time in the catalog area right after the
// catalog's copy. Returns false, having written nothing, when the archive has no change lists, the catalog's second
// copy is not in the area, or the change list is larger than kFoldChanges or the room left in the area: the caller then
// writes the whole catalog, which folds the changes in.
bool writeChanges(Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32], const SecretKey& dataKey,
                  Commit& commit, const std::vector<Extent>* stillNamed = nullptr);

// Size of the catalog area for a catalog of about blobLen sealed bytes: room to grow by half, within half a volume.
uint32_t catalogAreaFor(uint64_t blobLen, uint64_t packSize);

// Writes the first copy of a catalog or change list after everything the operation wrote (see catalog.cpp);
// current: the state the edit started from, cat: the chunks of the new state.
std::vector<Extent> placeFirstCopy(const uint8_t* data, size_t len, VolumeWriter& writer, const Commit& current,
                                   const Catalog& cat, const std::vector<Extent>* stillNamed = nullptr);

} // namespace vnx
