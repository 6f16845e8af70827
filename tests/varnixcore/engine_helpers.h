// Helpers for the engine tests: records filled as the program fills them, temporary folders, file trees.
#pragma once

#include "catalog.h"
#include "format.h"
#include "varnixcore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vt {

// One engine record with its blocks, owned by the test.
struct Record
{
    VARIABLES v {};
    PACKHEADER ph {};
    CREATORINFO ci {};
    LOGRECORD log {};
    uint8_t aux8[8] {};
    uint8_t aux64[64] {};
    std::vector<char> url;
    std::vector<char> password;
    std::vector<std::vector<char>> paths;
    std::vector<char*> pathPtrs;
    std::vector<uint32_t> ids;

    Record(const std::string& archive, const std::string& pw);
    Record(const Record&) = delete;
    void setPaths(const std::vector<std::string>& p, size_t cap = 1000);
    void setIds(const std::vector<uint32_t>& i);
    void cancel() { __atomic_store_n(&aux8[0], uint8_t(1), __ATOMIC_RELEASE); }
    std::string mark() const; // the log's file mark as hex
};

std::string hex(const uint8_t* p, size_t n);

int create(const std::string& archive, const std::string& pw, const std::vector<std::string>& inputs,
           uint64_t packSize = 0, int16_t rule = 0, std::string* mark = nullptr);
int unpack(const std::string& archive, const std::string& pw, const std::string& out,
           const std::vector<uint32_t>& ids = {0}, std::string* mark = nullptr);
int getRule(const std::string& archive, const std::string& pw, int16_t* rule = nullptr, std::string* mark = nullptr);
struct Item
{
    uint32_t id, fid;
    int type;
    std::string name;
    uint64_t size;
};
std::vector<Item> browse(const std::string& archive, const std::string& pw, uint32_t folder, int* err);
// Finds an entry by its path of names from the root ("a/b/c"); 0 when missing.
uint32_t idOf(const std::string& archive, const std::string& pw, const std::string& path);
int insert(const std::string& archive, const std::string& pw, uint32_t folder, const std::vector<std::string>& paths);
int remove(const std::string& archive, const std::string& pw, const std::vector<uint32_t>& ids);
int rename(const std::string& archive, const std::string& pw, uint32_t id, const std::string& name);

// A fresh folder under the test's temporary area, removed by the destructor.
struct TempDir
{
    std::string path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);
void makeDirs(const std::string& path);
std::string randomBytes(size_t n, uint32_t seed);
std::string textBytes(size_t n, uint32_t seed);
// Relative path -> contents ("<dir>" for folders) of everything below root, at any depth; symbolic links show as
// "<link>" and their target.
std::map<std::string, std::string> snapshot(const std::string& root);
// Every file in a folder (names only), for checking that nothing was left behind.
std::vector<std::string> listNames(const std::string& dir);

// Flips the bits of mask in one byte of a file.
void flipByte(const std::string& path, uint64_t offset, uint8_t mask = 0x20);
// Copies a folder's files (not recursive) into another folder, which is made.
void copyFolder(const std::string& from, const std::string& to);
// Removes a tree of any depth in time linear in its entries (rm takes minutes on chains of thousands of folders).
void removeTree(const std::string& path);
// Size of a file, -1 when missing.
int64_t fileSize(const std::string& path);

// Bytes of an archive's volumes that its current state names nowhere (chunks, the copies of its catalog and change
// list; the volume headers and commit slots aside) and that are not zero: after a delete there are none.
uint64_t unnamedNonZeroBytes(const std::string& archive, const std::string& pw);

// Inserts empty files with long names into the archive's root (from the folder dir) until its change list is a few
// bytes short of the size at which the engine writes the whole catalog instead: the next edit that adds anything to
// the change list (a delete does) writes the whole catalog.
void fillChangeList(const std::string& archive, const std::string& pw, const std::string& dir);

// A small writer of crafted archive states, for archives the engine itself never writes: it opens an archive as an
// edit does, lets the test change the catalog and add chunks, and commits the result into both slots with none of
// the engine writer's checks. One crafter per state; commit() once.
class Crafter
{
public:
    Crafter(const std::string& archive, const std::string& password);
    ~Crafter();
    vnx::Catalog& catalog() { return cat_; }
    const vnx::Commit& current() const { return a_.commit(); }
    // Seals data (zstd) as a new chunk and appends it; returns its number.
    uint64_t addChunk(const std::string& plain);
    // Commits the catalog as the next generation; tweak, when given, changes the commit record before it is sealed.
    void commit(const std::function<void(vnx::Commit&)>& tweak = nullptr);
    // Commits the given bytes as the change list on top of the current catalog (both copies appended).
    void commitChanges(const vnx::Buffer& plain);

private:
    vnx::Archive a_;
    vnx::Catalog cat_;
    std::unique_ptr<vnx::VolumeWriter> w_;
};

} // namespace vt
