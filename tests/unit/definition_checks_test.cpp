// The definition checks run by registerClass: each fault in a class record
// gives its lines, and the record is still handed to the host.
#include "plugin_test.h"

#include "classes/plugin_classes.h"

#include "class_registration/debugging_property.h"
#include "class_registration/registration.h"
#include "shell/diagnostics.h"
#include "shell/plugin_state.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// Breaks a valid class record in one place at a time and compares the log lines that registerClass
// writes. SampleClass owns the tables and the record pointing into them; a row's function changes
// them, and registerSample starts the plug-in, registers the record and returns just the lines
// written by that registration. The comparison covers the whole list, so a missing, extra or
// reordered line fails. Further tests cover the class-name suffix, the adaptation of a faulty
// record, registration before start-up and the Debugging property.
void doNothing() {}

// Builds an entry that passes the method checks as it stands: it has a function, a declaration and
// no attributes, with a count of 0 to match. The declaration pointer is stored as given, so the
// text must outlive the record; the callers pass literals.
MethodDefinition method(const char* declaration) {
    return MethodDefinition{.function = codeAddress(&doNothing),
                            .assignFunction = nullptr,
                            .declaration = declaration,
                            .flags = kDefaultMemberFlags,
                            .attributeCount = 0,
                            .attributes = nullptr};
}

// The type is fixed to Integer, and editor, enumeration and attributes stay empty so that the
// property checks find nothing. The data offset matters only when an accessor is StandardAccessor;
// for computed properties the callers can pass any number.
PropertyDefinition property(const char* name, CodeAddress getter, CodeAddress setter,
                            std::size_t dataOffset) {
    return PropertyDefinition{.auxText = nullptr,
                              .name = name,
                              .type = "Integer",
                              .flags = kDefaultMemberFlags,
                              .getter = getter,
                              .setter = setter,
                              .dataOffset = dataOffset,
                              .editor = nullptr,
                              .enumCount = 0,
                              .enumEntries = nullptr,
                              .attributeCount = 0,
                              .attributes = nullptr};
}

// A valid class record with one entry in every table it checks, which a case
// then breaks in one place. The record points into this object.
struct SampleClass {
    // Attributes of the class itself. Lines about them have an empty member part, hence the
    // leading dot in ".Sample has an attribute without name!".
    std::vector<AttributeEntry> classAttributes{{"Description", "A sample class"}};
    std::vector<MethodDefinition> methods{method("run()")};
    // A stored Integer at the start of 8 bytes of instance data.
    std::vector<PropertyDefinition> properties{
        property("count", StandardAccessor, StandardAccessor, 0)};
    // The declaration carries the value too, and the lines print it whole, as in "Sample.kLimit =
    // 3".
    std::vector<ConstantDefinition> constants{{"kLimit = 3", nullptr, nullptr, 0, nullptr}};
    std::vector<EventDefinition> events{{"Changed()", nullptr, 0, nullptr}};
    std::vector<MethodDefinition> sharedMethods{method("Create() as Sample")};
    // Uses real accessors, so this entry doesn't count as stored and its offset has no meaning.
    std::vector<PropertyDefinition> sharedProperties{
        property("Limit", codeAddress(&doNothing), codeAddress(&doNothing), 0)};
    // Attributes a case hands to a member.
    std::vector<AttributeEntry> memberAttributes{{"Hidden", ""}};
    // Storage for tables whose entries the checks never read.
    alignas(16) unsigned char opaque[16] = {};
    // Value-initialized, so fields that neither the constructor nor link() sets keep their
    // defaults. Delegates, enumerations and event instances are among them; a case fills these in
    // itself.
    ClassDefinition record{};

    // Sets what the class-level checks look at and links the tables last. The data size of 8 holds
    // the one stored property at offset 0, so the untouched record gives no line.
    SampleClass() {
        record.version = kCurrentREALControlVersion;
        record.name = "Sample";
        record.dataSize = 8;
        record.constructor = codeAddress(&doNothing);
        record.destructor = codeAddress(&doNothing);
        record.flags = kDefaultMemberFlags;
        link();
    }
    // A copied record would still point into the tables of the object it was copied from, so
    // copying is ruled out.
    SampleClass(const SampleClass&) = delete;
    SampleClass& operator=(const SampleClass&) = delete;

    // Points the record at the tables, for their full size.
    void link() {
        // Has to run again after a table grows, because the vector may have moved its entries and
        // its size has changed. It overwrites pointer and count of all seven tables, so a case
        // that breaks one of these fields must do so after the last call.
        record.attributes = classAttributes.data();
        record.attributeCount = classAttributes.size();
        record.methods = methods.data();
        record.methodCount = methods.size();
        record.properties = properties.data();
        record.propertyCount = properties.size();
        record.constants = constants.data();
        record.constantCount = constants.size();
        record.events = events.data();
        record.eventCount = events.size();
        record.sharedMethods = sharedMethods.data();
        record.sharedMethodCount = sharedMethods.size();
        record.sharedProperties = sharedProperties.data();
        record.sharedPropertyCount = sharedProperties.size();
    }

    // Gives a table `count` copies of its first entry.
    template <typename Entry> void grow(std::vector<Entry>& table, std::size_t count) {
        // The table must hold an entry, since front() supplies the value to copy, and must be one
        // that link() knows. Entries changed in place afterwards need no second link().
        table.resize(count, table.front());
        link();
    }

