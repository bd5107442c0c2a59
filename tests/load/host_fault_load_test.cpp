// Host entry points that throw C++ exceptions into the shipped library: in the
// exception guard around string building and on the paths that raise host
// exceptions, nothing reaches the host, every reference is released once and
// the process lives. Host calls a member makes outside those paths let the
// host's exception return to the host unchanged.
#include "loaded_plugin.h"
#include "pasteboard_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// A value of the host's own type, unknown to the library.
struct HostFailure {
    int code;
};

struct Thrown {
    const char* name;
    std::function<void()> thrower;
};

void PrintTo(const Thrown& thrown, std::ostream* out) {
    *out << "throwing " << thrown.name;
}

const Thrown kThrown[] = {
    {"OutOfRange", [] { throw std::out_of_range("host index"); }},
    {"BadAlloc", [] { throw std::bad_alloc(); }},
    {"Int", [] { throw 7; }},
    {"HostType", [] { throw HostFailure{7}; }},
};

constexpr double kNewHost = 2021.0;
constexpr double kOldHost = 2011.5; // builds plain, then tags the encoding

struct FaultEntry {
    const char* entry;
    double version;
    // Host exceptions each raising member leaves: a failed build still raises
    // what it threw and then the member's own exception with a nil message; a
    // failed release comes after the raise; any other failure drops the raise.
    std::size_t raisedPerMember;
};

const FaultEntry kRaiseEntries[] = {
    {"REALBuildStringWithEncoding", kNewHost, 2},
    {"PluginNewInstance", kNewHost, 0},
    {"REALSetPropValueString", kNewHost, 0},
    {"REALSetPropValueInteger", kNewHost, 0},
    {"RuntimeRaiseException", kNewHost, 0},
    {"REALUnlockObject", kNewHost, 1},
    {"REALUnlockString", kNewHost, 1},
    {"REALBuildString", kOldHost, 2},
    {"REALSetStringEncoding", kOldHost, 2},
    {"REALUnlockString", kOldHost, 1},
};

void PrintTo(const FaultEntry& fault, std::ostream* out) {
    *out << fault.entry << " on a " << fault.version << " host";
}

bool isRelease(const std::string& entry) {
    return entry == "REALUnlockString" || entry == "REALUnlockObject";
}

// The handle named in a call line: "REALUnlockString(string#3)" -> "string#3".
std::string argumentOf(const std::string& call) {
    const std::size_t open = call.find('(');
    return call.substr(open + 1, call.size() - open - 2);
}

using FaultCase = std::tuple<FaultEntry, Thrown>;

class HostThrowsWhileRaising : public ShippedPluginTest,
                               public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HostThrowsWhileRaising, NothingReachesTheHostAndEveryReferenceIsReleasedOnce) {
    if (!kHostExceptionsCrossIntoTheLibrary) {
        GTEST_SKIP() << "a host's C++ exception cannot be caught inside this target's library";
    }
    const auto& [fault, thrown] = GetParam();
    zqvhost::HostConfig config;
    config.version = fault.version;
    // The references whose release threw: the host keeps those.
    auto kept = std::make_shared<std::set<std::string>>();
    const std::string entry = fault.entry;
    config.beforeCall[entry] = [entry, kept, thrower = thrown.thrower] {
        if (isRelease(entry)) {
            kept->insert(argumentOf(zqvhost::host().calls().back()));
        }
        thrower();
    };
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    zqvhost::SubstituteHost& host = zqvhost::host();

    RaisingMemberResults results;
    try {
        results = callRaisingMembers();
    } catch (...) {
        FAIL() << "an exception reached the host";
    }
    EXPECT_EQ(results.setPasteboardItems, 0);
    EXPECT_EQ(results.setDataProviderForType, 0);
    EXPECT_FALSE(host.callsNamed(entry).empty()) << "the members reach " << entry;
    EXPECT_EQ(host.raised().size(), fault.raisedPerMember * kRaisingMembers);

    std::set<std::string> held;
    for (const std::string& line : host.unreleased()) {
        EXPECT_NE(line.find(" holds 1 unreleased"), std::string::npos) << line;
        held.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(held, *kept) << "only the references whose release threw are held";
    EXPECT_EQ(host.faults(), Lines{});
    host.reset(); // the host gives up what it kept
}

std::string faultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    const auto& [fault, thrown] = info.param;
    return std::string(fault.entry) + (fault.version == kOldHost ? "_OldHost_" : "_") + thrown.name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostThrowsWhileRaising,
                         ::testing::Combine(::testing::ValuesIn(kRaiseEntries),
                                            ::testing::ValuesIn(kThrown)),
                         faultCaseName);

