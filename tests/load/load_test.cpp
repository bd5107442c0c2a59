// The shipped library, loaded by path the way the host loads it.
#include "loaded_plugin.h"
#include "rows.h"
#include "start_up_rows.h"

#include <gtest/gtest.h>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

using ShippedLibrary = ShippedPluginTest;

// Takes ::testing::Test from ShippedPluginTest and adds only WithParamInterface. TestWithParam
// would bring in a second Test base and make the class ambiguous.
class ShippedLevel : public ShippedPluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ShippedLevel, IsAnnouncedForTheHostVersion) {
    const VersionCase& row = GetParam();
    auto plugin = startShippedPlugin(hostOfVersion(row.version, row.hostHasVersion));
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    // The whole list is compared, so a second announcement fails the case as well as a wrong
    // level. The 2012.9999 row, for instance, must give exactly {10}.
    EXPECT_EQ(zqvhost::host().pluginVersions(), std::vector<std::int32_t>{row.expectedLevel})
        << row.description;
    EXPECT_EQ(plugin->lines, Lines{}) << row.description;
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedLevel, ::testing::ValuesIn(kVersionCases),
                         rowName<VersionCase>);

TEST_F(ShippedLibrary, NullResolverLeavesItInert) {
    auto plugin = startShippedPlugin({}, true);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    // Loading happens before the entry point gets its resolver, so the library is present here
    // although the host has seen no call and no lookup.
    EXPECT_EQ(zqvhost::host().calls(), Lines{});
    EXPECT_EQ(zqvhost::host().totalLookups(), 0);
    EXPECT_EQ(plugin->lines, Lines{});
}

class ShippedDebugSwitch : public ShippedPluginTest,
                           public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ShippedDebugSwitch, WritesTheLoadingLineInTheDevelopmentEnvironment) {
    const SwitchCase& row = GetParam();
    // Must come before startShippedPlugin, which runs the entry point before it returns. TearDown
    // clears the variable again, so no later case inherits the row's value.
    zqvhost::setEnvironmentVariable("ZQVDEBUG", row.value);
    zqvhost::HostConfig config;
    config.version = 2013.04;
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    // The version 2013.04 appears with six decimals, and 13 is the level kVersionCases expects for
    // it.
    const Lines expected =
        row.switchesOn
            ? Lines{"Loading NSPasteboard in Xojo 2013.040000 and plugin SDK version 13..."}
            : Lines{};
    EXPECT_EQ(plugin->lines, expected) << describe(row);
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedDebugSwitch, ::testing::ValuesIn(kSwitchCases),
                         rowName<SwitchCase>);

TEST_F(ShippedLibrary, DebugSwitchWritesNoLoadingLineInABuiltApplication) {
    // "yes" is a value that switches the line on in kSwitchCases, so with the same version as
    // there, inRuntime alone accounts for the missing line.
    zqvhost::setEnvironmentVariable("ZQVDEBUG", "yes");
    zqvhost::HostConfig config;
    config.version = 2013.04;
    config.inRuntime = true;
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    EXPECT_EQ(plugin->lines, Lines{});
}

TEST_F(ShippedLibrary, HostWithoutRegisterPluginVersionStillStarts) {
    zqvhost::HostConfig config;
    config.missing.insert("RegisterPluginVersion");
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    EXPECT_EQ(zqvhost::host().pluginVersions(), std::vector<std::int32_t>{});
    // The lookup was made once and found nothing, so the empty list above comes from the missing
    // function and not from a start that stopped early.
    EXPECT_EQ(zqvhost::host().lookups("RegisterPluginVersion"), 1);
}

} // namespace
} // namespace zqvtest
