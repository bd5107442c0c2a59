// Class records as the host reads them, and their registration.
#include "plugin_test.h"

#include "class_registration/registration.h"
#include "shell/plugin_state.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// Serves only as a code address to fill the tables. Its signature need not agree with the
// declarations beside it.
void member() {}

// A record with one entry in every table, all carrying the same flag word.
struct TestClass {
    // The arrays live in the same object as the record that points to them. A copied TestClass
    // would have a record still pointing into the original, so each test builds its own and keeps
    // it alive while the host's data is examined.
    ZQV_TABLE MethodDefinition methods[1];
    ZQV_TABLE MethodDefinition sharedMethods[1];
    ZQV_TABLE PropertyDefinition properties[1];
    ZQV_TABLE PropertyDefinition sharedProperties[1];
    ZQV_TABLE ConstantDefinition constants[1];
    ZQV_TABLE EventDefinition events[1];
    ClassDefinition record;

    // The flag word goes into the class and into the four method and property tables. The name may
    // be null, which one of the refusal cases relies on.
    explicit TestClass(std::uint32_t flags, const char* name = "TestClassZQV") {
        methods[0] = MethodDefinition{.function = codeAddress(member),
                                      .declaration = "go(x as integer) as integer",
                                      .flags = flags};
        sharedMethods[0] = MethodDefinition{
            .function = codeAddress(member), .declaration = "make as TestClassZQV", .flags = flags};
        properties[0] = PropertyDefinition{.name = "Handle",
                                           .type = "Integer",
                                           .flags = flags,
                                           .getter = StandardAccessor,
                                           .setter = StandardAccessor};
        sharedProperties[0] = PropertyDefinition{.name = "Shared",
                                                 .type = "Integer",
                                                 .flags = flags,
                                                 .getter = StandardAccessor,
                                                 .setter = StandardAccessor};
        // Constants and events get no flag word from the constructor's argument. Their reserved
        // pointers hold 0x308 and 0x40000 instead, the very patterns the rewrite looks for, so a
        // rewrite that strayed into these tables would change them and be noticed.
        constants[0] = ConstantDefinition{.declaration = "kAnswer = 42",
                                          .reserved1 = reinterpret_cast<void*>(0x308),
                                          .reserved2 = reinterpret_cast<void*>(0x40000)};
        events[0] =
            EventDefinition{.declaration = "Changed()", .reserved = reinterpret_cast<void*>(0x308)};
        // A dataSize of 8 is not a multiple of 16, so a record that has been adapted shows 16 and
        // an untouched one still shows 8. Several tests tell the two apart by this.
        record = ClassDefinition{.version = kCurrentREALControlVersion,
                                 .name = name,
                                 .dataSize = 8,
                                 .constructor = codeAddress(member),
                                 .destructor = codeAddress(member),
                                 .properties = properties,
                                 .propertyCount = 1,
                                 .methods = methods,
                                 .methodCount = 1,
                                 .events = events,
                                 .eventCount = 1,
                                 .constants = constants,
                                 .constantCount = 1,
                                 .flags = flags,
                                 .sharedProperties = sharedProperties,
                                 .sharedPropertyCount = 1,
                                 .sharedMethods = sharedMethods,
                                 .sharedMethodCount = 1};
    }
};

class Registration : public PluginTest {
  protected:
    // The version must be in the configuration before startPlugin runs, since start-up settles the
    // interface level from it. Handing the same configuration back to reset keeps the version and
    // the set of missing functions while the recorded calls are dropped.
    void start(double version) {
        host().config().version = version;
        startPlugin();
        // Each case looks only at what it registers itself, not at the
        // plug-in's own classes that start-up registered.
        host().reset(host().config());
    }
};

