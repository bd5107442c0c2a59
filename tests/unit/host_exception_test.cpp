// Host exceptions raised by class name, the translation of C++ exceptions and
// the exception guard.
#include "plugin_test.h"

#include "bridge/exception_guard.h"
#include "bridge/host_exception.h"
#include "bridge/host_string.h"

#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(PluginTest, RaiseExceptionCallsTheHostInOrderAndReleasesWhatItMade) {
    startPlugin();
    host().clearCalls();
    raiseException("NilObjectException", "Items is nil");
    EXPECT_EQ(host().calls(), (Lines{"REALBuildStringWithEncoding(\"Items is nil\", 12, 0x8000100)",
                                     "PluginNewInstance(\"NilObjectException\")",
                                     "REALSetPropValueString(object#1, \"Message\", string#1)",
                                     "REALSetPropValueInteger(object#1, \"ErrorNumber\", 0)",
                                     "RuntimeRaiseException(object#1)",
                                     "REALUnlockObject(object#1)", "REALUnlockString(string#1)"}));
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "NilObjectException");
    EXPECT_EQ(host().raised()[0].message, "Items is nil");
    EXPECT_EQ(host().raised()[0].messageEncoding, 0x08000100u);
    EXPECT_EQ(host().raised()[0].errorNumber, 0);
}

} // namespace
} // namespace zqvtest
