#include "common.h"

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vnx {

void fail(int code)
{
    throw Failure {code};
}

void Progress::setTotal(uint64_t payload)
{
    std::lock_guard<std::mutex> g(m_);
    // One extra unit stands for the final step, so the counters meet only when everything is done.
    total_ = payload + 1;
    if (v_) {
        __atomic_store_n(&v_->cumulativeBytes, uint64_t(0), __ATOMIC_RELEASE);
        __atomic_store_n(&v_->totalBytes, total_, __ATOMIC_RELEASE);
    }
}

void Progress::add(uint64_t n)
{
    std::lock_guard<std::mutex> g(m_);
    done_ += n;
    const uint64_t show = done_ < total_ ? done_ : total_ - 1;
    if (show > shown_) {
        shown_ = show;
        if (v_)
            __atomic_store_n(&v_->cumulativeBytes, shown_, __ATOMIC_RELEASE);
    }
}

void Progress::finish()
{
    std::lock_guard<std::mutex> g(m_);
    shown_ = total_;
    if (v_)
        __atomic_store_n(&v_->cumulativeBytes, total_, __ATOMIC_RELEASE);
}

bool validEntryName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\0')
            return false;
#ifdef _WIN32
        if (c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|'
            || static_cast<unsigned char>(c) < 32)
            return false;
#endif
    }
    return true;
}

size_t utf8CutLength(const std::string& s, size_t max)
{
    if (s.size() <= max)
        return s.size();
    size_t n = max;
    // Step back over continuation bytes so that the cut falls in front of a lead byte.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void copyText(char* dst, size_t cap, const std::string& s)
{
    if (!dst || cap == 0)
        return;
    const size_t n = utf8CutLength(s, cap - 1);
    std::memcpy(dst, s.data(), n);
    std::memset(dst + n, 0, cap - n);
}

std::string readText(const char* p, size_t cap)
{
    if (!p)
        fail(VNX_ERR_BAD_ARGUMENT);
    const void* z = std::memchr(p, 0, cap);
    if (!z)
        fail(VNX_ERR_TEXT_TOO_LONG);
    return std::string(p, static_cast<const char*>(z) - p);
}

#ifdef VARNIXCORE_TEST_HOOKS
bool testFastKdf()
{
    const char* fast = std::getenv("VARNIX_TEST_FAST_KDF");
    return fast && std::strcmp(fast, "1") == 0;
}

bool testCrashWanted(const std::string& prefix, const char* step)
{
    const char* want = std::getenv("VARNIX_TEST_CRASH_AT");
    return want && prefix + step == want;
}

void crashPoint(const std::string& prefix, const char* step)
{
    if (testCrashWanted(prefix, step))
        _exit(86);
}

void crashPoint(const char* step)
{
    crashPoint(std::string(), step);
}

bool testFreeSpace(uint64_t* bytes)
{
    const char* free = std::getenv("VARNIX_TEST_FREE_SPACE");
    if (!free)
        return false;
    *bytes = std::strtoull(free, nullptr, 10);
    return true;
}
#endif

Fd& Fd::operator=(Fd&& o) noexcept
{
    if (this != &o) {
        reset(o.fd);
        o.fd = -1;
    }
    return *this;
}

Fd::~Fd()
{
    reset();
}

void Fd::reset(int f)
{
    if (fd >= 0)
        ::close(fd);
    fd = f;
}

void preadAll(int fd, void* buf, size_t len, uint64_t off, int errCode)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (len > 0) {
        const ssize_t r = ::pread(fd, p, len, static_cast<off_t>(off));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail(errCode);
        }
        if (r == 0)
            fail(errCode);
        p += r;
        len -= static_cast<size_t>(r);
        off += static_cast<uint64_t>(r);
    }
}

void pwriteAll(int fd, const void* buf, size_t len, uint64_t off)
{
    auto* p = static_cast<const uint8_t*>(buf);
    while (len > 0) {
        const ssize_t r = ::pwrite(fd, p, len, static_cast<off_t>(off));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail(VNX_ERR_WRITE_FAILED);
        }
        p += r;
        len -= static_cast<size_t>(r);
        off += static_cast<uint64_t>(r);
    }
}

void fsyncOrFail(int fd)
{
    if (::fsync(fd) != 0)
        fail(VNX_ERR_WRITE_FAILED);
}

void fsyncDirOf(const std::string& path)
{
    Fd d(::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d)
        ::fsync(d.fd);
}

std::string dirName(const std::string& path)
{
    const size_t p = path.find_last_of('/');
    if (p == std::string::npos)
        return ".";
    if (p == 0)
        return "/";
    return path.substr(0, p);
}