// Reads the fields back from raw bytes at fixed offsets, so a field that is added, removed or
// moved is caught even though code using the field names would still compile. atWidth takes the
// offset for 64-bit targets first and the one for 32-bit targets second.
TEST(ClassRecordLayout, FieldsSitWhereTheHostReadsThem) {
    // The fields not named here are value-initialised. The object is static because the checks
    // below also read bytes between and after the fields, and the language promises nothing about
    // padding in an automatic object.
    static ClassDefinition record{.version = kCurrentREALControlVersion,
                                  .name = "N",
                                  .dataSize = 24,
                                  .flags = 0x308,
                                  .enumCount = 3};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    const char* name = nullptr;
    // memcpy copies the bytes without forming a pointer to a type at a computed address, which
    // keeps the read free of alignment and aliasing trouble.
    std::memcpy(&name, bytes + atWidth(8, 4), sizeof name);
    std::size_t dataSize = 0;
    std::memcpy(&dataSize, bytes + atWidth(24, 12), sizeof dataSize);
    std::uint32_t flags = 0;
    std::memcpy(&flags, bytes + atWidth(160, 80), sizeof flags);
    std::size_t enumCount = 0;
    std::memcpy(&enumCount, bytes + atWidth(224, 112), sizeof enumCount);
    // Both sides are plain character pointers, so this compares addresses and not the text.
    EXPECT_EQ(name, record.name);
    EXPECT_EQ(dataSize, 24u);
    EXPECT_EQ(flags, 0x308u);
    EXPECT_EQ(enumCount, 3u);
    // With 8-byte pointers, the 32-bit fields at offsets 0 and 160 are each followed by a gap of 4
    // bytes, hence the starting points 4 and 164. The check does not apply to 32-bit targets.
    if (sizeof(void*) == 8) {
        for (std::size_t offset : {4u, 164u}) {
            // The OR of the four bytes is 0 only if every one of them is 0.
            EXPECT_EQ(bytes[offset] | bytes[offset + 1] | bytes[offset + 2] | bytes[offset + 3], 0)
                << "the 4 bytes after the 32-bit field at " << offset - 4 << " are zero";
        }
    }
    // Covers the tail from the end of the last field to the full size of the type. If the two are
    // equal, the loop runs zero times.
    for (std::size_t offset = kClassDefinitionExtent; offset < sizeof record; ++offset) {
        EXPECT_EQ(bytes[offset], 0) << "byte " << offset << " after the last field";
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&record) % 16, 0u);
}

// One word is put into the class and the flagged tables, and the same expected word must come out
// of each of them for the given host version.
struct FlagCase {
    const char* description;
    std::uint32_t flags;
    double version;
    std::uint32_t expected;
};

class FlagRewrite : public Registration, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagRewrite, ReachesTheHostAdaptedInEveryFlaggedTable) {
    const FlagCase& row = GetParam();
    start(row.version);
    TestClass test(row.flags);
    // Adapts the record and its tables in place before handing them to the host. That is why the
    // flags are read from the host's snapshot, while constants and events are checked in the
    // test's own arrays.
    registerClass(&test.record);
    ASSERT_EQ(host().registered().size(), 1u) << row.description;
    const zqvhost::ClassSnapshot& seen = host().registered()[0].snapshot;
    EXPECT_EQ(seen.flags, row.expected) << row.description << ": class";
    EXPECT_EQ(seen.members.methods.at(0).flags, row.expected) << row.description << ": method";
    EXPECT_EQ(seen.members.sharedMethods.at(0).flags, row.expected)
        << row.description << ": shared method";
    EXPECT_EQ(seen.members.properties.at(0).flags, row.expected) << row.description << ": property";
    EXPECT_EQ(seen.members.sharedProperties.at(0).flags, row.expected)
        << row.description << ": shared property";
    // Whatever the version and the flag word of the row, the reserved values must come through
    // untouched.
    EXPECT_EQ(test.constants[0].reserved1, reinterpret_cast<void*>(0x308)) << row.description;
    EXPECT_EQ(test.constants[0].reserved2, reinterpret_cast<void*>(0x40000)) << row.description;
    EXPECT_EQ(test.events[0].reserved, reinterpret_cast<void*>(0x308)) << row.description;
}

