#include "format.h"

#include <sodium.h>
#include <zstd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vnx {
namespace {

    const uint8_t kMagic[8] = {'V', 'A', 'R', 'N', 'I', 'X', 0x1A, 0x0A};

    void putU16(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    void putU32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    void putU64(uint8_t* p, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    uint16_t getU16(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t getU32(const uint8_t* p)
    {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }
    uint64_t getU64(const uint8_t* p)
    {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    // Little-endian serializer with bounds-checked reading.
    struct Writer
    {
        Buffer b; // b[0, used) is written; the rest is room (not zeroed: every byte is written before use)
        size_t used = 0;
        // Room for k more bytes; returns where they go.
        uint8_t* grow(size_t k)
        {
            if (b.size() - used < k)
                b.resize(std::max(b.size() * 2, used + k));
            uint8_t* p = b.data() + used;
            used += k;
            return p;
        }
        Buffer take()
        {
            b.resize(used);
            return std::move(b);
        }
        void u8(uint8_t v) { *grow(1) = v; }
        void u16(uint16_t v) { putU16(grow(2), v); }
        void u32(uint32_t v) { putU32(grow(4), v); }
        void u64(uint64_t v) { putU64(grow(8), v); }
        void bytes(const std::string& s)
        {
            uint8_t* p = grow(4 + s.size());
            putU32(p, static_cast<uint32_t>(s.size()));
            if (!s.empty())
                std::memcpy(p + 4, s.data(), s.size());
        }
    };

    // Reads little-endian fields with bounds checks, from bytes in memory or from a zstd frame that is
    // decompressed a window at a time (a catalog of tens of MB then never lies in memory whole).
    struct Reader
    {
        const uint8_t* p; // the window: bytes pos() - i .. pos() - i + n of the whole
        size_t n;
        size_t i = 0;
        uint64_t before = 0; // bytes of the whole in front of the window
        uint64_t total; // bytes of the whole
        ZSTD_DStream* z = nullptr; // the frame, when not in memory
        ZSTD_inBuffer in {nullptr, 0, 0};
        Buffer window;
        bool ended = false;

        Reader(const uint8_t* bytes, size_t len)
            : p(bytes)
            , n(len)
            , total(len)
        {
        }
        uint64_t pos() const { return before + i; }
        // The next k bytes exist: checked before anything is allocated for a count of records.
        void need(uint64_t k)
        {
            if (k > total - pos())
                fail(VNX_ERR_DAMAGED);
        }
        // The next k bytes are in the window.
        void ensure(size_t k)
        {
            if (k > n - i)
                refill(k);
        }
        void refill(size_t k)
        {
            need(k);
            if (!z)
                fail(VNX_ERR_DAMAGED);
            // The unread bytes move to the front of the window; decompressed bytes follow them.
            const size_t keep = n - i;
            std::memmove(window.data(), p + i, keep);
            before += i;
            i = 0;
            n = keep;
            p = window.data();
            while (n < k) {
                ZSTD_outBuffer out {window.data(), window.size(), n};
                const size_t r = ZSTD_decompressStream(z, &out, &in);
                if (ZSTD_isError(r) || before + out.pos > total || (r != 0 && out.pos == n && in.pos == in.size))
                    fail(VNX_ERR_DAMAGED);
                n = out.pos;
                if (r == 0) {
                    ended = true;
                    break;
                }
            }
            if (n < k)
                fail(VNX_ERR_DAMAGED);
        }
        // The whole was exactly `total` bytes: the rest of the frame is decompressed and counted.
        void finish()
        {
            if (!z)
                return;
            while (!ended) {
                before += n;
                i = n = 0;
                ZSTD_outBuffer out {window.data(), window.size(), 0};
                const size_t r = ZSTD_decompressStream(z, &out, &in);
                if (ZSTD_isError(r) || before + out.pos > total || (r != 0 && out.pos == 0 && in.pos == in.size))
                    fail(VNX_ERR_DAMAGED);
                n = out.pos;
                ended = r == 0;
            }
            if (before + n != total || in.pos != in.size)
                fail(VNX_ERR_DAMAGED);
        }
        uint8_t u8()
        {
            ensure(1);
            return p[i++];
        }
        uint16_t u16()
        {
            ensure(2);
            i += 2;
            return getU16(p + i - 2);
        }
        uint32_t u32()
        {
            ensure(4);
            i += 4;
            return getU32(p + i - 4);
        }
        uint64_t u64()
        {
            ensure(8);
            i += 8;
            return getU64(p + i - 8);
        }
        const uint8_t* take(size_t len)
        {
            ensure(len);
            i += len;
            return p + i - len;
        }
        std::string bytes(size_t max)
        {
            const uint32_t len = u32();
            if (len > max)
                fail(VNX_ERR_DAMAGED);
            return std::string(reinterpret_cast<const char*>(take(len)), len);
        }
    };

    void writeExtent(Writer& w, const Extent& e)
    {
        w.u32(e.vol);
        w.u64(e.off);
        w.u32(e.len);
    }
    Extent readExtent(Reader& r)
    {
        Extent e;
        e.vol = r.u32();
        e.off = r.u64();
        e.len = r.u32();
        if (e.vol == 0 || e.off < kDataStart || e.len == 0)
            fail(VNX_ERR_DAMAGED);
        return e;
    }

    // The key cache: derived keys, keyed by a hash of password, salt and parameters, kept for a short time in locked
    // memory so that browsing a catalog or reading the rule of sibling volumes does not repeat the derivation.
    struct CacheEntry
    {
        uint8_t id[32];
        uint8_t* key; // sodium_malloc'd
        std::chrono::steady_clock::time_point expires;
    };
    std::mutex gCacheMutex;
    std::vector<CacheEntry> gCache;
    constexpr auto kCacheLifetime = std::chrono::seconds(30);
    constexpr size_t kCacheEntries = 8;

    void cacheId(const std::string& password, const uint8_t salt[16], const KdfParams& p, uint8_t out[32])
    {
        crypto_generichash_state st;
        crypto_generichash_init(&st, nullptr, 0, 32);
        uint8_t t[8];
        putU32(t, p.ops);
        putU32(t + 4, p.memKiB);
        crypto_generichash_update(&st, t, 8);
        crypto_generichash_update(&st, salt, 16);
        crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(password.data()), password.size());
        crypto_generichash_final(&st, out, 32);
    }

    void purgeExpiredLocked(std::chrono::steady_clock::time_point now)
    {
        for (size_t i = 0; i < gCache.size();) {
            if (gCache[i].expires <= now) {
                sodium_free(gCache[i].key);
                gCache.erase(gCache.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }

} // namespace

KdfParams defaultKdfParams()
{
    KdfParams p;
    if (testFastKdf()) {
        p.ops = 1;
        p.memKiB = 8;
    }
    return p;
}

bool kdfParamsAcceptable(const KdfParams& p)
{
    return p.ops >= 1 && p.ops <= kMaxKdfOps && p.memKiB >= 8 && p.memKiB <= kMaxKdfMemKiB;
}

SecretKey::SecretKey()
    : p_(static_cast<uint8_t*>(sodium_malloc(kKeySize)))
{
    if (!p_)
        fail(VNX_ERR_OUT_OF_MEMORY);
    sodium_memzero(p_, kKeySize);
}

SecretKey::~SecretKey()
{
    sodium_free(p_);
}

void deriveKek(const std::string& password, const uint8_t salt[16], const KdfParams& p, SecretKey& kek)
{
    uint8_t id[32];
    cacheId(password, salt, p, id);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> g(gCacheMutex);
        purgeExpiredLocked(now);
        for (const auto& e : gCache) {
            if (sodium_memcmp(e.id, id, 32) == 0) {
                std::memcpy(kek.data(), e.key, kKeySize);
                return;
            }
        }
    }
    if (crypto_pwhash(kek.data(), kKeySize, password.data(), password.size(), salt, p.ops,
                      static_cast<size_t>(p.memKiB) * 1024u, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        fail(VNX_ERR_OUT_OF_MEMORY);
    std::lock_guard<std::mutex> g(gCacheMutex);
    if (gCache.size() >= kCacheEntries) {
        sodium_free(gCache.front().key);
        gCache.erase(gCache.begin());
    }
    CacheEntry e;
    std::memcpy(e.id, id, 32);
    e.key = static_cast<uint8_t*>(sodium_malloc(kKeySize));
    if (!e.key)
        return;
    std::memcpy(e.key, kek.data(), kKeySize);
    e.expires = std::chrono::steady_clock::now() + kCacheLifetime;
    gCache.push_back(e);
}

// Header layout (512 bytes):
//   0 magic[8] | 8 u16 version | 10 u16 header size | 12 u32 volume index | 16 i16 rule | 18 u16 flags
//  20 u32 kdf ops | 24 u32 kdf memory KiB | 28 u32 reserved | 32 file mark[32] | 64 salt[16] | 80 u64 volume size
//  88 wrap nonce[24] | 112 wrapped data key[48] | ... zero ... | 496 BLAKE2b-128 of bytes 0..495
constexpr size_t kWrapAdLen = 88;
constexpr size_t kCheckOff = kHeaderSize - 16;

std::vector<uint8_t> buildHeader(const VolumeHeader& h, const SecretKey& kek, const SecretKey& dataKey)
{
    std::vector<uint8_t> b(kHeaderSize, 0);
    std::memcpy(b.data(), kMagic, 8);
    putU16(&b[8], h.version);
    putU16(&b[10], static_cast<uint16_t>(kHeaderSize));
    putU32(&b[12], h.volumeIndex);
    putU16(&b[16], static_cast<uint16_t>(h.rule));
    putU32(&b[20], h.kdf.ops);
    putU32(&b[24], h.kdf.memKiB);
    std::memcpy(&b[32], h.filemark, 32);
    std::memcpy(&b[64], h.salt, 16);
    putU64(&b[80], h.packSize);
    randombytes_buf(&b[88], kNonceSize);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(&b[112], &clen, dataKey.data(), kKeySize, b.data(), kWrapAdLen, nullptr,
                                               &b[88], kek.data());
    crypto_generichash(&b[kCheckOff], 16, b.data(), kCheckOff, nullptr, 0);
    return b;
}

VolumeHeader parseHeader(const uint8_t* b, size_t len)
{
    if (len < kHeaderSize || std::memcmp(b, kMagic, 8) != 0)
        fail(VNX_ERR_NOT_ARCHIVE);
    uint8_t check[16];
    crypto_generichash(check, 16, b, kCheckOff, nullptr, 0);
    if (sodium_memcmp(check, b + kCheckOff, 16) != 0)
        fail(VNX_ERR_DAMAGED);
    const uint16_t version = getU16(b + 8);
    if (version < kOldestFormatVersion || version > kFormatVersion || getU16(b + 10) != kHeaderSize)
        fail(VNX_ERR_NOT_ARCHIVE);
    VolumeHeader h;
    h.version = version;
    h.volumeIndex = getU32(b + 12);
    h.rule = static_cast<int16_t>(getU16(b + 16));
    h.kdf.ops = getU32(b + 20);
    h.kdf.memKiB = getU32(b + 24);
    std::memcpy(h.filemark, b + 32, 32);
    std::memcpy(h.salt, b + 64, 16);
    h.packSize = getU64(b + 80);
    if (h.volumeIndex == 0 || !kdfParamsAcceptable(h.kdf) || (h.packSize != 0 && h.packSize < kMinPackSize))
        fail(VNX_ERR_DAMAGED);
    return h;
}

void unwrapDataKey(const uint8_t* b, const SecretKey& kek, SecretKey& dataKey)
{
    unsigned long long mlen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(dataKey.data(), &mlen, nullptr, b + 112, kKeySize + kTagSize, b,
                                                   kWrapAdLen, b + 88, kek.data())
            != 0
        || mlen != kKeySize)
        fail(VNX_ERR_WRONG_PASSWORD);
}

namespace {
    void slotAd(uint8_t ad[40], int slot, const uint8_t filemark[32])
    {
        std::memcpy(ad, filemark, 32);
        std::memcpy(ad + 32, "COMMIT", 6);
        ad[38] = static_cast<uint8_t>(slot);
        ad[39] = 0;
    }
} // namespace

uint32_t highestVolume(const Commit& c)
{
    uint32_t k = 0;
    for (const auto* list : {&c.catalogExtents, &c.catalogCopyExtents, &c.changesExtents, &c.changesCopyExtents})
        for (const auto& e : *list)
            k = std::max(k, e.vol);
    return k;
}

bool Commit::catalogInArea() const
{
    return areaLength != 0 && catalogCopyExtents.size() == 1 && catalogCopyExtents[0].vol == 1
        && catalogCopyExtents[0].off == areaOffset && imageLength() <= areaLength;
}

std::vector<uint8_t> sealSlot(const Commit& c, int slot, const uint8_t filemark[32], const SecretKey& dataKey)
{
    if (c.catalogExtents.size() + c.catalogCopyExtents.size() + c.changesExtents.size() + c.changesCopyExtents.size()
        > kMaxCatalogExtents)
        fail(VNX_ERR_BAD_ARGUMENT);
    Writer w;
    w.u64(c.generation);
    w.u32(c.volumeCount);
    w.u64(c.lastVolumeLength);
    w.u64(c.catalogChunk);
    w.u32(c.catalogBlobLen);
    w.u32(c.catalogPlainLen);
    w.u16(static_cast<uint16_t>(c.catalogExtents.size()));
    for (const auto& e : c.catalogExtents)
        writeExtent(w, e);
    w.u16(static_cast<uint16_t>(c.catalogCopyExtents.size()));
    for (const auto& e : c.catalogCopyExtents)
        writeExtent(w, e);
    w.u64(c.areaOffset);
    w.u32(c.areaLength);
    // Without a change list its fields are zero, as in slots written before change lists existed.
    w.u64(c.changesChunk);
    w.u32(c.changesBlobLen);
    w.u32(c.changesPlainLen);
    w.u16(static_cast<uint16_t>(c.changesExtents.size()));
    for (const auto& e : c.changesExtents)
        writeExtent(w, e);
    w.u16(static_cast<uint16_t>(c.changesCopyExtents.size()));
    for (const auto& e : c.changesCopyExtents)
        writeExtent(w, e);
    w.u32(c.pagesLength);
    std::vector<uint8_t> plain(kSlotSize - kSealOverhead, 0);
    std::memcpy(plain.data(), w.b.data(), w.used);
    std::vector<uint8_t> out(kSlotSize);
    randombytes_buf(out.data(), kNonceSize);
    uint8_t ad[40];
    slotAd(ad, slot, filemark);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceSize, &clen, plain.data(), plain.size(), ad,
                                               sizeof ad, nullptr, out.data(), dataKey.data());
    return out;
}

bool openSlot(const uint8_t* bytes, int slot, const uint8_t filemark[32], const SecretKey& dataKey, Commit* out)
{
    std::vector<uint8_t> plain(kSlotSize - kSealOverhead);
    uint8_t ad[40];
    slotAd(ad, slot, filemark);
    unsigned long long mlen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &mlen, nullptr, bytes + kNonceSize,
                                                   kSlotSize - kNonceSize, ad, sizeof ad, bytes, dataKey.data())
        != 0)
        return false;
    try {
        Reader r {plain.data(), plain.size()};
        Commit c;
        c.generation = r.u64();
        c.volumeCount = r.u32();
        c.lastVolumeLength = r.u64();
        c.catalogChunk = r.u64();
        c.catalogBlobLen = r.u32();
        c.catalogPlainLen = r.u32();
        const uint16_t n = r.u16();
        if (n == 0 || n > kMaxCatalogExtents || c.volumeCount == 0 || c.lastVolumeLength < kDataStart)
            return false;
        uint64_t total = 0;
        for (uint16_t i = 0; i < n; ++i) {
            c.catalogExtents.push_back(readExtent(r));
            total += c.catalogExtents.back().len;
        }
        const uint16_t n2 = r.u16();
        if (n + n2 > kMaxCatalogExtents)
            return false;
        uint64_t total2 = 0;
        for (uint16_t i = 0; i < n2; ++i) {
            c.catalogCopyExtents.push_back(readExtent(r));
            total2 += c.catalogCopyExtents.back().len;
        }
        // Slots written before the catalog area existed hold zero padding here.
        c.areaOffset = r.u64();
        c.areaLength = r.u32();
        if (c.areaLength != 0 && (c.areaOffset < kDataStart || c.areaOffset + c.areaLength < c.areaOffset))
            return false;
        if (c.catalogPlainLen > kMaxChunkPlain
            || c.catalogBlobLen > ZSTD_compressBound(c.catalogPlainLen) + 1 + kSealOverhead)
            return false;
        // Version 3: the change list (slots without one hold zero padding here).
        c.changesChunk = r.u64();
        c.changesBlobLen = r.u32();
        c.changesPlainLen = r.u32();
        const uint16_t n3 = r.u16();
        if (size_t(n) + n2 + n3 > kMaxCatalogExtents)
            return false;
        uint64_t total3 = 0;
        for (uint16_t i = 0; i < n3; ++i) {
            c.changesExtents.push_back(readExtent(r));
            total3 += c.changesExtents.back().len;
        }
        const uint16_t n4 = r.u16();
        if (size_t(n) + n2 + n3 + n4 > kMaxCatalogExtents)
            return false;
        uint64_t total4 = 0;
        for (uint16_t i = 0; i < n4; ++i) {
            c.changesCopyExtents.push_back(readExtent(r));
            total4 += c.changesCopyExtents.back().len;
        }
        if (c.changesChunk == 0) {
            if (c.changesBlobLen != 0 || c.changesPlainLen != 0 || n3 != 0 || n4 != 0)
                return false;
        } else if (n3 == 0 || total3 != c.changesBlobLen || (n4 > 0 && total4 != c.changesBlobLen)
                   || c.changesPlainLen > kMaxChangesPlain
                   || c.changesBlobLen > ZSTD_compressBound(c.changesPlainLen) + 1 + kSealOverhead) {
            return false;
        }
        // Version 5: each copy of the catalog is its pages' slots followed by the catalog chunk.
        c.pagesLength = r.u32();
        if (total != c.imageLength() || (n2 > 0 && total2 != c.imageLength()))
            return false;
        // What the commit wrote last lies at the end of the last volume, so no volume beyond the highest one its
        // extents name can belong to the archive.
        if (c.volumeCount > highestVolume(c))
            return false;
        *out = std::move(c);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

namespace {
    void chunkAd(uint8_t ad[41], const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind)
    {
        std::memcpy(ad, filemark, 32);
        putU64(ad + 32, chunkNo);
        ad[40] = kind;
    }
} // namespace

void sealChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey, Buffer& buf)
{
    // buf: kNonceSize bytes of room, then the payload; sealed in place, the tag appended.
    const size_t plen = buf.size() - kNonceSize;
    buf.resize(buf.size() + kTagSize);
    randombytes_buf(buf.data(), kNonceSize);
    uint8_t ad[41];
    chunkAd(ad, filemark, chunkNo, kind);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(buf.data() + kNonceSize, &clen, buf.data() + kNonceSize, plen, ad,
                                               sizeof ad, nullptr, buf.data(), dataKey.data());
}

bool openChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey, Buffer& buf)
{
    if (buf.size() < kSealOverhead + 1)
        return false;
    uint8_t ad[41];
    chunkAd(ad, filemark, chunkNo, kind);
    unsigned long long mlen = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(buf.data() + kNonceSize, &mlen, nullptr, buf.data() + kNonceSize,
                                                      buf.size() - kNonceSize, ad, sizeof ad, buf.data(),
                                                      dataKey.data())
        == 0;
}

namespace {

    // The E8/E9 call or jump at p[i]: its displacement p[i+1..i+5) converted (to the absolute position when
    // encoding, back when decoding), relative to the instruction's end. Only displacements within +-16 MiB (top
    // byte 00 or FF) are converted; the result keeps that form, which is how the reverse recognises it. Returns
    // false when the operand is left alone; `original` and `converted` are the operand before and after.
    inline bool convertBranch(uint8_t* p, size_t i, bool encode, uint32_t& original, uint32_t& converted)
    {
        if (p[i + 4] != 0x00 && p[i + 4] != 0xFF)
            return false;
        original = getU32(p + i + 1);
        const uint32_t pos = static_cast<uint32_t>(i + 5);
        converted = (encode ? original + pos : original - pos) & 0x01FFFFFFu;
        if (converted & 0x01000000u)
            converted |= 0xFF000000u;
        putU32(p + i + 1, converted);
        return true;
    }

} // namespace

void x86Filter(uint8_t* p, size_t n, bool encode)
{
    for (size_t i = 0; i + 5 <= n;) {
        if (p[i] != 0xE8 && p[i] != 0xE9) {
            ++i;
            continue;
        }
        uint32_t original, converted;
        convertBranch(p, i, encode, original, converted);
        i += 5;
    }
}

namespace {

    // What encoding with the x86-64 filter found: how often a converted operand repeated an earlier one (in a set of
    // 2^16 hashes), before and after its conversion.
    struct X64Repeats
    {
        uint64_t seen[2][1024] = {};
        size_t before = 0, after = 0;
        void add(uint32_t original, uint32_t converted)
        {
            before += mark(seen[0], original);
            after += mark(seen[1], converted);
        }
        static bool mark(uint64_t* set, uint32_t v)
        {
            const uint32_t h = (v * 2654435761u) >> 16;
            const uint64_t bit = uint64_t(1) << (h & 63);
            const bool was = (set[h >> 6] & bit) != 0;
            set[h >> 6] |= bit;
            return was;
        }
    };

#if defined(__SSE2__)
    // Bit j set where q[j] may start a candidate of the x86-64 filter (q[j] is E8 or E9, or q[j..j+2] is a prefix,
    // opcode and ModRM of the second pattern), for j in [0, 16); reads q[0..18).
    uint32_t x64Candidates(const uint8_t* q)
    {
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2));
        auto bytes = [](int v) { return _mm_set1_epi8(static_cast<char>(v)); };
        const __m128i call = _mm_cmpeq_epi8(_mm_and_si128(b0, bytes(0xFE)), bytes(0xE8));
        const __m128i rex = _mm_cmpeq_epi8(_mm_and_si128(b0, bytes(0xF0)), bytes(0x40));
        // 89 and 8D are the bytes that AND FB leaves at 89.
        const __m128i op = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(b1, bytes(0xFB)), bytes(0x89)),
                                        _mm_cmpeq_epi8(b1, bytes(0x8B)));
        const __m128i modrm = _mm_cmpeq_epi8(_mm_and_si128(b2, bytes(0xC7)), bytes(0x05));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(call, _mm_and_si128(rex, _mm_and_si128(op, modrm)))));
    }