std::string baseName(const std::string& path)
{
    std::string s = path;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    const size_t p = s.find_last_of('/');
    return p == std::string::npos ? s : s.substr(p + 1);
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int openLong(const std::string& path, int flags, mode_t mode)
{
    if (path.size() < PATH_MAX)
        return ::open(path.c_str(), flags, mode);
    Fd folder;
    int at = AT_FDCWD;
    size_t pos = 0;
    while (path.size() - pos >= PATH_MAX) {
        // The longest stretch that fits and ends before a separator.
        const size_t cut = path.rfind('/', pos + PATH_MAX - 2);
        if (cut == std::string::npos || cut < pos) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string stretch = cut == 0 ? std::string("/") : path.substr(pos, cut - pos);
        const int next = ::openat(at, stretch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return -1;
        folder.reset(next);
        at = next;
        pos = cut + 1;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    }
    return ::openat(at, path.c_str() + pos, flags, mode);
}

int lstatLong(const std::string& path, struct stat* st)
{
    if (path.size() < PATH_MAX)
        return ::lstat(path.c_str(), st);
    const size_t slash = path.find_last_of('/');
    Fd folder(openLong(path.substr(0, slash), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return -1;
    return ::fstatat(folder.fd, path.c_str() + slash + 1, st, AT_SYMLINK_NOFOLLOW);
}

std::string randomHex(size_t bytes)
{
    std::vector<unsigned char> b(bytes);
    randombytes_buf(b.data(), bytes);
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

bool renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    const long r = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* RENAME_NOREPLACE */);
    if (r == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without renameat2: a hard link refuses an existing target just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

namespace {

    // A lock request of the given type on one byte.
    struct flock oneByte(short type, off_t byte)
    {
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        return fl;
    }

    bool setLock(int fd, short type, off_t start, bool wait)
    {
        struct flock fl = oneByte(type, start);
        for (;;) {
            if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
                return true;
            if (errno == EINTR)
                continue;
            return false;
        }
    }

    // Byte 2 is a turnstile: a delete that wants to swap holds it, so new readers queue behind the delete instead of
    // keeping byte 1 busy for ever.
    bool lockKind(int fd, ArchiveLock::Kind kind, bool wait)
    {
        switch (kind) {
        case ArchiveLock::Writer:
            return setLock(fd, F_WRLCK, 0, wait);
        case ArchiveLock::ReaderShared:
            if (!setLock(fd, F_RDLCK, 2, wait))
                return false;
            if (!setLock(fd, F_RDLCK, 1, wait)) {
                setLock(fd, F_UNLCK, 2, false);
                return false;
            }
            setLock(fd, F_UNLCK, 2, false);
            return true;
        case ArchiveLock::SwapExclusive:
            return setLock(fd, F_WRLCK, 2, wait) && setLock(fd, F_WRLCK, 1, wait);
        }
        return false;
    }

} // namespace

bool tryLockByte(int fd, off_t byte, bool exclusive)
{
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, byte, false);
}

bool isByteLocked(int fd, off_t byte)
{
    struct flock fl = oneByte(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return true; // cannot tell: treat it as in use
    return fl.l_type != F_UNLCK;
}

ArchiveLock::~ArchiveLock()
{
    release();
}

void ArchiveLock::acquire(const std::string& path, Kind kind, int timeoutMs)
{
    release();
    kind_ = kind;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Readers need only read access; writers must be able to write the archive.
        Fd f(::open(path.c_str(), (kind == ReaderShared ? O_RDONLY : O_RDWR) | O_CLOEXEC));
        if (!f)
            fail(errno == ENOENT ? VNX_ERR_VOLUME_MISSING
                                 : (kind == ReaderShared ? VNX_ERR_SOURCE_UNREADABLE : VNX_ERR_WRITE_FAILED));
        if (kind == Writer) {
            // Another writer at work means "in use". A lock can outlive its writer for a moment when some thread
            // of the process forks while the lock is open, so the answer waits that moment out.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            while (!lockKind(f.fd, kind, false)) {
                if (std::chrono::steady_clock::now() >= until)
                    fail(VNX_ERR_IN_USE);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (kind == ReaderShared) {
            if (!lockKind(f.fd, kind, true))
                fail(VNX_ERR_IN_USE);
        } else {
            // First the turnstile, then byte 1 once the readers inside have left; both within the time limit.
            for (off_t byte : {off_t(2), off_t(1)}) {
                while (!setLock(f.fd, F_WRLCK, byte, false)) {
                    if (std::chrono::steady_clock::now() >= deadline)
                        fail(VNX_ERR_IN_USE);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
        // The first volume may have been replaced while we waited: the lock must sit on the current file.
        struct stat a, b;
        if (::fstat(f.fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            fd_ = std::move(f);
            return;
        }
    }
}

void ArchiveLock::acquireOn(int fd, Kind kind)
{
    release();
    kind_ = kind;
    // A dup shares the open file description; a fresh open is needed for a lock of its own.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    Fd own(::open(link, O_RDWR | O_CLOEXEC));
    if (!own || !lockKind(own.fd, kind, false))
        fail(VNX_ERR_IN_USE);
    fd_ = std::move(own);
}

void ArchiveLock::release()
{
    fd_.reset();
}

unsigned workerCount()
{
    // The processors this process may run on (taskset, a container's share), not all the machine has: more
    // workers than that only hold more buffers and share the same caches.
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 0;
    if (n == 0)
        n = std::thread::hardware_concurrency();
    if (n == 0)
        n = 2;
    if (n > 12)
        n = 12;
    return n;
}

} // namespace vnx
