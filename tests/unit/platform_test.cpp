// The platform layer's per-thread value, on which the exception guard keeps
// its rule for the thread that translates an exception.
#include "host/platform_support.h"
#include "shell/platform.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct OtherThread {
    std::uintptr_t atStart = 99;
    bool set = false;
    std::uintptr_t afterSet = 0;
};

TEST(PlatformThreadValue, EachThreadStartsAtZeroAndKeepsItsOwn) {
    ASSERT_TRUE(platformSetThreadValue(7));
    OtherThread other;
    ASSERT_TRUE(zqvhost::runOnNewThread(
        [](void* context) {
            OtherThread& seen = *static_cast<OtherThread*>(context);
            seen.atStart = platformThreadValue();
            seen.set = platformSetThreadValue(3);
            seen.afterSet = platformThreadValue();
        },
        &other));
    EXPECT_EQ(other.atStart, 0u) << "a new thread starts at 0";
    EXPECT_TRUE(other.set);
    EXPECT_EQ(other.afterSet, 3u);
    EXPECT_EQ(platformThreadValue(), 7u) << "the other thread's value is its own";
    platformSetThreadValue(0);
}

} // namespace
