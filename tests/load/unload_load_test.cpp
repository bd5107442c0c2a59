// Loading and unloading the shipped library leaves nothing behind on the heap:
// the C++ runtime linked into it frees what it holds when it is unloaded.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace zqvtest {
namespace {

// One cycle of the host's use: load, start, members that raise, unload.
void loadRaiseAndUnload() {
    auto plugin = startShippedPlugin();
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    callRaisingMembers();
    EXPECT_EQ(zqvhost::host().raised().size(), kRaisingMembers);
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