#endif

    void x64Run(uint8_t* p, size_t n, bool encode, X64Repeats* repeats)
    {
        for (size_t i = 0; i + 5 <= n;) {
#if defined(__SSE2__)
            // Skips to the next position that may be a candidate: the positions passed are those the loop below
            // would step over one by one (the bytes a position is decided by are never converted, see x64Filter).
            if (i + 18 <= n) {
                const uint32_t m = x64Candidates(p + i);
                if (!m) {
                    i += 16;
                    continue;
                }
                i += static_cast<size_t>(__builtin_ctz(m));
                if (i + 5 > n)
                    break;
            }
#endif
            const uint8_t b = p[i];
            if (b == 0xE8 || b == 0xE9) {
                uint32_t v, d;
                if (convertBranch(p, i, encode, v, d) && repeats)
                    repeats->add(v, d);
                i += 5;
            } else if ((b & 0xF0) == 0x40 && i + 7 <= n && (p[i + 1] == 0x89 || p[i + 1] == 0x8B || p[i + 1] == 0x8D)
                       && (p[i + 2] & 0xC7) == 0x05) {
                // p[i + 2] is read only once p[i + 1] is known to be none of E8, E9, 40-4F: no candidate starting at
                // i + 1 has an operand there. The whole displacement is converted, relative to the operand's end.
                const uint32_t v = getU32(p + i + 3);
                const uint32_t pos = static_cast<uint32_t>(i + 7);
                const uint32_t d = encode ? v + pos : v - pos;
                putU32(p + i + 3, d);
                if (repeats)
                    repeats->add(v, d);
                i += 7;
            } else {
                ++i;
            }
        }
    }

} // namespace

