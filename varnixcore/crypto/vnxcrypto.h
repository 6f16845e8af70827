// Seeded request hash and string cipher, shared by the archive engine and the web service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnxcrypto {

constexpr size_t kHashSize = 16;

// 16-byte BLAKE2b digest, seed byte as salt, fixed personalisation; deterministic.
void seededHash(uint8_t seed, const uint8_t* data, size_t len, uint8_t out[kHashSize]);
// Request-hash text: 32 lower-case hex digits of seededHash.
std::string seededHashHex(uint8_t seed, const std::string& data);

// String cipher. Return 0 on success, non-zero on failure. *outLen: capacity on entry, bytes written on return;
// when the capacity is too small: return non-zero, set *outLen to the size needed, write nothing.
int encipher(const uint8_t* block, size_t blockLen, const uint8_t* key, size_t keyLen, const uint8_t* in, size_t inLen,
             uint8_t* out, size_t* outLen);
int decipher(const uint8_t* key, size_t keyLen, const uint8_t* in, size_t inLen, uint8_t* out, size_t* outLen);

std::string toHex(const uint8_t* p, size_t n); // lower case
bool fromHex(const std::string& hex, std::string* bytes); // strict: even length, hex digits only

// Result codes of encipher/decipher besides 0.
enum CipherResult { kCipherOk = 0, kCipherBadArgument = 1, kCipherBufferTooSmall = 2, kCipherFailed = 3 };

// Size of the cipher's framing: version byte, nonce and authentication tag.
constexpr size_t kCipherOverhead = 1 + 24 + 16;

// Makes sure libsodium is initialised (idempotent, thread-safe). Returns false when it cannot be.
bool ensureSodium();

} // namespace vnxcrypto