    // Takes the member's two fields by reference, so one function serves methods, properties,
    // constants and events. Call it after the last change to the size of memberAttributes; a later
    // resize could leave the member with an old address and count.
    void giveAttributes(std::size_t& count, AttributeEntry*& attributes) {
        count = memberAttributes.size();
        attributes = memberAttributes.data();
    }

    // A non-null address for tables that the checks only count. It has 16 bytes behind it, so it
    // suits no table whose entries are read.
    void* somewhere() { return opaque; }
};

// A 64-bit value in a size field; 32-bit targets keep its low 32 bits, which
// the checks read in either case.
constexpr std::size_t wide(std::uint64_t value) {
    return static_cast<std::size_t>(value);
}

// breakRecord is a plain function pointer, so a row's lambda can't capture anything and reaches
// all it needs through the sample. It runs before the plug-in is started.
struct CheckCase {
    const char* description;
    void (*breakRecord)(SampleClass& sample);
    // The complete output in order; an empty list demands that the registration writes nothing.
    Lines expected;
};

class RegistrationChecks : public PluginTest {
  protected:
    // Starts the plug-in (the product, or another), registers the sample after `breakRecord`, and
    // returns the lines the registration wrote.
    Lines registerSample(SampleClass& sample,
                         const PluginDescription& plugin = kPluginDescription) {
        ::startPlugin(&zqvhost::SubstituteHost::resolve, plugin);
        // Counted after start-up, so lines that startPlugin may have written don't end up in the
        // result.
        const std::size_t linesBefore = lines().size();
        const std::size_t registeredBefore = host().registered().size();
        registerClass(&sample.record);
        EXPECT_EQ(host().registered().size(), registeredBefore + 1)
            << "the record reaches the host whatever the checks found";
        // The expectation above doesn't stop the test, so this guard keeps back() from being
        // called on an empty list when nothing was registered.
        if (host().registered().size() > registeredBefore) {
            EXPECT_EQ(host().registered().back().record, hostRecord(&sample.record));
        }
        // One copy supplies both iterators; two separate calls could return iterators of different
        // vectors.
        const Lines all = lines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end());
    }
};

// PluginTest is already a fixture, so the parameter comes in through WithParamInterface and not
// through TestWithParam, which would bring a second Test base.
class DefinitionChecks : public RegistrationChecks,
                         public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DefinitionChecks, ReportsEachFaultAndStillRegisters) {
    const CheckCase& row = GetParam();
    auto sample = std::make_unique<SampleClass>();
    row.breakRecord(*sample);
    EXPECT_EQ(registerSample(*sample), row.expected) << row.description;
}

// Shorthands for the rows.
constexpr const char* kConsoleSafeMethod =
    "ZQV Debug: Console-safe method in console-unsafe class:  Sample, ";
// Ends with a comma and a blank because line() adds the member's text directly. The two blanks
// after the colon belong to the expected output.
constexpr const char* kConsoleSafeSharedMethod =
    "ZQV Debug: Console-safe shared method in console-unsafe class:  Sample, ";
constexpr const char* kConsoleSafeProperty =
    "ZQV Debug: Console-safe property in console-unsafe class:  Sample, ";
constexpr const char* kConsoleSafeSharedProperty =
    "ZQV Debug: Console-safe shared property in console-unsafe class:  Sample, ";

// Two character pointers can't be added, so the first becomes a string. With kConsoleSafeMethod
// and "run()" the result ends in "Sample, run()".
std::string line(const char* start, const char* rest) {
    return std::string(start) + rest;
}

