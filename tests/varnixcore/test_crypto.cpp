// Seeded hash and string cipher, through vnxcrypto and through the engine's exports.
#include "varnixcore.h"
#include "vnxcrypto.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The cipher tests share this key and two helpers around one export, Varnix_VNXSE, whose last
// argument picks the direction: 0 enciphers, 1 deciphers. The length passed by pointer works both
// ways: it carries the room in the output buffer in, and the size written, or the size needed when
// the room is too small, out. The hash tests compare the export with the vnxcrypto functions on
// equal input, so the two paths cannot drift apart unnoticed.
const std::string kKey = "qarudelmivopesta#7315";

std::vector<uint8_t> encipherText(const std::string& text, const std::string& key)
{
    // The block is filled with a pattern here (0, 7, 14 and so on, wrapping at 256) but with zeros
    // in decipherBytes. A round trip therefore passes only if deciphering does not depend on the
    // block holding what it held when enciphering.
    std::vector<uint8_t> block(64);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out(text.size() + vnxcrypto::kCipherOverhead);
    uint32_t outLen = static_cast<uint32_t>(out.size());
    const int rc = Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(key.data()),
                                static_cast<int32_t>(key.size()), reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), out.data(), &outLen, 0);
    // EXPECT does not stop the helper, so after a failure the caller still gets a buffer, cut to
    // whatever length was reported.
    EXPECT_EQ(rc, 0);
    out.resize(outLen);
    return out;
}

// Deciphers with a generous buffer; returns the result code.
int decipherBytes(const std::vector<uint8_t>& in, const std::string& key, std::string* text)
{
    std::vector<uint8_t> block(64, 0);
    // The 64 spare bytes keep lack of room from being the cause of a failure, and give even an
    // empty input a real output buffer.
    std::vector<uint8_t> out(in.size() + 64, 0xEE);
    uint32_t outLen = static_cast<uint32_t>(out.size());
    const int rc
        = Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()),
                       in.data(), static_cast<int32_t>(in.size()), out.data(), &outLen, 1);
    // The text is set only on success; callers that want just the result code pass null.
    if (rc == 0 && text)
        text->assign(reinterpret_cast<const char*>(out.data()), outLen);
    return rc;
}

TEST(SeededHash, DeterministicPerSeedAndDistinctAcrossSeeds)
{
    const std::string data = "{\"userId\":\"abc\"}";
    std::set<std::string> digests;
    // Seeds 0 to 254 are tried, 255 in all, which is the count the set must reach below; a single
    // collision would make it smaller.
    for (int seed = 0; seed < 255; ++seed) {
        uint8_t a[16], b[16];
        ASSERT_EQ(Varnix_VNXHA(static_cast<uint8_t>(seed), reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<int32_t>(data.size()), a, 16),
                  0);
        vnxcrypto::seededHash(static_cast<uint8_t>(seed), reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                              b);
        EXPECT_EQ(vnxcrypto::toHex(a, 16), vnxcrypto::toHex(b, 16));
        EXPECT_EQ(vnxcrypto::seededHashHex(static_cast<uint8_t>(seed), data), vnxcrypto::toHex(a, 16));
        digests.insert(vnxcrypto::toHex(a, 16));
    }
    EXPECT_EQ(digests.size(), 255u) << "every seed gives its own digest";
    EXPECT_NE(vnxcrypto::seededHashHex(1, "a"), vnxcrypto::seededHashHex(1, "b"));
    // Empty input still gives a full digest: 16 bytes, so 32 lowercase hex digits.
    const std::string hex = vnxcrypto::seededHashHex(7, "");
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SeededHash, RefusesBadArguments)
{
    uint8_t out[16];
    EXPECT_NE(Varnix_VNXHA(0, nullptr, 5, out, 16), 0);
    // The output array doubles as a non-null input here, so that only the negative length, and
    // next the digest size of 32, can be the reason for refusal.
    EXPECT_NE(Varnix_VNXHA(0, out, -1, out, 16), 0);
    EXPECT_NE(Varnix_VNXHA(0, out, 1, out, 32), 0);
    EXPECT_EQ(Varnix_VNXHA(0, nullptr, 0, out, 16), 0) << "an empty input is hashed";
}

TEST(StringCipher, RoundTripsTexts)
{
    // The empty text checks the lower bound: its cipher text is exactly kCipherOverhead bytes
    // long.
    for (const std::string& text : {std::string("hello world"), std::string("用户名密码测试"), std::string()}) {
        const auto c1 = encipherText(text, kKey);
        const auto c2 = encipherText(text, kKey);
        EXPECT_EQ(c1.size(), text.size() + vnxcrypto::kCipherOverhead);
        EXPECT_NE(c1, c2) << "each enciphering uses a fresh nonce";
        std::string back;
        ASSERT_EQ(decipherBytes(c1, kKey, &back), 0);
        EXPECT_EQ(back, text);
    }
}

