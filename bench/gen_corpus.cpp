// gen_corpus: writes a deterministic benchmark corpus into a folder.
//
// The same seed and size always give the same tree and the same bytes (with the same libzstd build for the few
// .zst blobs), so every archiver in a run and every run on another machine sees identical input. The mix imitates
// what people archive: source trees, logs and CSV exports, executables, already-compressed media, random data,
// thousands of small files, exact duplicates, nested folders and a few names with spaces and Chinese characters.

#include <zstd.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// xoshiro256** seeded through splitmix64: fast, portable and the same everywhere.
class Rng
{
public:
    // Each state word is one splitmix64 step of the running seed. The step maps different inputs
    // to different outputs, so the four words always differ, even for seed 0. An all-zero state
    // would make next() return 0 for ever.
    explicit Rng(uint64_t seed)
    {
        for (auto& s : state_) {
            seed += 0x9e3779b97f4a7c15ULL;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            s = z ^ (z >> 31);
        }
    }
    uint64_t next()
    {
        // The result comes from the state before the update. The order of the XOR lines below
        // matters, as each one uses words that the lines above it have already changed.
        const uint64_t result = rotl(state_[1] * 5, 7) * 9;
        // Kept before state_[1] is overwritten; it goes into state_[2] further down.
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }
    // Uniform in [0, n); n > 0. The tiny modulo bias does not matter for test data.
    uint64_t below(uint64_t n) { return next() % n; }
    // Both ends are included: range(8, 40) is 8 + below(33), so 8 to 40. It needs lo <= hi, and
    // the full 64-bit range would wrap hi - lo + 1 to 0 and divide by zero.
    uint64_t range(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
    // Takes one draw whatever the percentage; 0 is never true and 100 is always true.
    bool chance(unsigned percent) { return below(100) < percent; }
    // Log-uniform size in [lo, hi]: many small values, a few large ones, as in real trees.
    uint64_t logSize(uint64_t lo, uint64_t hi)
    {
        // Returns without a draw. This happens for small corpora: with a total of 64 KiB the log
        // step asks for 200 KiB up to a cap of 64 KiB, gets 200 KiB, and the caller then cuts that
        // to what is left of its share.
        if (hi <= lo)
            return lo;
        // The draw is uniform in the exponent, so lo must be above 0. For lo 1500 and hi 163840 a
        // draw of 0.5 gives their geometric mean, about 15.7 KB, where a plain uniform draw would
        // give about 82.7 KB.
        const double a = std::log2(static_cast<double>(lo));
        const double b = std::log2(static_cast<double>(hi));
        // The upper 53 bits divided by 2^53 give a value in [0, 1) that a double holds exactly.
        const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
        // The clamp catches rounding in log2 and exp2, which could put the result just outside the
        // bounds.
        return std::min(hi, std::max(lo, static_cast<uint64_t>(std::exp2(a + (b - a) * u))));
    }
    // Fills eight bytes per draw and takes a tail of 1 to 7 bytes from one more draw: 13 bytes use
    // two draws, 0 bytes use none. Copying with memcpy lets p have any alignment.
    void fill(uint8_t* p, size_t n)
    {
        while (n >= 8) {
            const uint64_t v = next();
            std::memcpy(p, &v, 8);
            p += 8;
            n -= 8;
        }
        if (n) {
            const uint64_t v = next();
            std::memcpy(p, &v, n);
        }
    }

private:
    // k must lie between 1 and 63, because a shift by 64 is undefined.
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t state_[4];
};

// Prose, identifiers, file names and log lines are all built from these words, so each is plain
// lower-case ASCII without blanks. Adding, removing or reordering entries changes the corpus that
// a given seed produces.
const char* const kWords[]
    = {"the",     "of",      "and",     "to",         "in",      "is",      "for",      "that",   "with",     "on",
       "as",      "by",      "this",    "be",         "are",     "from",    "data",     "value",  "buffer",   "count",
       "index",   "result",  "error",   "state",      "config",  "request", "response", "file",   "path",     "size",
       "offset",  "length",  "node",    "tree",       "list",    "map",     "key",      "table",  "entry",    "record",
       "user",    "account", "session", "token",      "stream",  "chunk",   "block",    "queue",  "worker",   "thread",
       "lock",    "update",  "create",  "delete",     "insert",  "select",  "read",     "write",  "open",     "close",
       "parse",   "format",  "check",   "valid",      "empty",   "first",   "last",     "next",   "previous", "current",
       "default", "maximum", "minimum", "total",      "when",    "then",    "else",     "must",   "should",   "never",
       "always",  "only",    "each",    "every",      "after",   "before",  "customer", "order",  "invoice",  "payment",
       "amount",  "price",   "product", "report",     "summary", "quarter", "network",  "server", "client",   "message",
       "packet",  "timeout", "retry",   "connection", "handler", "service", "memory",   "cache",  "page",     "disk",
       "volume",  "archive", "folder",  "name",       "time",    "date",    "version",  "build"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kTypes[]
    = {"int",         "size_t", "uint32_t", "uint64_t", "bool",   "double", "std::string", "std::vector<int>",
       "const char*", "Buffer", "Node*",    "Request",  "Config&"};
// Repeated entries act as weights: three of seven lines are INFO, two are DEBUG, one is WARN and
// one is ERROR. The padding to five characters keeps the columns aligned.
const char* const kLevels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "DEBUG", "WARN ", "ERROR"};
const char* const kComponents[]
    = {"http", "db", "auth", "cache", "scheduler", "worker-1", "worker-2", "worker-3", "mailer", "storage", "gateway"};
const char* const kCountries[] = {"DE", "FR", "CN", "US", "GB", "JP", "BR", "IN", "IT", "ES", "NL", "SE"};
const char* const kCurrencies[] = {"EUR", "USD", "CNY", "GBP", "JPY"};

// N is deduced from the array itself, so the index always fits the table passed in, and a bare
// pointer does not compile. Each call takes one draw.
template <size_t N> const char* pick(Rng& r, const char* const (&a)[N])
{
    return a[r.below(N)];
}

// Running totals that Writer updates and main reads, both for the closing line and to work out how
// many bytes of duplicates are still needed.
struct Stats
{
    // Also serves as the number of the next file, from which writeFile derives its time stamp.
    uint64_t files = 0;
    // Counts folders that mkdir really created; one that was already there is not counted, nor is
    // the output folder itself.
    uint64_t dirs = 0;
    uint64_t bytes = 0;
};

// Every file of the corpus goes through this class, which keeps names unique, creates parent
// folders, sets the time stamps and remembers what was written. It holds a reference to the Stats
// object, which must outlive it.
class Writer
{
public:
    // Does not create the root; main has done that before the first write.
    Writer(std::string root, Stats& stats)
        : root_(std::move(root))
        , stats_(stats)
    {
    }