// Faults in the record's own fields and counts. The upper limits come in pairs that fix the
// boundary: 1000 methods pass and 1001 don't, 2000 constants pass and 2001 don't. A table that is
// null with a count, or present with a count of 0, is a fault as well. Counts print as signed
// 32-bit numbers, so 0x100000003 gives 3.
const CheckCase kClassLevelCases[] = {
    {"a valid record gives no line", [](SampleClass&) {}, {}},
    {"version 14 is reported with 14 and 15",
     [](SampleClass& s) { s.record.version = 14; },
     {"Error: The class Sample has the wrong kCurrentREALControlVersion: 14 vs. 15"}},
    {"a version with the top bit set prints as a negative number",
     [](SampleClass& s) { s.record.version = 0xFFFFFFFF; },
     {"Error: The class Sample has the wrong kCurrentREALControlVersion: -1 vs. 15"}},
    {"a per-cent sign in the class name is printed literally",
     [](SampleClass& s) {
         // The name holds format specifiers, and the expected line shows them unchanged: the name
         // must reach the output as data, not as part of a format.
         s.record.name = "Sample%s%d";
         // The wrong version is there only to produce a line in which the name is printed.
         s.record.version = 14;
     },
     {"Error: The class Sample%s%d has the wrong kCurrentREALControlVersion: 14 vs. 15"}},
    {"a class without name is reported and the checks go on",
     [](SampleClass& s) {
         s.record.name = nullptr;
         // A second fault after the missing name shows that the checks continue and how they print
         // the name from then on, as "(null)".
         s.record.forSystemUse = 1;
     },
     {"Error: A class without name.",
      "Error: The class (null) has the wrong forSystemUse value: 1"}},
    {"forSystemUse 1",
     [](SampleClass& s) { s.record.forSystemUse = 1; },
     {"Error: The class Sample has the wrong forSystemUse value: 1"}},
    {"forSystemUse prints its low 32 bits",
     [](SampleClass& s) { s.record.forSystemUse = wide(0x100000002); },
     {"Error: The class Sample has the wrong forSystemUse value: 2"}},
    {"a null property table with one entry counted",
     [](SampleClass& s) { s.record.properties = nullptr; },
     {"Error: The class Sample has the wrong propertyCount value: 1"}},
    {"a property table with a count of 0 is reported and not walked",
     [](SampleClass& s) {
         s.record.propertyCount = 0;
         // This would give a "nil name" line if the table were walked. Only the count line is
         // expected, so a count of 0 has to stop the walk.
         s.properties[0].name = nullptr;
     },
     {"Error: The class Sample has the wrong propertyCount value: 0"}},
    {"a null method table with a count costs two lines",
     [](SampleClass& s) {
         s.record.methods = nullptr;
         // With a count of 2 just one entry line is expected: a null table is reported at index 0
         // and the walk ends there.
         s.record.methodCount = 2;
     },
     {"Error: The class Sample has the wrong methodCount value: 2",
      "Error: method Sample.0 is NULL."}},
    {"1000 methods are allowed", [](SampleClass& s) { s.grow(s.methods, 1000); }, {}},
    {"1001 methods are reported and every one is walked",
     [](SampleClass& s) {
         s.grow(s.methods, 1001);
         // Index 1000 is the last of the 1001 entries. Its line proves that a count over the limit
         // is reported without cutting the walk short.
         s.methods[1000].declaration = nullptr;
     },
     {"Error: The class Sample has the wrong methodCount value: 1001",
      "Error: The method Sample.1000 has nil declaration."}},
    {"a null event table with one entry counted",
     [](SampleClass& s) { s.record.events = nullptr; },
     {"Error: The class Sample has the wrong eventCount value: 1"}},
    {"an event table with a count of 0",
     [](SampleClass& s) { s.record.eventCount = 0; },
     {"Error: The class Sample has the wrong eventCount value: 0"}},
    {"1001 event instances are reported without reading them",
     [](SampleClass& s) {
         // The address has only 16 bytes behind it, so a check that read 1001 entries from it
         // would run far outside the array.
         s.record.eventInstances = s.somewhere();
         s.record.eventInstanceCount = 1001;
     },
     {"Error: The class Sample has the wrong eventInstanceCount value: 1001"}},
    {"a null constant table with a count costs two lines",
     [](SampleClass& s) {
         s.record.constants = nullptr;
         // Three constants are counted but only index 0 is reported, the same pattern as for the
         // methods.
         s.record.constantCount = 3;
     },
     {"Error: The class Sample has the wrong constantCount value: 3",
      "Error: Constant Sample.0 is NULL."}},
    {"1500 constants are allowed", [](SampleClass& s) { s.grow(s.constants, 1500); }, {}},
    {"2000 constants are allowed", [](SampleClass& s) { s.grow(s.constants, 2000); }, {}},
    {"2001 constants are reported",
     [](SampleClass& s) { s.grow(s.constants, 2001); },
     {"Error: The class Sample has the wrong constantCount value: 2001"}},
    {"a null shared property table with one entry counted",
     [](SampleClass& s) { s.record.sharedProperties = nullptr; },
     {"Error: The class Sample has the wrong sharedPropertyCounttionCount value: 1"}},
    {"a null shared method table with a count costs two lines",
     [](SampleClass& s) { s.record.sharedMethods = nullptr; },
     {"Error: The class Sample has the wrong sharedMethodCount value: 1",
      "Error: method Sample.0 is NULL."}},
    {"a null class attribute table with a count costs two lines",
     [](SampleClass& s) { s.record.attributes = nullptr; },
     {"Error: The class Sample has the wrong attributeCount value: 1",
      "Error: The class extension Sample has wrong attributes: 1"}},
    {"a class attribute table with a count of 0 costs two lines, both printing 0",
     [](SampleClass& s) { s.record.attributeCount = 0; },
     {"Error: The class Sample has the wrong attributeCount value: 0",
      "Error: The class extension Sample has wrong attributes: 0"}},
    {"a delegate count with all bits set compares as unsigned and prints -1",
     [](SampleClass& s) {
         s.record.delegates = s.somewhere();
         // Compared as a signed number this would be -1 and slip under the limit. The expected
         // line demands an unsigned comparison, while the printed value is still the signed -1.
         s.record.delegateCount = ~std::size_t{0};
     },
     {"Error: The class Sample has the wrong delegateCount value: -1"}},
    {"one delegate is allowed",
     [](SampleClass& s) {
         // A non-null table with a matching small count gives no line; together with the row
         // before, it shows that the count and not the table was at fault.
         s.record.delegates = s.somewhere();
         s.record.delegateCount = 1;
     },
     {}},
    {"a null enumeration table prints the count's low 32 bits",
     [](SampleClass& s) { s.record.enumCount = wide(0x100000003); },
     {"Error: The class Sample has the wrong enumCount value: 3"}},
    {"1000 enumerations are allowed",
     [](SampleClass& s) {
         s.record.enums = s.somewhere();
         // Exactly at the limit, so it must pass.
         s.record.enumCount = 1000;
     },
     {}},
    {"a subclass of a ZQV class with its own data",
     [](SampleClass& s) { s.record.superclassName = "BaseZQV"; },
     {"Warning: The subclass Sample of BaseZQV has data size: 8"}},
    {"a superclass containing zqv in lower case is no ZQV class",
     [](SampleClass& s) { s.record.superclassName = "Basezqv"; },
     {}},
    {"a subclass of a ZQV class without data",
     [](SampleClass& s) {
         // Only the missing data may silence the warning here, so the superclass is the same as in
         // the row that expects it.
         s.record.superclassName = "BaseZQV";
         s.record.dataSize = 0;
         // The stored property has to go together with the data: at offset 0 in 0 bytes it would
         // give an offset line. Null table and zero count agree with each other, so they cause no
         // line either.
         s.record.properties = nullptr;
         s.record.propertyCount = 0;
     },
     {}},
    {"a class attribute without name has a dot in front of the class name",
     [](SampleClass& s) {
         s.classAttributes.push_back({nullptr, "value"});
         // push_back may move the entries and the record still counts one attribute; without
         // relinking, the new entry at index 1 would not be seen.
         s.link();
     },
     {"Error: .Sample has an attribute without name! Index: 1"}},
    {"a class attribute without value",
     [](SampleClass& s) { s.classAttributes[0].value = nullptr; },
     {"Error: .Sample has an attribute without value! Name: Description Index: 0"}},
    {"a class attribute without name or value",
     [](SampleClass& s) {
         // Both lines are expected from one entry: the missing name doesn't end its check, and the
         // second line prints the name as "(null)".
         s.classAttributes[0] = {nullptr, nullptr};
     },
     {"Error: .Sample has an attribute without name! Index: 0",
      "Error: .Sample has an attribute without value! Name: (null) Index: 0"}},
};

