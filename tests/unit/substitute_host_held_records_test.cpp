// What a module holds is registered as if it had been handed over on its own:
// its classes as classes, its controls as controls, its modules as modules,
// with no entry-point call of their own. The host follows no null entry, no
// loop of modules and no nesting past its limit.
#include "host/substitute_host.h"
#include "tests/entry_point.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

using zqvhost::host;
using zqvhost::SubstituteHost;
using zqvtest::rowName;

void registerModule(ModuleDefinition* record) {
    callEntry<entry_point::PluginRegisterModule>(&SubstituteHost::resolve, record);
}

// The name of the module at a depth of a chain of modules: M0, M1, ...
std::string chainName(std::size_t depth) {
    std::string name = "M";
    name += std::to_string(depth);
    return name;
}

// Records a module scenario is built from, at fixed addresses: modules that
// hold one another, a class and a control to hold.
struct Records {
    static constexpr std::size_t kChain = zqvhost::kModuleNestingLimit + 2;

    Records() {
        for (std::size_t i = 0; i < kChain; ++i) {
            names[i] = chainName(i);
            chain[i] = {.version = 13, .name = names[i].c_str()};
            links[i] = i + 1 < kChain ? &chain[i + 1] : nullptr;
        }
        outer = {.version = 13, .name = "Outer"};
        inner = {.version = 13, .name = "Inner"};
    }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    template <std::size_t N>
    static void holdClasses(ModuleDefinition& m, ClassDefinition* (&t)[N]) {
        m.classes = t;
        m.classesCount = N;
    }
    template <std::size_t N>
    static void holdModules(ModuleDefinition& m, ModuleDefinition* (&t)[N]) {
        m.modules = t;
        m.moduleCount = N;
    }

    ClassDefinition heldClass{.version = 13, .name = "HeldZQV", .dataSize = 8};
    ClassDefinition innerClass{.version = 13, .name = "InnerHeldZQV", .dataSize = 8};
    EventDefinition events[2] = {{.declaration = "Changed()"},
                                 {.declaration = "Picked(n As Integer)"}};
    ControlDefinition control{.version = 13,
                              .name = "HeldPadZQV",
                              .dataSize = 8,
                              .flags = 0x1401,
                              .events = events,
                              .eventCount = 2};
    ModuleDefinition outer;
    ModuleDefinition inner;
    ClassDefinition* outerClasses[1] = {&heldClass};
    ClassDefinition* classAndNull[2] = {&heldClass, nullptr};
    ClassDefinition* innerClasses[1] = {&innerClass};
    ControlDefinition* controls[1] = {&control};
    ModuleDefinition* innerOnly[1] = {&inner};
    ModuleDefinition* innerTwice[2] = {&inner, &inner};
    ModuleDefinition* outerOnly[1] = {&outer};
    std::array<std::string, kChain> names;
    std::array<ModuleDefinition, kChain> chain;
    std::array<ModuleDefinition*, kChain> links;
    ModuleDefinition* rootLinks[2] = {};
};

struct HeldCase {
    const char* description;
    // Builds the scenario and gives the module handed over.
    std::function<ModuleDefinition*(Records&)> arrange;
    std::vector<std::string> modules;  // registered, in order
    std::vector<std::string> classes;  // registered, in order
    std::vector<std::string> controls; // registered, in order
    std::vector<std::string> faults;   // the record faults of every module, in order
};

std::vector<std::string> chainNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(chainName(i));
    }
    return names;
}

