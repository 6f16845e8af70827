// vnxbench: a small command-line driver for the archive engine, used by the benchmark script.
//
// It loads libVarnixCore.so by absolute path with dlopen and calls one export per run, exactly as the program's
// workers do: a zero-filled record, the header, creator and log blocks, the two auxiliary buffers, three work
// buffers (10 MiB, 40 MiB for the second one of extract, insert and catalog reading), 1000-byte path buffers
// (8000 bytes for insert) and UTF-8 texts. It links nothing but libc and libdl.

#include "varnixcore.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailed = 1; // the engine returned an error number
constexpr int kExitUsage = 2; // bad command line
constexpr int kExitExportMissing = 3; // the library lacks the export
constexpr int kExitLibraryMissing = 4; // the library could not be loaded
constexpr int kExitAllocation = 5; // a record buffer could not be allocated

constexpr int32_t kWorkBufferSize = 10485760;
constexpr int32_t kLargeWorkBufferSize = 41943040;
constexpr size_t kPathBufferSize = 1000;
constexpr size_t kInsertPathBufferSize = 8000;

// Turns an engine result into the text finish prints after the number. A number without a case
// here still gets a text, so a library that returns other codes is reported rather than failing
// the run.
const char* errorName(int32_t e)
{
    switch (e) {
    case VNX_OK:
        return "success";
    case VNX_ERR_BAD_ARGUMENT:
        return "bad argument or record";
    case VNX_ERR_NOT_ARCHIVE:
        return "not an archive or unsupported version";
    case VNX_ERR_WRONG_PASSWORD:
        return "wrong password";
    case VNX_ERR_VOLUME_MISSING:
        return "volume missing";
    case VNX_ERR_DAMAGED:
        return "header or catalog damaged";
    case VNX_ERR_CHUNK_AUTH:
        return "a chunk failed authentication";
    case VNX_ERR_NAME_CONFLICT:
        return "name conflict";
    case VNX_ERR_ID_NOT_FOUND:
        return "id not found";
    case VNX_ERR_INVALID_NAME:
        return "invalid or unsafe name";
    case VNX_ERR_SOURCE_UNREADABLE:
        return "source unreadable";
    case VNX_ERR_WRITE_FAILED:
        return "write failed or disk full";
    case VNX_ERR_OUT_OF_MEMORY:
        return "out of memory";
    case VNX_ERR_IN_USE:
        return "archive in use";
    case VNX_ERR_RECOVERY_FAILED:
        return "recovery failed";
    case VNX_ERR_TEXT_TOO_LONG:
        return "text too long";
    case VNX_ERR_CANCELLED:
        return "cancelled";
    case VNX_ERR_TARGET_EXISTS:
        return "target exists";
    default:
        return "unknown error";
    }
}

// Memory from calloc has to go back through free; the default deleter of unique_ptr would call
// delete on it, which is undefined.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// Allocates zero-filled storage for a record (default size) or a byte count of raw buffer. No
// constructor runs, so T must be a type for which all-zero bytes are a valid start. Failure ends
// the process with its own exit code, so callers use the result without a null check.
template <typename T> Owned<T> zeroed(size_t bytes = sizeof(T))
{
    void* p = std::calloc(1, bytes);
    if (!p) {
        std::fprintf(stderr, "vnxbench: out of memory allocating %zu bytes\n", bytes);
        std::exit(kExitAllocation);
    }
    return Owned<T>(static_cast<T*>(p));
}