    // Creates every missing folder of a relative path.
    void makeDirs(const std::string& rel)
    {
        // Grows by one component per round: for "a/b" it becomes root/a and then root/a/b, with a
        // mkdir at each step. An empty path does nothing.
        std::string acc = root_;
        size_t pos = 0;
        while (pos < rel.size()) {
            size_t slash = rel.find('/', pos);
            // The last component has no slash after it and runs to the end of the path.
            if (slash == std::string::npos)
                slash = rel.size();
            acc += '/';
            acc.append(rel, pos, slash - pos);
            // mkdir is simply tried on every component, so EEXIST is the normal answer for a
            // folder that an earlier file already needed. Other errors end the program.
            if (mkdir(acc.c_str(), 0755) == 0)
                ++stats_.dirs;
            else if (errno != EEXIST)
                die("mkdir " + acc);
            pos = slash + 1;
        }
    }

    // Takes the path by value because a repeated name is changed here. Then it creates the parent
    // folders, writes all n bytes, sets the time stamp and records the final name. With n equal to
    // 0 the file is created empty and data is not read.
    void writeFile(std::string rel, const void* data, size_t n)
    {
        // Generated names may repeat; a suffix keeps every file (and the byte count) distinct.
        if (!used_.insert(rel).second) {
            // A dot counts as the start of the extension only if it lies in the last component. In
            // "a.b/readme" the dot belongs to the folder, so the suffix goes to the end:
            // "a.b/readme_2".
            const size_t slashAt = rel.rfind('/');
            size_t dot = rel.rfind('.');
            if (dot == std::string::npos || (slashAt != std::string::npos && dot < slashAt))
                dot = rel.size();
            // Counts up until a name is free, and the insert reserves it at once. A second
            // README.md in a folder becomes README_2.md, a third README_3.md; with several dots
            // the suffix goes before the last one, so "libdata.so.3" becomes "libdata.so_2.3".
            for (unsigned k = 2;; ++k) {
                std::string alt = rel.substr(0, dot) + "_" + std::to_string(k) + rel.substr(dot);
                if (used_.insert(alt).second) {
                    rel = std::move(alt);
                    break;
                }
            }
        }
        const size_t slash = rel.rfind('/');
        // A name without a slash, such as "empty.txt", lies directly in the root and needs no
        // folder.
        if (slash != std::string::npos)
            makeDirs(rel.substr(0, slash));
        const std::string full = root_ + '/' + rel;
        // O_TRUNC drops the content of a file that already has this name; otherwise a longer old
        // file would keep its tail and not match the size recorded below.
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            die("open " + full);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        size_t left = n;
        // write may accept fewer bytes than asked, so the loop moves on by what was really taken.
        while (left) {
            const ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                // A signal interrupted the call before any byte was written, so the same piece is
                // tried again.
                if (errno == EINTR)
                    continue;
                die("write " + full);
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        // Some file systems report a failed write only when the file is closed, so this result
        // counts as well.
        if (::close(fd) != 0)
            die("close " + full);
        // A fixed time stamp per file keeps the tree identical between runs.
        const struct timespec times[2] = {{1704067200 + static_cast<time_t>(stats_.files) * 61, 0},
                                          {1704067200 + static_cast<time_t>(stats_.files) * 61, 0}};
        // Must come after the last write, which would set the modification time to the present.
        // Access and modification time get the same value, and successive files lie 61 seconds
        // apart in the order of writing.
        utimensat(AT_FDCWD, full.c_str(), times, 0);
        ++stats_.files;
        stats_.bytes += n;
        // Stores the name after any renaming, because the duplicates step opens the file again by
        // this path.
        written_.push_back({rel, n});
    }

    void writeFile(const std::string& rel, const std::string& s) { writeFile(rel, s.data(), s.size()); }

    // One finished file: its path relative to the root and its size in bytes.
    struct Written
    {
        std::string rel;
        uint64_t size;
    };
    // Refers to the live list. A later writeFile may reallocate it, which leaves references to its
    // elements dangling.
    const std::vector<Written>& written() const { return written_; }
    const std::string& root() const { return root_; }

    // Prints the text for the current errno, so call it directly after the failing call. It is
    // static because main needs it before a Writer exists. The files written so far stay on disk.
    [[noreturn]] static void die(const std::string& what)
    {
        std::fprintf(stderr, "gen_corpus: %s: %s\n", what.c_str(), std::strerror(errno));
        std::exit(1);
    }

private:
    std::string root_;
    Stats& stats_;
    // In the order of writing, duplicates and copied libraries included.
    std::vector<Written> written_;
    // Every name handed out so far, renamed ones too, so that a suffixed name cannot be given out
    // a second time.
    std::set<std::string> used_;
};

// One word, or in 60% of cases two in camel case, and in 10% of cases a digit behind: "data",
// "dataValue", "dataValue7". The result has only letters and digits, so it also serves as a file
// or folder name. It may be a language keyword, so the generated sources need not compile.
std::string ident(Rng& r)
{
    std::string s = pick(r, kWords);
    if (r.chance(60)) {
        std::string w = pick(r, kWords);
        // toupper is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char first.
        w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        s += w;
    }
    if (r.chance(10))
        s += std::to_string(r.below(10));
    return s;
}

// Words separated by single blanks, with none at the end and no full stop; callers add their own
// punctuation. Zero words give an empty string.
std::string sentence(Rng& r, size_t words)
{
    std::string s;
    for (size_t i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        s += pick(r, kWords);
    }
    return s;
}

// C++-like source: comments, functions with loops and conditions, repeated idioms.
std::string genSource(Rng& r, size_t target)
{
    // The text generators append whole units until the target is reached, so the result is at
    // least as long as asked and usually a little longer. Callers that need an exact size cut it
    // with substr, which may end the text in the middle of a function.
    std::string s;
    s.reserve(target + 512);
    s += "// " + sentence(r, 8) + "\n// " + sentence(r, 10)
        + "\n\n#include <cstdint>\n#include <string>\n#include <vector>\n";
    s += "#include \"" + ident(r) + ".h\"\n\nnamespace " + ident(r) + " {\n\n";
    while (s.size() < target) {
        s += "// " + sentence(r, 4 + r.below(10)) + ".\n";
        s += std::string(pick(r, kTypes)) + " " + ident(r) + "(" + pick(r, kTypes) + " " + ident(r) + ", "
            + pick(r, kTypes) + " " + ident(r) + ")\n{\n";
        // Two to ten statements per function.
        const size_t stmts = 2 + r.below(9);
        for (size_t i = 0; i < stmts; ++i) {
            // Six equally likely shapes; the default branch stands for the value 5. The fixed text
            // around the random names is what gives a compressor repeated matches.
            switch (r.below(6)) {
            case 0:
                s += "    for (size_t i = 0; i < " + ident(r) + ".size(); ++i) {\n        " + ident(r)
                    + " += " + ident(r) + "[i] * " + std::to_string(r.below(64)) + ";\n    }\n";
                break;
            case 1:
                s += "    if (" + ident(r) + " == nullptr || " + ident(r) + " < " + std::to_string(r.below(4096))
                    + ") {\n        return " + std::to_string(r.below(3)) + ";\n    }\n";
                break;
            case 2:
                s += "    const auto " + ident(r) + " = " + ident(r) + "(" + ident(r) + ", "
                    + std::to_string(r.below(1000)) + ");\n";
                break;
            case 3:
                s += "    // " + sentence(r, 3 + r.below(8)) + "\n";
                break;
            case 4:
                s += "    " + ident(r) + "." + ident(r) + "(\"" + sentence(r, 1 + r.below(4)) + "\");\n";
                break;
            default:
                s += "    std::string " + ident(r) + " = \"" + sentence(r, 2) + "\";\n";
                break;
            }
        }
        s += "    return " + ident(r) + ";\n}\n\n";
    }
    s += "} // namespace\n";
    return s;
}

// Like genSource it returns at least target characters, made of whole functions.
std::string genPython(Rng& r, size_t target)
{
    std::string s = "\"\"\"" + sentence(r, 9) + ".\"\"\"\n\nimport os\nimport sys\n\n";
    while (s.size() < target) {
        s += "\ndef " + ident(r) + "(" + ident(r) + ", " + ident(r) + "=None):\n";
        s += "    \"\"\"" + sentence(r, 6) + ".\"\"\"\n";
        const size_t n = 2 + r.below(6);
        for (size_t i = 0; i < n; ++i) {
            // The second test is reached only when the first fails, so the shares are 30% for the
            // None check, 28% for the loop (40% of the remaining 70%) and 42% for the assignment.
            if (r.chance(30))
                s += "    if " + ident(r) + " is None:\n        " + ident(r) + " = []\n";
            else if (r.chance(40))
                s += "    for item in " + ident(r) + ":\n        " + ident(r) + ".append(item." + ident(r) + ")\n";
            else
                s += "    " + ident(r) + " = " + ident(r) + "(" + std::to_string(r.below(100)) + ")\n";
        }
        s += "    return " + ident(r) + "\n";
    }
    return s;
}

// Paragraphs of 20 to 79 words, about one in five under a new heading and one in four followed by
// a two-item list.
std::string genMarkdown(Rng& r, size_t target)
{
    std::string s = "# " + sentence(r, 4) + "\n\n";
    while (s.size() < target) {
        if (r.chance(20))
            s += "\n## " + sentence(r, 3) + "\n\n";
        s += sentence(r, 20 + r.below(60)) + ".\n";
        if (r.chance(25))
            s += "\n- " + sentence(r, 6) + "\n- " + sentence(r, 5) + "\n\n";
    }
    return s;
}

std::string genJson(Rng& r, size_t target)
{
    std::string s = "{\n  \"" + ident(r) + "\": [\n";
    // The comma goes in front of every record but the first, because the loop cannot tell which
    // record will be the last one.
    bool first = true;
    while (s.size() < target) {
        if (!first)
            s += ",\n";
        first = false;
        s += "    {\"id\": " + std::to_string(r.below(100000)) + ", \"name\": \"" + ident(r)
            + "\", \"enabled\": " + (r.chance(50) ? "true" : "false") + ", \"weight\": " + std::to_string(r.below(1000))
            + "." + std::to_string(r.below(100)) + "}";
    }
    s += "\n  ]\n}\n";
    return s;
}

// Application log: monotonically rising time stamps, few components, recurring message shapes.
std::string genLog(Rng& r, size_t target, uint64_t& clock)
{
    std::string s;
    s.reserve(target + 256);
    char line[512];
    while (s.size() < target) {
        // The clock counts milliseconds and belongs to the caller, so the next log goes on where
        // this one ended. Each line moves it by 0 to 899 ms, so equal stamps can occur but none
        // goes backwards.
        clock += r.below(900);
        // Whole seconds go into the date and the rest into the three digits after the point: a
        // clock of 1234567 prints as 2024-01-01T00:20:34.567.
        const time_t t = static_cast<time_t>(1704067200 + clock / 1000);
        struct tm tmv;
        // UTC, so the text does not depend on the time zone of the machine.
        gmtime_r(&t, &tmv);
        char ts[32];
        std::strftime(ts, sizeof ts, "%Y-%m-%dT%H:%M:%S", &tmv);
        int n;
        switch (r.below(4)) {
        case 0:
            n = std::snprintf(line, sizeof line,
                              "%s.%03u %s [%s] request id=%016" PRIx64 " method=GET path=/api/v1/%s/%u status=%u "
                              "dur=%ums ip=10.%u.%u.%u\n",
                              ts, static_cast<unsigned>(clock % 1000), pick(r, kLevels), pick(r, kComponents), r.next(),
                              pick(r, kWords), static_cast<unsigned>(r.below(100000)), r.chance(90) ? 200u : 404u,
                              static_cast<unsigned>(r.below(900)), static_cast<unsigned>(r.below(8)),
                              static_cast<unsigned>(r.below(256)), static_cast<unsigned>(r.below(256)));
            break;
        case 1:
            n = std::snprintf(line, sizeof line, "%s.%03u %s [%s] %s %s %s (%u ms)\n", ts,
                              static_cast<unsigned>(clock % 1000), pick(r, kLevels), pick(r, kComponents),
                              pick(r, kWords), pick(r, kWords), pick(r, kWords), static_cast<unsigned>(r.below(5000)));
            break;
        case 2:
            n = std::snprintf(line, sizeof line, "%s.%03u %s [%s] user=%u session=%08x %s completed, %u rows\n", ts,
                              static_cast<unsigned>(clock % 1000), pick(r, kLevels), pick(r, kComponents),
                              static_cast<unsigned>(r.below(50000)), static_cast<unsigned>(r.next()), pick(r, kWords),
                              static_cast<unsigned>(r.below(10000)));
            break;
        default:
            n = std::snprintf(line, sizeof line, "%s.%03u %s [%s] cache hit ratio %u.%02u%%, %u entries evicted\n", ts,
                              static_cast<unsigned>(clock % 1000), pick(r, kLevels), pick(r, kComponents),
                              static_cast<unsigned>(r.below(100)), static_cast<unsigned>(r.below(100)),
                              static_cast<unsigned>(r.below(300)));
            break;
        }
        // snprintf returns the length the full line would have had, or a negative value on error.
        // The clamp to 0 to 511 keeps append within what the buffer really holds.
        s.append(line, static_cast<size_t>(std::max(0, std::min(n, static_cast<int>(sizeof line) - 1))));
    }
    return s;
}

// Rows of an order export below one header line, at least target characters in all.
std::string genCsv(Rng& r, size_t target)
{
    std::string s = "id,date,customer,product,quantity,unit_price,amount,currency,country,paid\n";
    s.reserve(target + 256);
    char line[256];
    uint64_t id = 100000 + r.below(1000);
    while (s.size() < target) {
        // Steps of 1 to 3 keep the ids rising and unique, with gaps between them.
        id += 1 + r.below(3);
        const unsigned qty = static_cast<unsigned>(1 + r.below(40));
        // Prices are whole cents from 1.00 to 999.99, so the amount is exact integer arithmetic: 3
        // pieces at 1999 cents make 5997, printed as 59.97.
        const unsigned cents = static_cast<unsigned>(100 + r.below(99900));
        // The day stops at 28, so that every month drawn gives a valid date.
        const int n = std::snprintf(
            line, sizeof line,
            "%" PRIu64 ",2024-%02u-%02u,%s %s,%s-%04u,%u,%u.%02u,%" PRIu64 ".%02" PRIu64 ",%s,%s,%s\n", id,
            static_cast<unsigned>(1 + r.below(12)), static_cast<unsigned>(1 + r.below(28)), pick(r, kWords),
            pick(r, kWords), pick(r, kWords), static_cast<unsigned>(r.below(10000)), qty, cents / 100, cents % 100,
            static_cast<uint64_t>(qty) * cents / 100, static_cast<uint64_t>(qty) * cents % 100, pick(r, kCurrencies),
            pick(r, kCountries), r.chance(80) ? "true" : "false");
        // The same clamp as in genLog, here to 255 characters.
        s.append(line, static_cast<size_t>(std::max(0, std::min(n, static_cast<int>(sizeof line) - 1))));
    }
    return s;
}

// The put functions store a value in the byte order of the host, which on x86-64 is the
// little-endian order the ELF header announces. memcpy allows any offset, but the caller must keep
// the whole value inside the vector.
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x)
{
    std::memcpy(&v[at], &x, 2);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    std::memcpy(&v[at], &x, 4);
}
void put64(std::vector<uint8_t>& v, size_t at, uint64_t x)
{
    std::memcpy(&v[at], &x, 8);
}

// An ELF-shaped executable: a real header, machine code built from common x86-64 instruction patterns, a string
// table, a symbol table and zero-padded data. It compresses the way real binaries do (about 2-3x), which neither
// text nor random data imitates.
std::vector<uint8_t> genElf(Rng& r, size_t target)
{
    // The working buffer has at least 4096 bytes, so that the header fits and n - 0x1000 below
    // cannot wrap; the last step cuts it back to the target. It starts as zeros, and all parts not
    // written later stay zero.
    std::vector<uint8_t> v(std::max<size_t>(target, 4096), 0);
    static const uint8_t elfIdent[16] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(v.data(), elfIdent, 16);
    put16(v, 16, 3); // shared object
    put16(v, 18, 0x3e); // x86-64
    // The ELF version, followed by the entry address and the offset of the program headers, which
    // begin right after the 64-byte file header.
    put32(v, 20, 1);
    put64(v, 24, 0x1040);
    put64(v, 32, 64);
    // The size of the file header, the size of one program header and their number. Bytes 64 to
    // 4095 are not written and stay zero.
    put16(v, 52, 64);
    put16(v, 54, 56);
    put16(v, 56, 4);
    const size_t n = v.size();
    // Each percentage applies to what the parts before it leave. For 1 MiB the code ends at
    // 578560, the strings at 766566 and the symbols at 907571, and the rest is data. At the
    // minimum of 4096 bytes all the parts are empty.
    const size_t textEnd = 0x1000 + (n - 0x1000) * 55 / 100;
    const size_t rodataEnd = textEnd + (n - textEnd) * 40 / 100;
    const size_t symEnd = rodataEnd + (n - rodataEnd) * 50 / 100;
    // Instruction patterns (prologues, moves, calls, jumps, returns, padding) with random operands.
    static const std::vector<std::vector<int>> ops = {{0x55},
                                                      {0x48, 0x89, 0xe5},
                                                      {0x48, 0x83, 0xec, -1},
                                                      {0xe8, -1, -1, 0, 0},
                                                      {0x48, 0x8b, 0x45, -1},
                                                      {0x48, 0x89, 0x7d, -1},
                                                      {0x89, 0xc7},
                                                      {0x31, 0xc0},
                                                      {0xb8, -1, -1, 0, 0},
                                                      {0x74, -1},
                                                      {0x75, -1},
                                                      {0x0f, 0x84, -1, -1, 0, 0},
                                                      {0x48, 0x8d, 0x05, -1, -1, 0, 0},
                                                      {0xc9},
                                                      {0xc3},
                                                      {0x5d, 0xc3},
                                                      {0x0f, 0x1f, 0x44, 0x00, 0x00},
                                                      {0x66, 0x90},
                                                      {0x48, 0x85, 0xc0},
                                                      {0x41, 0x54},
                                                      {0x41, 0x5c},
                                                      {0xff, 0x15, -1, -1, 0, 0},
                                                      {0x8b, 0x45, -1},
                                                      {0x83, 0xf8, -1},
                                                      {0xe9, -1, -1, -1, 0}};
    size_t p = 0x1000;
    while (p < textEnd) {
        // A negative entry in a pattern stands for a random operand byte; the others are copied as
        // they are. {0x48, 0x83, 0xec, -1} thus gives three fixed bytes and one random one.
        const auto& op = ops[r.below(ops.size())];
        for (int b : op) {
            // The last pattern may be cut, so that p stops exactly at textEnd, where the strings
            // begin.
            if (p >= textEnd)
                break;
            v[p++] = static_cast<uint8_t>(b < 0 ? r.below(256) : b);
        }
    }
    while (p < rodataEnd) {
        const std::string s
            = r.chance(50) ? "_ZN" + std::to_string(r.range(3, 9)) + ident(r) + "E" : sentence(r, 1 + r.below(5));
        // Runs one step past the text to write the terminating zero, as in a string table. The
        // last string may be cut at rodataEnd.
        for (size_t i = 0; i < s.size() + 1 && p < rodataEnd; ++i)
            v[p++] = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
    }
    uint32_t nameOff = 1;
    uint64_t addr = 0x1100;
    // Symbol records of 24 bytes, whole ones only; a shorter rest before symEnd stays zero. Name
    // offsets and addresses only rise, by small steps, which leaves the high bytes of neighbouring
    // records mostly alike.
    for (; p + 24 <= symEnd; p += 24) {
        nameOff += static_cast<uint32_t>(r.range(8, 40));
        addr += r.range(16, 400);
        put32(v, p, nameOff);
        // Global function in 70% of the records, global data object in the others.
        v[p + 4] = r.chance(70) ? 0x12 : 0x11;
        put16(v, p + 6, static_cast<uint16_t>(r.range(10, 25)));
        put64(v, p + 8, addr);
        put64(v, p + 16, r.range(8, 400));
    }
    // Data: mostly zeros with pointers and small integers.
    for (p = symEnd; p + 8 <= n; p += 8)
        if (r.chance(30))
            put64(v, p, r.chance(50) ? 0x200000 + r.below(0x100000) : r.below(100));
    // Has an effect only for targets below 4096 bytes, where the file is just the start of the
    // header page.
    v.resize(target);
    return v;
}

// JPEG-shaped file: markers and tables in front of an entropy-coded (random) body with byte stuffing.
std::vector<uint8_t> genJpeg(Rng& r, size_t target)
{
    static const uint8_t head[] = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F',  'I',  'F',  0,    1,   1,
                                   0,    0,    0x48, 0,    0x48, 0,    0,   0xff, 0xdb, 0x00, 0x43, 0x00};
    // Unlike genElf and genMp4 this one is not cut back, so a target below 128 still gives 128
    // bytes and the caller must count v.size().
    std::vector<uint8_t> v(std::max<size_t>(target, 128));
    std::memcpy(v.data(), head, sizeof head);
    // Leaves the last two bytes free for the end marker.
    r.fill(v.data() + sizeof head, v.size() - sizeof head - 2);
    // In a JPEG body a 0xff byte would start a marker unless a zero follows, so ff 37 a1 becomes
    // ff 00 a1. The inner ++i steps over the zero just written, and the bound keeps that write off
    // the end marker.
    for (size_t i = sizeof head; i + 3 < v.size(); ++i)
        if (v[i] == 0xff)
            v[++i] = 0x00;
    v[v.size() - 2] = 0xff;
    v[v.size() - 1] = 0xd9;
    return v;
}

