// vnxcraft: makes the crafted archives whose peak memory and time the benchmark measures. They are legal archives
// of kinds the engine's own writer does not make, or makes only at the edge of its limits, written with the test
// suite's crafting writer and the benchmark's password:
//
//   vnxcraft deep    <archive> <password>   20,000 nested folders, a file at the bottom
//   vnxcraft wide    <archive> <password>   one folder level of 500,000 files of 8 bytes (the entry limit)
//   vnxcraft chunks  <archive> <password>   16 files of one 8 MiB chunk each (the chunk limit), all zeros
//   vnxcraft names   <archive> <password>   the largest catalog: 200,000 files with 255-byte names
//   vnxcraft overlap <archive> <password>   a 9 KB archive whose one file repeats a 8 MiB chunk 128 times
//   vnxcraft over    <archive> <password>   500,001 entries: beyond the entry limit
//
// The archive must not exist. Exit 0 when it was written, 1 on failure, 2 for a bad command line.
#include "engine_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// Every crafted archive starts from a real one holding one file.
void base(const std::string& archive, const std::string& password, const std::string& content)
{
    vt::TempDir t;
    vt::writeFile(t / "seed.bin", content);
    const int rc = vt::create(archive, password, {t / "seed.bin"});
    if (rc != 0)
        throw std::runtime_error("create failed: error " + std::to_string(rc));
}

// count files of `bytes` bytes each (0: empty) at the root, stored side by side in as few chunks as fit.
void files(vt::Crafter& c, uint32_t count, size_t nameLength, uint32_t bytes)
{
    vnx::Catalog& cat = c.catalog();
    const uint32_t perChunk = bytes ? vnx::kMaxDataChunkPlain / bytes : 0;
    uint64_t chunk = 0;
    vnx::Entry e = cat.entries[0];
    e.parent = 0;
    e.content = vnx::kNoContent;
    e.size = bytes;
    cat.entries.reserve(cat.entries.size() + count);
    cat.contents.reserve(cat.contents.size() + (bytes ? count : 0));
    char num[32];
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes) {
            if (i % perChunk == 0)
                chunk = c.addChunk(vt::textBytes(size_t(std::min(perChunk, count - i)) * bytes, i));
            cat.contents.push_back({bytes, {{chunk, (i % perChunk) * bytes, bytes}}});
            e.content = static_cast<uint32_t>(cat.contents.size() - 1);
        }
        e.id = cat.nextId++;
        std::snprintf(num, sizeof num, "%09u", i);
        e.name = "file-" + std::string(num) + ".txt";
        if (e.name.size() < nameLength)
            e.name += std::string(nameLength - e.name.size(), 'n');
        cat.entries.push_back(e);
    }
}

const std::map<std::string, std::function<void(vt::Crafter&)>> kKinds = {
    {"deep",
     [](vt::Crafter& c) {
         vnx::Catalog& cat = c.catalog();
         vnx::Entry file = cat.entries[0];
         cat.entries.clear();
         uint32_t id = 2;
         for (; id <= 20001; ++id) {
             vnx::Entry d;
             d.id = id;
             d.parent = id == 2 ? 0 : id - 1;
             d.type = vnx::kFolder;
             d.mode = 0755;
             d.name = "d";
             cat.entries.push_back(d);
         }
         file.parent = id - 1;
         cat.entries.insert(cat.entries.begin(), file);
         cat.nextId = id;
     }},
    {"wide", [](vt::Crafter& c) { files(c, vnx::kMaxEntries - 1, 0, 8); }},
    {"over", [](vt::Crafter& c) { files(c, vnx::kMaxEntries, 0, 0); }},
    {"names", [](vt::Crafter& c) { files(c, 200000, 255, 0); }},
    {"chunks",
     [](vt::Crafter& c) {
         vnx::Catalog& cat = c.catalog();
         const vnx::Entry first = cat.entries[0];
         for (int i = 0; i < 16; ++i) {
             const uint64_t no = c.addChunk(std::string(vnx::kMaxDataChunkPlain, '\0'));
             cat.contents.push_back({vnx::kMaxDataChunkPlain, {{no, 0, vnx::kMaxDataChunkPlain}}});
             vnx::Entry e = first;
             e.id = cat.nextId++;
             e.name = "zeros" + std::to_string(i) + ".bin";
             e.size = vnx::kMaxDataChunkPlain;
             e.content = static_cast<uint32_t>(cat.contents.size() - 1);
             cat.entries.push_back(e);
         }
     }},
    {"overlap",
     [](vt::Crafter& c) {
         vnx::Catalog& cat = c.catalog();
         const uint64_t no = c.addChunk(std::string(vnx::kMaxDataChunkPlain, '\0'));
         vnx::Content ct;
         for (int i = 0; i < 128; ++i)
             ct.pieces.push_back({no, 0, vnx::kMaxDataChunkPlain});
         ct.size = uint64_t(128) * vnx::kMaxDataChunkPlain;
         cat.contents.push_back(ct);
         cat.entries[0].size = ct.size;
         cat.entries[0].content = static_cast<uint32_t>(cat.contents.size() - 1);
     }},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || !kKinds.count(argv[1])) {
        std::fprintf(stderr, "usage: vnxcraft deep|wide|chunks|names|overlap|over <archive> <password>\n");
        return 2;
    }
    try {
        base(argv[2], argv[3], "seed");
        vt::Crafter c(argv[2], argv[3]);
        kKinds.at(argv[1])(c);
        c.commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vnxcraft: %s\n", e.what());
        return 1;
    } catch (const vnx::Failure& f) {
        std::fprintf(stderr, "vnxcraft: engine error %d\n", f.code);
        return 1;
    }
    return 0;
}
