// The substitute host's side of controls: registration reads the record as a
// host does and fills in where instance data and each event's slot are; the
// entry points control code calls answer as a host without Xojo code does.
#include "host/substitute_host.h"
#include "tests/entry_point.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

using zqvhost::host;
using zqvhost::SubstituteHost;

// The record goes in by address, so what registration fills in (forSystemUse and the events'
// reserved slots) lands in the caller's own object, where the tests then read it.
void registerControl(ControlDefinition& record) {
    callEntry<entry_point::PluginRegisterControl>(&SubstituteHost::resolve, &record);
}

void registerClass(ClassDefinition& record) {
    callEntry<entry_point::PluginRegisterClass>(&SubstituteHost::resolve, &record);
}

// Answers the host's reference for a class name, or null for a name the host doesn't know. That
// null is a normal answer here, and the host lists the name under unknownTypesAsked.
zqvhost::HostClassRef objectType(const char* name) {
    return entry<entry_point::pluginObjectType>(&SubstituteHost::resolve)(name);
}

// Empty bodies are enough: the tests only look at whether the open and close slots hold an
// address.
void opened(HostObject) {}
void closed(HostObject) {}

class SubstituteHostControls : public testing::Test {
  protected:
    // The configuration has to be in place before a test registers anything, because registration
    // is what copies systemUse into the record.
    void SetUp() override {
        zqvhost::HostConfig config;
        config.systemUse = zqvhost::kOwnHeaderSize;
        host().reset(config);
        behaviour[BehaviourSlot::open] = codeAddress(opened);
        behaviour[BehaviourSlot::close] = codeAddress(closed);
        // Version 13 is past 11, so the shared members are read too. One table serves as both
        // methods and sharedMethods, so each list should come back with one entry.
        pad = {.version = 13,
               .name = "PadZQV",
               .dataSize = 16,
               .flags = 0x1401,
               .defaultWidth = 120,
               .defaultHeight = 40,
               .methods = methods,
               .methodCount = 1,
               .events = events,
               .eventCount = 2,
               .behaviour = &behaviour,
               .sharedMethods = methods,
               .sharedMethodCount = 1};
    }
    // The host hands out record addresses as class references, and these records die with the
    // fixture, so the registrations are dropped here.
    void TearDown() override { host().reset(); }

    // The record only points at these tables, so they are members that live as long as it does.
    // The events can't be const, as the host writes each one's reserved field.
    MethodDefinition methods[1] = {{.declaration = "Sub Clear()"}};
    EventDefinition events[2] = {{.declaration = "Changed()"},
                                 {.declaration = "Picked(n As Integer)"}};
    ControlBehaviour behaviour;
    ControlDefinition pad;
};

// Checks both directions of registration: what the host wrote into the record, and the snapshot of
// what it read from it.
TEST_F(SubstituteHostControls, RegistrationFillsInTheHeaderSizeAndADistinctSlotForEachEvent) {
    registerControl(pad);
    EXPECT_EQ(pad.forSystemUse, static_cast<HostInteger>(zqvhost::kOwnHeaderSize));
    // A set folds equal addresses together, so a size of 2 for two events shows that they don't
    // share a slot.
    std::set<void*> slots;
    for (const EventDefinition& event : events) {
        EXPECT_NE(event.reserved, nullptr) << event.declaration;
        slots.insert(event.reserved);
    }
    EXPECT_EQ(slots.size(), 2u);
    // Stops the test on a mismatch, since the next line takes element 0.
    ASSERT_EQ(host().registeredControls().size(), 1u);
    const zqvhost::ControlSnapshot& read = host().registeredControls()[0].snapshot;
    EXPECT_EQ(read.name, "PadZQV");
    EXPECT_EQ(read.forSystemUse, pad.forSystemUse);
    EXPECT_EQ(read.flags, 0x1401u);
    EXPECT_EQ(read.defaultWidth, 120u);
    EXPECT_EQ(read.defaultHeight, 40u);
    EXPECT_EQ(read.members.events, (std::vector<std::string>{"Changed()", "Picked(n As Integer)"}));
    ASSERT_EQ(read.members.methods.size(), 1u);
    EXPECT_EQ(read.members.sharedMethods.size(), 1u);
    ASSERT_TRUE(read.hasBehaviour);
    // Goes through the whole slot table rather than the two that were set, so a handler read from
    // a neighbouring position fails as well, with the slot's name in the message.
    for (std::size_t slot = 0; slot < kBehaviourSlotCount; ++slot) {
        const bool set = slot == static_cast<std::size_t>(BehaviourSlot::open) ||
                         slot == static_cast<std::size_t>(BehaviourSlot::close);
        EXPECT_EQ(read.behaviour[slot] != nullptr, set) << kBehaviourSlotNames[slot];
    }
    EXPECT_TRUE(read.members.recordFaults.empty());
}

