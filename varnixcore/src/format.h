// The on-disk format: volume headers, key wrapping, commit slots, sealed chunks, the catalog.
#pragma once

#include "common.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vnx {

constexpr size_t kHeaderSize = 512;
constexpr size_t kSlotSize = 4096;
// A copy of the header follows the commit slots: one damaged header does not lose the volume.
constexpr uint64_t kHeaderCopyOffset = kHeaderSize + 2 * kSlotSize;
constexpr uint64_t kDataStart = kHeaderCopyOffset + kHeaderSize;
constexpr uint64_t kMinPackSize = 64 * 1024;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 24;
constexpr size_t kTagSize = 16;
constexpr size_t kSealOverhead = kNonceSize + kTagSize;
// Version 2 adds holes (runs of zeros that are not stored) and the x86 branch filter for chunks; version 3 the
// change list, which lets an insert or rename write only what changed on top of the last full catalog; version 4 the
// x86-64 filter (branches and RIP-relative addresses) for chunks of machine code; version 5 the catalog's entries in
// pages of their own, change lists that also remove (so that a delete writes a page and a change list, not the
// catalog), and symbolic links. Create writes version 5; older archives are still read and edited, and their edits
// keep to what their version can hold.
constexpr uint16_t kFormatVersion = 5;
constexpr uint16_t kChangeListVersion = 3;
constexpr uint16_t kX64FilterVersion = 4;
constexpr uint16_t kPagedVersion = 5;
constexpr uint16_t kOldestFormatVersion = 1;

// Reader limits. Nothing this engine writes comes near them; an archive beyond them is refused before any large
// allocation, so that a crafted archive cannot exhaust memory (VNX_ERR_OUT_OF_MEMORY for counts and sizes past
// them, VNX_ERR_DAMAGED for what no writer produces).
constexpr uint32_t kMaxChunkPlain = 64u << 20; // the catalog chunk
constexpr uint32_t kMaxDataChunkPlain = 8u << 20; // a data chunk
// Plain bytes per data chunk the writer fills: as large as readers take, since every chunk is compressed alone and
// what repeats across files is found only within one chunk.
constexpr uint32_t kChunkTarget = kMaxDataChunkPlain;
constexpr uint32_t kMaxEntries = 500000; // entries of one archive (a level of them is a 116 MB catalog array)
constexpr size_t kMaxCreatorBlock = 4096;

enum ChunkKind : uint8_t { kChunkData = 0, kChunkCatalog = 1, kChunkJournal = 2, kChunkChanges = 3, kChunkPage = 4 };
// A change list is read only up to this size; the writer folds it into a full catalog long before (kFoldChanges).
constexpr uint32_t kMaxChangesPlain = 4u << 20;
constexpr uint32_t kFoldChanges = 64u << 10;
// A page of the catalog (version 5) holds entries of up to this many plain bytes: a delete writes the pages of what
// it removes, twice.
constexpr uint32_t kPagePlain = 32u << 10;
// The longest target a symbolic link may have (the system's limit for a path, without its zero byte).
constexpr uint32_t kMaxLinkTarget = 4095;

struct KdfParams
{
    uint32_t ops = 3;
    uint32_t memKiB = 64 * 1024;
};
KdfParams defaultKdfParams(); // lowered in the test build when the test asks for it (testhooks.h)
// What a header may ask for: twice the memory and not three times the passes the writer uses, so that opening a
// crafted archive costs at most 128 MiB for about a second, and an open's peak memory stays under 300 MiB.
constexpr uint32_t kMaxKdfOps = 8;
constexpr uint32_t kMaxKdfMemKiB = 128 * 1024;
bool kdfParamsAcceptable(const KdfParams& p);

// Secret bytes in locked memory, wiped on release.
class SecretKey
{
public:
    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    uint8_t* data() { return p_; }
    const uint8_t* data() const { return p_; }

private:
    uint8_t* p_;
};

// Password -> key-encryption key (Argon2id), through a short-lived in-memory cache.
void deriveKek(const std::string& password, const uint8_t salt[16], const KdfParams& p, SecretKey& kek);

