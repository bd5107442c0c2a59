// The substitute host tells the kinds of misuse apart, as the fault matrix
// reports them: a second release, a use after release, a handle it never gave.
#include "host/substitute_host.h"
#include "tests/unit/host_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using host_calls::buildString;
using host_calls::unlockObject;
using host_calls::unlockString;
using zqvhost::Misuse;
using zqvhost::SubstituteHost;

// One row of the table: `misuse` provokes a single fault and `kind` is how the host must class it.
// The callable is only stored when the table is built, so its host calls run after SetUp has reset
// the host.
struct MisuseRow {
    const char* name;
    std::function<void()> misuse;
    Misuse kind;
};

// GoogleTest finds this through the namespace of MisuseRow, so the two must stay together.
// Failures then show the row's name instead of the raw bytes of the struct.
void PrintTo(const MisuseRow& row, std::ostream* out) {
    *out << row.name;
}

class SubstituteHostMisuse : public testing::TestWithParam<MisuseRow> {
  protected:
    // The tests share one host: without a reset on both sides, a misuse recorded elsewhere would
    // break the count of one expected below.
    void SetUp() override { zqvhost::host().reset(); }
    void TearDown() override { zqvhost::host().reset(); }
};

TEST_P(SubstituteHostMisuse, IsRecordedWithItsKind) {
    GetParam().misuse();
    // This must be an ASSERT: the check after it reads element 0, which an empty list doesn't
    // have.
    ASSERT_EQ(zqvhost::host().misuses().size(), 1u)
        << testing::PrintToString(zqvhost::host().faults());
    EXPECT_EQ(zqvhost::host().misuses()[0], GetParam().kind) << zqvhost::host().faults()[0];
    // With one misuse recorded there must also be one fault, so a further fault that carries no
    // kind fails the row.
    EXPECT_EQ(zqvhost::host().faults().size(), zqvhost::host().misuses().size());
}

// Static storage gives a real, aligned address that no host call returned, so it can stand in for
// an object handle without pointing at unmapped memory.
alignas(16) unsigned char notAnObject[64];

// Row names become part of the test names, so they must be unique and hold only letters and
// digits. In the last row no plug-in reference to the string exists, so handing it over counts as
// one release too many.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SubstituteHostMisuse,
    testing::Values(
        MisuseRow{"StringReleasedTwice",
                  [] {
                      HostString text = buildString("twice");
                      // This release balances the one reference from buildString; the next one has
                      // nothing left to give back.
                      unlockString(text);
                      unlockString(text);
                  },
                  Misuse::ReleasedTwice},
        MisuseRow{"StringUsedAfterRelease",
                  [] {
                      HostString text = buildString("gone");
                      unlockString(text);
                      callEntry<entry_point::REALSetStringEncoding>(&SubstituteHost::resolve, text,
                                                                    kREALTextEncodingUTF8);
                  },
                  Misuse::UsedAfterRelease},
        MisuseRow{"ObjectUsedAfterRelease",
                  [] {
                      HostObject object = entry<entry_point::PluginNewInstance>(
                          &SubstituteHost::resolve)("RuntimeException");
                      unlockObject(object);
                      callEntry<entry_point::RuntimeRaiseException>(&SubstituteHost::resolve,
                                                                    object);
                  },
                  Misuse::UsedAfterRelease},
        MisuseRow{"CStringOfAStringAfterRelease",
                  [] {
                      HostString text = buildString("gone");
                      unlockString(text);
                      callEntry<entry_point::StringGetCString>(&SubstituteHost::resolve, text);
                  },
                  Misuse::UsedAfterRelease},
        MisuseRow{"EventInstanceOfAnObjectAfterRelease",
                  [] {
                      HostObject object = entry<entry_point::PluginNewInstance>(
                          &SubstituteHost::resolve)("RuntimeException");
                      unlockObject(object);
                      callEntry<entry_point::GetEventInstance>(&SubstituteHost::resolve, object, 0);
                  },
                  Misuse::UsedAfterRelease},
        MisuseRow{"UnknownObjectReleased",
                  [] { unlockObject(reinterpret_cast<HostObject>(notAnObject)); },
                  Misuse::UnknownHandle},
        MisuseRow{"HostTakesOverAnUnheldString",
                  [] { zqvhost::host().adopt(zqvhost::host().makeString("host's own")); },
                  Misuse::ReleasedTwice}),
    [](const testing::TestParamInfo<MisuseRow>& row) { return std::string(row.param.name); });

} // namespace
