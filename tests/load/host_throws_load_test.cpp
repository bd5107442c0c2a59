// A host call that throws a C++ exception into the shipped library ends the
// raise inside the library: the member returns normally and nothing leaks.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

TEST_F(ShippedPluginTest, AHostCallThatThrowsEndsTheRaiseInsideTheLibrary) {
#if defined(_WIN32) && !defined(_WIN64)
    GTEST_SKIP() << "mingw's 32-bit toolchain unwinds with DWARF tables that each statically "
                    "linked module registers with its own runtime: an exception thrown by the "
                    "host program cannot be caught inside the 32-bit DLL (std::terminate)";
#endif
    zqvhost::HostConfig config;
    config.beforeCall["PluginNewInstance"] = [] { throw std::runtime_error("host failure"); };
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    zqvhost::SubstituteHost& host = zqvhost::host();
    auto setItems = memberFunction<HostBool(HostObject, HostObject)>(
        "NSPasteboardZQV", "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean");
    ASSERT_NE(setItems, nullptr);
    HostObject board = host.makeObject("NSPasteboardZQV");
    host.clearCalls();
    EXPECT_EQ(setItems(board, nullptr), 0);
    EXPECT_EQ(host.callsNamed("PluginNewInstance").size(), 1u) << "the raise stops at the throw";
    EXPECT_EQ(host.raised().size(), 0u);
    EXPECT_EQ(host.unreleased(), std::vector<std::string>{});
}

} // namespace
} // namespace zqvtest