struct VolumeHeader
{
    uint16_t version = kFormatVersion;
    uint32_t volumeIndex = 1;
    int16_t rule = 0;
    KdfParams kdf;
    uint8_t filemark[32] = {0};
    uint8_t salt[16] = {0};
    uint64_t packSize = 0;
};

// Builds the 512 header bytes, wrapping the data key under kek with the public fields as authenticated data.
std::vector<uint8_t> buildHeader(const VolumeHeader& h, const SecretKey& kek, const SecretKey& dataKey);
// Parses the public fields: VNX_ERR_NOT_ARCHIVE for another file, VNX_ERR_DAMAGED for a damaged header.
VolumeHeader parseHeader(const uint8_t* bytes, size_t len);
// Unwraps the data key; VNX_ERR_WRONG_PASSWORD when kek does not open it.
void unwrapDataKey(const uint8_t* headerBytes, const SecretKey& kek, SecretKey& dataKey);

struct Extent
{
    uint32_t vol = 0;
    uint64_t off = 0;
    uint32_t len = 0;
};

// The commit record: what state of the archive is current.
struct Commit
{
    uint64_t generation = 0;
    uint32_t volumeCount = 1;
    uint64_t lastVolumeLength = kDataStart;
    uint64_t catalogChunk = 0;
    uint32_t catalogBlobLen = 0;
    uint32_t catalogPlainLen = 0;
    std::vector<Extent> catalogExtents; // at the end of what the commit added
    std::vector<Extent> catalogCopyExtents; // the same sealed catalog stored a second time, elsewhere
    // Room at the start of the first volume's data region kept for the catalog's second copy (0: none).
    uint64_t areaOffset = 0;
    uint32_t areaLength = 0;
    // Version 3: the change list on top of the catalog (chunk 0: none), stored twice like the catalog.
    uint64_t changesChunk = 0;
    uint32_t changesBlobLen = 0;
    uint32_t changesPlainLen = 0;
    std::vector<Extent> changesExtents; // at the end of what the commit added
    std::vector<Extent> changesCopyExtents; // in the catalog area, right after the catalog's copy
    // Version 5: the pages of the catalog's entries lie in front of the catalog chunk in each copy; each copy's
    // extents cover this many bytes of page slots and then the catalog chunk (0: no pages).
    uint32_t pagesLength = 0;
    // Bytes of each catalog copy: the page slots and the catalog chunk.
    uint64_t imageLength() const { return uint64_t(pagesLength) + catalogBlobLen; }
    // Whether the catalog's second copy is the one in the area.
    bool catalogInArea() const;
};
constexpr size_t kMaxCatalogExtents = 240;
// The highest volume that an extent of the commit names: a valid commit's volume count is not above it.
uint32_t highestVolume(const Commit& c);
std::vector<uint8_t> sealSlot(const Commit& c, int slot, const uint8_t filemark[32], const SecretKey& dataKey);
bool openSlot(const uint8_t* bytes, int slot, const uint8_t filemark[32], const SecretKey& dataKey, Commit* out);

// Chunks: nonce + XChaCha20-Poly1305(payload), with the file mark, chunk number and kind as authenticated data.
// The payload is a method byte (ChunkMethod) followed by the data.
void sealChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey,
               Buffer& payloadInOut); // payload at [kNonceSize, ...) on entry, blob on return
bool openChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey,
               Buffer& blobInOut); // blob on entry, payload at [kNonceSize, size - kTagSize) on return
