// Load-test support: starts a fresh copy of the shipped library in the
// substitute host, the way the host loads a plug-in.
#pragma once

#include "host/platform_support.h"
#include "host/substitute_host.h"
#include "members.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zqvtest {

// Whether a C++ exception the host throws can be caught inside the loaded
// library. Not on 32-bit Windows: mingw's DWARF unwinder there is registered
// per module, so a host's exception ends in std::terminate inside the DLL.
#if defined(_WIN32) && !defined(_WIN64)
inline constexpr bool kHostExceptionsCrossIntoTheLibrary = false;
#else
inline constexpr bool kHostExceptionsCrossIntoTheLibrary = true;
#endif

struct StartedPlugin {
    std::string copy;
    std::unique_ptr<zqvhost::PluginLibrary> library;
    std::vector<std::string> lines; // what start-up wrote
    std::string error;              // why loading failed, if it did

    ~StartedPlugin();
};

// Resets the host with `config`, loads a fresh copy of the shipped library
// and runs its REALPluginMain with the host's resolver (or with a null one).
std::unique_ptr<StartedPlugin> startShippedPlugin(zqvhost::HostConfig config = {},
                                                  bool nullResolver = false);

// The members that raise a host exception, each run once on a fresh object:
// the pasteboard's Constructor on an initialised object, its
// SetPasteboardItems(nil) and the item's setDataProviderForType(nil, nil).
// Returns the results of the two that answer (false is expected).
struct RaisingMemberResults {
    HostBool setPasteboardItems = 1;
    HostBool setDataProviderForType = 1;
};
RaisingMemberResults callRaisingMembers();
inline constexpr std::size_t kRaisingMembers = 3;

// Each case starts with the debug switch off and ends with every reference the
// plug-in obtained released and no host misuse seen.
class ShippedPluginTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace zqvtest