// Owns one engine record and every buffer it points to, released together when the call is over.
class Record
{
public:
    // Allocates everything first, then wires the record to it in the body. largeSecondBuffer
    // chooses 40 MiB instead of 10 MiB for the second work buffer; the allocation and the size
    // stored in the record test the same flag and must stay in step, or the engine would be told a
    // length that the buffer does not have.
    Record(bool largeSecondBuffer)
        : vars_(zeroed<VARIABLES>())
        , header_(zeroed<PACKHEADER>())
        , creator_(zeroed<CREATORINFO>())
        , aux8_(zeroed<uint8_t>(8))
        , aux64_(zeroed<uint8_t>(64))
        , log_(zeroed<LOGRECORD>())
        , work1_(zeroed<uint8_t>(kWorkBufferSize))
        , work2_(zeroed<uint8_t>(largeSecondBuffer ? kLargeWorkBufferSize : kWorkBufferSize))
        , work3_(zeroed<uint8_t>(kWorkBufferSize))
    {
        // Fields not set here keep the zero from calloc: until a setter runs, the archive,
        // password, path and id pointers are null and their sizes are 0.
        VARIABLES* v = vars_.get();
        v->packHeader = header_.get();
        v->creatorInfo = creator_.get();
        v->auxBuffer8 = aux8_.get();
        v->auxBuffer8Size = 8;
        v->auxBuffer64 = aux64_.get();
        v->auxBuffer64Size = 0;
        v->workBuffer1 = work1_.get();
        v->workBuffer1Size = kWorkBufferSize;
        v->workBuffer2 = work2_.get();
        v->workBuffer2Size = largeSecondBuffer ? kLargeWorkBufferSize : kWorkBufferSize;
        v->workBuffer3 = work3_.get();
        v->workBuffer3Size = kWorkBufferSize;
        v->log = log_.get();
    }

    // Lends the record without giving up ownership; the pointer is valid only as long as this
    // object lives.
    VARIABLES* get() { return vars_.get(); }

    // The record keeps only a raw pointer, so url_ holds the buffer for as long as the engine may
    // read it. A path longer than 999 bytes ends the run with the usage exit code.
    void setArchive(const std::string& path)
    {
        url_ = textBuffer(path, kPathBufferSize, "archive path");
        vars_->vnxFileUrl = url_.get();
    }

    // The password buffer is exactly its byte count plus the zero byte.
    void setPassword(const std::string& password)
    {
        password_ = zeroed<char>(password.size() + 1);
        std::memcpy(password_.get(), password.data(), password.size());
        vars_->Passwords = password_.get();
        // The size passed on counts the zero byte: "abc" gives 4, and an empty password gives 1
        // with a buffer holding just the zero.
        vars_->passwordsSize = static_cast<int32_t>(password.size() + 1);
    }

    // Copies each path into its own buffer of bufferSize bytes and builds the pointer array the
    // engine reads. The strings passed in may be temporaries, since nothing refers to them
    // afterwards.
    void setPaths(const std::vector<std::string>& paths, size_t bufferSize)
    {
        paths_.clear();
        pathPointers_.clear();
        for (const auto& p : paths) {
            paths_.push_back(textBuffer(p, bufferSize, "path"));
            // The pointer stays good when paths_ grows, because moving an owner inside the vector
            // does not move the heap buffer it owns.
            pathPointers_.push_back(paths_.back().get());
        }
        // Taken only after the loop, since each push_back may move the pointer array itself. An
        // empty list is passed as null with size 0.
        vars_->pathList = pathPointers_.empty() ? nullptr : pathPointers_.data();
        vars_->pathListSize = static_cast<int32_t>(pathPointers_.size());
    }

    void setIds(const std::vector<uint32_t>& ids)
    {
        // Callers pass temporaries such as {folderId}, so the ids are copied into the member
        // before the record points at them.
        ids_ = ids;
        vars_->idList = ids_.empty() ? nullptr : ids_.data();
        vars_->idListSize = static_cast<int32_t>(ids_.size());
    }

    // Only create calls this; for the other commands the creator block stays all zero.
    void fillCreator()
    {
        std::strcpy(creator_->formatVersion, "V1.0.0");
        std::strcpy(creator_->creatorRemark, "测试测试！");
    }

private:
    // A zero-filled buffer of the given size holding the text and its zero byte; a text that does not fit is
    // refused rather than cut.
    static Owned<char> textBuffer(const std::string& text, size_t size, const char* what)
    {
        // The zero byte needs room too: with a 1000-byte buffer, 999 bytes of text fit and 1000
        // are refused. A zero byte inside the text is refused as well, because a reader of C
        // strings would stop there and see a shorter path.
        if (text.size() + 1 > size || text.find('\0') != std::string::npos) {
            std::fprintf(stderr, "vnxbench: %s does not fit its %zu-byte buffer: %s\n", what, size, text.c_str());
            std::exit(kExitUsage);
        }
        Owned<char> b = zeroed<char>(size);
        // No terminator is written: the buffer is already zero, and the check above leaves at
        // least one byte after the text.
        std::memcpy(b.get(), text.data(), text.size());
        return b;
    }

