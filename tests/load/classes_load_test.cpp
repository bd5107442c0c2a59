// The pasteboard classes as the shipped library registers them with hosts of
// different versions, and a few of their members run inside that library.
#include "loaded_plugin.h"
#include "pasteboard_rows.h"
#include "rows.h"
#include "start_up_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// Lets a test call a member directly through the function pointer in the method table the host
// copied at registration, so the code that runs is the library's own.
class ShippedClasses : public ShippedPluginTest {
  protected:
    // Function is a plain function type such as HostBool(HostObject, HostObject). The cast can't
    // check it against the member, so a wrong signature compiles and fails only when called. An
    // index past the table throws from at() instead of reading beyond it.
    template <typename Function>
    static Function* method(const zqvhost::ClassSnapshot& snapshot, std::size_t index) {
        return reinterpret_cast<Function*>(snapshot.members.methods.at(index).function);
    }
};

// One host age and what the library should make of it: version and hostHasVersion set up the host,
// level and rewritesFlags are the expected results.
struct HostCase {
    const char* description;
    double version;
    bool hostHasVersion;
    // Expected in the version field of every class record, for example 10 for a 2012.0 host and 13
    // from 2019.0 on.
    std::uint32_t level;
    bool rewritesFlags; // a host before 2020.02
};

// A flag word of the tables as a host of that age receives it.
std::uint32_t flagsFor(std::uint32_t tableFlags, const HostCase& row) {
    if (!row.rewritesFlags) {
        return tableFlags;
    }
    // Clears bits 0x200, 0x100 and 0x8, then sets 0x4, so 0x308 becomes 0x4. A word with none of
    // those bits still gains 0x4: 0 becomes 0x4.
    return (tableFlags & ~0x308u) | 0x4u;
}

class ShippedRegistration : public ShippedPluginTest,
                            public ::testing::WithParamInterface<HostCase> {};

// Every class, member and property of the unit tests' rows, as a host of that
// age receives them from the shipped library.
TEST_P(ShippedRegistration, AdaptsEveryTabledClassToTheHost) {
    const HostCase& row = GetParam();
    auto plugin = startShippedPlugin(hostOfVersion(row.version, row.hostHasVersion));
    // Ends the case here when the library did not load, since everything below reads what it
    // registered.
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    EXPECT_EQ(plugin->lines, Lines{}) << row.description << ": start-up writes nothing";
    const std::vector<zqvhost::RegisteredClass>& registered = zqvhost::host().registered();
    // The loop below walks kClasses and the registered list with one index, so equal sizes must be
    // certain first. It also ties the registration order to the order of kClasses.
    ASSERT_EQ(registered.size(), std::size(kClasses)) << row.description;
    Lines registrations;
    for (std::size_t c = 0; c < std::size(kClasses); ++c) {
        const ClassCase& expected = kClasses[c];
        const zqvhost::ClassSnapshot& seen = registered[c].snapshot;
        const std::string name = std::string(row.description) + ", " + expected.name;
        // Collects the call line expected for each class, in table order. The comparison at the
        // end of the test then catches a repeated, missing or reordered registration call.
        registrations.push_back("PluginRegisterClass(\"" + std::string(expected.name) + "\")");
        EXPECT_EQ(seen.name, expected.name) << name;
        EXPECT_EQ(seen.version, row.level) << name;
        // The same 16 bytes of instance data are expected of each class, whatever the pointer size
        // of the target.
        EXPECT_EQ(seen.dataSize, 16u) << name;
        EXPECT_EQ(seen.flags, flagsFor(0x308, row)) << name;
        EXPECT_EQ(seen.members.methods.size(), expected.methods) << name;
        EXPECT_EQ(seen.members.sharedMethods.size(), expected.sharedMethods) << name;
        EXPECT_EQ(seen.members.properties.size(), expected.properties) << name;
    }
    // Looks classes up by name, so the rows of kMembers need no particular order. The null and
    // range assertions come before the table is indexed, and a failure of either ends the whole
    // case, not just the row.
    for (const MemberCase& member : kMembers) {
        const zqvhost::RegisteredClass* registration =
            zqvhost::host().registeredClass(member.className);
        ASSERT_NE(registration, nullptr) << describe(member);
        const auto& table = member.table == Table::Methods
                                ? registration->snapshot.members.methods
                                : registration->snapshot.members.sharedMethods;
        ASSERT_LT(member.index, table.size()) << describe(member);
        EXPECT_EQ(table[member.index].declaration, member.declaration) << describe(member);
        // The flags in the rows are the values before adaptation; flagsFor turns them into what
        // this host should see.
        EXPECT_EQ(table[member.index].flags, flagsFor(member.flags, row))
            << row.description << ", " << describe(member);
    }
    for (const PropertyCase& property : kProperties) {
        const zqvhost::RegisteredClass* registration =
            zqvhost::host().registeredClass(property.className);
        ASSERT_NE(registration, nullptr) << describe(property);
        ASSERT_LT(property.index, registration->snapshot.members.properties.size())
            << describe(property);
        const zqvhost::PropertySnapshot& seen =
            registration->snapshot.members.properties[property.index];
        EXPECT_EQ(seen.name, property.name) << describe(property);
        EXPECT_EQ(seen.flags, flagsFor(property.flags, row))
            << row.description << ", " << describe(property);
    }
    EXPECT_EQ(zqvhost::host().callsNamed("PluginRegisterClass"), registrations) << row.description;
}