// Several tables run through the same TEST_P; the prefix keeps their test names apart.
INSTANTIATE_TEST_SUITE_P(ClassLevel, DefinitionChecks, ::testing::ValuesIn(kClassLevelCases),
                         rowName<CheckCase>);

// The subclass check looks for the class-name suffix of the plug-in started.
constexpr PluginDescription kKitPlugin{.partName = "Kit", .classNameSuffix = "Kit"};
// Leaves classNameSuffix at its default, which must turn the subclass check off and not make it
// match each superclass name.
constexpr PluginDescription kPluginWithoutSuffix{.partName = "Plain"};

// Varies the started plug-in and the superclass name. The plug-in pointer is dereferenced by the
// test, so it must not be null.
struct SuffixCase {
    const char* description;
    const PluginDescription* plugin;
    const char* superclass;
    Lines expected;
};

// The sample keeps its 8 bytes of data in all rows, so the suffix alone decides about the warning.
// "BaseZQV" warns under the product and is silent under the Kit plug-in.
const SuffixCase kSuffixCases[] = {
    {"a subclass of a class of a plug-in whose suffix is Kit",
     &kKitPlugin,
     "BaseKit",
     {"Warning: The subclass Sample of BaseKit has data size: 8"}},
    {"a ZQV superclass is no class of a plug-in whose suffix is Kit", &kKitPlugin, "BaseZQV", {}},
    {"a plug-in without a class-name suffix has no subclass check",
     &kPluginWithoutSuffix,
     "BaseZQV",
     {}},
    {"the product's suffix is ZQV",
     &kPluginDescription,
     "BaseZQV",
     {"Warning: The subclass Sample of BaseZQV has data size: 8"}},
};

class SubclassCheck : public RegistrationChecks,
                      public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(SubclassCheck, LooksForThePluginsSuffix) {
    const SuffixCase& row = GetParam();
    auto sample = std::make_unique<SampleClass>();
    // The only change to the valid record. It has to be made before registerSample, which starts
    // the plug-in and registers in one go.
    sample->record.superclassName = row.superclass;
    EXPECT_EQ(registerSample(*sample, *row.plugin), row.expected) << row.description;
}

INSTANTIATE_TEST_SUITE_P(Plugins, SubclassCheck, ::testing::ValuesIn(kSuffixCases),
                         rowName<SuffixCase>);