void x64Filter(uint8_t* p, size_t n, bool encode)
{
    x64Run(p, n, encode, nullptr);
}

bool x64FilterIfItPays(uint8_t* p, size_t n)
{
    auto repeats = std::make_unique<X64Repeats>();
    x64Run(p, n, true, repeats.get());
    // Real code calls one function and reaches one global from many places: the absolute targets repeat more
    // than the displacements did. Where they do not (data that only looks like code), the filter scatters
    // operands that compressed well as they were, and is undone.
    if (repeats->after > repeats->before)
        return true;
    x64Run(p, n, false, nullptr);
    return false;
}

CodeFilter codeFilterFor(uint16_t version)
{
    return version >= kX64FilterVersion ? CodeFilter::X64 : version >= 2 ? CodeFilter::X86 : CodeFilter::None;
}

CodeFilter codeFilterOf(uint8_t method)
{
    return method == kMethodZstdX64 ? CodeFilter::X64 : method == kMethodZstdX86 ? CodeFilter::X86 : CodeFilter::None;
}

namespace {

    void runFilter(CodeFilter f, uint8_t* p, size_t n, bool encode)
    {
        if (f == CodeFilter::X86)
            x86Filter(p, n, encode);
        else if (f == CodeFilter::X64)
            x64Filter(p, n, encode);
    }

    // Whether a large chunk looks already compressed or random: no sample of it shrinks at the fastest level. Such
    // a chunk would be stored anyway; the samples spare the full compression that would find it out.
    bool looksIncompressible(const uint8_t* src, size_t len, ZSTD_CCtx* cctx)
    {
        constexpr size_t kSamples = 16, kSample = 8 * 1024;
        if (!cctx || len < kSamples * kSample * 4)
            return false;
        uint8_t out[ZSTD_COMPRESSBOUND(kSample)];
        for (size_t k = 0; k < kSamples; ++k) {
            const uint8_t* s = src + (len - kSample) / (kSamples - 1) * k;
            const size_t n = ZSTD_compressCCtx(cctx, out, sizeof out, s, kSample, 1);
            if (ZSTD_isError(n) || n < kSample - kSample / 32)
                return false;
        }
        return true;
    }

} // namespace

void packChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey,
               const uint8_t* src, size_t len, void* cctxp, Buffer& blob, Compression how, bool scratch)
{
    const size_t bound = ZSTD_compressBound(len);
    blob.resize(kNonceSize + 1 + std::max(bound, len));
    size_t csize = 0;
    bool compressed = false;
    auto* cctx = static_cast<ZSTD_CCtx*>(cctxp);
    CodeFilter filter = len >= 64 ? how.filter : CodeFilter::None;
    auto* data = const_cast<uint8_t*>(src);
    if (filter == CodeFilter::X64) {
        if (!x64FilterIfItPays(data, len))
            filter = CodeFilter::None;
    } else {
        runFilter(filter, data, len, true);
    }
    if (len >= 64 && !looksIncompressible(src, len, cctx)) {
        if (cctx && (how.minMatch || how.windowLog)) {
            ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, how.level);
            // Parameters left at 0 keep the level's own.
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_minMatch, how.minMatch);
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, how.windowLog);
            csize = ZSTD_compress2(cctx, blob.data() + kNonceSize + 1, bound, src, len);
        } else {
            csize = cctx ? ZSTD_compressCCtx(cctx, blob.data() + kNonceSize + 1, bound, src, len, how.level)
                         : ZSTD_compress(blob.data() + kNonceSize + 1, bound, src, len, how.level);
        }
        // Keep the compressed form only when it saves at least 1/32 of the data.
        compressed = !ZSTD_isError(csize) && csize < len - len / 32;
    }
    // A stored chunk holds the data as it was; a compressed one from a scratch source needs nothing back.
    if (!compressed || !scratch)
        runFilter(filter, data, len, false);
    if (compressed) {
        blob[kNonceSize] = filter == CodeFilter::X64 ? kMethodZstdX64
            : filter == CodeFilter::X86              ? kMethodZstdX86
                                                     : kMethodZstd;
        blob.resize(kNonceSize + 1 + csize);
    } else {
        blob[kNonceSize] = kMethodStored;
        if (len)
            std::memcpy(blob.data() + kNonceSize + 1, src, len);
        blob.resize(kNonceSize + 1 + len);
    }
    sealChunk(filemark, chunkNo, kind, dataKey, blob);
}

bool unpackChunk(const uint8_t filemark[32], uint64_t chunkNo, ChunkKind kind, const SecretKey& dataKey, Buffer& blob,
                 uint32_t plainSize, void* dctx, Buffer& plain)
{
    if (!openChunk(filemark, chunkNo, kind, dataKey, blob))
        return false;
    const uint8_t* p = blob.data() + kNonceSize;
    const size_t n = blob.size() - kSealOverhead;
    plain.resize(plainSize);
    if (p[0] == 0) {
        if (n - 1 != plainSize)
            return false;
        if (plainSize)
            std::memcpy(plain.data(), p + 1, plainSize);
        return true;
    }
    if (p[0] != kMethodZstd && p[0] != kMethodZstdX86 && p[0] != kMethodZstdX64)
        return false;
    // The output buffer has exactly the size the catalog promises: nothing larger can come out.
    const size_t r = dctx ? ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(dctx), plain.data(), plainSize, p + 1, n - 1)
                          : ZSTD_decompress(plain.data(), plainSize, p + 1, n - 1);
    if (ZSTD_isError(r) || r != plainSize)
        return false;
    runFilter(codeFilterOf(p[0]), plain.data(), plainSize, false);
    return true;
}

Piece& Pieces::at(size_t i)
{
    if (i >= size_)
        throw std::out_of_range("piece");
    return data()[i];
}

void Pieces::reserve(size_t n)
{
    if (n <= cap_)
        return;
    if (n > UINT32_MAX)
        throw std::bad_alloc();
    Piece* p = new Piece[n];
    std::copy(begin(), end(), p);
    const uint32_t size = size_;
    release();
    heap_ = p;
    cap_ = static_cast<uint32_t>(n);
    size_ = size;
}

void Pieces::resize(size_t n)
{
    reserve(n);
    for (size_t i = size_; i < n; ++i)
        data()[i] = Piece();
    size_ = static_cast<uint32_t>(n);
}

const Entry* Catalog::find(uint32_t id) const
{
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& e, uint32_t v) { return e.id < v; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

Entry* Catalog::find(uint32_t id)
{
    return const_cast<Entry*>(static_cast<const Catalog*>(this)->find(id));
}

constexpr uint32_t kCatalogMagic = 0x54414356; // "VCAT"

namespace {
    constexpr uint32_t kChangesMagic = 0x47484356; // "VCHG"

    // One chunk record of a catalog or change list, checked on its own.
    uint64_t readChunkRecord(Reader& r, ChunkRef& ref)
    {
        const uint64_t no = r.u64();
        ref.plainSize = r.u32();
        ref.blobLen = r.u32();
        const uint32_t ne = r.u32();
        r.need(static_cast<size_t>(ne) * 16);
        ref.extents.clear();
        ref.extents.reserve(ne);
        uint64_t sum = 0;
        for (uint32_t k = 0; k < ne; ++k) {
            ref.extents.push_back(readExtent(r));
            sum += ref.extents.back().len;
        }
        // A sealed chunk is never larger than its compressed bound: no claim can make a reader allocate more.
        const uint64_t maxBlob
            = std::max<uint64_t>(ZSTD_compressBound(ref.plainSize), ref.plainSize) + 1 + kSealOverhead;
        if (ref.plainSize > kMaxDataChunkPlain)
            fail(VNX_ERR_OUT_OF_MEMORY);
        if (no == 0 || sum != ref.blobLen || ref.blobLen > maxBlob)
            fail(VNX_ERR_DAMAGED);
        return no;
    }

    void readContents(Reader& r, uint32_t version, std::vector<Content>& contents, uint32_t limit)
    {
        const uint32_t n = r.u32();
        if (n > limit)
            fail(VNX_ERR_OUT_OF_MEMORY);
        r.need(static_cast<size_t>(n) * 12);
        // Some room beyond what is read: an edit that adds a few contents then does not move every one of them.
        const size_t first = contents.size();
        if (first == 0)
            contents.reserve(n + n / 16 + 16);
        contents.resize(first + n);
        for (size_t i = first; i < contents.size(); ++i) {
            Content& ct = contents[i];
            ct.size = r.u64();
            const uint32_t np = r.u32();
            r.need(static_cast<size_t>(np) * 16);
            ct.pieces.reserve(np);
            uint64_t sum = 0;
            for (uint32_t k = 0; k < np; ++k) {
                Piece pc;
                pc.chunk = r.u64();
                pc.off = r.u32();
                pc.len = r.u32();
                // A hole: a run of zeros that is not stored (version 2).
                if (pc.hole() && (version < 2 || pc.off != 0 || pc.len == 0))
                    fail(VNX_ERR_DAMAGED);
                sum += pc.len;
                ct.pieces.push_back(pc);
            }
            if (sum != ct.size)
                fail(VNX_ERR_DAMAGED);
        }
    }

    void readEntry(Reader& r, Entry& e, uint32_t version)
    {
        e.id = r.u32();
        e.parent = r.u32();
        e.type = r.u8();
        e.mode = r.u32();
        const uint32_t nameLen = r.u32();
        if (nameLen > 255)
            fail(VNX_ERR_DAMAGED);
        e.name.assign(reinterpret_cast<const char*>(r.take(nameLen)), nameLen);
        e.size = r.u64();
        e.mtime = static_cast<int64_t>(r.u64());
        e.content = r.u32();
        if (e.id == 0 || (e.type != kFolder && e.type != kFile && (e.type != kLink || version < kPagedVersion)))
            fail(VNX_ERR_DAMAGED);
        e.target = std::string();
        if (e.type == kLink) {
            // Version 5: a symbolic link's target follows, not empty and without zero bytes.
            const uint32_t len = r.u32();
            if (len == 0 || len > kMaxLinkTarget)
                fail(VNX_ERR_DAMAGED);
            std::string target(reinterpret_cast<const char*>(r.take(len)), len);
            if (target.find('\0') != std::string::npos)
                fail(VNX_ERR_DAMAGED);
            e.target = std::move(target);
        }
    }

    void writeChunkRecord(Writer& w, uint64_t no, const ChunkRef& ref)
    {
        w.u64(no);
        w.u32(ref.plainSize);
        w.u32(ref.blobLen);
        w.u32(static_cast<uint32_t>(ref.extents.size()));
        for (const auto& e : ref.extents)
            writeExtent(w, e);
    }
    void writeContent(Writer& w, const Content& ct)
    {
        w.u64(ct.size);
        w.u32(static_cast<uint32_t>(ct.pieces.size()));
        for (const auto& p : ct.pieces) {
            w.u64(p.chunk);
            w.u32(p.off);
            w.u32(p.len);
        }
    }
    void writeEntry(Writer& w, const Entry& e)
    {
        w.u32(e.id);
        w.u32(e.parent);
        w.u8(e.type);
        w.u32(e.mode);
        w.bytes(e.name);
        w.u64(e.size);
        w.u64(static_cast<uint64_t>(e.mtime));
        w.u32(e.content);
        if (e.type == kLink)
            w.bytes(e.target.str());
    }
    size_t chunkRecordSize(const ChunkRef& ref)
    {
        return 8 + 4 + 4 + 4 + ref.extents.size() * 16;
    }
    size_t contentSize(const Content& ct)
    {
        return 8 + 4 + ct.pieces.size() * 16;
    }
    size_t entrySize(const Entry& e)
    {
        return 4 + 4 + 1 + 4 + 4 + e.name.size() + 8 + 8 + 4 + (e.type == kLink ? 4 + e.target.str().size() : 0);
    }

    constexpr uint32_t kPageMagic = 0x47415056; // "VPAG"
    // The most a page may hold, plain: the writer makes at most kPagePlain and one entry.
    constexpr uint32_t kMaxPagePlain = 1u << 20;

    // The highest id any page held; entries above it are stored in the catalog chunk itself.
    uint32_t pagedUpTo(const Catalog& c)
    {
        uint32_t top = 0;
        for (const auto& pg : c.pages)
            top = std::max(top, pg.lastId);
        return top;
    }
    void writePageRef(Writer& w, const PageRef& pg)
    {
        w.u64(pg.chunk);
        w.u32(pg.plainSize);
        w.u32(pg.blobLen);
    }
    // A page's chunk, sizes and (in the catalog) slot length, checked on their own.
    PageRef readPageRef(Reader& r, bool withSlot)
    {
        PageRef pg;
        pg.chunk = r.u64();
        pg.plainSize = r.u32();
        pg.blobLen = r.u32();
        pg.slotLen = withSlot ? r.u32() : 0;
        if (pg.chunk == 0 || pg.plainSize > kMaxPagePlain || pg.blobLen < kSealOverhead + 1
            || pg.blobLen > ZSTD_compressBound(pg.plainSize) + 1 + kSealOverhead
            || (withSlot && pg.slotLen < pg.blobLen))
            fail(VNX_ERR_DAMAGED);
        return pg;
    }
} // namespace

Buffer serializeCatalog(const Catalog& c)
{
    Buffer out;
    serializeCatalog(c, out);
    return out;
}

void serializeCatalog(const Catalog& c, Buffer& out)
{
    // The exact size first: one allocation instead of repeated growth of a multi-megabyte buffer.
    // Version 5: the entries of pages are in the pages; the catalog chunk lists the pages and holds the rest.
    const bool paged = c.version >= kPagedVersion;
    const uint32_t top = paged ? pagedUpTo(c) : 0;
    const auto inline0 = std::lower_bound(c.entries.begin(), c.entries.end(), top + 1,
                                          [](const Entry& e, uint32_t v) { return e.id < v; });
    size_t size = 4 + 4 + 4 + 8 + 4 + c.creator.size() + 4 + 4 + 4 + (paged ? 4 + 20 * c.pages.size() : 0);
    for (const auto& kv : c.chunks)
        size += chunkRecordSize(kv.second);
    for (const auto& ct : c.contents)
        size += contentSize(ct);
    for (auto it = inline0; it != c.entries.end(); ++it)
        size += entrySize(*it);
    Writer w;
    w.b = std::move(out);
    w.b.clear(); // nothing to keep: a larger buffer is then allocated without copying the old bytes
    w.b.resize(size);
    w.u32(kCatalogMagic);
    w.u32(c.version);
    w.u32(c.nextId);
    w.u64(c.nextChunk);
    w.bytes(c.creator);
    w.u32(static_cast<uint32_t>(c.chunks.size()));
    for (const auto& kv : c.chunks)
        writeChunkRecord(w, kv.first, kv.second);
    w.u32(static_cast<uint32_t>(c.contents.size()));
    for (const auto& ct : c.contents)
        writeContent(w, ct);
    if (paged) {
        w.u32(static_cast<uint32_t>(c.pages.size()));
        for (const auto& pg : c.pages) {
            writePageRef(w, pg);
            w.u32(pg.slotLen);
        }
    }
    w.u32(static_cast<uint32_t>(c.entries.end() - inline0));
    for (auto it = inline0; it != c.entries.end(); ++it)
        writeEntry(w, *it);
    out = w.take();
}

void serializePage(const Entry* first, const Entry* last, Buffer& out)
{
    size_t size = 8;
    for (const Entry* e = first; e != last; ++e)
        size += entrySize(*e);
    Writer w;
    w.b = std::move(out);
    w.b.clear();
    w.b.resize(size);
    w.u32(kPageMagic);
    w.u32(static_cast<uint32_t>(last - first));
    for (const Entry* e = first; e != last; ++e)
        writeEntry(w, *e);
    out = w.take();
}

void parsePage(const uint8_t* p, size_t len, uint32_t version, std::vector<Entry>& out)
{
    Reader r {p, len};
    if (r.u32() != kPageMagic)
        fail(VNX_ERR_DAMAGED);
    const uint32_t n = r.u32();
    r.need(static_cast<size_t>(n) * 33);
    for (uint32_t i = 0; i < n; ++i) {
        out.emplace_back();
        readEntry(r, out.back(), version);
        if (out.size() > 1 && out.back().id <= out[out.size() - 2].id)
            fail(VNX_ERR_DAMAGED);
    }
    if (r.i != len)
        fail(VNX_ERR_DAMAGED);
}

std::vector<std::pair<size_t, size_t>> pageSplit(const Catalog& c)
{
    std::vector<std::pair<size_t, size_t>> pages;
    size_t from = 0, bytes = 0;
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const size_t n = entrySize(c.entries[i]);
        if (bytes > 0 && bytes + n > kPagePlain) {
            pages.emplace_back(from, i);
            from = i;
            bytes = 0;
        }
        bytes += n;
    }
    if (from < c.entries.size())
        pages.emplace_back(from, c.entries.size());
    return pages;
}