    // The record holds raw pointers into the buffers owned by the members below, so replacing one
    // of them means updating the matching record field too, as the setters do.
    Owned<VARIABLES> vars_;
    Owned<PACKHEADER> header_;
    Owned<CREATORINFO> creator_;
    Owned<uint8_t> aux8_;
    Owned<uint8_t> aux64_;
    Owned<LOGRECORD> log_;
    Owned<uint8_t> work1_;
    Owned<uint8_t> work2_;
    Owned<uint8_t> work3_;
    Owned<char> url_;
    Owned<char> password_;
    std::vector<Owned<char>> paths_;
    // Raw views of the buffers in paths_, in the same order; this contiguous array is what
    // pathList points to.
    std::vector<char*> pathPointers_;
    std::vector<uint32_t> ids_;
};

// Picks the library to measure: VNXBENCH_LIB if it is set and not empty, else the one in the
// executable's folder. A bad override ends the run instead of falling back, so the figures cannot
// silently come from a different library.
std::string libraryPath()
{
    if (const char* env = std::getenv("VNXBENCH_LIB"); env && *env) {
        char resolved[PATH_MAX];
        // Makes the path absolute. A bare file name without a slash would make dlopen search the
        // system's library folders instead of the current one.
        if (!realpath(env, resolved)) {
            std::fprintf(stderr, "vnxbench: VNXBENCH_LIB=%s: %s\n", env, std::strerror(errno));
            std::exit(kExitLibraryMissing);
        }
        return resolved;
    }
    // Next to this executable, as the program keeps the engine in its own folder.
    char self[PATH_MAX];
    // readlink does not add a zero byte, so the string below is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "vnxbench: cannot find its own folder: %s\n", std::strerror(errno));
        std::exit(kExitLibraryMissing);
    }
    std::string dir(self, static_cast<size_t>(n));
    // Cuts the executable's name and the slash before it: "/opt/bench/vnxbench" becomes
    // "/opt/bench".
    dir.resize(dir.rfind('/'));
    return dir + "/libVarnixCore.so";
}

// Loads the engine and resolves one export; the handle stays open until the process ends.
void* resolve(const char* exportName)
{
    const std::string lib = libraryPath();
    // RTLD_NOW binds all function symbols at load, so an unresolved dependency shows up here as a
    // load error and symbol lookup does not fall into the measured call.
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vnxbench: cannot load %s: %s\n", lib.c_str(), dlerror());
        std::exit(kExitLibraryMissing);
    }
    void* fn = dlsym(handle, exportName);
    if (!fn) {
        std::fprintf(stderr, "vnxbench: export %s missing in %s: skipped\n", exportName, lib.c_str());
        std::exit(kExitExportMissing);
    }
    return fn;
}

// Joins a relative path to the current folder as plain text. It does not touch the target, so it
// also works for an archive that does not exist yet, and "." or ".." parts and symbolic links are
// left as they are.
std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        std::fprintf(stderr, "vnxbench: getcwd: %s\n", std::strerror(errno));
        std::exit(kExitUsage);
    }
    return std::string(cwd) + "/" + path;
}

// Parses a decimal number with an optional K, M or G suffix in powers of 1024: "10M" gives 10 *
// 1048576 = 10485760. *out is written only on success, so a caller's default survives a refusal.
bool parseU64(const char* s, uint64_t* out)
{
    if (!s || !*s)
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an older error
    // would otherwise look like a bad number.
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 10);
    // end == s means no digits were read, as with "K" alone. The minus sign needs its own test
    // because strtoull accepts "-1" and wraps it to a huge value without setting errno.
    if (errno || end == s || s[0] == '-')
        return false;
    uint64_t mul = 1;
    if (*end == 'K' || *end == 'k')
        mul = 1024, ++end;
    else if (*end == 'M' || *end == 'm')
        mul = 1024 * 1024, ++end;
    else if (*end == 'G' || *end == 'g')
        mul = 1024ULL * 1024 * 1024, ++end;
    // One suffix letter at most: in "10MB" the B is left over and the text is refused.
    if (*end)
        return false;
    *out = v * mul;
    return true;
}

