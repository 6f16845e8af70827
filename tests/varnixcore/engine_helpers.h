// Helpers for the engine tests: records filled as the program fills them, temporary folders, file trees.
#pragma once

#include "varnixcore.h"

#include <cstdint>
#include <map>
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
// Relative path -> contents ("<dir>" for folders) of everything below root; links show as "<link>".
std::map<std::string, std::string> snapshot(const std::string& root);
// Every file in a folder (names only), for checking that nothing was left behind.
std::vector<std::string> listNames(const std::string& dir);

} // namespace vt