// 2020.0199 and 2020.02 sit on either side of the version where flag rewriting stops. The level is
// 13 on both sides, so the two adaptations are shown to change independently.
INSTANTIATE_TEST_SUITE_P(
    Table, ShippedRegistration,
    ::testing::Values(HostCase{"a host without REALGetRBVersion", 0.0, false, 9, true},
                      HostCase{"a 2012.0 host", 2012.0, true, 10, true},
                      HostCase{"a 2019.0 host", 2019.0, true, 13, true},
                      HostCase{"a host just before 2020.02", 2020.0199, true, 13, true},
                      HostCase{"a 2020.02 host", 2020.02, true, 13, false},
                      HostCase{"a 2024.0 host", 2024.0, true, 13, false}),
    rowName<HostCase>);

// Members are picked by position: classes 0, 1 and 2 are the item, the pasteboard and the data
// provider, and the numbers given to method() are indexes into their method tables. Reordering a
// class or a method means changing these numbers and the signatures beside them.
TEST_F(ShippedClasses, MembersRunInsideTheLibrary) {
    auto plugin = startShippedPlugin();
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    zqvhost::SubstituteHost& host = zqvhost::host();
    ASSERT_EQ(host.registered().size(), 3u);
    const zqvhost::ClassSnapshot& item = host.registered()[0].snapshot;
    const zqvhost::ClassSnapshot& pasteboard = host.registered()[1].snapshot;
    const zqvhost::ClassSnapshot& provider = host.registered()[2].snapshot;

    HostObject board = host.makeObject("NSPasteboardZQV");
    // The result must be an array object the host knows, with string elements and upper bound -1,
    // which means no elements.
    HostObject types = method<HostObject(HostObject)>(pasteboard, 14)(board);
    ASSERT_NE(host.findObject(types), nullptr) << "types gives a new array";
    EXPECT_EQ(host.findObject(types)->elementType, kStringArrayElementType);
    EXPECT_EQ(host.findObject(types)->upperBound, -1);
    host.adopt(types);

    // The nil argument makes the member return 0 and also leave the first of the two exceptions
    // checked below.
    EXPECT_EQ(method<HostBool(HostObject, HostObject)>(pasteboard, 18)(board, nullptr), 0)
        << "SetPasteboardItems(nil)";
    // Handle is at offset 0 of the instance data. The 5 makes the pasteboard's Constructor refuse,
    // while the provider made below keeps 0 and is accepted.
    host.storeField<HostInteger>(board, 0, 5);
    method<void(HostObject)>(pasteboard, 8)(board);
    HostObject dataProvider = host.makeObject("NSPasteboardItemDataProviderZQV");
    method<void(HostObject)>(provider, 0)(dataProvider);
    // Exceptions are listed in the order raised: the nil array first, then the pasteboard's
    // Constructor. A refusal by the provider would make three, and the exact size also guards the
    // indexing that follows.
    ASSERT_EQ(host.raised().size(), 2u);
    EXPECT_EQ(host.raised()[0].className, "NilObjectException");
    EXPECT_EQ(host.raised()[0].message, "Items is nil");
    EXPECT_EQ(host.raised()[0].errorNumber, 0);
    EXPECT_EQ(host.raised()[1].className, "UnsupportedOperationException")
        << "the data provider's Handle is still 0; only the pasteboard refuses";
    EXPECT_EQ(host.raised()[1].message,
              "Constructor called too often. Object is already initialized.");

    HostObject pasteboardItem = host.makeObject("NSPasteboardItemZQV");
    // Takes the provider's slot from the item's second property, so the test follows the offset
    // the library declares.
    host.assignObjectField(pasteboardItem, item.members.properties.at(1).dataOffset, dataProvider);
    // Drops the calls made so far, so that the log holds just what the two Destructor calls do.
    // One unlock line for two calls shows that the second finds nothing left to give up.
    host.clearCalls();
    method<void(HostObject)>(item, 0)(pasteboardItem);
    method<void(HostObject)>(item, 0)(pasteboardItem);
    EXPECT_EQ(host.callsNamed("REALUnlockObject"),
              Lines{"REALUnlockObject(" + host.describe(dataProvider) + ")"})
        << "the item's Destructor gives up its provider once";
}

} // namespace
} // namespace zqvtest

