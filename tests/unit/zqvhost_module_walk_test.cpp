// The host reads a module record by its version and its tables as it reads
// a class's: no field the version lacks, no table past its limit or through
// a null pointer, no null entry of a table of records.
#include "host/substitute_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// Fills module records in memory, passes them to snapshotModule with different versions, counts
// and pointers, and checks which tables were read and which faults were noted. ModuleParts holds
// the tables, and its record() returns a module that points into them. The last test takes the
// other way in: it looks up the registration functions by name, calls them and reads the result
// from the shared host, which it resets before and after.
const char* const kColours[] = {"Red", "Green"};
const char* const kPointFields[] = {"X As Integer", "Y As Integer"};

// Storage for the tables behind a record. The records point at these members, so the object has to
// outlive each record made from it.
struct ModuleParts {
    MethodDefinition methods[1] = {
        {nullptr, nullptr, "Twice(n As Integer) As Integer", 0, 0, nullptr}};
    // The cast drops the const of the array because the record's field is a plain const char**.
    // The names may therefore only be read through it. The 2 after it is the length of
    // kPointFields and has to follow it.
    StructureDefinition structures[1] = {
        {"Point", 0, const_cast<const char**>(kPointFields), 2, 0, nullptr}};
    EnumDefinition enums[1] = {
        {"Colour", "Integer", 0, const_cast<const char**>(kColours), 2, 0, nullptr}};
    DelegateDefinition delegates[1] = {{"Callback(n As Integer)", 0, 0, nullptr}};
    ClassDefinition heldClass{};
    // The null second entry stays out of reach while classesCount is 1; one test raises the count
    // to 2 to expose it.
    ClassDefinition* classes[2] = {&heldClass, nullptr};
    ModuleDefinition inner{};
    ModuleDefinition* modules[1] = {&inner};

    // Fills each table and the flags whatever the version asked for. An old version thus comes
    // with real data that the reader must leave alone, and an empty result shows that the version
    // was obeyed.
    ModuleDefinition record(std::uint32_t version) {
        heldClass.name = "Held";
        inner.name = "Inner";
        ModuleDefinition module{};
        module.version = version;
        module.name = "Geometry";
        module.methods = methods;
        module.methodCount = 1;
        module.structures = structures;
        module.structureCount = 1;
        module.enums = enums;
        module.enumCount = 1;
        module.delegates = delegates;
        module.delegateCount = 1;
        module.classes = classes;
        module.classesCount = 1;
        module.modules = modules;
        module.moduleCount = 1;
        // Not zero, so that a snapshot with flags 0 shows the field was not read.
        module.flags = 7;
        return module;
    }
};

TEST(ModuleWalk, AModuleOfTheCurrentVersionIsReadWhole) {
    ModuleParts parts;
    const zqvhost::ModuleSnapshot snapshot = zqvhost::snapshotModule(parts.record(14));
    EXPECT_EQ(snapshot.name, "Geometry");
    ASSERT_EQ(snapshot.members.methods.size(), 1u);
    EXPECT_EQ(snapshot.members.methods[0].declaration, "Twice(n As Integer) As Integer");
    ASSERT_EQ(snapshot.structures.size(), 1u);
    EXPECT_EQ(snapshot.structures[0].fields,
              (std::vector<std::string>{"X As Integer", "Y As Integer"}));
    ASSERT_EQ(snapshot.enums.size(), 1u);
    EXPECT_EQ(snapshot.enums[0].type, "Integer");
    EXPECT_EQ(snapshot.enums[0].fields, (std::vector<std::string>{"Red", "Green"}));
    EXPECT_EQ(snapshot.delegates, std::vector<std::string>{"Callback(n As Integer)"});
    EXPECT_EQ(snapshot.classes, std::vector<std::string>{"Held"});
    EXPECT_EQ(snapshot.modules, std::vector<std::string>{"Inner"});
    EXPECT_EQ(snapshot.flags, 7u);
    EXPECT_TRUE(snapshot.members.recordFaults.empty());
}