// The plain reset replaces the configuration from SetUp and has to come before registration. With
// no header size to give, the host leaves the event slots null as well.
TEST_F(SubstituteHostControls, WithoutSystemUseTheRecordKeepsZero) {
    host().reset();
    registerControl(pad);
    EXPECT_EQ(pad.forSystemUse, 0);
    EXPECT_EQ(events[0].reserved, nullptr);
}

// Shared members come with version 11 of the record: a host reads them from
// that version on, and not before.
struct SharedMembersRow {
    std::uint32_t version;
    // How many shared methods the snapshot should hold; the record itself carries one in every
    // row.
    std::size_t sharedMethods;
};

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ControlSharedMembers : public SubstituteHostControls,
                             public testing::WithParamInterface<SharedMembersRow> {};

TEST_P(ControlSharedMembers, AreReadFromVersion11On) {
    pad.version = GetParam().version;
    registerControl(pad);
    EXPECT_EQ(host().registeredControls()[0].snapshot.members.sharedMethods.size(),
              GetParam().sharedMethods);
}

// Versions 10 and 11 sit on either side of the boundary: the same record gives 0 shared methods at
// 10 and 1 at 11.
INSTANTIATE_TEST_SUITE_P(Versions, ControlSharedMembers,
                         testing::Values(SharedMembersRow{10, 0}, SharedMembersRow{11, 1},
                                         SharedMembersRow{13, 1}),
                         [](const testing::TestParamInfo<SharedMembersRow>& row) {
                             // The version becomes part of the test's name, so two rows can't use
                             // the same one.
                             return "Version" + std::to_string(row.param.version);
                         });

// A bad table is reported and skipped while the rest of the record is still registered. The faults
// are compared in order: properties, methods, events. The shared methods still point at a good
// table and add no line.
TEST_F(SubstituteHostControls, TablesPastTheLimitOrNullWithACountAreNotFollowed) {
    pad.methods = nullptr;
    // One past the limit, 1001 against 1000, is the smallest count that is refused.
    pad.propertyCount = CheckLimit + 1;
    pad.events = nullptr; // its count of 2 would have each event's slot written
    // A null behaviour is allowed: it adds no fault and only leaves hasBehaviour false.
    pad.behaviour = nullptr;
    registerControl(pad);
    const zqvhost::ControlSnapshot& read = host().registeredControls()[0].snapshot;
    EXPECT_EQ(read.members.recordFaults,
              (std::vector<std::string>{
                  "Error: PadZQV.properties: propertyCount 1001 is past the host's limit of "
                  "1000; the table is not read",
                  "Error: PadZQV.methods is null with methodCount 1; nothing is read",
                  "Error: PadZQV.events is null with eventCount 2; nothing is read"}));
    EXPECT_FALSE(read.hasBehaviour);
}

// The null is noted as a fault and no control is added, so a plug-in's mistake shows up in the
// test's result instead of ending the process.
TEST_F(SubstituteHostControls, ANullRecordIsAFault) {
    callEntry<entry_point::PluginRegisterControl>(&SubstituteHost::resolve, nullptr);
    EXPECT_TRUE(host().registeredControls().empty());
    EXPECT_EQ(host().faults(),
              (std::vector<std::string>{"PluginRegisterControl received a null record"}));
}

// Registration has to come first: it gives the event the slot value that GetEventInstance is asked
// about, and the host the default size behind the bounds.
TEST_F(SubstituteHostControls, NoEventHasAHandlerAndBoundsAreTheDefaultSize) {
    registerControl(pad);
    HostObject instance = host().makeObject("PadZQV");
    EXPECT_EQ(entry<entry_point::GetEventInstance>(&SubstituteHost::resolve)(
                  instance, reinterpret_cast<HostInteger>(events[0].reserved)),
              nullptr);
    // Starting top and left at 7 shows that the host really writes the zeros. Bottom and right
    // then equal the default height 40 and width 120.
    ControlRect bounds{.top = 7, .left = 7};
    callEntry<entry_point::GetControlBounds>(&SubstituteHost::resolve, instance, &bounds);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.bottom, 40);
    EXPECT_EQ(bounds.right, 120);
    callEntry<entry_point::REALInvalidateControl>(&SubstituteHost::resolve, instance);
    EXPECT_EQ(host().callsNamed("REALInvalidateControl").size(), 1u);
    EXPECT_TRUE(host().faults().empty());
}

