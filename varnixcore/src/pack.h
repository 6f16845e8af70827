// Packing: reading sources, the compress-and-seal pipeline, and writing volumes.
#pragma once

#include "format.h"

#include <functional>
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

// Walks the given paths: regular files, folders and symbolic links (as links: their targets are read, never
// followed); ids from nextId upwards.
// The top-level names must be valid and distinct (and not in `taken`).
void scanSources(const std::vector<std::string>& inputs, uint32_t parent, const std::vector<std::string>& taken,
                 uint32_t& nextId, ScanResult& out, const CancelFlag& cancel);

// Removes the temporaries that interrupted writers of this engine left in the archive's folder: temporary volumes
// (".<volume name>.<12 hex digits>.part") of every archive there, and journals never renamed into place
// ("<archive>.journal.<12 hex digits>.tmp"). A writer keeps a lock on its temporary volumes while it runs, and a
// delete holds its archive's writer lock while its journal has a temporary name, so only files of writers that are
// gone are removed, and never the volumes of an archive whose journal still needs them. The volume names that a
// create killed before its commit had already given to some of its volumes go too: they are the same files as its
// temporaries while its first volume is still a temporary (see placeNew). writerOfBase: the caller
// holds the writer lock of the archive at base (an edit), whose journal temporaries are then stale too.
void cleanStaleTemps(const std::string& base, bool writerOfBase);
// Byte of a temporary volume that its writer keeps locked.
constexpr off_t kTempLockByte = 16;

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
    // Whether the volume being written is one of the archive's, continued in place (not a new temporary).
    bool lastInPlace() const { return !vols_.empty() && vols_.back().tempPath.empty(); }
    // Writes into the volume being written at off (at most its length), which it extends when it reaches past it.
    Extent writeLast(uint64_t off, const uint8_t* data, size_t len);
    // Copies bytes from another file descriptor into the current volume (no volume switch; caller checks room).
    Extent copyFrom(int srcFd, uint64_t srcOff, uint32_t len);
    void writeAt(uint32_t k, const void* data, size_t len, uint64_t off);
    // Leaves len bytes after the header of the volume just started for the catalog area; returns their offset.
    uint64_t reserveArea(uint32_t len);
    // Writes into the first volume: the one being written, or the archive's first volume in place (synced by
    // syncAll).
    void writeFirstVolume(const void* data, size_t len, uint64_t off);
    uint64_t packSize() const { return tmpl_.packSize; }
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
    std::string session_; // in the names of this writer's temporaries
    VolumeHeader tmpl_;
    const SecretKey& kek_;
    const SecretKey& dataKey_;
    std::vector<Vol> vols_;
    Fd firstInPlace_; // the first volume, when it is written in place beside the volumes above
    bool done_ = false;
};

// How data chunks are compressed, and chunks that are mostly machine code (which reward the filter of the
// archive's version). zstd's lazy matching (level 6) with matches of at least 6 bytes suits text, where shorter
// matches cost more than the literals they replace; machine code gains from matches down to 4 bytes. The window
// spans a whole chunk (kChunkTarget, 8 MiB; the level's own is 2 MiB). The level's match-finder tables are kept:
// tables twice as large find 0.5-0.9% more at a quarter more time.
constexpr int kChunkWindowLog = 23;
static_assert((size_t(1) << kChunkWindowLog) >= kChunkTarget, "the window spans a whole chunk");
constexpr Compression kDataCompression {6, 6, CodeFilter::None, kChunkWindowLog};
inline Compression codeCompression(CodeFilter filter)
{
    return Compression {6, 4, filter, kChunkWindowLog};
}

// Packs scanned files in two steps, so that the caller can size the catalog area between them.
// One packer per operation, used by the calling thread; write() runs its own worker threads.
class Packer
{
public:
    Packer(ScanResult& scan, Catalog& cat, const uint8_t filemark[32], const SecretKey& dataKey, Progress& progress,
           const CancelFlag& cancel);
    ~Packer();
    // Finds identical files and plans the chunks: every file's data in one run, sorted by type and then in the order
    // the files were found, cut into chunks of kChunkTarget bytes; holes of sparse files (version 2) left out. Fills
    // cat.contents and the scanned entries' content indexes.
    void plan();
    // About how many sealed bytes the catalog will take once the planned chunks are written.
    uint64_t estimateCatalogBlob() const;
    // Reads, compresses and seals the planned chunks on worker threads and appends them in order through the
    // writer. Fills cat.chunks and advances cat.nextChunk. beforeFirstAppend, if given, runs on the calling thread
    // before the first chunk is appended (or at the end when there are none), while the workers already compress.
    void write(VolumeWriter& writer, const std::function<void()>& beforeFirstAppend = {});

private:
    struct Job;
    ScanResult& scan_;
    Catalog& cat_;
    const uint8_t* filemark_;
    const SecretKey& dataKey_;
    Progress& progress_;
    const CancelFlag& cancel_;
    std::vector<Job> jobs_;
    uint64_t firstChunk_ = 0;
};

// plan() and write() in one go.
void packFiles(ScanResult& scan, Catalog& cat, VolumeWriter& writer, const uint8_t filemark[32],
               const SecretKey& dataKey, Progress& progress, const CancelFlag& cancel);

// The creator block kept in the catalog.
std::string creatorBlob(const CREATORINFO* ci);

} // namespace vnx