namespace zqvtest {
namespace {

// A count of 0 gives true without reading memory, which lets the checks below pass where a layout
// has no gap.
bool zeroBytes(const void* start, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(start);
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

bool aligned16(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) % 16 == 0;
}

// Reads the records through the registered pointers instead of the snapshots, because alignment
// and padding bytes belong to the original memory. The plugin stays in scope while they are read.
TEST(ShippedRecords, SitOnSixteenByteBoundariesWithZeroPadding) {
    auto plugin = startShippedPlugin();
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    ASSERT_EQ(zqvhost::host().registered().size(), 3u);
    for (const zqvhost::RegisteredClass& registration : zqvhost::host().registered()) {
        const xojo::ClassDefinition& record = *registration.record;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        const std::string name = registration.snapshot.name;
        EXPECT_TRUE(aligned16(&record)) << name;
        // Skips the four bytes of version and checks up to name. With name at offset 8 that is
        // four bytes; with name at offset 4 it is none.
        EXPECT_TRUE(zeroBytes(bytes + 4, offsetof(xojo::ClassDefinition, name) - 4))
            << name << ": after version";
        EXPECT_TRUE(zeroBytes(bytes + offsetof(xojo::ClassDefinition, flags) + 4,
                              offsetof(xojo::ClassDefinition, sharedProperties) -
                                  offsetof(xojo::ClassDefinition, flags) - 4))
            << name << ": after flags";
        // Covers the tail between the end of the last field and the full size of the structure,
        // which can hold bytes that belong to no field.
        EXPECT_TRUE(zeroBytes(bytes + kClassDefinitionExtent,
                              sizeof(xojo::ClassDefinition) - kClassDefinitionExtent))
            << name << ": after the last field";
        // The tables have different element types, so each pointer is cast to a common one for the
        // loop. A null table is accepted, as a class need not have every kind of member.
        for (const void* table :
             {static_cast<const void*>(record.properties), static_cast<const void*>(record.methods),
              static_cast<const void*>(record.events),
              static_cast<const void*>(record.sharedMethods)}) {
            EXPECT_TRUE(table == nullptr || aligned16(table)) << name << ": table at " << table;
        }
        // The padding after each entry's flag word (none on 32-bit targets).
        constexpr std::size_t methodGap = offsetof(xojo::MethodDefinition, attributeCount) -
                                          offsetof(xojo::MethodDefinition, flags) - 4;
        // Bytes between the end of the four-byte flag word and the next field. Flags at 16 and
        // getter at 24 would give 24 - 16 - 4 = 4.
        constexpr std::size_t propertyGap = offsetof(xojo::PropertyDefinition, getter) -
                                            offsetof(xojo::PropertyDefinition, flags) - 4;
        for (std::size_t i = 0; i < record.methodCount; ++i) {
            // Adding 1 to the address of flags steps over the whole word, not one byte, and so
            // lands on the first padding byte.
            EXPECT_TRUE(zeroBytes(&record.methods[i].flags + 1, methodGap))
                << name << " method " << i;
        }
        for (std::size_t i = 0; i < record.sharedMethodCount; ++i) {
            EXPECT_TRUE(zeroBytes(&record.sharedMethods[i].flags + 1, methodGap))
                << name << " shared method " << i;
        }
        for (std::size_t i = 0; i < record.propertyCount; ++i) {
            EXPECT_TRUE(zeroBytes(&record.properties[i].flags + 1, propertyGap))
                << name << " property " << i;
        }
    }
    EXPECT_EQ(zqvhost::host().unreleased(), std::vector<std::string>{});
}

// Takes one entry point away from the host and expects the same classes in the same order as
// kClasses, since the two name lists are compared element by element.
TEST(ShippedRecords, AreRegisteredByAHostWithoutRegisterPluginVersion) {
    zqvhost::HostConfig config;
    config.missing.insert("RegisterPluginVersion");
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    std::vector<std::string> names;
    for (const zqvhost::RegisteredClass& registration : zqvhost::host().registered()) {
        names.push_back(registration.snapshot.name);
    }
    std::vector<std::string> expected;
    for (const ClassCase& row : kClasses) {
        expected.push_back(row.name);
    }
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace zqvtest