struct ObjectTypeRow {
    const char* name;
    const char* asked;
    bool known;
};

// GoogleTest finds this overload by argument lookup. Without it a failing row would be printed as
// raw bytes, mostly pointers.
void PrintTo(const ObjectTypeRow& row, std::ostream* out) {
    *out << row.name;
}

class PluginObjectType : public testing::TestWithParam<ObjectTypeRow> {
  protected:
    // The records are members with initialisers, so they are complete by the time they are
    // registered here.
    void SetUp() override {
        host().reset();
        registerClass(gadget);
        registerControl(knob);
    }
    void TearDown() override { host().reset(); }
    ClassDefinition gadget = {.version = 13, .name = "GadgetZQV"};
    ControlDefinition knob = {.version = 13, .name = "KnobZQV", .dataSize = 8};
};

TEST_P(PluginObjectType, AnswersAReferenceForKnownClassesAndNilForOthers) {
    const ObjectTypeRow& row = GetParam();
    const zqvhost::HostClassRef ref = objectType(row.asked);
    EXPECT_EQ(ref != nullptr, row.known);
    // The reset in SetUp empties the list, so it holds the asked name for an unknown class and
    // nothing for a known one.
    EXPECT_EQ(host().unknownTypesAsked(),
              row.known ? std::vector<std::string>{} : std::vector<std::string>{row.asked});
}

INSTANTIATE_TEST_SUITE_P(
    Names, PluginObjectType,
    testing::Values(ObjectTypeRow{"AClassTheLibraryRegistered", "GadgetZQV", true},
                    ObjectTypeRow{"AControlTheLibraryRegistered", "KnobZQV", true},
                    ObjectTypeRow{"AFrameworkClassByItsPlainName", "DesktopUIControl", true},
                    ObjectTypeRow{"AGlobalClassThroughTheOldAlias", "REALbasic.Rect", true},
                    ObjectTypeRow{"AGlobalClassThroughTheNewAlias", "Xojo.Rect", true},
                    ObjectTypeRow{"AClassInItsOwnNamespace", "Xojo.Core.Dictionary", true},
                    ObjectTypeRow{"ANameNoOneRegistered", "NoSuchClassZQV", false},
                    ObjectTypeRow{"AFrameworkNameInTheWrongNamespace", "Xojo.Net.Rect", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Uses the parameterised fixture as a plain one, so its body must not call GetParam, which needs a
// parameter.
TEST_F(PluginObjectType, OneClassByEachOfItsNamesIsOneReference) {
    EXPECT_EQ(objectType("Rect"), objectType("REALbasic.Rect"));
    EXPECT_NE(objectType("Rect"), objectType("Xojo.Core.Rect"));
    // For a class the library registered, the reference is the address of its own record.
    EXPECT_EQ(objectType("GadgetZQV"), reinterpret_cast<zqvhost::HostClassRef>(&gadget));
}

// A control's reference makes an instance as the class's does.
TEST_F(PluginObjectType, TheReferenceOfAControlMakesAnInstance) {
    EXPECT_EQ(objectType("KnobZQV"), reinterpret_cast<zqvhost::HostClassRef>(&knob));
    const auto create = entry<entry_point::CreateInstance>(&SubstituteHost::resolve);
    // The new instance carries one reference, owned by the caller; the single unlock below brings
    // the host's list of unreleased objects back to empty.
    HostObject instance = create(objectType("KnobZQV"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(host().findObject(instance)->className, "KnobZQV");
    EXPECT_EQ(host().findObject(instance)->dataSize, 8u);
    callEntry<entry_point::REALUnlockObject>(&SubstituteHost::resolve, instance);
    EXPECT_TRUE(host().unreleased().empty());
    EXPECT_TRUE(host().faults().empty());
}

// LaterZQV is asked for first and again last. A sorted list would put EarlierZQV in front, and one
// without the duplicate check would have three entries.
TEST_F(PluginObjectType, EachUnknownNameIsNotedOnceInTheOrderFirstAsked) {
    for (const char* name : {"LaterZQV", "EarlierZQV", "LaterZQV"}) {
        EXPECT_EQ(objectType(name), nullptr);
    }
    EXPECT_EQ(host().unknownTypesAsked(), (std::vector<std::string>{"LaterZQV", "EarlierZQV"}));
}

} // namespace