// The rows show two steps. Bit 0x40000 is removed and, for 2010.029 but not for 2010.02, replaced
// by 0x4. Then, before 2020.02, a word with 0x8, 0x100 and 0x200 set and 0x400 clear loses those
// three bits and gains 0x4. So 0x388 becomes 0x80 plus 0x4, which is 0x84. From 2020.02 the second
// step is left out: 0x40308 turns into 0x308 plus 0x4, which is 0x30c.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagRewrite,
    ::testing::Values(FlagCase{"0x308 before 2020.02 becomes console-safe", 0x308, 2019.0, 0x4},
                      FlagCase{"0x388 before 2020.02 keeps 0x80", 0x388, 2019.0, 0x84},
                      FlagCase{"0x30a before 2020.02 keeps 0x2", 0x30a, 2019.0, 0x6},
                      FlagCase{"0x308 just below 2020.02", 0x308, 2020.0199, 0x4},
                      FlagCase{"0x308 from 2020.02 unchanged", 0x308, 2020.02, 0x308},
                      FlagCase{"0x388 from 2020.02 unchanged", 0x388, 2020.02, 0x388},
                      FlagCase{"0x30a from 2020.02 unchanged", 0x30a, 2023.0, 0x30a},
                      FlagCase{"0x40000 with 2010.029 becomes 0x4", 0x40000, 2010.029, 0x4},
                      FlagCase{"0x40000 with 2010.02 becomes 0", 0x40000, 2010.02, 0x0},
                      FlagCase{"0x40000 with 0.0 becomes 0", 0x40000, 0.0, 0x0},
                      FlagCase{"0x308|0x40000 at 0.0", 0x40308, 0.0, 0x4},
                      FlagCase{"0x308|0x40000 just below 2020.02", 0x40308, 2020.0199, 0x4},
                      FlagCase{"0x308|0x40000 from 2020.02", 0x40308, 2020.02, 0x30c},
                      FlagCase{"0x308 at 0.0", 0x308, 0.0, 0x4},
                      FlagCase{"0x400 set leaves the word alone", 0x708, 2019.0, 0x708},
                      FlagCase{"0x8 missing leaves the word alone", 0x300, 2019.0, 0x300},
                      FlagCase{"0x100 missing leaves the word alone", 0x208, 2019.0, 0x208},
                      FlagCase{"0x200 missing leaves the word alone", 0x108, 2019.0, 0x108},
                      FlagCase{"other bits pass with the rewrite", 0x80001308, 2019.0, 0x80001004},
                      FlagCase{"other bits pass unchanged", 0x80001002, 2019.0, 0x80001002}),
    rowName<FlagCase>);

// The size written in the table and the size the host must see after registration.
struct PaddingCase {
    std::size_t dataSize;
    std::size_t expected;
};

std::string describe(const PaddingCase& row) {
    return "dataSize " + std::to_string(row.dataSize) + " becomes " + std::to_string(row.expected);
}

class DataSizePadding : public Registration, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(DataSizePadding, RoundsUpToSixteen) {
    start(2021.0);
    TestClass test(0x308);
    // Replaces the 8 that TestClass sets, and has to come before registerClass, which rounds the
    // value in the record itself.
    test.record.dataSize = GetParam().dataSize;
    test.properties[0].dataOffset = 0;
    registerClass(&test.record);
    ASSERT_EQ(host().registered().size(), 1u);
    EXPECT_EQ(host().registered()[0].snapshot.dataSize, GetParam().expected)
        << "dataSize " << GetParam().dataSize;
}

// Rounding goes up to the next multiple of 16 and leaves exact multiples alone: 0 stays 0 and 16
// stays 16, while 17 and 31 both give 32 and 33 gives 48. The rows sit on either side of the
// boundaries, where an error of one would show.
INSTANTIATE_TEST_SUITE_P(Table, DataSizePadding,
                         ::testing::Values(PaddingCase{0, 0}, PaddingCase{8, 16},
                                           PaddingCase{16, 16}, PaddingCase{17, 32},
                                           PaddingCase{31, 32}, PaddingCase{33, 48}),
                         rowName<PaddingCase>);