TEST(ModuleWalk, FieldsALaterVersionAddsAreNotRead) {
    ModuleParts parts;
    // Version 13 has no flags; version 10 neither delegates nor held records.
    EXPECT_EQ(zqvhost::snapshotModule(parts.record(13)).flags, 0u);
    // The record still has pointers and counts of 1 for all three missing tables, so only the
    // version can keep them out. The structures are read even at version 10.
    const zqvhost::ModuleSnapshot old = zqvhost::snapshotModule(parts.record(10));
    EXPECT_TRUE(old.delegates.empty());
    EXPECT_TRUE(old.classes.empty());
    EXPECT_TRUE(old.modules.empty());
    EXPECT_EQ(old.structures.size(), 1u);
}

TEST(ModuleWalk, NullTablesAndNullEntriesAreReportedAndSkipped) {
    ModuleParts parts;
    ModuleDefinition record = parts.record(13);
    record.classesCount = 2; // the second entry is null
    // structureCount is still 1, and a null pointer with a count is what makes the fault.
    record.structures = nullptr;
    // One more than the limit of 1000, while the table really holds one entry, so following the
    // count would run off the array.
    record.enumCount = 1001;
    const zqvhost::ModuleSnapshot snapshot = zqvhost::snapshotModule(record);
    EXPECT_EQ(snapshot.classes, std::vector<std::string>{"Held"});
    EXPECT_TRUE(snapshot.structures.empty());
    EXPECT_TRUE(snapshot.enums.empty());
    // The faults come in the order structures, enums, classes, not in the order the test made the
    // changes. A bad table loses all its entries, but a null entry costs only itself: Held is
    // still read.
    EXPECT_EQ(snapshot.members.recordFaults,
              (std::vector<std::string>{
                  "Error: Geometry.structures is null with structureCount 1; nothing is read",
                  "Error: Geometry.enums: enumCount 1001 is past the host's limit of 1000; the "
                  "table is not read",
                  "Error: Geometry.classes[1] is null; it is skipped"}));
}

using RegisterModule = void (*)(ModuleDefinition*);
using RegisterEnum = void (*)(EnumDefinition*);

TEST(ModuleWalk, TheHostKeepsModulesAndTopLevelRecordsAndRefusesNull) {
    // The host is shared by the whole process, so what earlier tests registered has to go before
    // modules and faults are counted.
    zqvhost::host().reset();
    ModuleParts parts;
    ModuleDefinition record = parts.record(13);
    // The lookup knows nothing of the function's type. RegisterModule has to match the real
    // signature, as the cast does not check it.
    const auto registerModule =
        reinterpret_cast<RegisterModule>(zqvhost::SubstituteHost::resolve("PluginRegisterModule"));
    const auto registerEnum =
        reinterpret_cast<RegisterEnum>(zqvhost::SubstituteHost::resolve("PluginRegisterEnum"));
    ASSERT_NE(registerModule, nullptr);
    ASSERT_NE(registerEnum, nullptr);
    registerModule(&record);
    registerEnum(&parts.enums[0]);
    // Adds no module and leaves one fault line, both checked below.
    registerModule(nullptr);
    const zqvhost::RegisteredTopLevel& top = zqvhost::host().topLevel();
    // The module it holds is registered after it.
    ASSERT_EQ(top.modules.size(), 2u);
    EXPECT_EQ(top.modules[0].name, "Geometry");
    EXPECT_EQ(top.modules[1].name, "Inner");
    ASSERT_EQ(top.enums.size(), 1u);
    EXPECT_EQ(top.enums[0].name, "Colour");
    EXPECT_EQ(zqvhost::host().faults(),
              std::vector<std::string>{"PluginRegisterModule received a null record"});
    // Leaves nothing behind for later tests. A failed ASSERT above returns before this line, which
    // is why the test also resets at its start.
    zqvhost::host().reset();
}

} // namespace
