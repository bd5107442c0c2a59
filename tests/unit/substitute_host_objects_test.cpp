// The substitute host's objects and its audit: what the plug-in obtained and
// did not release, counted exactly; objects made and ended as the IDE does,
// with the class's hooks in the IDE's order; the string and object entry
// points that members written on the platform's glue use most.
#include "host/database_host.h"
#include "host/substitute_host.h"
#include "tests/unit/host_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

using host_calls::buildString;
using host_calls::unlockObject;
using host_calls::unlockString;
using zqvhost::host;
using zqvhost::Misuse;
using zqvhost::SubstituteHost;

// Adds one reference to those the plug-in already holds. It needs an unlockString of its own,
// besides the one that balances buildString.
void lockString(HostString string) {
    callEntry<entry_point::REALLockString>(&SubstituteHost::resolve, string);
}

// The returned object carries one reference that the caller owes back through unlockObject. Rows
// that drop the result do so to leave that reference for the audit to find.
HostObject newInstance(const char* className) {
    return entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve)(className);
}

// Takes `void*` so that a test can pass the address of its ClassDefinition as the class reference.
// A record that was not registered gives null and an UnknownHandle misuse.
HostObject createInstance(void* classRef) {
    return entry<entry_point::CreateInstance>(&SubstituteHost::resolve)(
        static_cast<HostClassRef>(classRef));
}

// Takes the record by reference, not by value, because registration writes forSystemUse back into
// it and the keeper hooks read that field later.
void registerClass(ClassDefinition& record) {
    callEntry<entry_point::PluginRegisterClass>(&SubstituteHost::resolve, &record);
}

// One row of the audit table: `scenario` runs on a freshly reset host, and `unreleased` is
// compared as a whole, so wording, count and order must all match. An empty list means that
// nothing may be left over.
struct AuditRow {
    const char* name;
    std::function<void()> scenario;
    std::vector<std::string> unreleased; // what the audit must report, exactly
};

// Must stay in the namespace of AuditRow for GoogleTest to find it; test output then names the
// row.
void PrintTo(const AuditRow& row, std::ostream* out) {
    *out << row.name;
}

class SubstituteHostAudit : public testing::TestWithParam<AuditRow> {
  protected:
    // The expected texts contain numbers such as object#1 and string#1, so each scenario has to
    // start from a host that has counted nothing yet.
    void SetUp() override { host().reset(); }
    void TearDown() override { host().reset(); }
};

TEST_P(SubstituteHostAudit, ReportsExactlyTheReferencesStillHeld) {
    GetParam().scenario();
    EXPECT_EQ(host().unreleased(), GetParam().unreleased);
    // A reference still held is a matter for the audit alone: even the rows that leave one behind
    // must record no fault.
    EXPECT_TRUE(host().faults().empty()) << testing::PrintToString(host().faults());
}

// In the last row makeString gives the plug-in no reference, so the single lock makes the count 1.
// After buildString the same lock makes it 2.
INSTANTIATE_TEST_SUITE_P(
    References, SubstituteHostAudit,
    testing::Values(AuditRow{"AnObjectObtainedOnceAndNeverReleasedIsHeldOnce",
                             [] { newInstance("RuntimeException"); },
                             {"object#1 (RuntimeException) holds 1 unreleased reference(s)"}},
                    AuditRow{"AStringObtainedOnceAndNeverReleasedIsHeldOnce",
                             [] { buildString("once"); },
                             {"string#1 \"once\" holds 1 unreleased reference(s)"}},
                    AuditRow{"AnObjectObtainedTwiceAndReleasedOnceIsHeldOnce",
                             [] {
                                 // Two objects are made and only the second is released. The
                                 // report must still name object#1, the RuntimeException, and say
                                 // nothing of the NilObjectException.
                                 newInstance("RuntimeException");
                                 unlockObject(newInstance("NilObjectException"));
                             },
                             {"object#1 (RuntimeException) holds 1 unreleased reference(s)"}},
                    AuditRow{"AnObjectReleasedAsOftenAsObtainedIsNotReported",
                             [] { unlockObject(newInstance("RuntimeException")); },
                             {}},
                    AuditRow{"AStringLockedOnceMoreIsHeldTwiceUntilBothAreReleased",
                             [] {
                                 // One reference comes from building the string and one from the
                                 // lock, with no release: 1 + 1 = 2.
                                 HostString text = buildString("twice");
                                 lockString(text);
                             },
                             {"string#1 \"twice\" holds 2 unreleased reference(s)"}},
                    AuditRow{"AStringLockedAndUnlockedAsOftenIsNotReported",
                             [] {
                                 // The count goes 1 on building, 2 on locking, then 1 and 0 with
                                 // the two releases, so the string drops out of the report.
                                 HostString text = buildString("balanced");
                                 lockString(text);
                                 unlockString(text);
                                 unlockString(text);
                             },
                             {}},
                    AuditRow{"AStringTheHostMadeAndThePluginLockedIsHeldOnce",
                             [] { lockString(host().makeString("given")); },
                             {"string#1 \"given\" holds 1 unreleased reference(s)"}}),
    [](const testing::TestParamInfo<AuditRow>& row) { return std::string(row.param.name); });