// Payload methods: 0 stored, 1 zstd, 2 (version 2) zstd of the data after the x86 branch filter, 3 (version 4) zstd
// of the data after the x86-64 filter.
enum ChunkMethod : uint8_t { kMethodStored = 0, kMethodZstd = 1, kMethodZstdX86 = 2, kMethodZstdX64 = 3 };
// The filter machine code goes through before compression: none, x86Filter (method 2) or x64Filter (method 3).
enum class CodeFilter : uint8_t { None, X86, X64 };
// The best filter an archive of the given version can hold.
CodeFilter codeFilterFor(uint16_t version);
// The filter a chunk's method byte names (None for methods without one).
CodeFilter codeFilterOf(uint8_t method);
// How a chunk is compressed: zstd level, a minimum match length and the window as a power of two (each 0: the
// level's own).
struct Compression
{
    int level = 3;
    int minMatch = 0;
    CodeFilter filter = CodeFilter::None;
    int windowLog = 0;
};
// Compresses src into a sealed blob (stored raw when it does not shrink, or when samples of a large chunk show it
// will not). ctx may be null. With a filter, src holds machine code and goes through it first: the bytes at src are
// changed while packing and restored, unless scratch says the caller discards them (they are then left filtered).
// The x86-64 filter is kept only where it pays (x64FilterIfItPays); otherwise the chunk is plain zstd.
void packChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey,
               const uint8_t* src, size_t len, void* zstdCctx, Buffer& blob, Compression how = Compression(),
               bool scratch = false);
// The x86 branch filter: the 32-bit displacements of relative calls and jumps (E8, E9) become absolute positions,
// so repeated calls of one function look alike to the compressor. A candidate opcode is followed by four operand
// bytes that are never taken for opcodes, so the reverse (encode false) sees the same candidates.
void x86Filter(uint8_t* p, size_t n, bool encode);
// The x86-64 filter: x86Filter's calls and jumps, and the RIP-relative displacements of 64-bit moves and address
// loads (a REX prefix 40-4F, opcode 89, 8B or 8D, ModRM with mod 00 and r/m 101), which in position-independent
// code reach the same globals and table entries from many places. Every byte a candidate is recognised by lies
// before its operand and outside every operand, so the reverse sees the same candidates.
void x64Filter(uint8_t* p, size_t n, bool encode);
// Encodes p with x64Filter and keeps it so (true) when its converted operands repeat one another more often than
// they did before; otherwise restores p (false).
bool x64FilterIfItPays(uint8_t* p, size_t n);
// The catalog is rewritten by every edit: a fast level keeps edits of large archives quick.
constexpr int kCatalogZstdLevel = 1;
// Opens and decompresses a blob into exactly plainSize bytes; false on any failure.
bool unpackChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey, Buffer& blob,
                 uint32_t plainSize, void* zstdDctx, Buffer& plain);

