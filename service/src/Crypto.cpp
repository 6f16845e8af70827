/*
 * Checks request hashes, deciphers hex text, and handles password hashes, tokens and short codes.
 * The request hash and cipher come from vnxcrypto, the rest from libsodium, so cryptoInit must
 * succeed first. Bad input is reported as false or nullopt, whereas hashPassword throws when
 * hashing fails.
 */
#include "Crypto.h"

#include "vnxcrypto.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vnxsvc {

bool cryptoInit()
{
    // sodium_init returns 1 when it has already run, so a repeated call also succeeds.
    return sodium_init() >= 0;
}

std::string stripForHash(const std::string& body)
{
    std::string out;
    out.reserve(body.size());
    for (char c : body)
        if (c != ' ' && c != '\n')
            out.push_back(c);
    return out;
}

bool requestHashMatches(const std::string& body, const std::string& header)
{
    std::string lower;
    for (char c : header)
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    std::string want;
    // The length test ensures that want holds the full kHashSize bytes that memcmp reads.
    if (lower.size() != 2 * vnxcrypto::kHashSize || !vnxcrypto::fromHex(lower, &want))
        return false;
    const std::string stripped = stripForHash(body);
    const auto* data = reinterpret_cast<const uint8_t*>(stripped.data());
    uint8_t out[vnxcrypto::kHashSize];
    // The seed is not known here, so each is tried in turn; a mismatch costs all 255 hashes.
    for (int seed = 0; seed <= 254; ++seed) {
        vnxcrypto::seededHash(static_cast<uint8_t>(seed), data, stripped.size(), out);
        if (std::memcmp(out, want.data(), vnxcrypto::kHashSize) == 0)
            return true;
    }
    return false;
}

std::optional<std::string> decipherHex(const std::string& hex, const std::string& key)
{
    std::string in;
    if (hex.empty() || !vnxcrypto::fromHex(hex, &in))
        return std::nullopt;
    std::vector<uint8_t> out(in.size() + 64);
    // Goes in as the buffer's capacity and comes back as the length of the plain text.
    size_t outLen = out.size();
    int rc = vnxcrypto::decipher(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                                 reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data(), &outLen);
    if (rc != 0 || outLen > out.size())
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.data()), outLen);
    size_t zero = plain.find('\0');
    if (zero != std::string::npos)
        plain.resize(zero);
    // Unlike a plain memset, this wipe is not optimised away just before the buffer is freed.
    sodium_memzero(out.data(), out.size());
    return plain;
}

std::string hashPassword(const std::string& password, const std::string& cost)
{
    // These stay in force for any cost name other than the two tested below.
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (cost == "moderate") {
        ops = crypto_pwhash_OPSLIMIT_MODERATE;
        mem = crypto_pwhash_MEMLIMIT_MODERATE;
    } else if (cost == "min") {
        ops = crypto_pwhash_argon2id_OPSLIMIT_MIN;
        mem = crypto_pwhash_argon2id_MEMLIMIT_MIN;
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing failed (out of memory?)");
    return out;
}

bool verifyPassword(const std::string& storedHash, const std::string& password)
{
    // The salt and cost are read from the stored string, so hashes made at another cost still
    // verify.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken()
{
    uint8_t raw[32];
    randombytes_buf(raw, sizeof raw);
    return vnxcrypto::toHex(raw, sizeof raw);
}

std::string tokenDigest(const std::string& token)
{
    uint8_t out[32];
    static const char ctx[] = "varnix-service token v1";
    // The context serves as the hash key, without its terminating zero. Changing it would make
    // every stored digest stop matching its token.
    crypto_generichash(out, sizeof out, reinterpret_cast<const uint8_t*>(token.data()), token.size(),
                       reinterpret_cast<const uint8_t*>(ctx), sizeof ctx - 1);
    return vnxcrypto::toHex(out, sizeof out);
}

std::string newVerificationCode()
{
    char buf[8];
    // randombytes_uniform avoids the bias of a plain modulo, and the padding turns 7 into "0007".
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(randombytes_uniform(10000)));
    return buf;
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // Sizes are compared first because sodium_memcmp reads a.size() bytes from both strings.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace vnxsvc