namespace {
    Catalog parseStructure(Reader& r)
    {
        if (r.u32() != kCatalogMagic)
            fail(VNX_ERR_DAMAGED);
        Catalog c;
        c.version = r.u32();
        if (c.version < kOldestFormatVersion || c.version > kFormatVersion)
            fail(VNX_ERR_DAMAGED);
        c.nextId = r.u32();
        c.nextChunk = r.u64();
        c.creator = r.bytes(kMaxCreatorBlock);
        const uint32_t nChunks = r.u32();
        r.need(static_cast<size_t>(nChunks) * 20);
        for (uint32_t i = 0; i < nChunks; ++i) {
            ChunkRef ref;
            const uint64_t no = readChunkRecord(r, ref);
            c.chunks.emplace_hint(c.chunks.end(), no, std::move(ref));
            if (c.chunks.size() != i + 1)
                fail(VNX_ERR_DAMAGED); // a number twice
        }
        readContents(r, c.version, c.contents, kMaxEntries);
        if (c.version >= kPagedVersion) {
            const uint32_t nPages = r.u32();
            if (nPages > kMaxEntries)
                fail(VNX_ERR_OUT_OF_MEMORY);
            r.need(static_cast<size_t>(nPages) * 20);
            c.pages.reserve(nPages);
            for (uint32_t i = 0; i < nPages; ++i)
                c.pages.push_back(readPageRef(r, true));
        }
        const uint32_t nEntries = r.u32();
        if (nEntries > kMaxEntries)
            fail(VNX_ERR_OUT_OF_MEMORY);
        r.need(static_cast<size_t>(nEntries) * 33);
        c.entries.reserve(nEntries + nEntries / 16 + 16);
        for (uint32_t i = 0; i < nEntries; ++i) {
            c.entries.emplace_back();
            Entry& e = c.entries.back();
            readEntry(r, e, c.version);
            if (i > 0 && e.id <= c.entries[i - 1].id)
                fail(VNX_ERR_DAMAGED);
        }
        c.changes.baseContents = static_cast<uint32_t>(c.contents.size());
        c.changes.baseNextChunk = c.nextChunk;
        c.changes.baseInline = nEntries;
        return c;
    }
} // namespace

Catalog parseCatalogStructure(const uint8_t* p, size_t len)
{
    Reader r {p, len};
    return parseStructure(r);
}

bool openCatalogChunk(const uint8_t filemark[32], uint64_t chunkNo, const SecretKey& dataKey, Buffer& blob,
                      uint32_t plainSize, Catalog& out)
{
    if (!openChunk(filemark, chunkNo, kChunkCatalog, dataKey, blob))
        return false;
    const uint8_t* payload = blob.data() + kNonceSize + 1;
    const size_t len = blob.size() - kSealOverhead - 1;
    switch (blob[kNonceSize]) {
    case kMethodStored: {
        if (len != plainSize)
            fail(VNX_ERR_DAMAGED);
        Reader r {payload, len};
        out = parseStructure(r);
        return true;
    }
    case kMethodZstd: {
        // Decompressed a window at a time, checked to come to exactly the plain size.
        Reader r {nullptr, 0};
        r.total = plainSize;
        struct DStream
        {
            ZSTD_DStream* p = ZSTD_createDStream();
            ~DStream() { ZSTD_freeDStream(p); }
        } z;
        if (!z.p)
            fail(VNX_ERR_OUT_OF_MEMORY);
        r.z = z.p;
        r.in = {payload, len, 0};
        r.window.resize(256 * 1024);
        r.p = r.window.data();
        out = parseStructure(r);
        r.finish();
        return true;
    }
    default:
        fail(VNX_ERR_DAMAGED);
    }
}