uint32_t parseId(const char* s)
{
    uint64_t v = 0;
    // The range test must come before the cast: 4294967296 would otherwise be cut to 0, the id
    // that cmdList and cmdId use for the top level.
    if (!parseU64(s, &v) || v > UINT32_MAX) {
        std::fprintf(stderr, "vnxbench: not an entry id: %s\n", s);
        std::exit(kExitUsage);
    }
    return static_cast<uint32_t>(v);
}

// Reads exactly 32 bytes and returns 64 uppercase digits, high half first: byte 0x3F becomes "3F".
std::string markHex(const uint8_t* mark)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += digits[mark[i] >> 4];
        s += digits[mark[i] & 15];
    }
    return s;
}

// Reports the engine's result; a successful call must also have left the counters at "done".
int finish(const char* op, int32_t err, VARIABLES* v)
{
    if (err != VNX_OK) {
        // The readable message goes to stderr, while stdout gets just "error" and the number, so a
        // script can parse it apart from normal results.
        std::fprintf(stderr, "vnxbench: %s failed: error %d (%s)\n", op, err, errorName(err));
        std::printf("error %d\n", err);
        return kExitFailed;
    }
    // The counters are looked at only after success. A mismatch is a warning on stderr and leaves
    // the exit code at 0.
    const uint64_t total = __atomic_load_n(&v->totalBytes, __ATOMIC_ACQUIRE);
    const uint64_t done = __atomic_load_n(&v->cumulativeBytes, __ATOMIC_ACQUIRE);
    if (total != done)
        std::fprintf(stderr, "vnxbench: warning: %s ended with counters %" PRIu64 "/%" PRIu64 "\n", op, done, total);
    return 0;
}

// Relative sources and the archive path are made absolute before they enter the record. packSize
// is in bytes, and 0 asks for a single volume.
int cmdCreate(const std::string& archive, const std::string& password, uint64_t packSize,
              const std::vector<std::string>& paths)
{
    auto fn = reinterpret_cast<Varnix_Create_t>(resolve("Varnix_Create"));
    Record rec(false);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    std::vector<std::string> abs;
    for (const auto& p : paths)
        abs.push_back(absolute(p));
    rec.setPaths(abs, kPathBufferSize);
    rec.get()->rule = RuleNone;
    rec.get()->packHeader->packSize = packSize;
    rec.fillCreator();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int32_t err = fn(rec.get());
    const int rc = finish("create", err, rec.get());
    // The mark is read from the log block only after success; on an error stdout carries the error
    // line alone.
    if (rc == 0)
        std::printf("filemark %s\n", markHex(rec.get()->log->consistencyMark).c_str());
    return rc;
}

int cmdExtract(const std::string& archive, const std::string& password, const std::string& outdir,
               const std::vector<uint32_t>& ids)
{
    auto fn = reinterpret_cast<Varnix_Unpack_t>(resolve("Varnix_Unpack"));
    Record rec(true);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    rec.setPaths({absolute(outdir)}, kPathBufferSize);
    // With no ids on the command line the single id 0 is sent, which stands for the whole archive;
    // an empty list would reach the engine as null with size 0.
    rec.setIds(ids.empty() ? std::vector<uint32_t> {0} : ids);
    const int32_t err = fn(rec.get());
    const int rc = finish("extract", err, rec.get());
    if (rc == 0)
        std::printf("filemark %s\n", markHex(rec.get()->log->consistencyMark).c_str());
    return rc;
}

int cmdRename(const std::string& archive, const std::string& password, uint32_t id, const std::string& name)
{
    auto fn = reinterpret_cast<Varnix_Rename_t>(resolve("Varnix_Rename"));
    Record rec(false);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    // The new name travels in the path list as its only element. It is not passed through
    // absolute(), since it names an entry inside the archive and not a file on disk.
    rec.setPaths({name}, kPathBufferSize);
    rec.setIds({id});
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The engine call is an argument here, so it has finished before finish starts and reads the
    // counters, whatever order the arguments are evaluated in.
    return finish("rename", fn(rec.get()), rec.get());
}

int cmdDelete(const std::string& archive, const std::string& password, const std::vector<uint32_t>& ids)
{
    auto fn = reinterpret_cast<Varnix_Delete_t>(resolve("Varnix_Delete"));
    Record rec(false);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    rec.setIds(ids);
    return finish("delete", fn(rec.get()), rec.get());
}

