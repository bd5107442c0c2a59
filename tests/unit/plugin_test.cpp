#include "plugin_test.h"

#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zqvtest {

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

void PluginTest::SetUp() {
    setEnvironment("ZQVDEBUG", nullptr);
    resetStartupState();
    setPlatformHeapRefusal(false);
    host().reset();
    capture_ = std::make_unique<zqvhost::DiagnosticCapture>();
}

void PluginTest::TearDown() {
    capture_.reset();
    EXPECT_EQ(host().unreleased(), std::vector<std::string>{}) << "references left unreleased";
    EXPECT_EQ(host().faults(), std::vector<std::string>{}) << "host misuse";
    setEnvironment("ZQVDEBUG", nullptr);
    setPlatformHeapRefusal(false);
    resetStartupState();
}

void PluginTest::startPlugin() {
    REALPluginMain(&zqvhost::SubstituteHost::resolve);
}

} // namespace zqvtest
