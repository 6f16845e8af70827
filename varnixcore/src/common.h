// Shared internals of the archive engine: errors, progress, names, files, locks.
#pragma once

#include "testhooks.h"
#include "varnixcore.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace vnx {

// Byte buffers that are not zero-filled when they grow: chunk buffers are always overwritten completely.
template <class T> struct DefaultInitAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept { }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Buffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// Internal failure carrying one of the VarnixError numbers; caught at the export boundary.
struct Failure
{
    int code;
};
[[noreturn]] void fail(int code);

// The cancel request: first byte of the record's 8-byte auxiliary buffer, read atomically.
class CancelFlag
{
public:
    explicit CancelFlag(const void* aux = nullptr)
        : p_(static_cast<const uint8_t*>(aux))
    {
    }
    bool requested() const { return p_ && __atomic_load_n(p_, __ATOMIC_ACQUIRE) != 0; }
    void check() const
    {
        if (requested())
            fail(VNX_ERR_CANCELLED);
    }

private:
    const uint8_t* p_;
};

// Progress counters of the record. totalBytes is published first; cumulativeBytes rises monotonically and stays
// below totalBytes until finish() makes them equal. Both are written with 64-bit atomic stores.
class Progress
{
public:
    explicit Progress(VARIABLES* v)
        : v_(v)
    {
    }
    void setTotal(uint64_t payload);
    void add(uint64_t n);
    void finish();

private:
    VARIABLES* v_;
    std::mutex m_;
    uint64_t total_ = 1;
    uint64_t done_ = 0;
    uint64_t shown_ = 0;
};

// Names: one path component that extraction on this platform can create.
bool validEntryName(const std::string& name);
// Length of the longest prefix of s not longer than max bytes that does not end inside a UTF-8 sequence.
size_t utf8CutLength(const std::string& s, size_t max);
// Copies s into a fixed text field (zero-terminated, cut at a character boundary).
void copyText(char* dst, size_t cap, const std::string& s);
// Reads a zero-terminated text from a buffer of at most cap bytes; fails with VNX_ERR_TEXT_TOO_LONG when there
// is no zero byte within cap, VNX_ERR_BAD_ARGUMENT for a null pointer.
std::string readText(const char* p, size_t cap);

// Files.
struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int f)
        : fd(f)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept
        : fd(o.fd)
    {
        o.fd = -1;
    }
    Fd& operator=(Fd&& o) noexcept;
    ~Fd();
    void reset(int f = -1);
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
    explicit operator bool() const { return fd >= 0; }
};
void preadAll(int fd, void* buf, size_t len, uint64_t off, int errCode);
void pwriteAll(int fd, const void* buf, size_t len, uint64_t off);
void fsyncOrFail(int fd);
void fsyncDirOf(const std::string& path);
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);
bool pathExists(const std::string& path); // lstat succeeds
// open(2) and lstat(2) of a path of any length: a path longer than the system's limit for one path is walked a
// stretch at a time, each stretch opened relative to the folder before it (openat). Links on the way are followed
// as a path lookup follows them; flags apply to the last component.
int openLong(const std::string& path, int flags, mode_t mode = 0);
int lstatLong(const std::string& path, struct stat* st);
std::string randomHex(size_t bytes);
// Renames without replacing an existing target; false with errno EEXIST when the target exists.
bool renameNoReplace(const std::string& from, const std::string& to);

// Locks on one byte of an open file (open file description locks: they conflict with every other open of the file,
// in this process too). tryLockByte does not wait; isByteLocked tells whether another open holds a lock there.
bool tryLockByte(int fd, off_t byte, bool exclusive);
bool isByteLocked(int fd, off_t byte);

// Advisory locks on an archive's first volume. Byte 0 is held by the one writer; byte 1 is shared by readers and
// taken exclusively by a delete while it swaps volumes; byte 2 makes new readers wait behind a delete that waits. The
// lock follows the file: it is retaken when the first volume has been replaced under the same name.
class ArchiveLock
{
public:
    enum Kind { Writer, ReaderShared, SwapExclusive };
    ~ArchiveLock();
    // Writer: non-blocking, fails with VNX_ERR_IN_USE. ReaderShared: waits. SwapExclusive: waits up to timeoutMs.
    void acquire(const std::string& path, Kind kind, int timeoutMs = 0);
    // Takes the given kind on an already open file (a replacement volume not yet in place).
    void acquireOn(int fd, Kind kind);
    void release();
    bool held() const { return fd_.fd >= 0; }

private:
    Fd fd_;
    Kind kind_ = Writer;
};

// Threads to use for compressing and extracting: the processors the calling thread may run on, at most 12.
unsigned workerCount();

} // namespace vnx