// MP4-shaped file: an ftyp box, a small moov box and one large mdat box of random payload.
std::vector<uint8_t> genMp4(Rng& r, size_t target)
{
    std::vector<uint8_t> v(std::max<size_t>(target, 256), 0);
    static const uint8_t ftyp[] = {0,   0,   0,   0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0,   0,   2,   0,
                                   'i', 's', 'o', 'm',  'i', 's', 'o', '2', 'a', 'v', 'c', '1', 'm', 'p', '4', '1'};
    std::memcpy(v.data(), ftyp, sizeof ftyp);
    // The buffer holds two boxes, the 32-byte ftyp and an mdat that takes all the rest. The size
    // of a box includes its own 8-byte header and is stored with the high byte first: for 1 MiB it
    // is 1048544, or 00 0f ff e0.
    const uint32_t mdatSize = static_cast<uint32_t>(v.size() - sizeof ftyp);
    const uint8_t mdat[8] = {static_cast<uint8_t>(mdatSize >> 24),
                             static_cast<uint8_t>(mdatSize >> 16),
                             static_cast<uint8_t>(mdatSize >> 8),
                             static_cast<uint8_t>(mdatSize),
                             'm',
                             'd',
                             'a',
                             't'};
    std::memcpy(v.data() + sizeof ftyp, mdat, 8);
    r.fill(v.data() + sizeof ftyp + 8, v.size() - sizeof ftyp - 8);
    v.resize(target);
    return v;
}