// Classes whose hooks write down the order they run in.
std::vector<std::string> hookLog;

// The hooks are free functions because a class record holds plain code addresses. They can't reach
// the fixture, which is why they write to the global hookLog.
void baseConstructor(HostObject) {
    hookLog.push_back("Base constructor");
}
void baseDestructor(HostObject) {
    hookLog.push_back("Base destructor");
}
void derivedConstructor(HostObject) {
    hookLog.push_back("Derived constructor");
}
void derivedDestructor(HostObject) {
    hookLog.push_back("Derived destructor");
}

// The data block is where forSystemUse says; the constructor stores a string
// in it that the destructor releases.
ClassDefinition keeperClass;

// Stores the handle itself, not the text, so the object now owns the reference that buildString
// gave. The offset is read from keeperClass when the hook runs, so the class must be registered
// before an object is made. memcpy copies the pointer without assuming a typed object at that
// address.
void keeperConstructor(HostObject self) {
    HostString kept = buildString("kept");
    std::memcpy(reinterpret_cast<char*>(self) + keeperClass.forSystemUse, &kept, sizeof kept);
}
// Reads the handle from the same offset the constructor wrote to and gives its one reference back.
// Without this the string would stay in the audit after its object has ended.
void keeperDestructor(HostObject self) {
    HostString kept = nullptr;
    std::memcpy(&kept, reinterpret_cast<char*>(self) + keeperClass.forSystemUse, sizeof kept);
    unlockString(kept);
}

// Gives each test a host with three registered classes: a superclass and its subclass that log
// their hooks, and a class whose object owns a string.
class SubstituteHostObjects : public testing::Test {
  protected:
    void SetUp() override {
        zqvhost::HostConfig config;
        // Has to be set before the reset that applies it and before the classes are registered,
        // since registration is when forSystemUse is filled in.
        config.systemUse = zqvhost::kOwnHeaderSize;
        host().reset(config);
        // The log is a global of this file and not part of the host, so resetting the host does
        // not empty it.
        hookLog.clear();
        base = {.version = kCurrentREALControlVersion,
                .name = "BaseZQV",
                .dataSize = 8,
                .constructor = codeAddress(baseConstructor),
                .destructor = codeAddress(baseDestructor)};
        derived = {.version = kCurrentREALControlVersion,
                   .name = "DerivedZQV",
                   .superclassName = "BaseZQV",
                   .dataSize = 16,
                   .constructor = codeAddress(derivedConstructor),
                   .destructor = codeAddress(derivedDestructor)};
        // keeperClass outlives each test, so the whole record is assigned anew. The fields not
        // named here, forSystemUse among them, lose what an earlier registration wrote.
        keeperClass = {.version = kCurrentREALControlVersion,
                       .name = "KeeperZQV",
                       .dataSize = sizeof(HostString),
                       .constructor = codeAddress(keeperConstructor),
                       .destructor = codeAddress(keeperDestructor)};
        registerClass(base);
        registerClass(derived);
        registerClass(keeperClass);
    }
    void TearDown() override { host().reset(); }

    // As fixture members these records live through the whole test, and TearDown resets the host
    // before they are destroyed.
    ClassDefinition base;
    ClassDefinition derived;
};