void checkCatalog(const Catalog& c)
{
    if (c.entries.size() > kMaxEntries || c.contents.size() > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    if (!c.chunks.empty() && c.chunks.rbegin()->first >= c.nextChunk)
        fail(VNX_ERR_DAMAGED);
    // Every stored piece lies inside its chunk, and every stored byte belongs to at most one piece: what an archive
    // expands to is bounded by what it stores (identical files share a content, never a piece of another content).
    size_t nStored = 0;
    for (const auto& ct : c.contents)
        for (const auto& pc : ct.pieces)
            nStored += !pc.hole();
    std::vector<Piece> stored;
    stored.reserve(nStored);
    auto lastChunk = c.chunks.end();
    for (const auto& ct : c.contents) {
        for (const auto& pc : ct.pieces) {
            if (pc.hole())
                continue;
            // Consecutive contents mostly lie in the same chunk (bundles of small files): one lookup for them.
            if (lastChunk == c.chunks.end() || lastChunk->first != pc.chunk)
                lastChunk = c.chunks.find(pc.chunk);
            if (lastChunk == c.chunks.end() || uint64_t(pc.off) + pc.len > lastChunk->second.plainSize)
                fail(VNX_ERR_DAMAGED);
            stored.push_back(pc);
        }
    }
    auto before = [](const Piece& a, const Piece& b) { return a.chunk != b.chunk ? a.chunk < b.chunk : a.off < b.off; };
    // The writer stores contents in the order of their chunks: mostly no sorting is needed.
    if (!std::is_sorted(stored.begin(), stored.end(), before))
        std::sort(stored.begin(), stored.end(), before);
    for (size_t i = 1; i < stored.size(); ++i)
        if (stored[i].chunk == stored[i - 1].chunk && stored[i].off < uint64_t(stored[i - 1].off) + stored[i - 1].len)
            fail(VNX_ERR_DAMAGED);
    std::vector<Piece>().swap(stored);
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const Entry& e = c.entries[i];
        if (e.id >= c.nextId || (i > 0 && e.id <= c.entries[i - 1].id))
            fail(VNX_ERR_DAMAGED);
        if (e.type == kFile) {
            if (e.content == kNoContent ? e.size != 0
                                        : (e.content >= c.contents.size() || c.contents[e.content].size != e.size))
                fail(VNX_ERR_DAMAGED);
        } else if (e.content != kNoContent || e.size != 0) {
            fail(VNX_ERR_DAMAGED);
        }
    }
    // Every parent is the root or a folder, and following parents always reaches the root. A folder whose chain
    // was already followed to the root is marked, so every chain is walked once in all: linear in the entries.
    std::vector<uint8_t> reachesRoot(c.entries.size(), 0);
    std::vector<size_t> chain;
    const Entry* lastParent = nullptr; // siblings usually follow each other: their parent is looked up once
    for (size_t i = 0; i < c.entries.size(); ++i) {
        chain.clear();
        uint32_t cur = c.entries[i].parent;
        if (cur != 0 && lastParent && lastParent->id == cur && reachesRoot[size_t(lastParent - c.entries.data())])
            continue;
        while (cur != 0) {
            const Entry* pe = c.find(cur);
            if (chain.empty())
                lastParent = pe;
            if (!pe || pe->type != kFolder || chain.size() >= c.entries.size())
                fail(VNX_ERR_DAMAGED);
            const size_t k = static_cast<size_t>(pe - c.entries.data());
            if (reachesRoot[k])
                break;
            chain.push_back(k);
            cur = pe->parent;
        }
        for (size_t k : chain)
            reachesRoot[k] = 1;
    }
}

Catalog parseCatalog(const uint8_t* p, size_t len)
{
    Catalog c = parseCatalogStructure(p, len);
    checkCatalog(c);
    return c;
}

void serializeChanges(const Catalog& c, Buffer& out)
{
    const bool paged = c.version >= kPagedVersion;
    size_t size = 4 + 4 + 8 + 4 + 4 + 4 + 4 + (paged ? 4 + 4 + 4 : 0);
    for (uint64_t no : c.changes.chunks)
        size += chunkRecordSize(c.chunks.at(no));
    for (size_t i = c.changes.baseContents; i < c.contents.size(); ++i)
        size += contentSize(c.contents[i]);
    std::vector<const Entry*> entries;
    entries.reserve(c.changes.entries.size());
    for (uint32_t id : c.changes.entries) {
        const Entry* e = c.find(id);
        if (!e)
            fail(VNX_ERR_BAD_ARGUMENT);
        entries.push_back(e);
        size += entrySize(*e);
    }
    if (paged)
        size += 16 * c.changes.removedChunks.size() + 4 * c.changes.emptied.size() + 24 * c.changes.pages.size();
    else if (!c.changes.removedChunks.empty() || !c.changes.emptied.empty() || !c.changes.pages.empty())
        fail(VNX_ERR_BAD_ARGUMENT); // what an older version's change list cannot hold
    Writer w;
    w.b = std::move(out);
    w.b.clear();
    w.b.resize(size);
    w.u32(kChangesMagic);
    w.u32(c.nextId);
    w.u64(c.nextChunk);
    w.u32(c.changes.baseContents);
    w.u32(static_cast<uint32_t>(c.changes.chunks.size()));
    for (uint64_t no : c.changes.chunks)
        writeChunkRecord(w, no, c.chunks.at(no));
    if (paged) {
        w.u32(static_cast<uint32_t>(c.changes.removedChunks.size()));
        for (const auto& [no, by] : c.changes.removedChunks) {
            w.u64(no);
            w.u64(by);
        }
    }
    w.u32(static_cast<uint32_t>(c.contents.size() - c.changes.baseContents));
    for (size_t i = c.changes.baseContents; i < c.contents.size(); ++i)
        writeContent(w, c.contents[i]);
    if (paged) {
        w.u32(static_cast<uint32_t>(c.changes.emptied.size()));
        for (uint32_t k : c.changes.emptied)
            w.u32(k);
        w.u32(static_cast<uint32_t>(c.changes.pages.size()));
        for (uint32_t k : c.changes.pages) {
            w.u32(k);
            writePageRef(w, c.pages.at(k));
        }
    }
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry* e : entries)
        writeEntry(w, *e);
    out = w.take();
}

ChangeList parseChanges(const uint8_t* p, size_t len, uint32_t version, uint32_t baseContents)
{
    ChangeList cl;
    Reader r {p, len};
    if (r.u32() != kChangesMagic)
        fail(VNX_ERR_DAMAGED);
    cl.nextId = r.u32();
    cl.nextChunk = r.u64();
    if (r.u32() != baseContents)
        fail(VNX_ERR_DAMAGED);
    const bool paged = version >= kPagedVersion;
    const uint32_t nChunks = r.u32();
    r.need(static_cast<size_t>(nChunks) * 20);
    std::set<uint64_t> listed;
    for (uint32_t i = 0; i < nChunks; ++i) {
        ChunkRef ref;
        const uint64_t no = readChunkRecord(r, ref);
        if (!listed.insert(no).second)
            fail(VNX_ERR_DAMAGED); // each number at most once
        cl.chunks.emplace_back(no, std::move(ref));
    }
    if (paged) {
        const uint32_t n = r.u32();
        r.need(static_cast<size_t>(n) * 16);
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t no = r.u64();
            const uint64_t by = r.u64();
            if ((!cl.removed.empty() && no <= cl.removed.back().first) || listed.count(no) || (by && !listed.count(by)))
                fail(VNX_ERR_DAMAGED);
            cl.removed.emplace_back(no, by);
        }
    }
    readContents(r, version, cl.contents, kMaxEntries - baseContents);
    if (paged) {
        const uint32_t n = r.u32();
        r.need(static_cast<size_t>(n) * 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t k = r.u32();
            if (k >= baseContents || (!cl.emptied.empty() && k <= cl.emptied.back()))
                fail(VNX_ERR_DAMAGED);
            cl.emptied.push_back(k);
        }
        const uint32_t nPages = r.u32();
        r.need(static_cast<size_t>(nPages) * 24);
        for (uint32_t i = 0; i < nPages; ++i) {
            const uint32_t k = r.u32();
            if (!cl.pages.empty() && k <= cl.pages.back().first)
                fail(VNX_ERR_DAMAGED);
            cl.pages.emplace_back(k, readPageRef(r, false));
        }
    }
    const uint32_t nEntries = r.u32();
    if (nEntries > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    r.need(static_cast<size_t>(nEntries) * 33);
    uint32_t last = 0;
    for (uint32_t i = 0; i < nEntries; ++i) {
        Entry e;
        readEntry(r, e, version);
        if (e.id <= last)
            fail(VNX_ERR_DAMAGED);
        last = e.id;
        cl.entries.push_back(std::move(e));
    }
    if (r.i != len)
        fail(VNX_ERR_DAMAGED);
    return cl;
}

void applyPageChanges(Catalog& c, const ChangeList& cl)
{
    for (const auto& [k, pg] : cl.pages) {
        if (k >= c.pages.size() || pg.blobLen > c.pages[k].slotLen)
            fail(VNX_ERR_DAMAGED);
        const uint32_t slot = c.pages[k].slotLen;
        c.pages[k] = pg;
        c.pages[k].slotLen = slot;
        c.changes.pages.insert(k);
    }
}