// The id list carries the one target folder and the path list the sources to add. Sources may be
// up to 7999 bytes long here, against 999 for create.
int cmdInsert(const std::string& archive, const std::string& password, uint32_t folderId,
              const std::vector<std::string>& paths)
{
    auto fn = reinterpret_cast<Varnix_Insert_t>(resolve("Varnix_Insert"));
    Record rec(true);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    std::vector<std::string> abs;
    for (const auto& p : paths)
        abs.push_back(absolute(p));
    rec.setPaths(abs, kInsertPathBufferSize);
    rec.setIds({folderId});
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return finish("insert", fn(rec.get()), rec.get());
}

// Lists one folder level; on success fills `entries` (copied, the catalog stays the engine's).
// Lists one level; visit sees each entry in the engine's own array (no copy, so the peak memory measured is the
// engine's).
int browse(Varnix_BrowseCatalog_t fn, const std::string& archive, const std::string& password, uint32_t folderId,
           const std::function<void(const CATALOGENTRY&)>& visit)
{
    // Each call builds a fresh record with its own buffers, which live until the last visit has
    // returned. visit must copy what it wants to keep instead of holding on to the reference.
    Record rec(true);
    rec.setArchive(absolute(archive));
    rec.setPassword(password);
    rec.setIds({folderId});
    int32_t err = 0;
    const CATALOG* cat = fn(rec.get(), &err);
    // A null catalog without an error number is turned into a failure, so the loop below never
    // follows a null pointer.
    if (err == VNX_OK && !cat)
        err = VNX_ERR_BAD_ARGUMENT;
    // finish is used for the error path only; a successful listing returns 0 without the counter
    // check.
    if (err != VNX_OK)
        return finish("list", err, rec.get());
    for (int32_t i = 0; i < cat->CatalogListSize; ++i)
        visit(cat->CatalogList[i]);
    return 0;
}

int cmdList(const std::string& archive, const std::string& password, uint32_t folderId)
{
    auto fn = reinterpret_cast<Varnix_BrowseCatalog_t>(resolve("Varnix_BrowseCatalog"));
    return browse(fn, archive, password, folderId, [](const CATALOGENTRY& e) {
        // The name field may be filled to its last byte without a terminator, so it is copied into
        // an array one byte longer and closed there before printing.
        char name[sizeof e.name + 1];
        std::memcpy(name, e.name, sizeof e.name);
        name[sizeof e.name] = '\0';
        std::printf("%" PRIu32 "\t%s\t%" PRIu64 "\t%s\n", e.ID, e.type == 0 ? "d" : "f", e.byteslength, name);
    });
}

// Finds the id of an entry by its path inside the archive ("a/b/c"), one catalog level at a time.
int cmdId(const std::string& archive, const std::string& password, const std::string& inner)
{
    auto fn = reinterpret_cast<Varnix_BrowseCatalog_t>(resolve("Varnix_BrowseCatalog"));
    uint32_t folder = 0;
    size_t pos = 0;
    // For "a/b" (size 3) pos goes 0, 2, 4. The last part ends at the string's end, so pos becomes
    // size + 1 and the loop stops; a path ending in a slash gives one more, empty, part.
    while (pos <= inner.size()) {
        size_t slash = inner.find('/', pos);
        if (slash == std::string::npos)
            slash = inner.size();
        const std::string part = inner.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty())
            continue;
        bool found = false;
        const int rc = browse(fn, archive, password, folder, [&](const CATALOGENTRY& e) {
            // strnlen stays inside the field when a name fills it completely. Comparing lengths
            // first keeps "ab" from matching "abc", and the found flag makes the first match win.
            if (!found && strnlen(e.name, sizeof e.name) == part.size()
                && std::memcmp(e.name, part.data(), part.size()) == 0) {
                // browse received the folder id by value, so changing the variable during the
                // visit does not disturb the listing in progress.
                folder = e.ID;
                found = true;
            }
        });
        if (rc)
            return rc;
        if (!found) {
            std::fprintf(stderr, "vnxbench: no entry %s in %s\n", part.c_str(), inner.c_str());
            return kExitFailed;
        }
    }
    std::printf("%" PRIu32 "\n", folder);
    return 0;
}