// The version the host reports, the version already written in the table, and the one the host
// must find in the record.
struct StampCase {
    double hostVersion;
    std::uint32_t tableVersion;
    std::uint32_t expected;
};

std::string describe(const StampCase& row) {
    std::ostringstream text;
    text << "a " << row.hostVersion << " host stamps table version " << row.tableVersion << " with "
         << row.expected;
    return text.str();
}

class VersionStamp : public Registration, public ::testing::WithParamInterface<StampCase> {};

// The level follows from the host's version alone. Whatever the table says is overwritten, be it
// too low, too high or already current.
TEST_P(VersionStamp, IsTheNegotiatedLevelWhateverTheTableHeld) {
    const StampCase& row = GetParam();
    start(row.hostVersion);
    TestClass test(0x308);
    test.record.version = row.tableVersion;
    registerClass(&test.record);
    ASSERT_EQ(host().registered().size(), 1u);
    EXPECT_EQ(host().registered()[0].snapshot.version, row.expected) << describe(row);
    // Reads the captured output and drops it, as this case makes no demand on what start-up may
    // have written.
    static_cast<void>(lines());
}

// A table holding 0 is raised to 13 for a 2024.0 host, and one holding 99 is brought down to 10
// for a 2012.5 host. The pair 2013.04 and 2013.03 marks the step from 13 to 12, and a host version
// of 0.0 still gets level 9.
INSTANTIATE_TEST_SUITE_P(Table, VersionStamp,
                         ::testing::Values(StampCase{2013.04, kCurrentREALControlVersion, 13},
                                           StampCase{2024.0, 0, 13},
                                           StampCase{2013.03, kCurrentREALControlVersion, 12},
                                           StampCase{2012.5, 99, 10},
                                           StampCase{0.0, kCurrentREALControlVersion, 9}),
                         rowName<StampCase>);

// A null record is reported before anything is read from it. The empty call list shows that the
// host was not involved, not merely that no class was recorded.
TEST_F(Registration, NullRecordIsReportedAndNothingRegistered) {
    start(2021.0);
    registerClass(nullptr);
    EXPECT_EQ(lines(), Lines{"Error: A class registered is nil."});
    EXPECT_EQ(host().calls(), Lines{});
}

TEST_F(Registration, RegistrationBeforeThePartIsInitialisedIsRefused) {
    // Without a resolver, start-up cannot initialise the part, and registerClass must then refuse.
    // The reset that follows clears what this call may have left in the host's records, so the
    // later check sees registrations alone.
    REALPluginMain(nullptr);
    host().reset();
    TestClass test(0x308);
    registerClass(&test.record);
    // The refusal message prints the class name, so a record without one is tried as well; it has
    // to appear as "(null)".
    TestClass unnamed(0x308, nullptr);
    registerClass(&unnamed.record);
    EXPECT_EQ(lines(), (Lines{"Error: gpartname is nil!? TestClassZQV",
                              "Error: gpartname is nil!? (null)"}));
    EXPECT_EQ(host().calls(), Lines{});
    // The refusal comes before any adaptation: dataSize is still 8 where an adapted record would
    // have 16, and the flags are still the original word.
    EXPECT_EQ(test.record.flags, 0x308u) << "the record is left as the table holds it";
    EXPECT_EQ(test.record.dataSize, 8u);
    EXPECT_EQ(test.record.version, static_cast<std::uint32_t>(kCurrentREALControlVersion));
}

