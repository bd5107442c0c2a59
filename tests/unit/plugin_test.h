// Test support: a fixture that begins every case from the state at load, with
// a fresh substitute host and the plug-in's debugger output captured.
#pragma once

#include "host/platform_support.h"
#include "host/substitute_host.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zqvtest {

// Sets or removes an environment variable in the way the plug-in reads it.
void setEnvironment(const char* name, const char* value);

class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    zqvhost::SubstituteHost& host() { return zqvhost::host(); }
    // Lines the plug-in has written so far.
    std::vector<std::string> lines() { return capture_->lines(); }

    // Runs REALPluginMain with the substitute host's resolver.
    void startPlugin();

  private:
    std::unique_ptr<zqvhost::DiagnosticCapture> capture_;
};

} // namespace zqvtest