// Members whose host call is not string building nor a raise: the host's own
// exception passes back through the member to the host, and what the member
// already gave up stays given up.
struct PassThroughCase {
    const char* name;
    const char* className;
    const char* declaration;
    const char* entry;
};

void PrintTo(const PassThroughCase& row, std::ostream* out) {
    *out << row.className << "." << row.declaration << " calling " << row.entry;
}

class HostThrowsInAMember : public ShippedPluginTest,
                            public ::testing::WithParamInterface<PassThroughCase> {};

TEST_P(HostThrowsInAMember, GetsItsOwnExceptionBack) {
    if (!kHostExceptionsCrossIntoTheLibrary) {
        GTEST_SKIP() << "a host's C++ exception cannot be caught inside this target's library";
    }
    const PassThroughCase& row = GetParam();
    zqvhost::HostConfig config;
    config.beforeCall[row.entry] = [] { throw HostFailure{42}; };
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    zqvhost::SubstituteHost& host = zqvhost::host();
    const bool destructor = std::string(row.declaration) == "Destructor";
    auto* arrayMember = memberFunction<HostObject(HostObject)>(row.className, row.declaration);
    auto* subMember = memberFunction<void(HostObject)>(row.className, row.declaration);
    ASSERT_NE(arrayMember, nullptr) << row.declaration;
    const auto member = [&](HostObject object) {
        if (destructor) {
            subMember(object);
        } else {
            host.adopt(arrayMember(object));
        }
    };

    HostObject self = host.makeObject(row.className);
    HostObject provider = host.makeObject("NSPasteboardItemDataProviderZQV");
    if (destructor) {
        host.assignObjectField(self, kProviderSlot, provider);
    }
    int code = 0;
    try {
        member(self);
    } catch (const HostFailure& failure) {
        code = failure.code;
    }
    EXPECT_EQ(code, 42) << "the host's exception comes back to it";
    if (destructor) {
        EXPECT_EQ(host.loadField<HostObject>(self, kProviderSlot), nullptr)
            << "the slot was emptied";
        EXPECT_EQ(host.unreleased(), Lines{"object#2 (NSPasteboardItemDataProviderZQV) holds 1 "
                                           "unreleased reference(s)"})
            << "the provider whose release threw";
        host.config().beforeCall.clear();
        member(self);
        EXPECT_EQ(host.callsNamed("REALUnlockObject").size(), 1u) << "released once";
        host.reset();
    }
    EXPECT_TRUE(host.raised().empty());
}

std::string passThroughName(const ::testing::TestParamInfo<PassThroughCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostThrowsInAMember,
    ::testing::Values(PassThroughCase{"PasteboardTypes", "NSPasteboardZQV", "types as string()",
                                      "RuntimeArrayCreateSingleDimBoundedArray"},
                      PassThroughCase{"PasteboardItems", "NSPasteboardZQV",
                                      "pasteboardItems as NSPasteboardItemZQV()",
                                      "RuntimeArrayCreateSingleDimBoundedArray"},
                      PassThroughCase{"ItemTypes", "NSPasteboardItemZQV", "types as string()",
                                      "RuntimeArrayCreateSingleDimBoundedArray"},
                      PassThroughCase{"ItemDestructor", "NSPasteboardItemZQV", "Destructor",
                                      "REALUnlockObject"}),
    passThroughName);

} // namespace
} // namespace zqvtest