// Faults inside the table entries. A member whose text is missing is named by its index, as in
// "Sample.0", and otherwise by its declaration or name. A missing property type is the exception:
// it prints the index although the name is there. A non-null pointer with a count of 0 is a fault,
// as is a count without a pointer.
const CheckCase kTableCases[] = {
    {"a method without declaration",
     [](SampleClass& s) { s.methods[0].declaration = nullptr; },
     {"Error: The method Sample.0 has nil declaration."}},
    {"a method without function",
     [](SampleClass& s) { s.methods[0].function = nullptr; },
     {"Error: The method Sample.run() has nil function."}},
    {"a method with an attribute count and no attributes",
     [](SampleClass& s) { s.methods[0].attributeCount = 1; },
     {"Error: The method Sample.run() has the wrong attributeCount value: 1"}},
    {"a method with 1001 attributes is reported and every one is walked",
     [](SampleClass& s) {
         // Resizing comes before giveAttributes, which takes the count and the address as they are
         // at that moment.
         s.memberAttributes.resize(1001, s.memberAttributes.front());
         // The last entry is the broken one, so its line shows that all 1001 attributes are walked
         // although the count is over the limit.
         s.memberAttributes[1000].name = nullptr;
         s.giveAttributes(s.methods[0].attributeCount, s.methods[0].attributes);
     },
     {"Error: The method Sample.run() has the wrong attributeCount value: 1001",
      "Error: Sample.run() has an attribute without name! Index: 1000"}},
    {"a method attribute without name",
     [](SampleClass& s) {
         s.memberAttributes[0].name = nullptr;
         s.giveAttributes(s.methods[0].attributeCount, s.methods[0].attributes);
     },
     {"Error: Sample.run() has an attribute without name! Index: 0"}},
    {"a property without name",
     [](SampleClass& s) { s.properties[0].name = nullptr; },
     {"Error: The property Sample.0 has nil name."}},
    {"a property without getter",
     [](SampleClass& s) { s.properties[0].getter = nullptr; },
     {"Error: The property Sample.count has nil getter."}},
    {"a property without type",
     [](SampleClass& s) { s.properties[0].type = nullptr; },
     {"Error: The property Sample.0 has nil type."}},
    {"a property with an editor",
     [](SampleClass& s) { s.properties[0].editor = s.somewhere(); },
     {"Error: The property Sample.count has editor."}},
    {"a property with an enumeration count and no entries",
     [](SampleClass& s) { s.properties[0].enumCount = 2; },
     {"Error: The property Sample.count has wrong enumCount: 2"}},
    {"a property with enumeration entries and a count of 0",
     [](SampleClass& s) { s.properties[0].enumEntries = s.somewhere(); },
     {"Error: The property Sample.count has wrong enumCount: 0"}},
    {"a property with an attribute count and no attributes",
     [](SampleClass& s) { s.properties[0].attributeCount = 1; },
     {"Error: The property Sample.count has attributes: 1"}},
    {"a property attribute without value",
     [](SampleClass& s) {
         s.memberAttributes[0].value = nullptr;
         s.giveAttributes(s.properties[0].attributeCount, s.properties[0].attributes);
     },
     {"Error: Sample.count has an attribute without value! Name: Hidden Index: 0"}},
    {"a constant without declaration",
     [](SampleClass& s) { s.constants[0].declaration = nullptr; },
     {"Error: The constant Sample.0 has nil declaration."}},
    {"a constant with attributes and a count of 0",
     [](SampleClass& s) { s.constants[0].attributes = s.memberAttributes.data(); },
     {"Error: The constant Sample.kLimit = 3 has the wrong attributeCount value: 0"}},
    {"a constant's attributes keep the limit of 1000",
     [](SampleClass& s) {
         // One more than a member's attributes may have. The constant table itself may hold 2000
         // entries, and this row keeps the two limits from being mixed up.
         s.memberAttributes.resize(1001, s.memberAttributes.front());
         s.giveAttributes(s.constants[0].attributeCount, s.constants[0].attributes);
     },
     {"Error: The constant Sample.kLimit = 3 has the wrong attributeCount value: 1001"}},
    {"a constant attribute without name",
     [](SampleClass& s) {
         s.memberAttributes[0].name = nullptr;
         s.giveAttributes(s.constants[0].attributeCount, s.constants[0].attributes);
     },
     {"Error: Sample.kLimit = 3 has an attribute without name! Index: 0"}},
    {"an event without declaration",
     [](SampleClass& s) { s.events[0].declaration = nullptr; },
     {"Error: The event Sample.0 has nil declaration."}},
    {"an event with an attribute count and no attributes",
     [](SampleClass& s) { s.events[0].attributeCount = 1; },
     {"Error: The event Sample.Changed() has the wrong attributeCount value: 1"}},
    {"an event attribute without value",
     [](SampleClass& s) {
         s.memberAttributes[0].value = nullptr;
         s.giveAttributes(s.events[0].attributeCount, s.events[0].attributes);
     },
     {"Error: Sample.Changed() has an attribute without value! Name: Hidden Index: 0"}},
    {"a shared method without declaration or function",
     [](SampleClass& s) {
         // With both fields null, the first line falls back to the index and the second prints the
         // missing declaration as "(null)"; neither fault hides the other.
         s.sharedMethods[0].declaration = nullptr;
         s.sharedMethods[0].function = nullptr;
     },
     {"Error: The method Sample.0 has nil declaration.",
      "Error: The method Sample.(null) has nil function."}},
    {"a shared method with an attribute count and no attributes",
     [](SampleClass& s) { s.sharedMethods[0].attributeCount = 1; },
     {"Error: The method Sample.Create() as Sample has the wrong attributeCount value: 1"}},
    {"a shared property without getter",
     [](SampleClass& s) { s.sharedProperties[0].getter = nullptr; },
     {"Error: The property Sample.Limit has nil getter."}},
    {"a shared property without name or type, with an editor",
     [](SampleClass& s) {
         s.sharedProperties[0].name = nullptr;
         s.sharedProperties[0].type = nullptr;
         // The editor line uses the name, which is null here, and so ends up with "(null)", while
         // the lines for name and type use the index.
         s.sharedProperties[0].editor = s.somewhere();
     },
     {"Error: The property Sample.0 has nil name.", "Error: The property Sample.0 has nil type.",
      "Error: The property Sample.(null) has editor."}},
    {"faults in every table come out in table order, class-level faults first",
     [](SampleClass& s) {
         // The faults are set in exactly the reverse of the expected order, from the shared
         // property back to the version. The order of the lines can therefore only come from the
         // order in which the checks run.
         s.sharedProperties[0].type = nullptr;
         s.sharedMethods[0].function = nullptr;
         s.events[0].declaration = nullptr;
         s.constants[0].declaration = nullptr;
         s.properties[0].editor = s.somewhere();
         s.methods[0].function = nullptr;
         s.classAttributes[0].value = nullptr;
         s.record.version = 14;
     },
     {"Error: The class Sample has the wrong kCurrentREALControlVersion: 14 vs. 15",
      "Error: .Sample has an attribute without value! Name: Description Index: 0",
      "Error: The method Sample.run() has nil function.",
      "Error: The property Sample.count has editor.",
      "Error: The constant Sample.0 has nil declaration.",
      "Error: The event Sample.0 has nil declaration.",
      "Error: The method Sample.Create() as Sample has nil function.",
      "Error: The property Sample.0 has nil type."}},
};

