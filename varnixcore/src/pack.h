// Packing: reading sources, the compress-and-seal pipeline, and writing volumes.
#pragma once

#include "format.h"

#include <sys/types.h>

namespace vnx {

struct SourceFile
{
    std::string path;
    uint64_t size = 0;
    size_t entry = 0; // index into ScanResult::entries
};

struct ScanResult
{
    std::vector<Entry> entries; // new entries in ascending id order
    std::vector<SourceFile> files;
    uint64_t totalBytes = 0;
};

// Walks the given paths: regular files and folders only, never following links; ids from nextId upwards.
// The top-level names must be valid and distinct (and not in `taken`).
void scanSources(const std::vector<std::string>& inputs, uint32_t parent, const std::vector<std::string>& taken,
                 uint32_t& nextId, ScanResult& out, const CancelFlag& cancel);

// Writes blobs into volumes, opening new ones at the volume size.
class VolumeWriter
{
public:
    VolumeWriter(std::string base, const VolumeHeader& tmpl, const SecretKey& kek, const SecretKey& dataKey);
    ~VolumeWriter();
    // A new volume k in a temporary file; refuses (VNX_ERR_TARGET_EXISTS) when volume k's name is taken by a file
    // that is not a stale, uncommitted volume of this archive (allowStaleOurs).
    void startNew(uint32_t k, bool allowStaleOurs);
    // A replacement for existing volume k in a temporary file (delete).
    void startReplacement(uint32_t k);
    // Continues volume k in place after its committed length (cutting off anything after it).
    void startInPlace(uint32_t k, uint64_t committedLen);
    std::vector<Extent> append(const uint8_t* data, size_t len);
    // Copies bytes from another file descriptor into the current volume (no volume switch; caller checks room).
    Extent copyFrom(int srcFd, uint64_t srcOff, uint32_t len);
    void writeAt(uint32_t k, const void* data, size_t len, uint64_t off);
    uint32_t lastVolume() const { return vols_.empty() ? 0 : vols_.back().k; }
    uint64_t lastLength() const { return vols_.empty() ? 0 : vols_.back().len; }
    void syncAll();
    // Moves new temporary volumes into place without replacing foreign files (create, insert).
    void placeNew();
    // Temporary files and their final names (delete swaps them under its journal).
    std::vector<std::pair<std::string, std::string>> pendingRenames() const;
    int fdOf(uint32_t k) const;
    // Undoes everything not yet placed: removes temporary files, cuts in-place volumes back.
    void abort();
    void forgetTemps(); // the temporaries now belong to someone else (the journal)

private:
    void startNew(uint32_t k, bool allowStaleOurs, bool replacing);
    void closeFinished();
    struct Vol
    {
        uint32_t k = 0;
        std::string finalPath;
        std::string tempPath; // empty when written in place
        Fd fd;
        uint64_t len = 0;
        uint64_t committedLen = 0;
        uint64_t flushedTo = 0; // write-back started up to here
        bool replaceStale = false;
    };
    std::string base_;
    VolumeHeader tmpl_;
    const SecretKey& kek_;
    const SecretKey& dataKey_;
    std::vector<Vol> vols_;
    bool done_ = false;
};

// Plans chunks for the files, compresses and seals them on worker threads and appends them in order through
// the writer. Fills cat.chunks, cat.contents and the entries' content indexes; advances cat.nextChunk.
void packFiles(ScanResult& scan, Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32],
               const SecretKey& dataKey, Progress& progress, const CancelFlag& cancel);

// Seals the catalog as a chunk and appends it; returns the commit fields that locate it. scratch (may be null):
// memory to serialize into, such as the buffer the catalog was read from.
void writeCatalog(Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32], const SecretKey& dataKey,
                  Commit& commit, Buffer* scratch = nullptr);

// The creator block kept in the catalog.
std::string creatorBlob(const CREATORINFO* ci);

} // namespace vnx
