// zqvhost calls members as the IDE does: a control's members inside its life
// (made, opened, closed, ended; a paint slot with a graphics object over a
// picture of its size), accessors without an instance in the shape
// the platform declares, and registered enums and structures by what they are.
#include "host/pictures.h"
#include "tools/zqvhost/run/exercise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// The hooks below add their names here in the order they run. They get no context, so the log is
// shared, and a test clears it before the call it looks at.
std::vector<std::string> lifeCalls;

void onConstructor(HostObject) {
    lifeCalls.emplace_back("constructor");
}
void onDestructor(HostObject) {
    lifeCalls.emplace_back("destructor");
}
void onOpen(HostObject) {
    lifeCalls.emplace_back("open");
}
void onClose(HostObject) {
    lifeCalls.emplace_back("close");
}
void onGainedFocus(HostObject) {
    lifeCalls.emplace_back("gainedFocus");
}
// The graphics it is given draws into a picture of the control's size.
void onRedraw(HostObject, HostObject graphics) {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    HostObject picture = nullptr;
    // The hook is given only a graphics object, so the picture behind it is found by asking each
    // Picture the host holds for its graphics and comparing.
    for (const auto& object : zqvhost::host().objects()) {
        auto* handle = reinterpret_cast<HostObject>(object->memory.get());
        // The class name is tested first, so graphicsOfPicture is called only for pictures.
        if (object->className == "Picture" && zqvhost::graphicsOfPicture(handle) == graphics) {
            picture = handle;
        }
    }
    // The size is taken from the picture and not from the control, so "redraw 40 x 12" in the log
    // shows that the host made the picture to the control's default size.
    const bool drawn = zqvhost::picturePixels(picture, width, height, pixels);
    lifeCalls.emplace_back(drawn
                               ? "redraw " + std::to_string(width) + " x " + std::to_string(height)
                               : "redraw without a picture");
}
// Takes a position besides the instance. The host has none to give, and the test expects that this
// never runs.
void onClick(HostObject, int, int, int) {
    lifeCalls.emplace_back("click");
}
void onMethod(HostObject) {
    lifeCalls.emplace_back("method");
}

// The control definition points at this table and at the method array, so they are kept outside
// the test body.
ControlBehaviour behaviour{};
MethodDefinition controlMethods[] = {
    {.function = codeAddress(onMethod), .declaration = "Poke()"},
};
ControlDefinition control{};

// The member called, by its label, and the full list of hooks expected to run because of that one
// call.
struct LifeRow {
    const char* member;
    std::vector<std::string> calls;
};

class ControlLife : public testing::TestWithParam<LifeRow> {};

// Registers one control with six behaviour slots and a method, then calls the row's member and
// compares everything that ran, including the life built around it.
TEST_P(ControlLife, RunsInsideTheLifeTheIdeGivesAControl) {
    zqvhost::HostConfig config;
    config.systemUse = zqvhost::kOwnHeaderSize;
    zqvhost::host().reset(config);
    // Cleared first so that slots not set below stay null and are not offered as members.
    behaviour = {};
    behaviour[BehaviourSlot::constructor] = codeAddress(onConstructor);
    behaviour[BehaviourSlot::destructor] = codeAddress(onDestructor);
    behaviour[BehaviourSlot::open] = codeAddress(onOpen);
    behaviour[BehaviourSlot::close] = codeAddress(onClose);
    behaviour[BehaviourSlot::gainedFocus] = codeAddress(onGainedFocus);
    behaviour[BehaviourSlot::redraw] = CodeAddress(onRedraw);
    // The default size of 40 by 12 is the one the redraw row expects to see in its picture.
    control = {.version = 13,
               .name = "LifeZQV",
               .dataSize = 8,
               .defaultWidth = 40,
               .defaultHeight = 12,
               .methods = controlMethods,
               .methodCount = 1,
               .behaviour = &behaviour};
    using Register = void (*)(ControlDefinition*);
    reinterpret_cast<Register>(zqvhost::SubstituteHost::resolve("PluginRegisterControl"))(&control);

    // The members are read back from what the host registered, so the labels below also check the
    // registration.
    const zqvhost::HostedMembers hosted = zqvhost::hostedMembers();
    const std::vector<zqvhost::MemberRef> members = zqvhost::callableMembers(hosted, false);
    std::vector<std::string> labels;
    for (const zqvhost::MemberRef& member : members) {
        labels.push_back(member.label);
    }
    // Those that take only the instance in the IDE's order, then the rest.
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Sub Poke()", "Behaviour constructor", "Behaviour open",
                                        "Behaviour gainedFocus", "Behaviour close",
                                        "Behaviour destructor", "Behaviour redraw"}));
    const LifeRow& row = GetParam();
    // The label list was checked above, so a row whose label is in it is sure to be found here and
    // called.
    for (const zqvhost::MemberRef& member : members) {
        if (member.label == row.member) {
            // Cleared just before the call, so the log holds this member's life and nothing from
            // an earlier row.
            lifeCalls.clear();
            // An empty reason means the member was called and not passed over.
            EXPECT_EQ(zqvhost::callMember(hosted, member).skipped, "");
            EXPECT_EQ(lifeCalls, row.calls) << row.member;
        }
    }
    // The picture and graphics made for a redraw must be gone too, as well as the control itself.
    EXPECT_TRUE(zqvhost::host().unreleased().empty());
}