TEST_F(SubstituteHostObjects, RegistrationFillsInForSystemUseWithTheHostsOwnHeader) {
    // Eight pointers: 64 bytes where a pointer has 8 bytes, 32 where it has 4.
    EXPECT_EQ(zqvhost::kOwnHeaderSize, 8 * sizeof(void*));
    for (const ClassDefinition* record : {&base, &derived, &keeperClass}) {
        EXPECT_EQ(record->forSystemUse, zqvhost::kOwnHeaderSize) << record->name;
    }
    HostObject object = host().construct("DerivedZQV");
    const auto* header = reinterpret_cast<const unsigned char*>(object);
    // A header without a zero byte can't be mistaken for empty data, so code that ignores
    // forSystemUse and reads from offset 0 shows up. ASSERT stops at the first wrong byte instead
    // of reporting each one.
    for (std::size_t i = 0; i < zqvhost::kOwnHeaderSize; ++i) {
        ASSERT_NE(header[i], 0u) << "header byte " << i;
    }
    // The data block begins right after the header: with 8-byte pointers, 64 bytes past the
    // handle.
    EXPECT_EQ(host().dataOf(object), reinterpret_cast<std::byte*>(object) + derived.forSystemUse);
    host().destroy(object);
}

TEST_F(SubstituteHostObjects, WithoutSystemUseTheFieldStaysZeroAndDataFollowsSixWords) {
    // Drops the systemUse setting made in SetUp, so this test registers a class of its own under
    // the default configuration.
    host().reset();
    ClassDefinition plain = {.version = kCurrentREALControlVersion, .name = "PlainZQV"};
    registerClass(plain);
    EXPECT_EQ(plain.forSystemUse, 0u);
    HostObject object = host().construct("PlainZQV");
    // With 8-byte pointers that is 48 bytes past the handle. A forSystemUse of 0 therefore means
    // that the field was not filled in, not that the data starts at offset 0.
    EXPECT_EQ(host().dataOf(object), reinterpret_cast<std::byte*>(object) + 6 * sizeof(void*));
    host().destroy(object);
}

TEST_F(SubstituteHostObjects, HooksRunSuperclassFirstWhenMadeAndSubclassFirstWhenEnded) {
    HostObject object = host().construct("DerivedZQV");
    EXPECT_EQ(hookLog, (std::vector<std::string>{"Base constructor", "Derived constructor"}));
    hookLog.clear();
    host().destroy(object);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"Derived destructor", "Base destructor"}));
    hookLog.clear();
    // Ending the object again must run neither destructor, so the log cleared just above has to
    // stay empty.
    host().destroy(object);
    EXPECT_TRUE(hookLog.empty()) << "an object ends once";
}

TEST_F(SubstituteHostObjects, AnObjectThePluginStillHoldsEndsWhenItReleasesIt) {
    HostObject object = host().construct("BaseZQV");
    // Xojo code stores it in a property of another object: the plug-in holds it.
    host().assignObjectField(host().construct("BaseZQV"), 0, object);
    // Two objects were constructed above and both logged a constructor; clearing leaves only what
    // happens at the end of an object.
    hookLog.clear();
    host().destroy(object);
    // destroy gives up the host's side only. The reference stored through assignObjectField is
    // still out, so the destructor has to wait.
    EXPECT_TRUE(hookLog.empty()) << testing::PrintToString(hookLog);
    // This gives back the last reference, and the destructor runs within the release.
    unlockObject(object);
    EXPECT_EQ(hookLog, std::vector<std::string>{"Base destructor"});
}

TEST_F(SubstituteHostObjects, CreateInstanceMakesAReferenceWhoseReleaseRunsTheDestructor) {
    HostObject object = createInstance(&keeperClass);
    ASSERT_NE(object, nullptr);
    // The string was obtained by keeperConstructor while the object was being made, so it counts
    // as a plug-in reference next to the one on the object.
    EXPECT_EQ(host().unreleased(),
              (std::vector<std::string>{"string#1 \"kept\" holds 1 unreleased reference(s)",
                                        "object#1 (KeeperZQV) holds 1 unreleased reference(s)"}));
    // One release empties both entries: it ends the object, whose destructor then unlocks the kept
    // string.
    unlockObject(object);
    EXPECT_TRUE(host().unreleased().empty()) << testing::PrintToString(host().unreleased());
    EXPECT_TRUE(host().faults().empty()) << testing::PrintToString(host().faults());
    // Used after its end: the host says so.
    unlockObject(object);
    // Exactly one misuse also shows that the destructor did not run again, since that would have
    // released the kept string a second time.
    ASSERT_EQ(host().misuses().size(), 1u);
    EXPECT_EQ(host().misuses()[0], Misuse::ReleasedTwice);
}