// The catalog.
struct ChunkRef
{
    uint32_t plainSize = 0;
    uint32_t blobLen = 0;
    std::vector<Extent> extents;
};
// A piece of a file's content: len bytes at off in a chunk, or (chunk 0, version 2) a hole of len zero bytes that
// is not stored.
struct Piece
{
    uint64_t chunk = 0;
    uint32_t off = 0;
    uint32_t len = 0;
    bool hole() const { return chunk == 0; }
};
// The pieces of one content: most contents have one, which is kept without an allocation of its own (catalogs of
// hundreds of thousands of entries are read on every call).
class Pieces
{
public:
    Pieces() = default;
    Pieces(std::initializer_list<Piece> l) { assign(l.begin(), l.end()); }
    Pieces(const Pieces& o) { assign(o.begin(), o.end()); }
    Pieces(Pieces&& o) noexcept { take(o); }
    Pieces& operator=(const Pieces& o)
    {
        if (this != &o) {
            clear();
            assign(o.begin(), o.end());
        }
        return *this;
    }
    Pieces& operator=(Pieces&& o) noexcept
    {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~Pieces() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Piece* begin() { return data(); }
    Piece* end() { return data() + size_; }
    const Piece* begin() const { return data(); }
    const Piece* end() const { return data() + size_; }
    Piece& operator[](size_t i) { return data()[i]; }
    const Piece& operator[](size_t i) const { return data()[i]; }
    Piece& at(size_t i);
    const Piece& at(size_t i) const { return const_cast<Pieces*>(this)->at(i); }
    Piece& front() { return data()[0]; }
    Piece& back() { return data()[size_ - 1]; }
    const Piece& front() const { return data()[0]; }
    const Piece& back() const { return data()[size_ - 1]; }
    void clear() { size_ = 0; }
    void reserve(size_t n);
    void resize(size_t n);
    void push_back(const Piece& p)
    {
        if (size_ == cap_)
            reserve(size_t(cap_) * 2);
        data()[size_++] = p;
    }
    // Inserts [first, last) at pos.
    template <class It> Piece* insert(Piece* pos, It first, It last)
    {
        const size_t at = static_cast<size_t>(pos - begin());
        std::vector<Piece> tail(begin() + at, end());
        resize(at);
        for (; first != last; ++first)
            push_back(*first);
        for (const auto& p : tail)
            push_back(p);
        return begin() + at;
    }

private:
    Piece* data() { return cap_ > 1 ? heap_ : &one_; }
    const Piece* data() const { return cap_ > 1 ? heap_ : &one_; }
    template <class It> void assign(It first, It last)
    {
        reserve(static_cast<size_t>(last - first));
        for (; first != last; ++first)
            push_back(*first);
    }
    void take(Pieces& o)
    {
        size_ = o.size_;
        cap_ = o.cap_;
        if (cap_ > 1)
            heap_ = o.heap_;
        else
            one_ = o.one_;
        o.size_ = 0;
        o.cap_ = 1;
    }
    void release()
    {
        if (cap_ > 1)
            delete[] heap_;
        cap_ = 1;
        size_ = 0;
    }
    union {
        Piece one_ {};
        Piece* heap_;
    };
    uint32_t size_ = 0;
    uint32_t cap_ = 1;
};
struct Content
{
    uint64_t size = 0;
    Pieces pieces;
};
enum EntryType : uint8_t { kFolder = 0, kFile = 1, kLink = 2 };
constexpr uint32_t kNoContent = 0xFFFFFFFFu;
// A symbolic link's target (version 5), stored as it was read. Most entries are no links: one then costs a pointer,
// not a string, in catalogs of hundreds of thousands of entries that every call reads.
class LinkTarget
{
public:
    LinkTarget() = default;
    LinkTarget(const LinkTarget& o)
        : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr)
    {
    }
    LinkTarget(LinkTarget&&) noexcept = default;
    LinkTarget& operator=(const LinkTarget& o)
    {
        if (this != &o)
            p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
        return *this;
    }
    LinkTarget& operator=(LinkTarget&&) noexcept = default;
    LinkTarget& operator=(std::string s)
    {
        p_ = s.empty() ? nullptr : std::make_unique<std::string>(std::move(s));
        return *this;
    }
    const std::string& str() const
    {
        static const std::string none;
        return p_ ? *p_ : none;
    }

private:
    std::unique_ptr<std::string> p_;
};
// The fields in an order that leaves no padding: the catalog holds one per entry.
struct Entry
{
    uint32_t id = 0;
    uint32_t parent = 0;
    uint8_t type = kFile;
    uint32_t mode = 0644;
    uint32_t content = kNoContent;
    std::string name;
    uint64_t size = 0;
    int64_t mtime = 0;
    LinkTarget target;
};
// A page of the catalog's entries (version 5): where it lies is known from the pages in front of it in each copy.
struct PageRef
{
    uint64_t chunk = 0;
    uint32_t plainSize = 0;
    uint32_t blobLen = 0;
    uint32_t slotLen = 0; // the room it has in each copy (at least blobLen; the rest is zero)
    // Not stored: the ids of the entries it held when it was read or written (0, 0 when none). Ids are never reused
    // and new entries get higher ones, so every entry of this range that still exists belongs to this page.
    uint32_t firstId = 0;
    uint32_t lastId = 0;
};
// What differs from the last full catalog (version 3): entries changed or added, chunks added or moved, and the
// contents after the first `baseContents`. Version 5 adds what deletes change: chunks of the full catalog removed
// (or replaced by a chunk that holds the same pieces at the same offsets), contents emptied, pages written again.
// Edits record here what they change; the change list holds exactly this.
struct ChangeSet
{
    uint32_t baseContents = 0;
    uint64_t baseNextChunk = 0; // chunks below this number are the full catalog's
    uint32_t baseInline = 0; // entries the full catalog holds outside pages (a version 5 writer puts none there)
    std::set<uint32_t> entries;
    std::set<uint64_t> chunks;
    std::map<uint64_t, uint64_t> removedChunks; // chunk of the full catalog -> its replacement (0: none)
    std::set<uint32_t> emptied; // contents of the full catalog that hold nothing any more
    std::set<uint32_t> pages; // pages written again since the full catalog
    bool any() const
    {
        return !entries.empty() || !chunks.empty() || !removedChunks.empty() || !emptied.empty() || !pages.empty();
    }
};
struct Catalog
{
    uint32_t version = kFormatVersion; // the archive's format version
    uint32_t nextId = 1;
    uint64_t nextChunk = 1;
    std::string creator; // the creator block's texts, kept whole
    std::map<uint64_t, ChunkRef> chunks;
    std::vector<Content> contents;
    std::vector<Entry> entries; // in ascending id order
    // Version 5: the pages that hold the entries, in id order (the entries of no page, if any, come after theirs).
    std::vector<PageRef> pages;
    ChangeSet changes; // since the last full catalog

