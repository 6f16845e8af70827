// The engine's shared library as the program loads it: the shipped one has no test switches; the test build of the
// same code honours them.
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vt;

namespace {

const std::string kPw = "library-pass";

std::string shippedLibrary()
{
    const char* dir = std::getenv("VARNIX_PROGRAM_DIR");
    return std::string(dir ? dir : ".") + "/libVarnixCore.so";
}

// The exports of one loaded library.
struct Library
{
    void* handle = nullptr;
    int32_t (*create)(VARIABLES*) = nullptr;
    int32_t (*insert)(VARIABLES*) = nullptr;
    int32_t (*unpack)(VARIABLES*) = nullptr;

    explicit Library(const std::string& path)
    {
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        create = reinterpret_cast<int32_t (*)(VARIABLES*)>(::dlsym(handle, "Varnix_Create"));
        insert = reinterpret_cast<int32_t (*)(VARIABLES*)>(::dlsym(handle, "Varnix_Insert"));
        unpack = reinterpret_cast<int32_t (*)(VARIABLES*)>(::dlsym(handle, "Varnix_Unpack"));
    }
    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
};

struct Switches
{
    Switches()
    {
        ::setenv("VARNIX_TEST_FAST_KDF", "1", 1);
        ::setenv("VARNIX_TEST_CRASH_AT", "insert.before_commit", 1);
        ::setenv("VARNIX_TEST_FREE_SPACE", "1", 1);
    }
    ~Switches()
    {
        ::unsetenv("VARNIX_TEST_FAST_KDF");
        ::unsetenv("VARNIX_TEST_CRASH_AT");
        ::unsetenv("VARNIX_TEST_FREE_SPACE");
    }
};

TEST(Library, OnlyTheTestBuildHonoursTheTestSwitches)
{
    struct Case
    {
        const char* what;
        std::string path;
        bool hooks;
    };
    const std::vector<Case> cases = {
        {"shipped", shippedLibrary(), false},
        {"test build", VARNIX_TEST_ENGINE_LIBRARY, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        Library lib(cs.path);
        ASSERT_NE(lib.handle, nullptr) << ::dlerror();
        ASSERT_TRUE(lib.create && lib.insert && lib.unpack);
        TempDir t;
        makeDirs(t / "src");
        writeFile(t / "src/a.txt", textBytes(5000, 1));
        writeFile(t / "b.txt", "inserted");
        const std::string archive = t / "l.vnx";
        Switches on;

        // Key derivation: full cost, as every archive the program makes.
        {
            Record r(archive, kPw);
            r.setPaths({t / "src"});
            ASSERT_EQ(lib.create(&r.v), 0);
        }
        const vnx::VolumeHeader h = vnx::readVolumeHeader(archive, nullptr);
        const vnx::KdfParams full;
        EXPECT_EQ(h.kdf.ops == full.ops && h.kdf.memKiB == full.memKiB, !cs.hooks)
            << h.kdf.ops << " passes over " << h.kdf.memKiB << " KiB";

        // An edit runs to its end: no step of it stops the process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Record r(archive, kPw);
            r.setPaths({t / "b.txt"}, 8000);
            r.setIds({0});
            _exit(lib.insert(&r.v));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), cs.hooks ? 86 : 0);

        // Extraction measures the free space of the disk it writes to, not the one byte the switch claims.
        Record r(archive, kPw);
        r.setPaths({t / "x"});
        r.setIds({0});
        EXPECT_EQ(lib.unpack(&r.v), cs.hooks ? VNX_ERR_WRITE_FAILED : 0);
        if (!cs.hooks) {
            EXPECT_TRUE(readFile(t / "x/src/a.txt") == readFile(t / "src/a.txt"));
            EXPECT_EQ(readFile(t / "x/b.txt"), "inserted");
        }
    }
}

TEST(Library, ShippedLibraryNamesNoTestSwitch)
{
    const std::string bytes = readFile(shippedLibrary());
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes.find("VARNIX_TEST_"), std::string::npos);
    EXPECT_NE(readFile(VARNIX_TEST_ENGINE_LIBRARY).find("VARNIX_TEST_"), std::string::npos);
}

} // namespace
