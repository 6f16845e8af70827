// The service's use of the shared request hash and string cipher, and of libsodium for passwords and tokens.
#pragma once

#include <optional>
#include <string>

namespace vnxsvc {

// Initialises libsodium; false when it cannot.
bool cryptoInit();

// The body with every space (0x20) and line-feed (0x0A) byte removed: the text the client hashes.
std::string stripForHash(const std::string& body);

// True when some seed 0..254 gives `header` (32 hex digits, either case) as the request hash of the stripped body.
bool requestHashMatches(const std::string& body, const std::string& header);

// Deciphers the lower-case hex text of a string-cipher output under key; the plain text ends at its first zero byte.
// nullopt when the text is not hex or does not decipher under this key.
std::optional<std::string> decipherHex(const std::string& hex, const std::string& key);

// Argon2id string hash (libsodium's own format) at a named cost: interactive, moderate or min.
std::string hashPassword(const std::string& password, const std::string& cost);
bool verifyPassword(const std::string& storedHash, const std::string& password);

// 256-bit random token as 64 lower-case hex digits, and the digest under which it is stored.
std::string newToken();
std::string tokenDigest(const std::string& token);

// A uniformly drawn 4-digit code, "0000" to "9999".
std::string newVerificationCode();

bool constantTimeEquals(const std::string& a, const std::string& b);

} // namespace vnxsvc