// VNXBENCH_IO=<file>: appends what this process wrote, from /proc/self/io: "wchar" (bytes handed to write calls,
// copies between files included) and "write_bytes" (bytes sent towards the disk), one "name value" line each.
void reportWrites()
{
    const char* to = std::getenv("VNXBENCH_IO");
    if (!to || !*to)
        return;
    // Opened before the output file, so a system without this file leaves no empty report behind.
    // Problems in this function are silent and do not change the exit code.
    std::FILE* in = std::fopen("/proc/self/io", "r");
    if (!in)
        return;
    std::FILE* out = std::fopen(to, "a");
    char line[128];
    while (out && std::fgets(line, sizeof line, in))
        if (std::strncmp(line, "wchar:", 6) == 0 || std::strncmp(line, "write_bytes:", 12) == 0)
            std::fprintf(out, "%.*s%s", static_cast<int>(std::strcspn(line, ":")), line,
                         line + std::strcspn(line, ":") + 1);
    if (out)
        std::fclose(out);
    std::fclose(in);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: vnxbench <command> ...\n"
                 "  create  <archive> <password> <packSize> <paths...>   packSize in bytes (K/M/G), 0 = one volume\n"
                 "  extract <archive> <password> <outdir> [ids...]        no ids = the whole archive\n"
                 "  rename  <archive> <password> <id> <newname>\n"
                 "  delete  <archive> <password> <ids...>\n"
                 "  insert  <archive> <password> <folderId> <paths...>\n"
                 "  list    <archive> <password> [folderId]               prints id, d/f, size, name per entry\n"
                 "  id      <archive> <password> <path/inside/archive>    prints the entry's id\n"
                 "The engine is loaded from VNXBENCH_LIB or from libVarnixCore.so beside this program.\n"
                 "Exit codes: 0 ok, 1 engine error (its number is printed), 2 usage, 3 export missing,\n"
                 "4 library missing, 5 out of memory.\n");
}

} // namespace

// Maps the command line to one command function and returns its exit code. Command, archive and
// password are required for every command; the rest is checked by count, so a known command with
// too few or too many arguments also ends at the usage text.
int run(int argc, char** argv)
{
    if (argc < 4) {
        usage();
        return kExitUsage;
    }
    const std::string cmd = argv[1];
    const std::string archive = argv[2];
    const std::string password = argv[3];
    std::vector<std::string> rest(argv + 4, argv + argc);
    // Parses the arguments from index `from` to the end as ids: extract starts at 1 because its
    // folder comes first, delete at 0. One bad id ends the run before the engine is loaded.
    const auto ids = [&rest](size_t from) {
        std::vector<uint32_t> v;
        for (size_t i = from; i < rest.size(); ++i)
            v.push_back(parseId(rest[i].c_str()));
        return v;
    };

    if (cmd == "create" && rest.size() >= 2) {
        uint64_t packSize = 0;
        if (!parseU64(rest[0].c_str(), &packSize)) {
            std::fprintf(stderr, "vnxbench: not a volume size: %s\n", rest[0].c_str());
            return kExitUsage;
        }
        return cmdCreate(archive, password, packSize, std::vector<std::string>(rest.begin() + 1, rest.end()));
    }
    if (cmd == "extract" && rest.size() >= 1)
        return cmdExtract(archive, password, rest[0], ids(1));
    if (cmd == "rename" && rest.size() == 2)
        return cmdRename(archive, password, parseId(rest[0].c_str()), rest[1]);
    if (cmd == "delete" && rest.size() >= 1)
        return cmdDelete(archive, password, ids(0));
    if (cmd == "insert" && rest.size() >= 2)
        return cmdInsert(archive, password, parseId(rest[0].c_str()),
                         std::vector<std::string>(rest.begin() + 1, rest.end()));
    if (cmd == "list" && rest.size() <= 1)
        return cmdList(archive, password, rest.empty() ? 0 : parseId(rest[0].c_str()));
    if (cmd == "id" && rest.size() == 1)
        return cmdId(archive, password, rest[0]);
    usage();
    return kExitUsage;
}

int main(int argc, char** argv)
{
    const int rc = run(argc, argv);
    // Runs after the command has returned, so its figures include the engine's writes, and it also
    // reports runs where the engine failed. Paths that leave through std::exit, such as a missing
    // export, do not get here.
    reportWrites();
    return rc;
}
