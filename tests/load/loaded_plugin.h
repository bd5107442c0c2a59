// Load-test support: starts a fresh copy of the shipped library in the
// substitute host, the way the host loads a plug-in.
#pragma once

#include "host/platform_support.h"
#include "host/substitute_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zqvtest {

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

// Each case starts with the debug switch off and ends with every reference the
// plug-in obtained released and no host misuse seen.
class ShippedPluginTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace zqvtest
