/*
 * Surrounds each case with a return to the state at load, because the plug-in and the substitute
 * host keep state for the whole process. SetUp starts the capture last; TearDown ends it first,
 * then checks for unreleased references and host misuse, which a later reset of the host would
 * wipe out.
 */
#include "plugin_test.h"

#include "class_records.h"

#include "classes/plugin_classes.h"

#include "shell/platform.h"
#include "shell/plugin_state.h"

namespace zqvtest {

void setEnvironment(const char* name, const char* value) {
    zqvhost::setEnvironmentVariable(name, value);
}

void PluginTest::SetUp() {
    setEnvironment("ZQVDEBUG", nullptr);
    resetStartupState();
    // Every case runs with the product's texts, also those that never start it.
    describePlugin(kPluginDescription);
    restoreClassRecords();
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
