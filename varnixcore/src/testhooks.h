// Hooks for the tests, compiled only into the test build of the engine (VARNIXCORE_TEST_HOOKS). The shipped library
// has none of them: whatever its environment holds, it derives keys at full cost, never stops in the middle of a
// write and measures the free space of the disk it writes to.
#pragma once

#include <cstdint>
#include <string>

namespace vnx {

#ifdef VARNIXCORE_TEST_HOOKS
// VARNIX_TEST_FAST_KDF=1: archives created now get the cheapest key derivation, so that tests stay fast.
bool testFastKdf();
// VARNIX_TEST_CRASH_AT=<prefix><step>: true when the test asks the process to stop dead at this step.
bool testCrashWanted(const std::string& prefix, const char* step);
// The process ends at once (exit code 86) when the test asks for it at this step.
void crashPoint(const char* step);
void crashPoint(const std::string& prefix, const char* step);
// VARNIX_TEST_FREE_SPACE=<bytes>: the free space of a small disk; false when not set.
bool testFreeSpace(uint64_t* bytes);
#else
constexpr bool testFastKdf()
{
    return false;
}
inline bool testCrashWanted(const std::string&, const char*)
{
    return false;
}
inline void crashPoint(const char*) { }
inline void crashPoint(const std::string&, const char*) { }
constexpr bool testFreeSpace(uint64_t*)
{
    return false;
}
#endif

} // namespace vnx