// Two records with different flags make a mix-up of order or content visible. The host receives a
// pointer to the caller's record, so the record must outlive the registration.
TEST_F(Registration, RecordsReachTheHostInCallOrderAsTheyAreAtThatMoment) {
    start(2019.0);
    TestClass first(0x308, "FirstZQV");
    TestClass second(0x30a, "SecondZQV");
    registerClass(&first.record);
    registerClass(&second.record);
    EXPECT_EQ(host().calls(),
              (Lines{"PluginRegisterClass(\"FirstZQV\")", "PluginRegisterClass(\"SecondZQV\")"}));
    ASSERT_EQ(host().registered().size(), 2u);
    EXPECT_EQ(host().registered()[0].record, hostRecord(&first.record))
        << "the host gets the record itself";
    // These bytes were captured by the host during the call, unlike the record, which the test
    // could read only afterwards. They prove that version, size and flags were already adapted
    // when the host looked.
    const std::vector<unsigned char>& bytes = host().registered()[1].snapshot.recordBytes;
    ASSERT_EQ(bytes.size(), sizeof(ClassDefinition));
    std::uint32_t version = 0;
    std::memcpy(&version, bytes.data(), sizeof version);
    std::size_t dataSize = 0;
    std::memcpy(&dataSize, bytes.data() + offsetof(ClassDefinition, dataSize), sizeof dataSize);
    std::uint32_t flags = 0;
    std::memcpy(&flags, bytes.data() + offsetof(ClassDefinition, flags), sizeof flags);
    EXPECT_EQ(version, static_cast<std::uint32_t>(kTopInterfaceLevel))
        << "2019.0 negotiates the top level";
    EXPECT_EQ(dataSize, 16u);
    // The second record started with 0x30a. At 2019.0 the 0x308 bits go, 0x2 stays and 0x4 is
    // added, which gives 0x6.
    EXPECT_EQ(flags, 0x6u);
}

TEST_F(Registration, HostWithoutPluginRegisterClassReceivesNothing) {
    // Has to be set before start, so that the function is already missing when the plug-in asks
    // the resolver for it.
    host().config().missing.insert("PluginRegisterClass");
    start(2021.0);
    TestClass test(0x308);
    registerClass(&test.record);
    EXPECT_EQ(host().registered().size(), 0u);
    // The record is adapted without regard to whether the host function was found: 8 has become 16
    // although no call followed. The absence is passed over without a line of output.
    EXPECT_EQ(test.record.dataSize, 16u) << "the record is still adapted";
    EXPECT_EQ(lines(), Lines{});
}

// The table pointers are null while the counts say 1000. The pointer decides, not the count; a
// loop that trusted the count would read through a null pointer.
TEST_F(Registration, NullTablesAreSkippedWhateverTheirCounts) {
    start(2019.0);
    ClassDefinition record{.version = kCurrentREALControlVersion,
                           .name = "HollowZQV",
                           .dataSize = 0,
                           .propertyCount = 1000,
                           .methodCount = 1000,
                           .flags = 0x308,
                           .sharedPropertyCount = 1000,
                           .sharedMethodCount = 1000};
    registerClass(&record);
    ASSERT_EQ(host().registered().size(), 1u);
    // Skipping the tables must not skip the class's own flags: 0x308 still becomes 0x4 for a
    // 2019.0 host.
    EXPECT_EQ(host().registered()[0].snapshot.flags, 0x4u);
    static_cast<void>(lines());
}

TEST_F(Registration, EveryEntryOfALongTableIsRewritten) {
    start(2019.0);
    // The record gets a bare pointer to the vector's storage, so the vector must not grow or be
    // destroyed while the record is in use.
    std::vector<MethodDefinition> methods(
        1000,
        MethodDefinition{.function = codeAddress(member), .declaration = "m", .flags = 0x388});
    ClassDefinition record{.version = kCurrentREALControlVersion,
                           .name = "LongZQV",
                           .methods = methods.data(),
                           .methodCount = methods.size(),
                           .flags = 0x308};
    registerClass(&record);
    // Looks at the table itself, since the rewrite happens in place. Each 0x388 must have become
    // 0x84, and the first entry that has not ends the test, which avoids up to a thousand repeated
    // failures.
    for (std::size_t i = 0; i < methods.size(); ++i) {
        ASSERT_EQ(methods[i].flags, 0x84u) << "method " << i;
    }
    static_cast<void>(lines());
}

} // namespace
} // namespace zqvtest