INSTANTIATE_TEST_SUITE_P(Tables, DefinitionChecks, ::testing::ValuesIn(kTableCases),
                         rowName<CheckCase>);

// Changes the first entry of the four tables that have member flags and leaves the flags of the
// class alone; a case sets those itself.
void allMembers(SampleClass& s, std::uint32_t flags) {
    s.methods[0].flags = s.sharedMethods[0].flags = flags;
    s.properties[0].flags = s.sharedProperties[0].flags = flags;
}

// The rows fit one rule: a member counts as console-safe when its flags masked with 0x70c equal
// 0x4. 0x40084 leaves 0x4 and is reported, and so is 0x6; 0x404 and 0xc keep a second bit inside
// the mask and are not. Methods are scanned first, then shared methods, properties and shared
// properties, which differs from the order of the table checks.
const CheckCase kConsoleSafetyCases[] = {
    {"a console-safe method in a class with flags 0x308",
     [](SampleClass& s) { s.methods[0].flags = ConsoleSafeFlag; },
     {line(kConsoleSafeMethod, "run()")}},
    {"bits outside 0x70c do not hide a console-safe method",
     [](SampleClass& s) { s.methods[0].flags = 0x40084; },
     {line(kConsoleSafeMethod, "run()")}},
    {"a method with 0x400 besides 0x4 is not console-safe",
     [](SampleClass& s) { s.methods[0].flags = 0x404; },
     {}},
    {"a method with 0x8 besides 0x4 is not console-safe",
     [](SampleClass& s) { s.methods[0].flags = 0xc; },
     {}},
    {"a console-safe shared method",
     [](SampleClass& s) { s.sharedMethods[0].flags = ConsoleSafeFlag; },
     {line(kConsoleSafeSharedMethod, "Create() as Sample")}},
    {"a console-safe property",
     [](SampleClass& s) { s.properties[0].flags = 0x6; },
     {line(kConsoleSafeProperty, "count")}},
    {"a console-safe shared property",
     [](SampleClass& s) { s.sharedProperties[0].flags = ConsoleSafeFlag; },
     {line(kConsoleSafeSharedProperty, "Limit")}},
    {"every table console-safe: methods, shared methods, properties, shared properties",
     [](SampleClass& s) { allMembers(s, ConsoleSafeFlag); },
     {line(kConsoleSafeMethod, "run()"), line(kConsoleSafeSharedMethod, "Create() as Sample"),
      line(kConsoleSafeProperty, "count"), line(kConsoleSafeSharedProperty, "Limit")}},
    {"a class with flags exactly 0x4 is not scanned",
     [](SampleClass& s) {
         s.record.flags = ConsoleSafeFlag;
         // Flagging the members in all four tables makes the empty result meaningful: had the
         // class been scanned, four lines would appear.
         allMembers(s, ConsoleSafeFlag);
     },
     {}},
    {"a class with flags 0x0 is not scanned",
     [](SampleClass& s) {
         s.record.flags = 0;
         // Same members as in the row before, so only the class flags of 0 can account for the
         // missing lines.
         allMembers(s, ConsoleSafeFlag);
     },
     {}},
    {"a class with the legacy console-safe bit is scanned",
     [](SampleClass& s) {
         // The legacy bit doesn't exempt a class from the scan, unlike ConsoleSafeFlag on its own.
         s.record.flags = LegacyConsoleSafeFlag;
         s.methods[0].flags = ConsoleSafeFlag;
     },
     {line(kConsoleSafeMethod, "run()")}},
    {"a console-safe method without declaration is reported with its text as (null)",
     [](SampleClass& s) {
         s.methods[0].flags = ConsoleSafeFlag;
         // The entry goes through two stages: the table check names it by index, then the scan
         // reports it again and must cope with the null text.
         s.methods[0].declaration = nullptr;
     },
     {"Error: The method Sample.0 has nil declaration.", line(kConsoleSafeMethod, "(null)")}},
    {"a console-safe shared property without name is reported and the scan goes on",
     [](SampleClass& s) {
         // The copy is made before the name is cleared, so the second entry keeps the name "Limit"
         // and can show that the scan continues after the first.
         s.sharedProperties.push_back(s.sharedProperties[0]);
         s.link();
         s.sharedProperties[0].name = nullptr;
         s.sharedProperties[0].flags = s.sharedProperties[1].flags = ConsoleSafeFlag;
     },
     {"Error: The property Sample.0 has nil name.", line(kConsoleSafeSharedProperty, "(null)"),
      line(kConsoleSafeSharedProperty, "Limit")}},
    {"console-safety lines come after the table checks and before the offset check",
     [](SampleClass& s) {
         // One fault for each of three stages, a null function for the table checks, a flag for
         // the scan and an offset at the end of the data for the last check, so the three lines
         // show the order of the stages.
         s.methods[0].flags = ConsoleSafeFlag;
         s.methods[0].function = nullptr;
         s.properties[0].dataOffset = 8;
     },
     {"Error: The method Sample.run() has nil function.", line(kConsoleSafeMethod, "run()"),
      "Error: Offset for variable too big: Sample.count 8 8"}},
    {"the framework's Debugging shared property in a console-unsafe class",
     [](SampleClass& s) {
         s.sharedProperties[0] = debuggingProperty();
         // A second copy shows that the exemption holds for an entry behind the first one too. The
         // flags of 0x26 would otherwise count as console-safe, since 0x26 masked with 0x70c is
         // 0x4.
         s.sharedProperties.push_back(debuggingProperty());
         s.link();
     },
     {}},
    {"a shared property named debugging in lower case with the same flags",
     [](SampleClass& s) {
         s.sharedProperties[0] = debuggingProperty();
         // Only the name differs from the exempt property, so the line shows that the name is
         // compared with its letter case.
         s.sharedProperties[0].name = "debugging";
     },
     {line(kConsoleSafeSharedProperty, "debugging")}},
    {"a shared property named DEBUGGING with the same flags",
     [](SampleClass& s) {
         s.sharedProperties[0] = debuggingProperty();
         // Same idea as the row before with all letters in upper case.
         s.sharedProperties[0].name = "DEBUGGING";
     },
     {line(kConsoleSafeSharedProperty, "DEBUGGING")}},
    {"an instance property named Debugging has no exemption",
     [](SampleClass& s) { s.properties[0] = debuggingProperty(); },
     {line(kConsoleSafeProperty, "Debugging")}},
};

