// The shipped library, loaded by path the way the host loads it.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

using ShippedLibrary = ShippedPluginTest;

TEST_F(ShippedLibrary, AnnouncesTheLevelForEachHostVersion) {
    struct Row {
        double version;
        bool hostHasVersion;
        std::int32_t level;
    };
    for (const Row& row : {Row{2021.0, false, 9}, Row{0.0, true, 9}, Row{2012.0, true, 10},
                           Row{2012.9999, true, 10}, Row{2013.0, true, 11}, Row{2013.03, true, 12},
                           Row{2013.04, true, 13}, Row{2030.0, true, 13}}) {
        zqvhost::HostConfig config;
        config.version = row.version;
        if (!row.hostHasVersion) {
            config.missing.insert("REALGetRBVersion");
        }
        auto plugin = startShippedPlugin(config);
        ASSERT_NE(plugin->library, nullptr) << plugin->error;
        EXPECT_EQ(zqvhost::host().pluginVersions(), std::vector<std::int32_t>{row.level})
            << "host version " << row.version << (row.hostHasVersion ? "" : " (not told)");
        EXPECT_EQ(plugin->lines, Lines{}) << "host version " << row.version;
    }
}

TEST_F(ShippedLibrary, NullResolverLeavesItInert) {
    auto plugin = startShippedPlugin({}, true);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    EXPECT_EQ(zqvhost::host().calls(), Lines{});
    EXPECT_EQ(zqvhost::host().totalLookups(), 0);
    EXPECT_EQ(plugin->lines, Lines{});
}

TEST_F(ShippedLibrary, DebugSwitchWritesTheLoadingLineInTheDevelopmentEnvironment) {
    struct Row {
        const char* value;
        bool inRuntime;
        bool expectLine;
    };
    for (const Row& row :
         {Row{"1", false, true}, Row{"TRUE", false, true}, Row{"Yes", false, true},
          Row{"", false, false}, Row{"2", false, false}, Row{"yes", true, false}}) {
        zqvhost::setEnvironmentVariable("ZQVDEBUG", row.value);
        zqvhost::HostConfig config;
        config.version = 2013.04;
        config.inRuntime = row.inRuntime;
        auto plugin = startShippedPlugin(config);
        ASSERT_NE(plugin->library, nullptr) << plugin->error;
        const Lines expected =
            row.expectLine
                ? Lines{"Loading NSPasteboard in Xojo 2013.040000 and plugin SDK version 13..."}
                : Lines{};
        EXPECT_EQ(plugin->lines, expected) << "ZQVDEBUG=\"" << row.value << "\""
                                           << (row.inRuntime ? " in a built application" : "");
    }
}

TEST_F(ShippedLibrary, HostWithoutRegisterPluginVersionStillStarts) {
    zqvhost::HostConfig config;
    config.missing.insert("RegisterPluginVersion");
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    EXPECT_EQ(zqvhost::host().pluginVersions(), std::vector<std::int32_t>{});
    EXPECT_EQ(zqvhost::host().lookups("RegisterPluginVersion"), 1);
}

} // namespace
} // namespace zqvtest