const HeldCase kHeldCases[] = {
    {"a class a module holds is registered as a class",
     [](Records& r) {
         Records::holdClasses(r.outer, r.outerClasses);
         return &r.outer;
     },
     {"Outer"},
     {"HeldZQV"},
     {},
     {}},
    {"a control a module holds is registered as a control",
     [](Records& r) {
         r.outer.controls = r.controls;
         r.outer.controlCount = 1;
         return &r.outer;
     },
     {"Outer"},
     {},
     {"HeldPadZQV"},
     {}},
    {"a nested module is registered after the module that holds it, with what it holds",
     [](Records& r) {
         Records::holdClasses(r.outer, r.outerClasses);
         Records::holdModules(r.outer, r.innerOnly);
         Records::holdClasses(r.inner, r.innerClasses);
         return &r.outer;
     },
     {"Outer", "Inner"},
     {"HeldZQV", "InnerHeldZQV"},
     {},
     {}},
    {"a null entry of a held table is skipped as a record fault of the module",
     [](Records& r) {
         Records::holdClasses(r.outer, r.classAndNull);
         return &r.outer;
     },
     {"Outer"},
     {"HeldZQV"},
     {},
     {"Error: Outer.classes[1] is null; it is skipped"}},
    {"a module that holds itself is registered once",
     [](Records& r) {
         Records::holdModules(r.outer, r.outerOnly);
         return &r.outer;
     },
     {"Outer"},
     {},
     {},
     {"Error: Outer.modules[0] is Outer, which holds it; it is registered once and not followed "
      "again"}},
    {"a loop through a nested module ends at the module it began with",
     [](Records& r) {
         Records::holdModules(r.outer, r.innerOnly);
         Records::holdModules(r.inner, r.outerOnly);
         return &r.outer;
     },
     {"Outer", "Inner"},
     {},
     {},
     {"Error: Inner.modules[0] is Outer, which holds it; it is registered once and not followed "
      "again"}},
    {"a module held twice is registered once, with its first holder",
     [](Records& r) {
         Records::holdModules(r.outer, r.innerTwice);
         Records::holdClasses(r.inner, r.innerClasses);
         return &r.outer;
     },
     {"Outer", "Inner"},
     {"InnerHeldZQV"},
     {},
     {}},
    {"modules nested past the host's limit stop there with a record fault",
     [](Records& r) {
         for (std::size_t i = 0; i + 1 < Records::kChain; ++i) {
             r.chain[i].modules = &r.links[i];
             r.chain[i].moduleCount = 1;
         }
         return &r.chain[0];
     },
     chainNames(zqvhost::kModuleNestingLimit + 1),
     {},
     {},
     {"Error: M16.modules[0]: modules nest deeper than the host's limit of 16; M17 is not "
      "registered"}},
    {"a module met deep in a chain first and then held directly counts its nesting from the "
     "nearer holder",
     [](Records& r) {
         for (std::size_t i = 0; i + 1 < Records::kChain; ++i) {
             r.chain[i].modules = &r.links[i];
             r.chain[i].moduleCount = 1;
         }
         // M0 holds M1, whose chain reaches M16 at the limit, and M16 itself:
         // M17 is two levels below M0.
         r.rootLinks[0] = &r.chain[1];
         r.rootLinks[1] = &r.chain[zqvhost::kModuleNestingLimit];
         Records::holdModules(r.chain[0], r.rootLinks);
         return &r.chain[0];
     },
     chainNames(Records::kChain),
     {},
     {},
     {}},
    {"a module held nearer up through another module counts its nesting from there, whatever "
     "order the holders are read in",
     [](Records& r) {
         for (std::size_t i = 0; i + 1 < Records::kChain; ++i) {
             r.chain[i].modules = &r.links[i];
             r.chain[i].moduleCount = 1;
         }
         // M0 holds Outer, which holds M16, and M1, whose chain reaches M16
         // at the limit: M17 is three levels below M0. Following the chain
         // first would meet M16 at the limit and leave M17 unread.
         r.outer.modules = &r.links[zqvhost::kModuleNestingLimit - 1];
         r.outer.moduleCount = 1;
         r.rootLinks[0] = &r.outer;
         r.rootLinks[1] = &r.chain[1];
         Records::holdModules(r.chain[0], r.rootLinks);
         return &r.chain[0];
     },
     [] {
         // Registered depth first, each with its first holder.
         std::vector<std::string> names{"M0", "Outer", "M16", "M17"};
         for (std::size_t i = 1; i < zqvhost::kModuleNestingLimit; ++i) {
             names.push_back(chainName(i));
         }
         return names;
     }(),
     {},
     {},
     {}},
    {"a module record before version 13 holds nothing to register",
     [](Records& r) {
         Records::holdClasses(r.outer, r.outerClasses);
         Records::holdModules(r.outer, r.innerOnly);
         r.outer.version = 12;
         return &r.outer;
     },
     {"Outer"},
     {},
     {},
     {}},
};

// A host that fills in forSystemUse, so that what registration fills in shows.
class HeldByAModule : public testing::Test {
  protected:
    void SetUp() override {
        zqvhost::HostConfig config;
        config.systemUse = zqvhost::kOwnHeaderSize;
        host().reset(config);
    }
    void TearDown() override { host().reset(); }
};