    const Entry* find(uint32_t id) const;
    Entry* find(uint32_t id);
};
Buffer serializeCatalog(const Catalog& c);
// The same into out, reusing its memory (fresh multi-MiB buffers cost a page fault per page).
void serializeCatalog(const Catalog& c, Buffer& out);
// Parses and checks references (chunks, contents, parents, cycles, pieces that overlap); fails with
// VNX_ERR_DAMAGED, or VNX_ERR_OUT_OF_MEMORY past the reader limits.
Catalog parseCatalog(const uint8_t* p, size_t len);
// The two steps of parseCatalog: the structure alone, then the references of a whole catalog.
Catalog parseCatalogStructure(const uint8_t* p, size_t len);
// Opens a sealed catalog chunk and parses its structure, decompressing it a window at a time (never into a buffer of
// its plain size). False when the chunk does not open; fails with VNX_ERR_DAMAGED when it opens but is not plainSize
// bytes of catalog.
bool openCatalogChunk(const uint8_t filemark[32], uint64_t chunkNo, const SecretKey& dataKey, Buffer& blob,
                      uint32_t plainSize, Catalog& out);
void checkCatalog(const Catalog& c);
// A page of the catalog (version 5) holding the entries [first, last).
void serializePage(const Entry* first, const Entry* last, Buffer& out);
// Appends a page's entries to out, checking their structure and that their ids ascend after out's.
void parsePage(const uint8_t* p, size_t len, uint32_t version, std::vector<Entry>& out);
// How a new catalog cuts its entries into pages: ranges of c.entries of at most kPagePlain bytes (or one entry).
std::vector<std::pair<size_t, size_t>> pageSplit(const Catalog& c);

// The change list of c: what c.changes names.
void serializeChanges(const Catalog& c, Buffer& out);
// A change list as read, before it is applied.
struct ChangeList
{
    uint32_t nextId = 0;
    uint64_t nextChunk = 0;
    std::vector<std::pair<uint64_t, ChunkRef>> chunks;
    std::vector<std::pair<uint64_t, uint64_t>> removed; // version 5
    std::vector<Content> contents;
    std::vector<uint32_t> emptied; // version 5
    std::vector<std::pair<uint32_t, PageRef>> pages; // version 5
    std::vector<Entry> entries;
};
// Reads a change list written on top of a catalog of the given version with baseContents contents; checks its
// structure only.
ChangeList parseChanges(const uint8_t* p, size_t len, uint32_t version, uint32_t baseContents);
// The pages a change list wrote again replace the catalog's (before the pages are read).
void applyPageChanges(Catalog& c, const ChangeList& cl);
// Applies the rest of a change list to the catalog it was written on top of (its pages read) and records it in
// c.changes; checkCatalog checks the result.
void applyChanges(Catalog& c, ChangeList&& cl);
// Both steps for a catalog without pages.
void applyChanges(Catalog& c, const uint8_t* p, size_t len);