TEST_F(SubstituteHostObjects, AConstructorsStringReleasedByTheDestructorIsNoLeak) {
    // The host makes and ends this object itself, so no reference to it is left with the plug-in;
    // only the string from the constructor could appear in the audit.
    host().destroy(host().construct("KeeperZQV"));
    EXPECT_TRUE(host().unreleased().empty()) << testing::PrintToString(host().unreleased());
}

TEST_F(SubstituteHostObjects, CreateInstanceOfAClassTheHostDoesNotKnowIsAnUnknownHandle) {
    // The record is a valid one, but it is never passed to registerClass, so its address means
    // nothing to the host.
    ClassDefinition stranger = {.name = "StrangerZQV"};
    EXPECT_EQ(createInstance(&stranger), nullptr);
    ASSERT_EQ(host().misuses().size(), 1u);
    EXPECT_EQ(host().misuses()[0], Misuse::UnknownHandle);
}

TEST_F(SubstituteHostObjects, StringGetCStringHandsOutTheStringsOwnBytes) {
    auto cString = entry<entry_point::StringGetCString>(&SubstituteHost::resolve);
    // The bytes are compared while the reference is held: asking for them after the release would
    // be a use after release. A null string is allowed and gives a null pointer.
    HostString text = buildString("bytes");
    EXPECT_STREQ(static_cast<const char*>(cString(text)), "bytes");
    EXPECT_EQ(cString(nullptr), nullptr);
    unlockString(text);
    // One unlock was enough, so reading the bytes adds no reference.
    EXPECT_TRUE(host().unreleased().empty());
}

TEST_F(SubstituteHostObjects, ThereIsNoXojoCodeToLoad) {
    HostObject object = host().construct("BaseZQV");
    EXPECT_EQ(
        entry<entry_point::REALLoadObjectMethod>(&SubstituteHost::resolve)(object, "Sub Changed()"),
        nullptr);
    EXPECT_EQ(
        entry<entry_point::REALLoadGlobalMethod>(&SubstituteHost::resolve)("App", "Sub Run()"),
        nullptr);
    // A lookup that answers null is still a call, and the host's record of calls must contain it.
    EXPECT_EQ(host().callsNamed("REALLoadObjectMethod").size(), 1u);
    EXPECT_EQ(host().callsNamed("REALLoadGlobalMethod").size(), 1u);
    host().destroy(object);
}

// The host offers exactly the rows of the platform's table marked offered,
// each once and each answered with a function, and no other row; the names it
// sorts into kinds are among them.
TEST(SubstituteHostEntryPoints, OffersEveryListedNameOnceAndResolvesEachToAFunction) {
    std::vector<std::string> listed;
    std::vector<std::string> notListed;
    // Splits the table by its offered flag and keeps the table's order, which the comparison with
    // entryPointNames() relies on.
    for (const EntryPointFacts& row : kEntryPointFacts) {
        (row.offered ? listed : notListed).emplace_back(row.name);
    }
    std::vector<std::string> offered = zqvhost::entryPointNames();
    EXPECT_EQ(offered, listed);
    // adjacent_find sees only equal neighbours, so the names are sorted first. This comes after
    // the comparison above, which needs them in their original order.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(std::adjacent_find(offered.begin(), offered.end()), offered.end())
        << "a name listed twice";
    host().reset();
    for (const std::string& name : listed) {
        EXPECT_TRUE(zqvhost::offersEntryPoint(name)) << name;
        EXPECT_NE(SubstituteHost::resolve(name.c_str()), nullptr) << name;
    }
    // Walks the addresses of the two lists, so neither is copied.
    for (const auto* names :
         {&zqvhost::newReferenceEntryPoints(), &zqvhost::releaseEntryPoints()}) {
        for (const std::string& name : *names) {
            EXPECT_TRUE(zqvhost::offersEntryPoint(name)) << name << " is named but not offered";
        }
    }
    // The two answers must agree for these names: not offered, and null from resolve.
    for (const std::string& name : notListed) {
        EXPECT_FALSE(zqvhost::offersEntryPoint(name)) << name;
        EXPECT_EQ(SubstituteHost::resolve(name.c_str()), nullptr) << name;
    }
    // These two are spelled out so that they stay refused whatever the table says about them.
    for (const char* name : {"REALGetStringCFString", "REALGetGraphicsClip"}) {
        EXPECT_FALSE(zqvhost::offersEntryPoint(name)) << name;
        EXPECT_EQ(SubstituteHost::resolve(name), nullptr) << name;
    }
}

} // namespace