INSTANTIATE_TEST_SUITE_P(ConsoleSafety, DefinitionChecks, ::testing::ValuesIn(kConsoleSafetyCases),
                         rowName<CheckCase>);

// The line prints the offset and then the data size. Offsets are read as signed 32-bit numbers:
// 0xFFFFFFFFFFFFFFFC becomes -4 and passes, 0x100000008 becomes 8 and is reported against 8 bytes
// of data. At 0x7FFFFFFF, adding a value's size in 32 bits would wrap to a negative number, and
// the expected line rules that out.
const CheckCase kDataOffsetCases[] = {
    {"a stored Integer at offset 8 in 8 bytes of data",
     [](SampleClass& s) { s.properties[0].dataOffset = 8; },
     {"Error: Offset for variable too big: Sample.count 8 8"}},
    {"a stored Integer at offset 8 in 12 bytes of data",
     [](SampleClass& s) {
         s.properties[0].dataOffset = 8;
         // Four more bytes are enough for the same offset that was reported in the row before.
         s.record.dataSize = 12;
     },
     {}},
    {"a stored value ending at the end of the data",
     [](SampleClass& s) { s.properties[0].dataOffset = 4; },
     {}},
    {"a property whose getter alone is stored",
     [](SampleClass& s) {
         s.properties[0].dataOffset = 8;
         // The getter is still StandardAccessor, and that alone makes the property a stored one
         // whose offset is checked.
         s.properties[0].setter = codeAddress(&doNothing);
     },
     {"Error: Offset for variable too big: Sample.count 8 8"}},
    {"a property whose setter alone is stored",
     [](SampleClass& s) {
         s.properties[0].dataOffset = 8;
         // The mirror of the row before: here only the setter is StandardAccessor.
         s.properties[0].getter = codeAddress(&doNothing);
     },
     {"Error: Offset for variable too big: Sample.count 8 8"}},
    {"a computed property with a large offset",
     [](SampleClass& s) {
         // Neither accessor is StandardAccessor, so the offset of 100 is ignored. The null setter
         // must give no line either, in contrast to a null getter.
         s.properties[0] = property("count", codeAddress(&doNothing), nullptr, 100);
     },
     {}},
    {"a stored shared property with a large offset is not checked",
     [](SampleClass& s) {
         // Stored and far beyond the 8 bytes, yet silent: the offset check covers the instance
         // properties only.
         s.sharedProperties[0] = property("Limit", StandardAccessor, StandardAccessor, 100);
     },
     {}},
    {"the offset's low 4 bytes are read as a signed number",
     [](SampleClass& s) { s.properties[0].dataOffset = wide(0xFFFFFFFFFFFFFFFC); },
     {}},
    {"the offset's high 4 bytes are ignored",
     [](SampleClass& s) { s.properties[0].dataOffset = wide(0x100000008); },
     {"Error: Offset for variable too big: Sample.count 8 8"}},
    {"the largest offset does not overflow",
     [](SampleClass& s) { s.properties[0].dataOffset = 0x7FFFFFFF; },
     {"Error: Offset for variable too big: Sample.count 2147483647 8"}},
    {"a stored property in a class without data",
     [](SampleClass& s) {
         // Without data even offset 0 is too big, hence the "0 0" at the end of the line.
         s.record.dataSize = 0;
         // As with the class name, the per-cent sign must come out unchanged.
         s.properties[0].name = "a%s";
     },
     {"Error: Offset for variable too big: Sample.a%s 0 0"}},
};

