// The archive and the files to add that the edit tests and the crash tests share.
#pragma once

#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace vt {

inline const std::string kPw = "edit-pass";
// At 65536 bytes a volume, the 153600 random bytes of b.bin cannot fit in two, since random data
// does not compress.
inline constexpr uint64_t kVol = 64 * 1024;

// Every volume of an archive (its folder holds nothing else), name -> bytes.
inline std::map<std::string, std::string> volumes(const std::string& dir)
{
    std::map<std::string, std::string> m;
    for (const auto& n : listNames(dir))
        m[n] = readFile(dir + "/" + n);
    return m;
}

// Takes the snapshot whatever unpack() returned, so partial output of a failed run shows up in the
// map. The output folder is deleted afterwards, which lets a test pass the same path again.
inline std::map<std::string, std::string> extractAll(const std::string& archive, const std::string& out,
                                                     int* rc = nullptr)
{
    const int r = unpack(archive, kPw, out);
    if (rc)
        *rc = r;
    auto s = snapshot(out);
    const std::string cmd = "rm -rf '" + out + "'";
    if (std::system(cmd.c_str()) != 0) { }
    return s;
}

struct EditFixture : ::testing::Test
{
    TempDir t;
    std::string archive;
    void SetUp() override
    {
        makeDirs(t / "src/docs/inner");
        makeDirs(t / "src/empty");
        writeFile(t / "src/docs/a.txt", textBytes(4000, 1));
        writeFile(t / "src/docs/inner/b.bin", randomBytes(150 * 1024, 2)); // spans volumes
        writeFile(t / "src/docs/same1.txt", textBytes(7000, 3));
        writeFile(t / "src/docs/same2.txt", textBytes(7000, 3)); // stored once
        writeFile(t / "src/top.txt", textBytes(2500, 4));
        // The archive gets a folder of its own because volumes() reads every name in the folder it
        // is given.
        makeDirs(t / "arc");
        archive = t / "arc/e.vnx";
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on an
        // archive that was not created.
        ASSERT_EQ(create(archive, kPw, {t / "src/docs", t / "src/empty", t / "src/top.txt"}, kVol), 0);
        makeDirs(t / "add/newdir/sub");
        writeFile(t / "add/newdir/sub/n1.txt", textBytes(3000, 10));
        writeFile(t / "add/newdir/n2.bin", randomBytes(90 * 1024, 11));
        writeFile(t / "add/small.txt", "small file");
    }
};

} // namespace vt
