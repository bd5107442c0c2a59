// The host reads a record's tables as far as a host does: a table past its
// limit or a null table with a count is reported and not followed. Each table
// that is not to be read holds a single entry, so reading it would be caught
// by the sanitizers.
#include "host/substitute_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

enum class Table { Methods, Constants, Properties, SharedMethods, Enums, Attributes };

struct WalkRow {
    const char* name;
    Table table;
    std::size_t count;
    bool present;      // a table is there (else the pointer is null)
    std::size_t read;  // entries the snapshot holds (or counts) afterwards
    const char* fault; // the one line it reports, or null
};

class RecordWalk : public testing::TestWithParam<WalkRow> {};

TEST_P(RecordWalk, FollowsOnlyWhatAHostReads) {
    const WalkRow& row = GetParam();
    // As long as the count where it is read, else one entry.
    const std::size_t entries = row.read == row.count && row.count != 0 ? row.count : 1;
    std::vector<MethodDefinition> methods(entries);
    std::vector<ConstantDefinition> constants(entries);
    std::vector<PropertyDefinition> properties(entries);
    std::vector<AttributeEntry> opaque(entries);
    ClassDefinition record{};
    record.version = kCurrentREALControlVersion;
    record.name = "WalkZQV";
    switch (row.table) {
    case Table::Methods:
        record.methods = row.present ? methods.data() : nullptr;
        record.methodCount = row.count;
        break;
    case Table::SharedMethods:
        record.sharedMethods = row.present ? methods.data() : nullptr;
        record.sharedMethodCount = row.count;
        break;
    case Table::Constants:
        record.constants = row.present ? constants.data() : nullptr;
        record.constantCount = row.count;
        break;
    case Table::Properties:
        record.properties = row.present ? properties.data() : nullptr;
        record.propertyCount = row.count;
        break;
    case Table::Enums:
        record.enums = row.present ? opaque.data() : nullptr;
        record.enumCount = row.count;
        break;
    case Table::Attributes:
        record.attributes = row.present ? opaque.data() : nullptr;
        record.attributeCount = row.count;
        break;
    }
    const zqvhost::ClassSnapshot snapshot = zqvhost::snapshotClass(record);
    const std::size_t read[] = {snapshot.members.methods.size(),
                                snapshot.members.constants.size(),
                                snapshot.members.properties.size(),
                                snapshot.members.sharedMethods.size(),
                                snapshot.enumCount,
                                snapshot.attributeCount};
    EXPECT_EQ(read[static_cast<std::size_t>(row.table)], row.read);
    const std::vector<std::string> expected =
        row.fault != nullptr ? std::vector<std::string>{row.fault} : std::vector<std::string>{};
    EXPECT_EQ(snapshot.members.recordFaults, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RecordWalk,
    testing::Values(
        WalkRow{"MethodsAtTheLimitAreReadWhole", Table::Methods, 1000, true, 1000, nullptr},
        WalkRow{"MethodsPastTheLimitAreNotRead", Table::Methods, 1001, true, 0,
                "Error: WalkZQV.methods: methodCount 1001 is past the host's limit of 1000; the "
                "table is not read"},
        WalkRow{"ConstantsHaveALimitOfTheirOwn", Table::Constants, 2000, true, 2000, nullptr},
        WalkRow{"ConstantsPastTheirLimitAreNotRead", Table::Constants, 2001, true, 0,
                "Error: WalkZQV.constants: constantCount 2001 is past the host's limit of 2000; "
                "the table is not read"},
        WalkRow{"ANullTableWithACountIsNotFollowed", Table::Properties, 2, false, 0,
                "Error: WalkZQV.properties is null with propertyCount 2; nothing is read"},
        WalkRow{"ANullTableWithoutACountIsNoFault", Table::Properties, 0, false, 0, nullptr},
        WalkRow{"ATableWithoutACountIsNotRead", Table::Methods, 0, true, 0, nullptr},
        WalkRow{"AnOpaqueTablePastTheLimitCountsNothing", Table::Enums, 1001, true, 0,
                "Error: WalkZQV.enums: enumCount 1001 is past the host's limit of 1000; the table "
                "is not read"},
        WalkRow{"ANullOpaqueTableWithACountCountsNothing", Table::Attributes, 3, false, 0,
                "Error: WalkZQV.attributes is null with attributeCount 3; nothing is read"},
        WalkRow{"AnOpaqueTableWithinTheLimitIsCounted", Table::Enums, 4, true, 4, nullptr}),
    [](const testing::TestParamInfo<WalkRow>& row) { return std::string(row.param.name); });

} // namespace