class HeldRecords : public HeldByAModule, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldRecords, AreRegisteredAsIfHandedOverOneByOne) {
    const HeldCase& row = GetParam();
    Records records;
    registerModule(row.arrange(records));

    std::vector<std::string> modules;
    std::vector<std::string> faults;
    for (const zqvhost::ModuleSnapshot& m : host().topLevel().modules) {
        modules.push_back(m.name);
        faults.insert(faults.end(), m.members.recordFaults.begin(), m.members.recordFaults.end());
    }
    std::vector<std::string> classes;
    for (const zqvhost::RegisteredClass& c : host().registered()) {
        classes.push_back(c.snapshot.name);
    }
    std::vector<std::string> controls;
    for (const zqvhost::RegisteredControl& c : host().registeredControls()) {
        controls.push_back(c.snapshot.name);
    }
    EXPECT_EQ(modules, row.modules);
    EXPECT_EQ(classes, row.classes);
    EXPECT_EQ(controls, row.controls);
    EXPECT_EQ(faults, row.faults);
    // One entry-point call, the module's own; held records make none.
    EXPECT_EQ(host().calls().size(), 1u) << testing::PrintToString(host().calls());
    EXPECT_EQ(host().callsNamed("PluginRegisterModule").size(), 1u);
    EXPECT_TRUE(host().faults().empty()) << testing::PrintToString(host().faults());
}

INSTANTIATE_TEST_SUITE_P(Table, HeldRecords, ::testing::ValuesIn(kHeldCases), rowName<HeldCase>);

// A held class is one the host can make: its hooks see their data where the
// record's forSystemUse says, and pluginObjectType and CreateInstance know it.
ClassDefinition keeperClass;

void keeperConstructor(HostObject self) {
    const HostInteger mark = 41;
    std::memcpy(reinterpret_cast<char*>(self) + keeperClass.forSystemUse, &mark, sizeof mark);
}

TEST_F(HeldByAModule, AClassIsConstructibleWithItsDataAtForSystemUse) {
    keeperClass = {.version = 13,
                   .name = "KeeperZQV",
                   .dataSize = sizeof(HostInteger),
                   .constructor = codeAddress(keeperConstructor)};
    ClassDefinition* classes[1] = {&keeperClass};
    ModuleDefinition module{
        .version = 13, .name = "KeepingZQV", .classes = classes, .classesCount = 1};
    registerModule(&module);

    EXPECT_EQ(keeperClass.forSystemUse, zqvhost::kOwnHeaderSize);
    HostObject made = host().construct("KeeperZQV");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(host().loadField<HostInteger>(made, 0), 41);
    host().destroy(made);

    const auto objectType = entry<entry_point::pluginObjectType>(&SubstituteHost::resolve);
    zqvhost::HostClassRef reference = objectType("KeeperZQV");
    EXPECT_EQ(reinterpret_cast<ClassDefinition*>(reference), &keeperClass);
    HostObject created = entry<entry_point::CreateInstance>(&SubstituteHost::resolve)(reference);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(host().loadField<HostInteger>(created, 0), 41);
    callEntry<entry_point::REALUnlockObject>(&SubstituteHost::resolve, created);
    EXPECT_TRUE(host().unreleased().empty()) << testing::PrintToString(host().unreleased());
    EXPECT_TRUE(host().unknownTypesAsked().empty());
}

TEST_F(HeldByAModule, AControlHasItsDataAndEachEventsSlotFilledIn) {
    Records records;
    records.outer.controls = records.controls;
    records.outer.controlCount = 1;
    registerModule(&records.outer);

    EXPECT_EQ(records.control.forSystemUse, static_cast<HostInteger>(zqvhost::kOwnHeaderSize));
    std::set<void*> slots;
    for (const EventDefinition& event : records.events) {
        EXPECT_NE(event.reserved, nullptr) << event.declaration;
        slots.insert(event.reserved);
    }
    EXPECT_EQ(slots.size(), 2u) << "each event its own slot";
    ASSERT_EQ(host().registeredControls().size(), 1u);
    EXPECT_EQ(host().registeredControls()[0].snapshot.forSystemUse, records.control.forSystemUse);
    EXPECT_EQ(host().registeredControls()[0].snapshot.members.events,
              (std::vector<std::string>{"Changed()", "Picked(n As Integer)"}));
}

} // namespace