// A disk-image-like file: runs of zeros, text pages, code pages and random pages, 4 KiB each.
std::vector<uint8_t> genImage(Rng& r, size_t target)
{
    // Starts as zeros, which is why a zero page below needs no write.
    std::vector<uint8_t> v(target, 0);
    uint64_t clock = 0;
    for (size_t p = 0; p < target; p += 4096) {
        // The last page is shorter when the target is not a multiple of 4096.
        const size_t n = std::min<size_t>(4096, target - p);
        // Of ten values, 0 to 3 leave zeros, 4 to 6 give log text, 7 and 8 give code, and 9 gives
        // random bytes.
        const uint64_t kind = r.below(10);
        if (kind < 4)
            continue; // zero page
        if (kind < 7) {
            // genLog returns at least n characters, so the copy below stays inside the string. The
            // clock is local to the image and runs on from page to page.
            const std::string s = genLog(r, n, clock);
            std::memcpy(&v[p], s.data(), n);
        } else if (kind < 9) {
            // Copies the second half of an 8 KiB file, past the header page, so the page starts
            // with code and goes on with some strings, symbols and data.
            const auto e = genElf(r, 8192);
            std::memcpy(&v[p], e.data() + 4096, n);
        } else {
            r.fill(&v[p], n);
        }
    }
    return v;
}

