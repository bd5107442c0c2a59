// Loading and unloading the shipped library leaves nothing behind on the heap:
// the C++ runtime linked into it frees what it holds when it is unloaded.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace zqvtest {
namespace {

// Whether a thread that caught a C++ exception inside the library keeps
// nothing of that load once the library is unloaded. Not with mingw's
// runtime: its emulated thread-local storage (libstdc++'s exception state
// among it) keeps per-thread blocks of each load that no unload frees.
#if defined(_WIN32)
constexpr bool kCaughtExceptionsLeaveNothing = false;
#else
constexpr bool kCaughtExceptionsLeaveNothing = true;
#endif
constexpr bool kCatchInEachCycle =
    kHostExceptionsCrossIntoTheLibrary && kCaughtExceptionsLeaveNothing;

// One cycle of the host's use: load, start, members that raise, unload. Where
// it leaves nothing, the first string build throws too, so that the library
// also catches a C++ exception.
void loadRaiseAndUnload() {
    zqvhost::HostConfig config;
    if (kCatchInEachCycle) {
        auto thrown = std::make_shared<bool>(false);
        config.beforeCall["REALBuildStringWithEncoding"] = [thrown] {
            if (!*thrown) {
                *thrown = true;
                throw std::runtime_error("host failed");
            }
        };
    }
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    callRaisingMembers();
    EXPECT_EQ(zqvhost::host().raised().size(), kRaisingMembers + (kCatchInEachCycle ? 1 : 0));
}

TEST(ShippedLibraryUnload, LeavesTheHeapAsItWas) {
#if ZQV_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    // The emergency exception pool a statically linked libstdc++ allocates at
    // load: what each cycle would leave behind if it were not freed.
    constexpr std::ptrdiff_t kRuntimePoolBytes = 72704;
    for (int warmUp = 0; warmUp < 5; ++warmUp) {
        loadRaiseAndUnload();
    }
    zqvhost::host().reset();
    const auto before = static_cast<std::ptrdiff_t>(zqvhost::heapBytesInUse());
    for (int cycle = 0; cycle < 200 && !HasFailure(); ++cycle) {
        loadRaiseAndUnload();
    }
    zqvhost::host().reset();
    const auto after = static_cast<std::ptrdiff_t>(zqvhost::heapBytesInUse());
    EXPECT_LT(after - before, kRuntimePoolBytes)
        << "200 cycles left " << after - before << " bytes in use";
}

} // namespace
} // namespace zqvtest