void applyChanges(Catalog& c, ChangeList&& cl)
{
    if (cl.nextId < c.nextId || cl.nextChunk < c.nextChunk)
        fail(VNX_ERR_DAMAGED);
    const uint64_t baseNextChunk = c.nextChunk;
    c.nextId = cl.nextId;
    c.nextChunk = cl.nextChunk;
    c.changes.baseContents = static_cast<uint32_t>(c.contents.size());
    c.changes.baseNextChunk = baseNextChunk;
    // Chunks of the catalog that deletes removed: each must be one of its chunks; a replacement is a chunk added since
    // and takes over every piece of the removed one, at the same offsets.
    std::map<uint64_t, uint64_t> moved;
    for (const auto& [no, by] : cl.removed) {
        if (no >= baseNextChunk || !c.chunks.count(no) || (by != 0 && by < baseNextChunk))
            fail(VNX_ERR_DAMAGED);
        c.chunks.erase(no);
        c.changes.removedChunks.emplace(no, by);
        if (by)
            moved.emplace(no, by);
    }
    for (auto& [no, ref] : cl.chunks) {
        // A chunk of the catalog, or one that an edit moved, gets its new record.
        c.changes.chunks.insert(no);
        c.chunks[no] = std::move(ref);
    }
    if (!moved.empty()) {
        for (auto& ct : c.contents)
            for (auto& pc : ct.pieces) {
                const auto it = pc.hole() ? moved.end() : moved.find(pc.chunk);
                if (it != moved.end())
                    pc.chunk = it->second;
            }
    }
    for (uint32_t k : cl.emptied) {
        c.contents.at(k) = Content();
        c.changes.emptied.insert(k);
    }
    if (c.contents.size() + cl.contents.size() > kMaxEntries)
        fail(VNX_ERR_OUT_OF_MEMORY);
    for (auto& ct : cl.contents)
        c.contents.push_back(std::move(ct));
    for (auto& e : cl.entries) {
        c.changes.entries.insert(e.id);
        // Entries of the catalog are replaced; new ones come after all of them.
        if (c.entries.empty() || e.id > c.entries.back().id) {
            if (c.entries.size() >= kMaxEntries)
                fail(VNX_ERR_OUT_OF_MEMORY);
            c.entries.push_back(std::move(e));
        } else if (Entry* old = c.find(e.id)) {
            *old = std::move(e);
        } else {
            fail(VNX_ERR_DAMAGED);
        }
    }
}

void applyChanges(Catalog& c, const uint8_t* p, size_t len)
{
    ChangeList cl = parseChanges(p, len, c.version, static_cast<uint32_t>(c.contents.size()));
    if (!cl.pages.empty())
        fail(VNX_ERR_DAMAGED); // pages are read by Archive::open, which applies their changes first
    applyChanges(c, std::move(cl));
}

std::string volumePath(const std::string& base, uint32_t k)
{
    if (k <= 1)
        return base;
    const std::string name = baseName(base);
    const size_t dot = name.find_last_of('.');
    char num[16];
    std::snprintf(num, sizeof num, "%03u", k);
    if (dot == std::string::npos || dot == 0)
        return base + "." + num;
    const std::string dir = base.substr(0, base.size() - name.size());
    return dir + name.substr(0, dot) + "." + num + name.substr(dot);
}

VolumeHeader readVolumeHeaderFd(int fd, std::vector<uint8_t>* raw)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail(VNX_ERR_NOT_ARCHIVE);
    std::vector<uint8_t> b(kHeaderSize);
    if (::pread(fd, b.data(), kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize))
        fail(VNX_ERR_NOT_ARCHIVE);
    try {
        VolumeHeader h = parseHeader(b.data(), b.size());
        if (raw)
            *raw = std::move(b);
        return h;
    } catch (const Failure& first) {
        // The copy after the commit slots stands in for a damaged header; a file that has neither is reported by
        // what was wrong with its header.
        std::vector<uint8_t> c(kHeaderSize);
        if (::pread(fd, c.data(), kHeaderSize, static_cast<off_t>(kHeaderCopyOffset))
            != static_cast<ssize_t>(kHeaderSize))
            throw first;
        try {
            VolumeHeader h = parseHeader(c.data(), c.size());
            if (raw)
                *raw = std::move(c);
            return h;
        } catch (const Failure&) {
            throw first;
        }
    }
}

VolumeHeader readVolumeHeader(const std::string& path, std::vector<uint8_t>* raw)
{
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!f)
        fail(errno == ENOENT ? VNX_ERR_VOLUME_MISSING : VNX_ERR_SOURCE_UNREADABLE);
    return readVolumeHeaderFd(f.fd, raw);
}

void Archive::open(const std::string& path, const std::string& password, bool withCatalog, bool keepReaderLock,
                   bool callerIsWriter)
{
    path_ = path;
    password_ = password;
    std::vector<uint8_t> raw;
    header_ = readVolumeHeader(path, &raw);
    std::string first = path;
    if (header_.volumeIndex != 1) {
        // Another volume under the archive's name: a reader looks for the first volume among the archive's other
        // volume names (volumes that were swapped or renamed); a writer needs every volume under its own name.
        first.clear();
        if (!callerIsWriter) {
            const auto found = findVolumes(path, header_.filemark, 0);
            const auto it = found.find(1);
            if (it != found.end())
                first = it->second;
        }
        if (first.empty())
            fail(VNX_ERR_VOLUME_MISSING);
        header_ = readVolumeHeader(first, &raw);
    }
    deriveKek(password, header_.salt, header_.kdf, kek_);
    unwrapDataKey(raw.data(), kek_, dataKey_);

    for (int attempt = 0;; ++attempt) {
        readerLock_.acquire(path, ArchiveLock::ReaderShared);
        if (!pathExists(journalPath(path)))
            break;
        // An interrupted delete left its journal: finish it as the only writer, then read again.
        readerLock_.release();
        if (attempt > 3)
            fail(VNX_ERR_RECOVERY_FAILED);
        ArchiveLock writer;
        if (!callerIsWriter)
            writer.acquire(path, ArchiveLock::Writer);
        ArchiveLock swap;
        swap.acquire(path, ArchiveLock::SwapExclusive, 10000);
        recoverJournal(path, header_, dataKey_);
    }

    Fd f(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
    if (!f)
        fail(VNX_ERR_VOLUME_MISSING);
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kDataStart)
        fail(VNX_ERR_DAMAGED);
    // The current commit: the higher generation, on equal generations (both slots hold the same commit) slot 0.
    const int fd1 = f.fd; // kept open as volume 1
    auto readCommit = [&](Commit& out) {
        std::vector<uint8_t> slots(2 * kSlotSize);
        preadAll(fd1, slots.data(), slots.size(), kHeaderSize, VNX_ERR_DAMAGED);
        Commit c[2];
        const bool ok0 = openSlot(slots.data(), 0, header_.filemark, dataKey_, &c[0]);
        const bool ok1 = openSlot(slots.data() + kSlotSize, 1, header_.filemark, dataKey_, &c[1]);
        if (!ok0 && !ok1)
            fail(VNX_ERR_DAMAGED);
        const int slot = (ok0 && (!ok1 || c[0].generation >= c[1].generation)) ? 0 : 1;
        out = std::move(c[slot]);
        return slot;
    };
    slot_ = readCommit(commit_);
    vols_[1] = std::make_shared<Fd>(f.release());

    // Inserts and renames write over what an older state alone still names (its catalog's and change list's first
    // copies): a reader that started on a state that two edits have since replaced may find neither copy. It
    // starts again on the newest state; only a state that stays current and cannot be read is damaged.
    for (int attempt = 0; withCatalog; ++attempt) {
        try {
            readCatalog();
            break;
        } catch (const Failure& fl) {
            Commit now;
            if (attempt >= 8 || (fl.code != VNX_ERR_DAMAGED && fl.code != VNX_ERR_VOLUME_MISSING))
                throw;
            int slot = 0;
            try {
                slot = readCommit(now);
            } catch (const Failure&) {
                throw fl;
            }
            if (now.generation == commit_.generation)
                throw;
            slot_ = slot;
            commit_ = std::move(now);
        }
    }
    if (!keepReaderLock)
        readerLock_.release();
}