// Reads a number with an optional binary unit: "1.5M" gives 1572864. Text that is no number,
// values of 0 or less and unknown units give 0, which main rejects for --size and takes as "no
// libraries" for --libs.
uint64_t parseSize(const char* s)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || v <= 0)
        return 0;
    double mul = 1;
    // Looks at one character only, so "300MB" reads the same as "300M".
    switch (*end) {
    case 'k':
    case 'K':
        mul = 1024;
        break;
    case 'm':
    case 'M':
        mul = 1024.0 * 1024;
        break;
    case 'g':
    case 'G':
        mul = 1024.0 * 1024 * 1024;
        break;
    case '\0':
        break;
    default:
        return 0;
    }
    return static_cast<uint64_t>(v * mul);
}

// Regular files under /usr/lib whose names mark them as shared libraries ("lib*.so", "lib*.so.1.2"), sorted by
// path: the real machine code of the machine the corpus is made on.
std::vector<std::string> gLibs;
// Callback of nftw, which passes no user pointer, so the paths go into the global gLibs. Returning
// 0 lets the walk go on; any other value would stop it.
int collectLib(const char* path, const struct stat* st, int type, struct FTW* ftw)
{
    const char* name = path + ftw->base;
    // In a walk with FTW_PHYS symbolic links are not reported as FTW_F, so the usual "libx.so"
    // link is left out and the library is taken under the name of its real file.
    if (type == FTW_F && S_ISREG(st->st_mode) && std::strncmp(name, "lib", 3) == 0
        && (std::strstr(name, ".so.")
            || (std::strlen(name) > 3 && std::strcmp(name + std::strlen(name) - 3, ".so") == 0)))
        gLibs.push_back(path);
    return 0;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: gen_corpus <outdir> [--size N[K|M|G]] [--seed S] [--libs N[K|M|G]]\n"
                 "       gen_corpus <outdir> --tree N\n"
                 "  Writes a deterministic mixed corpus of about N bytes (default 300M, seed 1) into\n"
                 "  <outdir>, which must not exist yet or be empty. --libs adds up to N bytes of the\n"
                 "  shared libraries of this machine (/usr/lib) under usr/lib, in path order.\n"
                 "  --tree writes instead a folder \"tree\" of N entries in all (itself included): folders of\n"
                 "  99 small text files each, the shape of many small files whose catalog is large.\n");
}

} // namespace