INSTANTIATE_TEST_SUITE_P(DataOffset, DefinitionChecks, ::testing::ValuesIn(kDataOffsetCases),
                         rowName<CheckCase>);

// Data sizes beyond 32 bits, which only 64-bit targets have.
std::vector<CheckCase> wideDataSizeCases() {
    // On a 32-bit target wide() would cut these sizes down to 4 and 16 and the expectations would
    // no longer fit, so the list is empty there.
    if (sizeof(std::size_t) < 8) {
        return {};
    }
    // The second row's size is negative as a signed 64-bit number, so even offset 0 lies beyond
    // it. The line prints only the low 32 bits of the size, 0x10, which is 16.
    return {
        {"a data size above 4 GB is compared in full",
         [](SampleClass& s) {
             s.properties[0].dataOffset = 8;
             // The low 32 bits alone are 4, which would make offset 8 too big. No line is
             // expected, so the size has to be compared in full, as 4294967300.
             s.record.dataSize = wide(0x100000004);
         },
         {}},
        {"a data size with the top bit set compares as negative",
         [](SampleClass& s) { s.record.dataSize = wide(0x8000000000000010); },
         {"Error: Offset for variable too big: Sample.count 0 16"}},
    };
}

INSTANTIATE_TEST_SUITE_P(WideDataSize, DefinitionChecks, ::testing::ValuesIn(wideDataSizeCases()),
                         rowName<CheckCase>);

TEST_F(RegistrationChecks, AFaultyRecordIsStillAdaptedAndStamped) {
    // Has to be set before registerSample, which starts the plug-in against this host. The version
    // lies before 2020.02, which the flags expected at the end depend on.
    host().config().version = 2013.04;
    auto sample = std::make_unique<SampleClass>();
    sample->record.version = 14;
    // Offset 8 fits into 12 bytes, so the wrong version stays the only fault and exactly one line
    // is expected.
    sample->record.dataSize = 12;
    sample->properties[0].dataOffset = 8;
    EXPECT_EQ(registerSample(*sample),
              Lines{"Error: The class Sample has the wrong kCurrentREALControlVersion: 14 vs. 15"});
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(host().registered().empty());
    // What the host received at registration, so the expectations below see the record after the
    // checks and the adaptation. The version is no longer the faulty 14 and the size has gone from
    // 12 to 16.
    const zqvhost::ClassSnapshot& seen = host().registered().back().snapshot;
    EXPECT_EQ(sdkLevel, kTopInterfaceLevel);
    EXPECT_EQ(seen.version, static_cast<std::uint32_t>(kTopInterfaceLevel))
        << "the host sees the negotiated level";
    EXPECT_EQ(seen.dataSize, 16u) << "padded after the offset check saw 12";
    EXPECT_EQ(seen.flags, ConsoleSafeFlag) << "flags adapted for a host before 2020.02";
}

TEST_F(RegistrationChecks, NoChecksBeforeStartUp) {
    // registerSample can't be used here, because it would start the plug-in first.
    SampleClass sample;
    sample.record.version = 14;
    registerClass(&sample.record);
    // The wrong version gives no line of its own, which shows that the definition checks didn't
    // run. The missing start-up is the only thing reported.
    EXPECT_EQ(lines(), Lines{"Error: gpartname is nil!? Sample"});
    // Without start-up the record is held back, whereas after it even a faulty record reaches the
    // host.
    EXPECT_TRUE(host().registered().empty());
}

TEST_F(PluginTest, DebuggingPropertySwitchesTheLog) {
    const PropertyDefinition debugging = debuggingProperty();
    EXPECT_STREQ(debugging.name, "Debugging");
    EXPECT_STREQ(debugging.type, "Boolean");
    // Masked with 0x70c this is 0x4, so the property would be reported in a console-unsafe class
    // if its name were not exempt.
    EXPECT_EQ(debugging.flags, 0x26u);
    EXPECT_EQ(debugging.editor, nullptr);
    EXPECT_EQ(debugging.enumCount, 0u);
    ASSERT_EQ(debugging.attributeCount, 1u);
    // The entries are read next, so a null table has to end the test here.
    ASSERT_NE(debugging.attributes, nullptr);
    EXPECT_STREQ(debugging.attributes[0].name, "Hidden");
    EXPECT_STREQ(debugging.attributes[0].value, "");

    // The host calls a shared property's accessors with the value alone.
    const auto get = reinterpret_cast<unsigned char (*)()>(static_cast<void*>(debugging.getter));
    // The same cast through void* as for the getter, with the value as the single argument and no
    // object in front of it.
    const auto set =
        reinterpret_cast<void (*)(unsigned char)>(static_cast<void*>(debugging.setter));
    // The log has to be off at the start, or the switch to 1 below would prove nothing.
    ASSERT_EQ(get(), 0);
    set(2);
    // The value 2 was passed in and 1 is expected back, so the setter must reduce a non-zero byte
    // to 1 and not store it as it came.
    EXPECT_EQ(isDebugEnabled(), 1);
    EXPECT_EQ(get(), 1);
    set(0);
    // Switching back is tested too, and it leaves the log off when the test ends.
    EXPECT_EQ(isDebugEnabled(), 0);
    EXPECT_EQ(get(), 0);
}

} // namespace
} // namespace zqvtest