// The extents of the bytes [from, from + len) of what ext holds (VNX_ERR_DAMAGED when it holds fewer).
std::vector<Extent> sliceExtents(const std::vector<Extent>& ext, uint64_t from, uint64_t len);

// Volume names: volume 1 is the path itself, volume k is <stem>.<kkk>.<suffix> beside it.
std::string volumePath(const std::string& base, uint32_t k);

// An archive opened for reading: key, current commit, catalog and volume handles.
class Archive
{
public:
    // Reads headers, recovers an interrupted delete if needed, checks the password, reads the current commit and
    // (when withCatalog) the catalog. Holds the shared reader lock until closed unless keepReaderLock is false.
    // callerIsWriter: the caller holds the writer lock already (edits).
    void open(const std::string& path, const std::string& password, bool withCatalog, bool keepReaderLock = true,
              bool callerIsWriter = false);
    void releaseReaderLock() { readerLock_.release(); }

    const std::string& path() const { return path_; }
    const VolumeHeader& header() const { return header_; }
    const SecretKey& dataKey() const { return dataKey_; }
    const SecretKey& kek() const { return kek_; }
    const Commit& commit() const { return commit_; }
    int currentSlot() const { return slot_; }
    Catalog& catalog() { return catalog_; }

    // Reads a chunk's blob from its extents (thread-safe).
    void readExtents(const std::vector<Extent>& ext, uint32_t blobLen, Buffer& out);
    // The open volume k, checked to belong to this archive (thread-safe).
    std::shared_ptr<Fd> volume(uint32_t k);
    // Page k of the catalog as the current commit stores it (either copy), plain; where it starts in each copy.
    void readPage(size_t k, Buffer& plain);
    uint64_t pageOffset(size_t k) const;

private:
    // Reads the current commit's catalog: the catalog chunk, its change list and its pages.
    void readCatalog();
    // Reads len bytes at offset from of the first copy that opens (blob holds them), then of the second.
    void readCopy(const std::vector<Extent>& first, const std::vector<Extent>& second, uint64_t from, uint32_t len,
                  Buffer& blob, const std::function<bool()>& open);
    void readPageAt(const PageRef& pg, uint64_t at, Buffer& blob, Buffer& plain, void* zstdDctx);
    std::string path_;
    std::string password_;
    VolumeHeader header_;
    SecretKey kek_;
    SecretKey dataKey_;
    Commit commit_;
    int slot_ = 0;
    Catalog catalog_;
    ArchiveLock readerLock_;
    std::mutex volMutex_;
    std::map<uint32_t, std::shared_ptr<Fd>> vols_;
    // Volumes not under their own names, searched for once when the first of them is missing (findVolumes).
    bool searched_ = false;
    std::map<uint32_t, std::string> elsewhere_;
};

// Reads and checks the header of one volume (any volume), returning its fields and the raw bytes.
VolumeHeader readVolumeHeader(const std::string& path, std::vector<uint8_t>* raw);
// The same on an open volume: the header, or its copy when the header itself is damaged.
VolumeHeader readVolumeHeaderFd(int fd, std::vector<uint8_t>* raw);

// The volumes of the archive with this mark found among its volume names in its folder (volumes that were swapped
// or renamed): index -> path. One pass over the folder, whatever the volume count claims; only files named as the
// archive's volumes 1..count (count 0: any) are opened, each once.
std::map<uint32_t, std::string> findVolumes(const std::string& base, const uint8_t filemark[32], uint32_t count);

// Journal of an interrupted volume swap (see edit.cpp): present while a delete swaps volumes.
std::string journalPath(const std::string& base);
// Completes a swap left by an interrupted delete. Returns true when a journal was found and applied.
bool recoverJournal(const std::string& base, const VolumeHeader& h, const SecretKey& dataKey);

} // namespace vnx