// A member that is itself a stage of the life is not run twice: calling open gives the same four
// steps as calling close. The constructor and destructor rows are shorter, as these two are tried
// on an instance that is never opened. Other members run between open and close.
INSTANTIATE_TEST_SUITE_P(
    Zqvhost, ControlLife,
    testing::Values(LifeRow{"Sub Poke()", {"constructor", "open", "method", "close", "destructor"}},
                    LifeRow{"Behaviour gainedFocus",
                            {"constructor", "open", "gainedFocus", "close", "destructor"}},
                    LifeRow{"Behaviour open", {"constructor", "open", "close", "destructor"}},
                    LifeRow{"Behaviour close", {"constructor", "open", "close", "destructor"}},
                    LifeRow{"Behaviour redraw",
                            {"constructor", "open", "redraw 40 x 12", "close", "destructor"}},
                    LifeRow{"Behaviour constructor", {"constructor", "destructor"}},
                    LifeRow{"Behaviour destructor", {"constructor", "destructor"}}));

TEST(ZqvhostExercise, ListsASlotThatNeedsMoreThanTheInstanceWithoutCallingIt) {
    zqvhost::HostedMembers hosted;
    hosted.holders.push_back({.kind = zqvhost::HolderKind::Control, .name = "DrawnZQV"});
    // Every slot starts null and null slots are not listed, so the one set next is the only member
    // found.
    hosted.holders[0].behaviour.assign(kBehaviourSlotCount, nullptr);
    hosted.holders[0].behaviour[static_cast<std::size_t>(BehaviourSlot::click)] =
        static_cast<void*>(CodeAddress(onClick));
    const std::vector<zqvhost::MemberRef> members = zqvhost::callableMembers(hosted, true);
    ASSERT_EQ(members.size(), 1U);
    lifeCalls.clear();
    // The slot stays in the list and says why it was not called, so a report can show it as not
    // tried.
    EXPECT_EQ(zqvhost::callMember(hosted, members[0]).skipped, "needs a position");
    EXPECT_TRUE(lifeCalls.empty());
}

// Starts at a value the host does not pass, so that a setter given 0 can be told from one that
// never ran.
std::intptr_t lastValue = -1;
int getterCalls = 0;

// The fixed 7 shows up in the result text, and the counter proves that the call really took place.
HostInteger sharedGetter() {
    ++getterCalls;
    return 7;
}
void sharedSetter(HostInteger value) {
    lastValue = value;
}
// Adds 2 so that the result shows the argument as well: "-> 2" means 0 was passed. It also stands
// behind declarations with other types, where the declaration alone decides what the host does.
HostInteger pickColour(HostInteger colour) {
    return colour + 2;
}

