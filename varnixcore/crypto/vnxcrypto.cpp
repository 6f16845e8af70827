/*
 * Hashes byte strings with salted BLAKE2b and encrypts them with XChaCha20-Poly1305, both through
 * libsodium, and converts bytes to and from hex. encipher and decipher share deriveKey and one
 * frame layout: version byte, nonce, then ciphertext with its tag. The nonce travels inside the
 * frame, so decipher needs just the key and the frame. Hashing and both cipher directions go
 * through ensureSodium first; the hex helpers need no set-up.
 */
#include "vnxcrypto.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace vnxcrypto {
namespace {

    constexpr uint8_t kCipherVersion = 1;
    constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // The header spells the sizes as 1 + 24 + 16 = 41; this stops the build if libsodium's
    // constants disagree.
    static_assert(kCipherOverhead == 1 + kNonceSize + kTagSize, "cipher framing");

    // Fixed personalisations keep the three uses of BLAKE2b apart.
    const unsigned char kHashPersonal[crypto_generichash_blake2b_PERSONALBYTES]
        = {'V', 'a', 'r', 'n', 'i', 'x', '-', 'r', 'e', 'q', 'h', 'a', 's', 'h', '-', '1'};
    const unsigned char kKeyPersonal[crypto_generichash_blake2b_PERSONALBYTES]
        = {'V', 'a', 'r', 'n', 'i', 'x', '-', 's', 't', 'r', 'k', 'e', 'y', '-', 'v', '1'};
    const unsigned char kNoncePersonal[crypto_generichash_blake2b_PERSONALBYTES]
        = {'V', 'a', 'r', 'n', 'i', 'x', '-', 's', 't', 'r', 'n', 'o', 'n', 'c', 'e', '1'};

    // Hashes key bytes of whatever length, even none, down to the cipher's fixed key size. The
    // salt is constant, so equal key bytes give equal cipher keys; changing the salt or
    // personalisation would make existing frames undecipherable. The caller wipes out.
    void deriveKey(const uint8_t* key, size_t keyLen, unsigned char out[crypto_aead_xchacha20poly1305_ietf_KEYBYTES])
    {
        unsigned char salt[crypto_generichash_blake2b_SALTBYTES] = {0};
        crypto_generichash_blake2b_salt_personal(out, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, key, keyLen, nullptr,
                                                 0, salt, kKeyPersonal);
    }

} // namespace

bool ensureSodium()
{
    static std::once_flag once;
    static bool ok = false;
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // failure. That failure is remembered and not retried.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    return ok;
}

void seededHash(uint8_t seed, const uint8_t* data, size_t len, uint8_t out[kHashSize])
{
    ensureSodium();
    unsigned char salt[crypto_generichash_blake2b_SALTBYTES] = {0};
    salt[0] = seed;
    static const uint8_t empty = 0;
    // Null data hashes as empty input whatever len says.
    crypto_generichash_blake2b_salt_personal(out, kHashSize, data ? data : &empty, data ? len : 0, nullptr, 0, salt,
                                             kHashPersonal);
}

std::string seededHashHex(uint8_t seed, const std::string& data)
{
    uint8_t out[kHashSize];
    seededHash(seed, reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
    return toHex(out, kHashSize);
}

int encipher(const uint8_t* block, size_t blockLen, const uint8_t* key, size_t keyLen, const uint8_t* in, size_t inLen,
             uint8_t* out, size_t* outLen)
{
    // A null pointer is accepted only with length zero; *outLen stays untouched on this path.
    if (!outLen || (!in && inLen) || (!key && keyLen) || (!block && blockLen) || !ensureSodium())
        return kCipherBadArgument;
    // Without this check the sum below could wrap to a small number and pass the capacity test.
    if (inLen > SIZE_MAX - kCipherOverhead)
        return kCipherBadArgument;
    const size_t needed = inLen + kCipherOverhead;
    // A null out serves as a size query: 10 input bytes report 51.
    if (!out || *outLen < needed) {
        *outLen = needed;
        return kCipherBufferTooSmall;
    }
    // The nonce comes from the system's random source; the caller's block is mixed in but never trusted alone.
    unsigned char seed[32];
    randombytes_buf(seed, sizeof seed);
    crypto_generichash_blake2b_state st;
    unsigned char salt[crypto_generichash_blake2b_SALTBYTES] = {0};
    crypto_generichash_blake2b_init_salt_personal(&st, nullptr, 0, kNonceSize, salt, kNoncePersonal);
    crypto_generichash_blake2b_update(&st, seed, sizeof seed);
    if (block && blockLen)
        crypto_generichash_blake2b_update(&st, block, blockLen);
    unsigned char nonce[kNonceSize];
    crypto_generichash_blake2b_final(&st, nonce, kNonceSize);
    sodium_memzero(seed, sizeof seed);

    unsigned char k[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    deriveKey(key, keyLen, k);
    // The header is written before the input is read, so in must not overlap out.
    out[0] = kCipherVersion;
    std::memcpy(out + 1, nonce, kNonceSize);
    static const uint8_t empty = 0;
    unsigned long long clen = 0;
    // The version byte is passed as additional data, so the tag covers it too and it must already
    // be in out[0].
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + 1 + kNonceSize, &clen, in ? in : &empty, inLen, out, 1, nullptr,
                                               nonce, k);
    sodium_memzero(k, sizeof k);
    *outLen = 1 + kNonceSize + static_cast<size_t>(clen);
    return kCipherOk;
}

int decipher(const uint8_t* key, size_t keyLen, const uint8_t* in, size_t inLen, uint8_t* out, size_t* outLen)
{
    if (!outLen || (!in && inLen) || (!key && keyLen) || !ensureSodium())
        return kCipherBadArgument;
    // The length test comes first, so in[0] is not read from an empty input.
    if (inLen < kCipherOverhead || in[0] != kCipherVersion)
        return kCipherFailed;
    const size_t needed = inLen - kCipherOverhead;
    // The size is reported before authentication, so it does not show that the frame is genuine.
    if (!out || *outLen < needed) {
        *outLen = needed;
        return kCipherBufferTooSmall;
    }
    unsigned char k[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    deriveKey(key, keyLen, k);
    unsigned long long mlen = 0;
    // Decrypt into the caller's buffer only after the tag checks out (libsodium verifies before writing).
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(out, &mlen, nullptr, in + 1 + kNonceSize,
                                                              inLen - 1 - kNonceSize, in, 1, in + 1, k);
    sodium_memzero(k, sizeof k);
    // A wrong key and an altered frame give the same code, and *outLen keeps the caller's
    // capacity.
    if (rc != 0)
        return kCipherFailed;
    *outLen = static_cast<size_t>(mlen);
    return kCipherOk;
}

std::string toHex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}

// Decodes into a local string, so *bytes is unchanged on failure. An empty string succeeds with no
// bytes, and a null bytes just validates.
bool fromHex(const std::string& hex, std::string* bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.resize(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = val(hex[2 * i]);
        const int lo = val(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // For "a7", hi is 10 and lo is 7, giving 167.
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    if (bytes)
        *bytes = std::move(out);
    return true;
}

} // namespace vnxcrypto