namespace {

// What is known of each entry point is said once: every offered one has its
// row of facts, no name has two, a release never fails, and the only ones
// brought by a release are the platform's.
TEST(SubstituteHostEntryPoints, EachOfferedOneHasOneRowOfFactsAndReleasesNeverFail) {
    std::vector<std::string> named;
    for (const zqvhost::EntryPointFacts& facts : zqvhost::kEntryPointFacts) {
        named.emplace_back(facts.name);
        // kind is a set of flags. The test for the bit finds each release, and the equality after
        // it demands that a release carries no other flag.
        if ((facts.kind & kReleasesReference) != 0) {
            EXPECT_EQ(facts.kind, kReleasesReference) << facts.name;
            EXPECT_FALSE(zqvhost::entryPointMayFail(facts.name)) << facts.name;
            EXPECT_FALSE(zqvhost::broughtByARelease(facts.name)) << facts.name;
        }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(std::adjacent_find(named.begin(), named.end()), named.end()) << "a row twice";
    // The loop above covers the rows there are; this one goes the other way and finds an offered
    // name for which there is no row.
    for (const std::string& name : zqvhost::entryPointNames()) {
        EXPECT_NE(zqvhost::entryPointFacts(name), nullptr) << name << " has no row of facts";
    }
    std::vector<std::string> offeredAndBrought;
    for (const std::string& name : zqvhost::entryPointNames()) {
        if (zqvhost::broughtByARelease(name)) {
            offeredAndBrought.push_back(name);
        }
    }
    // The names are gathered in the order of entryPointNames(), and the vectors compare element by
    // element, so a new entry has to be added here at its place in that order.
    EXPECT_EQ(offeredAndBrought, (std::vector<std::string>{"PluginGetStringData",
                                                           "PluginGetPluginData",
                                                           "RuntimeObjectIsa",
                                                           "PluginCallFunctionWithExceptionHandler",
                                                           "RuntimeStringCompare",
                                                           "RuntimeAddString",
                                                           "PluginGetDelegateInvoker",
                                                           "PluginRegisterMobileControl",
                                                           "PluginLockText",
                                                           "PluginNewVariantText",
                                                           "PluginGetPropValueText",
                                                           "NewRowSetFromDBCursor",
                                                           "PluginNewInstanceOfClass",
                                                           "PluginLoadSharedMethod",
                                                           "PluginSetPropValueText",
                                                           "PluginPictureGetType",
                                                           "PluginAddEventHandler",
                                                           "PluginRemoveEventHandler",
                                                           "PluginIsEventHandled",
                                                           "IsDarkMode",
                                                           "IsXojoThread",
                                                           "IsXojoMainThread"}));
    std::vector<std::string> releases = {"PluginDisposeStringData",
                                         "REALUnlockObject",
                                         "REALUnlockString",
                                         "PluginUnlockText",
                                         "PluginDisposeTextData",
                                         "unlockPictureDescription",
                                         "REALDBConnectionDialogDelete"};
#if defined(_WIN32)
    // Offered as a release on Windows only. It goes at the end because the comparison below
    // depends on order.
    releases.push_back("REALGraphicsReleaseDC");
#endif
    EXPECT_EQ(zqvhost::releaseEntryPoints(), releases);
    // A sample by name that reaches beyond the releases checked in the loop above: locks, queries
    // and getters such as RuntimeUBound must not be marked as able to fail either.
    for (const char* never : {"REALLockString", "REALLockObject", "RuntimeUBound",
                              "RuntimeObjectIsa", "StringGetCString", "PluginStringArrayGetProc",
                              "REALUnlockString", "PluginDisposeStringData", "GetEventInstance",
                              "memoryBlockGetPtr", "PluginUnlockText", "RuntimeStringCompare"}) {
        EXPECT_FALSE(zqvhost::entryPointMayFail(never)) << never;
    }
}

} // namespace
