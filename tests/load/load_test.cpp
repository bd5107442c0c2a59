// The shipped library, loaded by path the way the host loads it.
#include "host/platform_support.h"
#include "host/substitute_host.h"

#include <gtest/gtest.h>

namespace {

TEST(ShippedLibrary, LoadsAndStarts) {
    const std::string copy = zqvhost::freshCopy(ZQV_PLUGIN_FILE);
    ASSERT_FALSE(copy.empty());
    std::string error;
    auto library = zqvhost::PluginLibrary::load(copy, error);
    ASSERT_NE(library, nullptr) << error;
    zqvhost::host().reset();
    {
        zqvhost::DiagnosticCapture capture;
        library->entry()(&zqvhost::SubstituteHost::resolve);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{});
    }
    EXPECT_EQ(zqvhost::host().pluginVersions(), std::vector<std::int32_t>{13});
    library.reset();
    zqvhost::removeFile(copy);
}

} // namespace