// Reads the options, then writes either the plain tree of --tree or the mixed corpus in ten steps.
// The steps share one random generator, so a change in the draws of one step alters everything
// random after it. Returns 0 on success and 2 for bad arguments; failures while writing end with
// 1.
int main(int argc, char** argv)
{
    std::string out;
    uint64_t total = 300ULL * 1024 * 1024;
    uint64_t seed = 1;
    uint64_t libs = 0;
    uint64_t tree = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value fails the i + 1 < argc test, falls through to the last
        // branch and shows the usage. A second folder name ends there too.
        if (a == "--tree" && i + 1 < argc) {
            tree = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--size" && i + 1 < argc) {
            total = parseSize(argv[++i]);
        } else if (a == "--libs" && i + 1 < argc) {
            libs = parseSize(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            usage();
            return 2;
        }
    }
    // Also catches a --size that parseSize could not read, since that gives 0.
    if (out.empty() || total < 64 * 1024) {
        usage();
        return 2;
    }
    // Creates the last folder of the path only, so its parent must exist. A folder that is already
    // there is accepted.
    if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST)
        Writer::die("mkdir " + out);

    Stats stats;
    Writer w(out, stats);
    Rng r(seed);
    uint64_t clock = 0;

    // This mode draws nothing at random, so --seed and --size do not change its files.
    if (tree > 0) {
        // "tree" and its folders d00000, d00001, ... of up to 99 files each, until there are `tree` entries.
        uint64_t entries = 1;
        w.makeDirs("tree");
        char name[64];
        // Both loops check the count. --tree 250 gives "tree", two folders with 99 files each and
        // a third with 48: 1 + 100 + 100 + 49.
        for (uint64_t d = 0; entries < tree; ++d) {
            std::snprintf(name, sizeof name, "tree/d%05" PRIu64, d);
            // A copy is needed because name is reused for the file names below.
            const std::string dir = name;
            w.makeDirs(dir);
            ++entries;
            for (unsigned f = 0; f < 99 && entries < tree; ++f, ++entries) {
                std::snprintf(name, sizeof name, "/file-%05" PRIu64 "-%02u.txt", d, f);
                std::string text;
                // One to five lines, depending on the file number. The folder and file numbers in
                // the text make every file different.
                for (unsigned k = 0; k <= f % 5; ++k)
                    text += "line " + std::to_string(k) + " of file " + std::to_string(d) + "/" + std::to_string(f)
                        + "\n";
                w.writeFile(dir + name, text.data(), text.size());
            }
        }
        std::printf("gen_corpus: %s: %" PRIu64 " files, %" PRIu64 " folders, %" PRIu64 " bytes\n", out.c_str(),
                    stats.files, stats.dirs, stats.bytes);
        return 0;
    }

    // Budgets per kind of content, as shares of the total.
    const auto share = [total](unsigned percent) { return total * percent / 100; };
    // The largest single file grows with the corpus but stays a fraction of it.
    const uint64_t bigCap = std::max<uint64_t>(64 * 1024, std::min<uint64_t>(48ULL << 20, total / 6));

    // 1. Source trees (18%): nested project folders, many files of a few to a few hundred KB.
    {
        // Most steps below work this way: draw a size, limit it to what is left and subtract it,
        // so the sizes add up to the share exactly. The last file of a step can therefore be very
        // small.
        uint64_t left = share(18);
        unsigned n = 0;
        while (left > 0) {
            const std::string dir = "projects/"
                + std::string(n % 3 == 0       ? "engine"
                                  : n % 3 == 1 ? "webapp"
                                               : "tools")
                + "/src/" + ident(r) + "/" + (r.chance(50) ? ident(r) + "/" : "");
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(1500, 160 * 1024));
            // Six in ten files are C++, three are Python and one is a README.
            const uint64_t kind = r.below(10);
            if (kind < 6)
                w.writeFile(dir + ident(r) + (r.chance(70) ? ".cpp" : ".h"), genSource(r, sz).substr(0, sz));
            else if (kind < 9)
                w.writeFile(dir + ident(r) + ".py", genPython(r, sz).substr(0, sz));
            else
                w.writeFile(dir + "README.md", genMarkdown(r, sz).substr(0, sz));
            left -= sz;
            ++n;
        }
    }
    // 2. Logs and CSV exports (22%): a few large files and some medium ones.
    {
        uint64_t left = share(22);
        unsigned n = 0;
        while (left > 0) {
            // With the default 300 MiB the cap is 48 MiB, because a sixth of the total, 50 MiB, is
            // more than that.
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(200 * 1024, bigCap));
            // Every third file is a CSV export, the first for n = 2 as sales_2020.csv; the others
            // are logs that share one running clock.
            if (n % 3 == 2)
                w.writeFile("exports/csv/sales_" + std::to_string(2018 + n) + ".csv", genCsv(r, sz).substr(0, sz));
            else
                w.writeFile("var/log/" + std::string(pick(r, kComponents)) + "/app-" + std::to_string(n) + ".log",
                            genLog(r, sz, clock).substr(0, sz));
            left -= sz;
            ++n;
        }
    }
    // 3. Executables and libraries (14%).
    {
        uint64_t left = share(14);
        unsigned n = 0;
        while (left > 0) {
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(16 * 1024, std::min<uint64_t>(bigCap, 24ULL << 20)));
            const auto v = genElf(r, sz);
            // Programs and libraries take turns, starting with a program.
            w.writeFile((n % 2 ? "opt/app/lib/lib" + ident(r) + ".so." + std::to_string(r.below(9))
                               : "opt/app/bin/" + ident(r)),
                        v.data(), v.size());
            left -= sz;
            ++n;
        }
    }
    // 4. Already-compressed media and archives (16%): photos, videos and zstd blobs of log text.
    {
        uint64_t left = share(16);
        unsigned n = 0;
        while (left > 0) {
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(100 * 1024, bigCap));
            // A fixed rotation: two photos, one video, one compressed log.
            const uint64_t kind = n % 4;
            if (kind == 0 || kind == 1) {
                const auto v = genJpeg(r, sz);
                w.writeFile("media/photos/" + std::to_string(2019 + n % 5) + "/IMG_" + std::to_string(1000 + n)
                                + ".jpg",
                            v.data(), v.size());
                // A photo can be larger than what is left, because genJpeg has a minimum size. A
                // plain subtraction would then wrap to a huge number and the loop would go on:
                // with 10 bytes left and a photo of 128, min makes it end at 0.
                left -= std::min<uint64_t>(left, v.size());
            } else if (kind == 2) {
                const auto v = genMp4(r, sz);
                w.writeFile("media/videos/clip_" + std::to_string(n) + ".mp4", v.data(), v.size());
                left -= std::min<uint64_t>(left, v.size());
            } else {
                // Compress roughly five times the target in log text, which lands near the target size.
                const std::string text = genLog(r, sz * 5, clock);
                // The bound covers the worst case, so compression cannot fail for lack of room.
                std::vector<uint8_t> z(ZSTD_compressBound(text.size()));
                // The level is part of the corpus definition, as another level gives other bytes.
                const size_t zn = ZSTD_compress(z.data(), z.size(), text.data(), text.size(), 6);
                if (ZSTD_isError(zn)) {
                    std::fprintf(stderr, "gen_corpus: zstd: %s\n", ZSTD_getErrorName(zn));
                    return 1;
                }
                w.writeFile("backups/logs-" + std::to_string(n) + ".tar.zst", z.data(), zn);
                // The size after compression is not known beforehand, so the real size is counted,
                // and it may exceed what is left.
                left -= std::min<uint64_t>(left, zn);
            }
            ++n;
        }
    }
    // 5. Random data (8%): encrypted containers, key material.
    {
        uint64_t left = share(8);
        unsigned n = 0;
        while (left > 0) {
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(4096, std::min<uint64_t>(bigCap, 16ULL << 20)));
            std::vector<uint8_t> v(sz);
            r.fill(v.data(), v.size());
            w.writeFile("secure/vault_" + std::to_string(n) + ".bin", v.data(), v.size());
            left -= sz;
            ++n;
        }
    }
    // 6. A disk-image-like file mixing zero pages, text, code and random pages (6%).
    {
        const uint64_t sz = share(6);
        const auto v = genImage(r, sz);
        w.writeFile("vm/disk0.img", v.data(), v.size());
    }
    // 7. Thousands of small files (11%) in a deep tree: configs, JSON, notes, tiny sources.
    {
        uint64_t left = share(11);
        unsigned n = 0;
        std::string dir;
        while (left > 0) {
            // A new folder for every 12 files, which gives many folders with few files each.
            if (n % 12 == 0)
                dir = "node_modules/" + ident(r) + "/" + (r.chance(60) ? "lib/" + ident(r) + "/" : "dist/");
            const uint64_t sz = std::min<uint64_t>(left, r.logSize(200, 8 * 1024));
            const uint64_t kind = r.below(4);
            // The running number keeps the names in a folder apart even when ident repeats itself.
            const std::string base = dir + ident(r) + "_" + std::to_string(n);
            if (kind == 0)
                w.writeFile(base + ".json", genJson(r, sz).substr(0, sz));
            else if (kind == 1)
                w.writeFile(base + ".md", genMarkdown(r, sz).substr(0, sz));
            else if (kind == 2)
                w.writeFile(base + ".js", genSource(r, sz).substr(0, sz));
            else
                w.writeFile(base + ".conf", sentence(r, sz / 5 + 1).substr(0, sz));
            left -= sz;
            ++n;
        }
    }
    // 8. Names with spaces and Chinese characters, an empty file and an empty folder.
    {
        // These files have fixed sizes, whatever the total is, and the text is not cut. Together
        // they add about 400 KB, which the duplicates step takes off its budget.
        w.writeFile("My Documents/Project Plan v2.txt", genMarkdown(r, 20 * 1024));
        w.writeFile("My Documents/Meeting Notes (final).md", genMarkdown(r, 6 * 1024));
        w.writeFile("文档/报告 2024.txt", genMarkdown(r, 30 * 1024));
        w.writeFile("文档/客户 列表.csv", genCsv(r, 40 * 1024));
        // The temporary vector lives until the end of the whole statement, so the pointer stays
        // valid during the write.
        w.writeFile("文档/照片/海边 日落.jpg", genJpeg(r, 300 * 1024).data(), 300 * 1024);
        w.writeFile("empty.txt", "", 0);
        // writeFile creates folders only as parents of files, so an empty one has to be requested
        // directly.
        w.makeDirs("empty folder");
    }
    // 9. Exact duplicates (the rest, about 5%): large files and small ones copied to other folders.
    {
        // The copy also limits the sources to the files of the steps above, so no duplicate is
        // made from another duplicate.
        const auto files = w.written(); // copy: writeFile appends to the list
        // Zero when the fixed files have already used up the total; the unsigned difference would
        // otherwise wrap.
        const uint64_t budget = total > stats.bytes ? total - stats.bytes : 0;
        uint64_t used = 0;
        unsigned n = 0;
        // The limit on tries ends the loop when the remaining files are nearly all too large for
        // the budget.
        for (unsigned tries = 0; used < budget && tries < 100000; ++tries) {
            const auto& f = files[r.below(files.size())];
            // A copy may exceed the budget by up to a quarter: with 12 MiB to fill, the copies may
            // reach 15 MiB. Empty files would add nothing.
            if (f.size == 0 || used + f.size > budget + budget / 4)
                continue;
            std::vector<uint8_t> data(f.size);
            // The content is read back from disk, as only names and sizes are kept in memory.
            const std::string src = out + "/" + f.rel;
            FILE* in = std::fopen(src.c_str(), "rb");
            if (!in || std::fread(data.data(), 1, data.size(), in) != data.size())
                Writer::die("read " + src);
            std::fclose(in);
            const size_t slash = f.rel.rfind('/');
            const std::string base = slash == std::string::npos ? f.rel : f.rel.substr(slash + 1);
            // The running number in front makes each name unique, and the copies are spread over
            // seven folders, copy0 to copy6.
            w.writeFile("duplicates/copy" + std::to_string(n % 7) + "/" + std::to_string(n) + "_" + base, data.data(),
                        data.size());
            used += f.size;
            ++n;
        }
    }

    // 10. Real shared libraries of this machine, in path order, up to their budget (on top of the total).
    if (libs > 0) {
        // FTW_PHYS does not follow symbolic links, so the walk cannot run in circles. It keeps at
        // most 64 folders open at a time.
        nftw("/usr/lib", collectLib, 64, FTW_PHYS);
        // nftw reports entries in the order of the file system; sorting makes the choice below the
        // same for the same set of libraries.
        std::sort(gLibs.begin(), gLibs.end());
        uint64_t used = 0;
        for (const auto& path : gLibs) {
            FILE* in = std::fopen(path.c_str(), "rb");
            // A library that cannot be opened is passed over and does not end the run.
            if (!in)
                continue;
            std::vector<uint8_t> data;
            uint8_t buf[1 << 16];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
                data.insert(data.end(), buf, buf + n);
            std::fclose(in);
            // Skips just this library and goes on, so smaller ones later in the order can still
            // fill the budget: with 8 of 10 MiB used, one of 5 MiB is left out and the next of 1
            // MiB is taken.
            if (used + data.size() > libs)
                continue;
            w.writeFile("usr/lib" + path.substr(std::strlen("/usr/lib")), data.data(), data.size());
            used += data.size();
        }
    }

    // The byte count is what was really written, libraries included, so it can differ from --size.
    std::printf("gen_corpus: %s: %" PRIu64 " files, %" PRIu64 " folders, %" PRIu64 " bytes (seed %" PRIu64 ")\n",
                out.c_str(), stats.files, stats.dirs, stats.bytes, seed);
    return 0;
}