// A module's accessors and a class's shared ones take no instance: a getter
// nothing, a setter the value alone. An enum passes as its integer type; a
// structure is not called, nor an argument of a type no one registered; such
// a result is read only when it is nil or an object of the host's.
TEST(ZqvhostExercise, CallsMembersWithoutAnInstanceInTheDeclaredShape) {
    zqvhost::host().reset();
    zqvhost::HostedMembers hosted;
    zqvhost::MemberHolder module{.kind = zqvhost::HolderKind::Module, .name = "ShapesZQV"};
    // A name, a type and two functions make two callable members, one for the getter and one for
    // the setter.
    module.members.properties.push_back({.name = "Sides",
                                         .type = "Integer",
                                         .getter = codeAddress(sharedGetter),
                                         .setter = codeAddress(sharedSetter)});
    module.members.methods.push_back({.function = codeAddress(pickColour),
                                      .declaration = "Next(c as ShapesZQV.Colour) as Colour",
                                      .hasDeclaration = true});
    module.members.methods.push_back({.function = codeAddress(pickColour),
                                      .declaration = "Corner() as ShapesZQV.Point",
                                      .hasDeclaration = true});
    // A type of another plug-in, which may be a reference or a value.
    module.members.methods.push_back({.function = codeAddress(pickColour),
                                      .declaration = "Elsewhere() as ElsewhereZQV",
                                      .hasDeclaration = true});
    module.members.methods.push_back({.function = codeAddress(sharedSetter),
                                      .declaration = "Send(to as ElsewhereZQV)",
                                      .hasDeclaration = true});
    zqvhost::MemberHolder shared{.kind = zqvhost::HolderKind::Class, .name = "CountedZQV"};
    // The same accessors again, now as shared ones of a class. They must be called in the same
    // shape, with no instance in front.
    shared.members.sharedProperties = module.members.properties;
    hosted.holders = {module, shared};
    // Names are stored in lower case, both bare and with the module in front, so
    // "ShapesZQV.Colour" as the argument and "Colour" as the result both lead to Int8.
    hosted.enums = {{"colour", "Int8"}, {"shapeszqv.colour", "Int8"}};
    hosted.structures = {"point", "shapeszqv.point"};

    // A call gives either a result or a reason for being skipped, and the other text is empty.
    struct Expected {
        const char* label;
        const char* result;
        const char* skipped;
    };
    // A type nobody registered is treated differently by position. As a result the call is made
    // and the value is left unread; as an argument there is nothing fitting to pass, so the call
    // is skipped.
    const Expected expected[] = {
        {"Property Sides as Integer getter", "-> 7", ""},
        {"Property Sides as Integer setter", "-> done", ""},
        {"Function Next(c as ShapesZQV.Colour) as Colour", "-> 2", ""},
        {"Function Corner() as ShapesZQV.Point", "", "result is a structure, passed in memory"},
        {"Function Elsewhere() as ElsewhereZQV",
         "-> a value of ElsewhereZQV, a type this host does not know (not read)", ""},
        {"Sub Send(to as ElsewhereZQV)", "", "argument to is a type this host does not know"},
        {"Shared Property Sides as Integer getter", "-> 7", ""},
        {"Shared Property Sides as Integer setter", "-> done", ""},
    };
    const std::vector<zqvhost::MemberRef> members = zqvhost::callableMembers(hosted, true);
    ASSERT_EQ(members.size(), std::size(expected));
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].label, expected[i].label);
        // Set back before each call, or the 0 from the module's setter would hide a shared setter
        // that was never called.
        lastValue = -1;
        const zqvhost::CallOutcome outcome = zqvhost::callMember(hosted, members[i]);
        EXPECT_EQ(outcome.result, expected[i].result) << expected[i].label;
        EXPECT_EQ(outcome.skipped, expected[i].skipped) << expected[i].label;
        // The host passes 0 for an Integer. Had it put an instance in front, the setter would have
        // stored that pointer instead.
        if (members[i].kind == zqvhost::MemberKind::Setter) {
            EXPECT_EQ(lastValue, 0) << expected[i].label << " was not called";
        }
    }
    // Once for the module's property and once for the class's shared one.
    EXPECT_EQ(getterCalls, 2);
}

} // namespace