void Archive::readCatalog()
{
    catalog_ = Catalog();
    if (commit_.changesChunk != 0 && header_.version < kChangeListVersion)
        fail(VNX_ERR_DAMAGED);
    if (commit_.pagesLength != 0 && header_.version < kPagedVersion)
        fail(VNX_ERR_DAMAGED);
    // The catalog, its change list and each page are stored twice each; the second copy stands in when the first
    // one is damaged, lies in a missing volume or is cut short. When neither copy of one of them can be read, the
    // archive is damaged: the catalog alone would be an older state.
    Buffer blob;
    auto readEither
        = [&](const std::vector<Extent>& first, const std::vector<Extent>& second, uint64_t from, uint32_t blobLen,
              const std::function<bool()>& open) { readCopy(first, second, from, blobLen, blob, open); };
    readEither(commit_.catalogExtents, commit_.catalogCopyExtents, commit_.pagesLength, commit_.catalogBlobLen, [&] {
        return openCatalogChunk(header_.filemark, commit_.catalogChunk, dataKey_, blob, commit_.catalogPlainLen,
                                catalog_);
    });
    if (catalog_.version > header_.version)
        fail(VNX_ERR_DAMAGED);
    ChangeList changes;
    if (commit_.changesChunk != 0) {
        Buffer plain;
        readEither(commit_.changesExtents, commit_.changesCopyExtents, 0, commit_.changesBlobLen, [&] {
            return unpackChunk(header_.filemark, commit_.changesChunk, kChunkChanges, dataKey_, blob,
                               commit_.changesPlainLen, nullptr, plain);
        });
        changes = parseChanges(plain.data(), plain.size(), catalog_.version,
                               static_cast<uint32_t>(catalog_.contents.size()));
        applyPageChanges(catalog_, changes);
    }
    // The pages lie in their slots in front of the catalog chunk, in order, in each copy.
    uint64_t slots = 0, plainTotal = commit_.catalogPlainLen;
    for (const auto& pg : catalog_.pages) {
        slots += pg.slotLen;
        plainTotal += pg.plainSize;
    }
    if (slots != commit_.pagesLength)
        fail(VNX_ERR_DAMAGED);
    if (plainTotal > kMaxChunkPlain)
        fail(VNX_ERR_OUT_OF_MEMORY);
    if (!catalog_.pages.empty()) {
        std::vector<Entry> all;
        all.reserve(catalog_.entries.size() + plainTotal / 48 + 16);
        Buffer plain;
        // One context for all pages: a context of its own for each would cost more than decompressing it.
        struct DCtx
        {
            ZSTD_DCtx* p = ZSTD_createDCtx();
            ~DCtx() { ZSTD_freeDCtx(p); }
        } dctx;
        uint64_t at = 0;
        for (auto& pg : catalog_.pages) {
            readPageAt(pg, at, blob, plain, dctx.p);
            const size_t before = all.size();
            parsePage(plain.data(), plain.size(), catalog_.version, all);
            if (all.size() > kMaxEntries)
                fail(VNX_ERR_OUT_OF_MEMORY);
            pg.firstId = all.size() > before ? all[before].id : 0;
            pg.lastId = all.size() > before ? all.back().id : 0;
            at += pg.slotLen;
        }
        // The entries of no page come after every page's.
        if (!all.empty() && !catalog_.entries.empty() && catalog_.entries.front().id <= all.back().id)
            fail(VNX_ERR_DAMAGED);
        if (all.size() + catalog_.entries.size() > kMaxEntries)
            fail(VNX_ERR_OUT_OF_MEMORY);
        for (auto& e : catalog_.entries)
            all.push_back(std::move(e));
        catalog_.entries = std::move(all);
    }
    Buffer().swap(blob);
    if (commit_.changesChunk != 0)
        applyChanges(catalog_, std::move(changes));
    checkCatalog(catalog_);
}

void Archive::readCopy(const std::vector<Extent>& first, const std::vector<Extent>& second, uint64_t from, uint32_t len,
                       Buffer& blob, const std::function<bool()>& open)
{
    int missing = 0;
    for (const auto* ext : {&first, &second}) {
        if (ext->empty())
            continue;
        try {
            readExtents(sliceExtents(*ext, from, len), len, blob);
        } catch (const Failure& fl) {
            missing = fl.code;
            continue;
        }
        if (open())
            return;
    }
    fail(missing == VNX_ERR_VOLUME_MISSING ? VNX_ERR_VOLUME_MISSING : VNX_ERR_DAMAGED);
}

void Archive::readPageAt(const PageRef& pg, uint64_t at, Buffer& blob, Buffer& plain, void* dctx)
{
    readCopy(commit_.catalogExtents, commit_.catalogCopyExtents, at, pg.blobLen, blob, [&] {
        return unpackChunk(header_.filemark, pg.chunk, kChunkPage, dataKey_, blob, pg.plainSize, dctx, plain);
    });
}

uint64_t Archive::pageOffset(size_t k) const
{
    uint64_t at = 0;
    for (size_t i = 0; i < k; ++i)
        at += catalog_.pages.at(i).slotLen;
    return at;
}

void Archive::readPage(size_t k, Buffer& plain)
{
    Buffer blob;
    readPageAt(catalog_.pages.at(k), pageOffset(k), blob, plain, nullptr);
}

std::vector<Extent> sliceExtents(const std::vector<Extent>& ext, uint64_t from, uint64_t len)
{
    std::vector<Extent> out;
    uint64_t pos = 0;
    for (const auto& e : ext) {
        const uint64_t end = pos + e.len;
        if (len > 0 && end > from && pos < from + len) {
            const uint64_t a = std::max(pos, from);
            const uint64_t b = std::min(end, from + len);
            out.push_back({e.vol, e.off + (a - pos), static_cast<uint32_t>(b - a)});
        }
        pos = end;
    }
    uint64_t got = 0;
    for (const auto& e : out)
        got += e.len;
    if (got != len)
        fail(VNX_ERR_DAMAGED);
    return out;
}

namespace {
    // Opens a volume file when its header names this archive's mark and index k; -1 otherwise.
    int openVolumeOf(const std::string& p, uint32_t k, const uint8_t filemark[32])
    {
        Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        if (!f)
            return -1;
        try {
            const VolumeHeader h = readVolumeHeaderFd(f.fd, nullptr);
            if (std::memcmp(h.filemark, filemark, 32) != 0 || h.volumeIndex != k)
                return -1;
        } catch (const Failure&) {
            return -1;
        }
        return f.release();
    }
} // namespace

std::map<uint32_t, std::string> findVolumes(const std::string& base, const uint8_t filemark[32], uint32_t count)
{
    std::map<uint32_t, std::string> found;
    const std::string dir = dirName(base);
    const std::string first = baseName(base);
    // Volume k >= 2 is named <stem>.<digits><suffix> (see volumePath); only that exact spelling of k counts.
    const size_t dot = first.find_last_of('.');
    const bool suffixed = dot != std::string::npos && dot != 0;
    const std::string stem = (suffixed ? first.substr(0, dot) : first) + ".";
    const std::string suffix = suffixed ? first.substr(dot) : std::string();
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* de = ::readdir(d))
            names.emplace_back(de->d_name);
        ::closedir(d);
    }
    for (const std::string& n : names) {
        uint32_t k = 1;
        if (n != first) {
            if (n.size() < stem.size() + 3 + suffix.size() || n.compare(0, stem.size(), stem) != 0
                || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string digits = n.substr(stem.size(), n.size() - stem.size() - suffix.size());
            if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const uint64_t v = std::stoull(digits);
            if (v < 2 || v > UINT32_MAX || baseName(volumePath(base, uint32_t(v))) != n)
                continue;
            k = uint32_t(v);
        }
        if (count != 0 && k > count)
            continue;
        const std::string p = dir + "/" + n;
        Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        if (!f)
            continue;
        try {
            const VolumeHeader h = readVolumeHeaderFd(f.fd, nullptr);
            if (std::memcmp(h.filemark, filemark, 32) == 0)
                found.emplace(h.volumeIndex, p);
        } catch (const Failure&) {
        }
    }
    return found;
}

std::shared_ptr<Fd> Archive::volume(uint32_t k)
{
    std::lock_guard<std::mutex> g(volMutex_);
    auto it = vols_.find(k);
    if (it != vols_.end())
        return it->second;
    // Archives of many small volumes must not exhaust the process's file handles: keep a bounded set open (a
    // handle still in use elsewhere stays open until that user lets go of it).
    if (vols_.size() >= 32) {
        auto victim = vols_.upper_bound(1);
        if (victim != vols_.end())
            vols_.erase(victim);
    }
    if (k == 0 || k > commit_.volumeCount)
        fail(VNX_ERR_DAMAGED);
    Fd f(openVolumeOf(volumePath(path_, k), k, header_.filemark));
    if (!f) {
        // Volumes whose names were swapped: the one holding index k is searched among the archive's names, once
        // for all volumes, so that many missing volumes or a huge volume count cost one pass over the folder.
        if (!searched_) {
            elsewhere_ = findVolumes(path_, header_.filemark, commit_.volumeCount);
            searched_ = true;
        }
        const auto other = elsewhere_.find(k);
        if (other != elsewhere_.end())
            f.reset(openVolumeOf(other->second, k, header_.filemark));
        if (!f)
            fail(VNX_ERR_VOLUME_MISSING);
    }
    auto shared = std::make_shared<Fd>(f.release());
    vols_[k] = shared;
    return shared;
}

void Archive::readExtents(const std::vector<Extent>& ext, uint32_t blobLen, Buffer& out)
{
    out.resize(blobLen);
    size_t pos = 0;
    for (const auto& e : ext) {
        if (pos + e.len > blobLen)
            fail(VNX_ERR_DAMAGED);
        const std::shared_ptr<Fd> vol = volume(e.vol);
        // A short read (a cut volume) reads as a damaged chunk, which costs only its own entries.
        try {
            preadAll(vol->fd, out.data() + pos, e.len, e.off, VNX_ERR_CHUNK_AUTH);
        } catch (const Failure&) {
            std::memset(out.data() + pos, 0, e.len);
        }
        pos += e.len;
    }
}

std::string journalPath(const std::string& base)
{
    return base + ".journal";
}

} // namespace vnx