TEST(StringCipher, DecipherFailsOnNonCipherText)
{
    const auto good = encipherText("token-value", kKey);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> flipped = good;
    // One changed bit must be enough to make deciphering fail, rather than yield altered text.
    flipped[flipped.size() / 2] ^= 0x01;
    const std::vector<std::vector<uint8_t>> bad = {
        {0}, // "0" read as hex gives one zero byte
        {'N', 'U', 'L', 'L'}, // a plain text
        std::vector<uint8_t>(good.begin(), good.begin() + 30), // cut inside the nonce
        truncated,
        flipped,
        {},
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_NE(decipherBytes(bad[i], kKey, nullptr), 0) << "case " << i;
    EXPECT_NE(decipherBytes(good, "another key", nullptr), 0);
    // The untouched cipher text still deciphers, so the refusals above come from the damage or the
    // wrong key.
    EXPECT_EQ(decipherBytes(good, kKey, nullptr), 0);
}

TEST(StringCipher, SmallOutputBufferIsRefusedAndNeverOverrun)
{
    const std::string text = "a secret of some length";
    std::vector<uint8_t> block(64, 1);
    // Enciphering: one byte too few.
    const size_t need = text.size() + vnxcrypto::kCipherOverhead;
    // The buffer really is 16 bytes larger than needed while the length claims one byte too few,
    // so an overrun would land in the filler and be seen.
    std::vector<uint8_t> out(need + 16, 0xAA);
    uint32_t outLen = static_cast<uint32_t>(need - 1);
    EXPECT_NE(Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(kKey.data()), (int32_t)kKey.size(),
                           reinterpret_cast<const uint8_t*>(text.data()), (int32_t)text.size(), out.data(), &outLen, 0),
              0);
    EXPECT_EQ(outLen, need) << "the size needed is reported";
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xAA) << "nothing written";

    // Deciphering: one byte too few.
    const auto c = encipherText(text, kKey);
    std::vector<uint8_t> plain(text.size() + 16, 0xBB);
    // The text has 23 bytes: 22 are offered, and 23 must be reported back.
    outLen = static_cast<uint32_t>(text.size() - 1);
    EXPECT_NE(Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(kKey.data()), (int32_t)kKey.size(),
                           c.data(), (int32_t)c.size(), plain.data(), &outLen, 1),
              0);
    EXPECT_EQ(outLen, text.size());
    for (uint8_t b : plain)
        ASSERT_EQ(b, 0xBB);

    // Bad mode and negative lengths.
    outLen = static_cast<uint32_t>(out.size());
    // The length was set to the full buffer again because earlier calls overwrote it; otherwise
    // lack of room could cause this refusal instead of mode 2.
    EXPECT_NE(Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(kKey.data()), (int32_t)kKey.size(),
                           c.data(), (int32_t)c.size(), out.data(), &outLen, 2),
              0);
    EXPECT_NE(Varnix_VNXSE(block.data(), 64, reinterpret_cast<const uint8_t*>(kKey.data()), (int32_t)kKey.size(),
                           c.data(), -1, out.data(), &outLen, 1),
              0);
}

TEST(Hex, StrictDecoding)
{
    std::string bytes;
    EXPECT_TRUE(vnxcrypto::fromHex("00ff0A", &bytes));
    // The explicit length is needed because the first byte is zero and would end a C string.
    EXPECT_EQ(bytes, std::string("\x00\xff\x0a", 3));
    EXPECT_EQ(vnxcrypto::toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "00ff0a");
    // Odd lengths, a non-hex letter and a leading space are each refused.
    for (const char* bad : {"0", "0g", "abc", " 0"})
        EXPECT_FALSE(vnxcrypto::fromHex(bad, &bytes)) << bad;
    EXPECT_TRUE(vnxcrypto::fromHex("", &bytes));
    EXPECT_TRUE(bytes.empty());
}

// The shipped library carries every export under its C name.
TEST(SharedLibrary, ExportsResolveByName)
{
    const char* dir = std::getenv("VARNIX_PROGRAM_DIR");
    // This must stop the test, since building a std::string from null is undefined.
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/libVarnixCore.so";
    // RTLD_NOW makes an unresolved function fail at this load rather than at a later call, and
    // RTLD_LOCAL keeps the library's symbols out of global lookup.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto ha = reinterpret_cast<Varnix_VNXHA_t>(dlsym(h, "Varnix_VNXHA"));
    ASSERT_NE(ha, nullptr);
    EXPECT_NE(dlsym(h, "Varnix_VNXSE"), nullptr);
    uint8_t a[16];
    const uint8_t d[3] = {1, 2, 3};
    ASSERT_EQ(ha(9, d, 3, a, 16), 0);
    // The digest from the loaded library must match the one from the code linked into the test.
    EXPECT_EQ(vnxcrypto::toHex(a, 16), vnxcrypto::seededHashHex(9, std::string("\x01\x02\x03", 3)));
    // Internal helpers stay hidden.
    EXPECT_EQ(dlsym(h, "_ZN9vnxcrypto10seededHashEhPKhmPh"), nullptr);
}

} // namespace
