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
//   vnxcraft kdfcap  <archive> <password>   key derivation at the cap: 8 passes over 128 MiB
//   vnxcraft kdf     <archive> <password>   a header asking for 16 passes over 512 MiB: beyond the cap
//   vnxcraft volumes <archive> <password>   a commit naming 4,294,967,295 volumes, the catalog's first copy in
//                                           the last, missing one
//   vnxcraft lost    <archive> <password>   a commit naming 1,000,000 volumes, 50 chunks in missing volumes
//   vnxcraft holes   <archive> <password>   200,000 sparse files of 4 GiB: more than any disk holds
//   vnxcraft pieces  <archive> <password>   20 files sharing a content of 1,000,000 one-byte pieces
//
// The archive must not exist. Exit 0 when it was written, 1 on failure, 2 for a bad command line.
#include "engine_helpers.h"

#include <sodium.h>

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

// count files at the root sharing one content of the given pieces.
void shared(vt::Crafter& c, uint32_t count, std::vector<vnx::Piece> pieces)
{
    vnx::Catalog& cat = c.catalog();
    vnx::Content ct;
    for (const auto& p : pieces)
        ct.size += p.len;
    ct.pieces.insert(ct.pieces.end(), pieces.begin(), pieces.end());
    cat.contents.push_back(std::move(ct));
    vnx::Entry e = cat.entries[0];
    e.size = cat.contents.back().size;
    e.content = static_cast<uint32_t>(cat.contents.size() - 1);
    for (uint32_t i = 0; i < count; ++i) {
        e.id = cat.nextId++;
        e.name = "shared-" + std::to_string(i);
        cat.entries.push_back(e);
    }
}

// Rewrites both headers of the one-volume archive with other key-derivation parameters. wrapped: the data key is
// wrapped under the key they derive, else under zeros (a header a stranger could write).
void setKdf(const std::string& archive, const std::string& password, const vnx::KdfParams& kdf, bool wrapped)
{
    vnx::Archive a;
    a.open(archive, password, false, false);
    vnx::VolumeHeader h = a.header();
    h.kdf = kdf;
    vnx::SecretKey kek;
    if (wrapped
        && crypto_pwhash(kek.data(), vnx::kKeySize, password.data(), password.size(), h.salt, kdf.ops,
                         size_t(kdf.memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13)
            != 0)
        throw std::runtime_error("key derivation failed");
    const auto bytes = vnx::buildHeader(h, kek, a.dataKey());
    std::string file = vt::readFile(archive);
    for (uint64_t at : {uint64_t(0), vnx::kHeaderCopyOffset})
        file.replace(at, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    vt::writeFile(archive, file);
}

// A kind: what it does to the catalog, to the commit record, and to the headers afterwards (each may be empty).
struct Kind
{
    template <class Craft>
    Kind(Craft f)
        : craft(std::move(f))
    {
    }
    Kind(std::function<void(vt::Crafter&)> f, std::function<void(vnx::Commit&)> c,
         std::function<void(const std::string&, const std::string&)> a)
        : craft(std::move(f))
        , commit(std::move(c))
        , after(std::move(a))
    {
    }
    std::function<void(vt::Crafter&)> craft;
    std::function<void(vnx::Commit&)> commit;
    std::function<void(const std::string&, const std::string&)> after;
};

const vnx::Piece kMaxHole {0, 0, 0xFFFFF000u};

const std::map<std::string, Kind> kKinds = {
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
    {"kdfcap",
     Kind(nullptr, nullptr,
          [](const std::string& a, const std::string& pw) {
              setKdf(a, pw, {vnx::kMaxKdfOps, vnx::kMaxKdfMemKiB}, true);
          })},
    {"kdf",
     Kind(nullptr, nullptr,
          [](const std::string& a, const std::string& pw) {
              setKdf(a, pw, {16, 512 * 1024}, false);
          })},
    {"volumes",
     Kind(
         nullptr,
         [](vnx::Commit& cm) {
             cm.volumeCount = UINT32_MAX;
             cm.catalogExtents = {{UINT32_MAX, vnx::kDataStart, static_cast<uint32_t>(cm.imageLength())}};
         },
         nullptr)},
    {"lost",
     Kind(
         [](vt::Crafter& c) {
             vnx::Catalog& cat = c.catalog();
             for (uint32_t i = 0; i < 50; ++i) {
                 const uint64_t no = c.addChunk("chunk " + std::to_string(i));
                 cat.chunks[no].extents = {{2 + i, vnx::kDataStart, cat.chunks[no].blobLen}};
                 shared(c, 1, {{no, 0, uint32_t(("chunk " + std::to_string(i)).size())}});
             }
         },
         [](vnx::Commit& cm) {
             cm.volumeCount = 1000000;
             cm.catalogExtents = {{1000000, vnx::kDataStart, static_cast<uint32_t>(cm.imageLength())}};
         },
         nullptr)},
    {"holes",
     [](vt::Crafter& c) {
         shared(c, 200000, {kMaxHole, {0, 0, 4096}});
     }},
    {"pieces",
     [](vt::Crafter& c) {
         const uint64_t no = c.addChunk(vt::randomBytes(1000000, 5));
         std::vector<vnx::Piece> pieces;
         for (uint32_t i = 0; i < 1000000; ++i)
             pieces.push_back({no, i, 1});
         shared(c, 20, std::move(pieces));
     }},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || !kKinds.count(argv[1])) {
        std::fprintf(stderr,
                     "usage: vnxcraft deep|wide|chunks|names|overlap|over|kdfcap|kdf|volumes|lost|holes|pieces "
                     "<archive> <password>\n");
        return 2;
    }
    try {
        base(argv[2], argv[3], "seed");
        const Kind& kind = kKinds.at(argv[1]);
        {
            vt::Crafter c(argv[2], argv[3]);
            if (kind.craft)
                kind.craft(c);
            c.commit(kind.commit);
        }
        if (kind.after)
            kind.after(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vnxcraft: %s\n", e.what());
        return 1;
    } catch (const vnx::Failure& f) {
        std::fprintf(stderr, "vnxcraft: engine error %d\n", f.code);
        return 1;
    }
    return 0;
}
