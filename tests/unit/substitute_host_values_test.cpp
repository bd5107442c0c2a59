// The substitute host's entry points of values, as members written on the
// platform's glue use them: arrays and their element functions, property
// values by name on the host's objects and on instances of registered
// classes, variants read back through their value properties, and the class
// test. Each is audited: references handed out are counted, misuse is noted.
#include "host/substitute_host.h"
#include "tests/unit/host_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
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
using zqvhost::SubstituteHost;

// Makes an array through the host's entry point. The bound is the last index, not a size: -1 gives
// an empty array and 2 gives three elements, while -2 is noted as misuse and gives nil. The caller
// owes the result an unlock, or `expectBalanced` reports it.
HostObject newArray(std::int32_t type, HostInteger bound) {
    return entry<entry_point::RuntimeArrayCreateSingleDimBoundedArray>(&SubstituteHost::resolve)(
        type, bound);
}

// Goes through the entry point rather than the host's own records, so a call made here also lands
// in the call log that the first test counts.
HostInteger upperBound(HostObject array) {
    return entry<entry_point::RuntimeUBound>(&SubstituteHost::resolve)(array);
}

// Reads without releasing, so the caller still has its unlock to do. A nil string becomes the text
// "(nil)", which lets a failed comparison print something readable and keeps nil apart from an
// empty string.
std::string bytesOf(HostString string) {
    return zqvhost::stringBytes(string).value_or("(nil)");
}

// Xojo's Integer arrays are Int64 ones on 64-bit targets, Int32 on 32-bit.
constexpr std::int32_t kIntegerElementType = sizeof(void*) == 8 ? 11 : 0;

// Resets the host on both sides of a test, so no object, fault or logged call leaks into the next
// one. Expected texts such as "object#1" rely on that fresh start.
class SubstituteHostValues : public testing::Test {
  protected:
    void SetUp() override {
        zqvhost::HostConfig config;
        config.systemUse = zqvhost::kOwnHeaderSize;
        host().reset(config);
    }
    void TearDown() override { host().reset(); }

    // Call this last, once the test has unlocked or destroyed what it made. Comparing with empty
    // lists, rather than asking whether they are empty, makes a failure print the leftover
    // references and the faults themselves.
    void expectBalanced() {
        EXPECT_EQ(host().unreleased(), std::vector<std::string>{});
        EXPECT_EQ(host().faults(), std::vector<std::string>{});
    }
};

TEST_F(SubstituteHostValues, TheBoundOfAnEmptyArrayAndOfNilIsMinusOne) {
    HostObject empty = newArray(kStringArrayElementType, -1);
    EXPECT_EQ(upperBound(empty), -1);
    // Asking for the bound of nil is an ordinary question, not misuse: the balance check below
    // also demands that no fault was noted for it.
    EXPECT_EQ(upperBound(nullptr), -1);
    HostObject three = newArray(kObjectArrayElementType, 2);
    EXPECT_EQ(upperBound(three), 2);
    unlockObject(empty);
    unlockObject(three);
    expectBalanced();
    // Three questions were asked, and the one about nil is logged like the other two.
    EXPECT_EQ(host().callsNamed("RuntimeUBound").size(), 3u);
}

// One element type's round trip: an element inserted at the front, one set
// in place of it (value before index), each read back.
template <typename T> struct ElementProcs {
    using Get = T (*)(HostObject, HostInteger);
    using Set = void (*)(HostObject, T, HostInteger);
    using Insert = void (*)(HostObject, HostInteger, T);

    // Traces one array: empty, then [first] with bound 0, then [second] after the set, then
    // [second, first] with bound 1. What `get` returns goes straight to `same`, so for strings and
    // objects `same` must release it. A failed ASSERT leaves only this function, and the array it
    // skips unlocking then shows up in the caller's balance check.
    static void roundTrip(const char* type, std::int32_t elementType, T first, T second,
                          const std::function<void(T, T)>& same) {
        HostObject array = newArray(elementType, -1);
        const std::string prefix = std::string("Plugin") + type + "Array";
        // The lookup takes two steps. The name, for example "PluginInt32ArrayInsertProc", resolves
        // to a function that takes the array and answers the element function, which the callers
        // below cast to its real signature.
        auto proc = [&](const char* what) {
            using Proc = void* (*)(HostObject);
            return reinterpret_cast<Proc>(
                SubstituteHost::resolve((prefix + what + "Proc").c_str()))(array);
        };
        // The three signatures differ in argument order: Insert takes the index before the value,
        // Set the value before the index. Casting to the wrong one would still compile and pass
        // swapped arguments.
        auto insert = reinterpret_cast<Insert>(proc("Insert"));
        auto set = reinterpret_cast<Set>(proc("Set"));
        auto get = reinterpret_cast<Get>(proc("Get"));
        ASSERT_NE(insert, nullptr) << type;
        ASSERT_NE(set, nullptr) << type;
        ASSERT_NE(get, nullptr) << type;
        insert(array, 0, first);
        EXPECT_EQ(upperBound(array), 0) << type;
        same(get(array, 0), first);
        set(array, second, 0);
        // Index 1 is one past the current bound of 0. Inserting there appends, whereas reading
        // there would be misuse.
        insert(array, 1, first);
        EXPECT_EQ(upperBound(array), 1) << type;
        same(get(array, 0), second);
        same(get(array, 1), first);
        unlockObject(array);
    }
};

// Captures the pointer, not a copy of the text, so `type` has to outlive the returned function.
// The string literals passed here do.
template <typename T> std::function<void(T, T)> equal(const char* type) {
    return [type](T got, T expected) { EXPECT_EQ(got, expected) << type; };
}

TEST_F(SubstituteHostValues, EachElementTypesFunctionsSetInsertAndGetInPlace) {
    ElementProcs<std::int32_t>::roundTrip("Int32", 0, 7, -8, equal<std::int32_t>("Int32"));
    // 1 << 40 does not fit in 32 bits, so an element function that narrowed its value would fail
    // the comparison. The -1 covers the sign.
    ElementProcs<std::int64_t>::roundTrip("Int64", 11, std::int64_t{1} << 40, -1,
                                          equal<std::int64_t>("Int64"));
    ElementProcs<HostInteger>::roundTrip("Integer", kIntegerElementType, 5, 6,
                                         equal<HostInteger>("Integer"));
    // Both values are exact in binary, which is why plain equality is enough for doubles here.
    ElementProcs<double>::roundTrip("Double", 2, 2.5, -0.25, equal<double>("Double"));
    ElementProcs<HostBool>::roundTrip("Boolean", 16, 1, 0, equal<HostBool>("Boolean"));
    expectBalanced();
}

// A string or object read from an array is a new reference, which the
// caller releases; the array keeps what it was given.
TEST_F(SubstituteHostValues, StringAndObjectElementsComeBackAsNewReferences) {
    // This one reference is inserted twice and unlocked once, after the round trip. The balance
    // check holds only if inserting leaves the caller's reference with the caller.
    HostString one = buildString("one");
    ElementProcs<HostString>::roundTrip(
        "String", kStringArrayElementType, one, nullptr, [](HostString got, HostString expected) {
            // Strings are compared by their bytes, since the handle read back need not be the one
            // put in. Objects, further down, are compared by identity.
            EXPECT_EQ(bytesOf(got), expected == nullptr ? "(nil)" : bytesOf(expected));
            // Runs for the nil element too, where there is nothing to release, and must not count
            // as a fault.
            unlockString(got);
        });
    unlockString(one);
    HostObject item =
        entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve)("RuntimeException");
    ElementProcs<HostObject>::roundTrip("Object", kObjectArrayElementType, item, nullptr,
                                        [](HostObject got, HostObject expected) {
                                            EXPECT_EQ(got, expected);
                                            unlockObject(got);
                                        });
    unlockObject(item);
    expectBalanced();
}

// One misuse and the exact fault text it should leave. The misuse is kept as a function so that it
// runs inside the test, after the reset, and not while the rows are being built.
struct ArrayMisuseRow {
    const char* name;
    std::function<void()> misuse;
    const char* fault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const ArrayMisuseRow& row, std::ostream* out) {
    *out << row.name;
}

// Has no balance check, since the rows leave their arrays and objects locked; the reset in
// TearDown clears them away.
class SubstituteHostArrayMisuse : public testing::TestWithParam<ArrayMisuseRow> {
  protected:
    void SetUp() override { host().reset(); }
    void TearDown() override { host().reset(); }
};

TEST_P(SubstituteHostArrayMisuse, IsNotedAndDoesNothing) {
    GetParam().misuse();
    // Exactly one fault: a misuse must not set off further ones. This has to be an ASSERT, because
    // calling `front()` on an empty list is undefined.
    ASSERT_EQ(host().faults().size(), 1u) << testing::PrintToString(host().faults());
    EXPECT_EQ(host().faults().front(), GetParam().fault);
}

// A row's own EXPECT covers the harmless answer, such as nil, 0 or -1, and the test body covers
// the note. Row names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SubstituteHostArrayMisuse,
    testing::Values(
        ArrayMisuseRow{"AProcOfAnotherElementTypeGivesNoFunction",
                       [] {
                           // The first object made after the reset is object#1, the number in the
                           // expected text, so a row must not make another object before it.
                           HostObject strings = newArray(kStringArrayElementType, -1);
                           EXPECT_EQ(entry<entry_point::PluginInt32ArrayGetProc>(
                                         &SubstituteHost::resolve)(strings),
                                     nullptr);
                       },
                       "PluginInt32ArrayGetProc of object#1, which is no Int32 array"},
        ArrayMisuseRow{"AnIndexPastTheBoundIsNotRead",
                       [] {
                           // An upper bound of 1 means indexes 0 and 1, so index 2 is the first
                           // one outside.
                           HostObject numbers = newArray(0, 1);
                           // Fetching the function is legitimate here because the element type
                           // matches. The one fault therefore comes from calling it with the bad
                           // index.
                           auto get = reinterpret_cast<std::int32_t (*)(HostObject, HostInteger)>(
                               entry<entry_point::PluginInt32ArrayGetProc>(
                                   &SubstituteHost::resolve)(numbers));
                           EXPECT_EQ(get(numbers, 2), 0);
                       },
                       "Int32ArrayGet at index 2 of an array of upper bound 1"},
        ArrayMisuseRow{"TheBoundOfAnObjectThatIsNoArray",
                       [] {
                           // A real object, but not an array. It gives the same -1 as nil does,
                           // yet unlike nil it is noted as a fault.
                           HostObject object = entry<entry_point::PluginNewInstance>(
                               &SubstituteHost::resolve)("RuntimeException");
                           EXPECT_EQ(upperBound(object), -1);
                       },
                       "RuntimeUBound of object#1, which is no array"},
        ArrayMisuseRow{"AnArrayWithABoundBelowMinusOne",
                       [] { EXPECT_EQ(newArray(kStringArrayElementType, -2), nullptr); },
                       "RuntimeArrayCreateSingleDimBoundedArray with upper bound -2"}),
    [](const testing::TestParamInfo<ArrayMisuseRow>& row) { return std::string(row.param.name); });

// A registered class with a stored Integer, an Int32 and a String with
// accessors in code, and a Boolean and an Object stored after them.
struct Counter {
    HostInteger stored;
    std::int32_t level;
    HostString title;
    HostBool flag;
    HostObject held;
};
// Shared by the fixture, which fills and registers it, and by `counterOf`, which reads the offset
// in it.
ClassDefinition counterClass;

// The instance's data begins `forSystemUse` bytes into the object. The fixture does not set that
// field, so the offset is right only once the class has been registered. `self` must be an
// instance of the class; nothing here checks it.
Counter* counterOf(HostObject self) {
    return reinterpret_cast<Counter*>(reinterpret_cast<char*>(self) + counterClass.forSystemUse);
}
// Multiplies by ten so that a value read through this getter cannot be mistaken for the stored
// one: a level of 3 reads as 30.
std::int32_t getLevel(HostObject self, HostInteger) {
    return counterOf(self)->level * 10;
}
void setLevel(HostObject self, HostInteger, std::int32_t value) {
    counterOf(self)->level = value;
}
// Builds a new string at every call, and whoever reads the property has to unlock it. The text
// follows from the level alone: 3 gives "raised", 0 gives "flat".
HostString getTitle(HostObject self, HostInteger) {
    return buildString(counterOf(self)->level > 0 ? "raised" : "flat");
}
void setTitle(HostObject, HostInteger, HostString) {}

// Two kinds of property side by side. With StandardAccessor the host reads and writes the slot at
// `dataOffset`, counted from the start of Counter; with a code address it calls the function
// instead. A field moved within Counter is followed by `offsetof`, but a changed field type must
// be matched in `.type` by hand.
PropertyDefinition counterProperties[] = {
    {.name = "Stored",
     .type = "Integer",
     .getter = StandardAccessor,
     .setter = StandardAccessor,
     .dataOffset = offsetof(Counter, stored)},
    {.name = "Level",
     .type = "Int32",
     .getter = codeAddress(getLevel),
     .setter = codeAddress(setLevel)},
    {.name = "Title",
     .type = "String",
     .getter = codeAddress(getTitle),
     .setter = codeAddress(setTitle)},
    {.name = "Flag",
     .type = "Boolean",
     .getter = StandardAccessor,
     .setter = StandardAccessor,
     .dataOffset = offsetof(Counter, flag)},
    {.name = "Held",
     .type = "Object",
     .getter = StandardAccessor,
     .setter = StandardAccessor,
     .dataOffset = offsetof(Counter, held)},
};

using IntegerGetter = HostBool (*)(HostObject, const char*, HostInteger*);
using IntegerSetter = HostBool (*)(HostObject, const char*, HostInteger);
using Int32Getter = HostInteger (*)(HostObject, const char*, std::int32_t*);
using Int32Setter = HostBool (*)(HostObject, const char*, std::int32_t);
using StringGetter = HostInteger (*)(HostObject, const char*, HostString*);
using StringSetter = HostBool (*)(HostObject, const char*, HostString);
using BoolGetter = HostBool (*)(HostObject, const char*, HostBool*);
using BoolSetter = HostBool (*)(HostObject, const char*, HostBool);

class SubstituteHostPropertyValues : public SubstituteHostValues {
  protected:
    // The base SetUp must come first, since it resets the host; the class is then registered with
    // the fresh one.
    void SetUp() override {
        SubstituteHostValues::SetUp();
        // Assigning the whole definition puts the fields not named here back to their defaults, so
        // nothing written into it during an earlier test carries over.
        counterClass = {.version = kCurrentREALControlVersion,
                        .name = "CounterZQV",
                        .dataSize = sizeof(Counter),
                        .properties = counterProperties,
                        .propertyCount = std::size(counterProperties)};
        callEntry<entry_point::PluginRegisterClass>(&SubstituteHost::resolve, &counterClass);
    }
};

TEST_F(SubstituteHostPropertyValues, AreReadAndWrittenThroughAccessorsAndStoredOffsets) {
    // `construct` gives an instance the plug-in was not handed, so it is ended with `destroy` and
    // not with an unlock.
    HostObject counter = host().construct("CounterZQV");
    // Written as "stored" though declared as "Stored": property names are matched without regard
    // to case.
    EXPECT_EQ(entry<entry_point::REALSetPropValueInteger>(&SubstituteHost::resolve)(counter,
                                                                                    "stored", 41),
              1);
    // Looks into the slot directly, so a setter and getter that agreed on a wrong offset would not
    // pass.
    EXPECT_EQ(counterOf(counter)->stored, 41);
    HostInteger stored = 0;
    EXPECT_EQ(entry<entry_point::REALGetPropValueInteger>(&SubstituteHost::resolve)(
                  counter, "Stored", &stored),
              1);
    EXPECT_EQ(stored, 41);
    std::int32_t narrow = 0;
    EXPECT_EQ(entry<entry_point::REALGetPropValueInt>(&SubstituteHost::resolve)(counter, "Stored",
                                                                                &narrow),
              sizeof(void*) == 4 ? 1 : 0)
        << "an Integer property reads as an Int32 only where Integer is 32 bits";

    EXPECT_EQ(
        entry<entry_point::REALSetPropValueInt>(&SubstituteHost::resolve)(counter, "Level", 3), 1);
    // Setting 3 and reading 30 shows that both accessors ran: the setter stored the plain value
    // and the getter scaled it.
    std::int32_t level = 0;
    EXPECT_EQ(
        entry<entry_point::REALGetPropValueInt>(&SubstituteHost::resolve)(counter, "Level", &level),
        1);
    EXPECT_EQ(level, 30) << "read through the getter in code";

    // The level is 3 by now, so the getter answers "raised". Moving this block above the setting
    // of Level would change the expected text.
    HostString title = nullptr;
    EXPECT_EQ(entry<entry_point::REALGetPropValueString>(&SubstituteHost::resolve)(counter, "Title",
                                                                                   &title),
              1);
    EXPECT_EQ(bytesOf(title), "raised");
    unlockString(title);

    // The entry points' names are not symmetrical: the setter ends in Boolean, the getter in Bool.
    EXPECT_EQ(
        entry<entry_point::REALSetPropValueBoolean>(&SubstituteHost::resolve)(counter, "Flag", 1),
        1);
    HostBool flag = 0;
    EXPECT_EQ(
        entry<entry_point::REALGetPropValueBool>(&SubstituteHost::resolve)(counter, "Flag", &flag),
        1);
    EXPECT_EQ(flag, 1);

    // A value of another type, or a property the class lacks, is not read.
    EXPECT_EQ(
        entry<entry_point::REALGetPropValueInt>(&SubstituteHost::resolve)(counter, "Title", &level),
        0);
    EXPECT_EQ(entry<entry_point::REALGetPropValueInteger>(&SubstituteHost::resolve)(
                  counter, "Missing", &stored),
              0);
    host().destroy(counter);
    expectBalanced();
}

// True once the last counted reference is gone, whether an unlock or an emptied slot gave it up.
// The record must still be known to the host, since the result of the lookup is used unchecked; a
// released object can still be asked about.
bool releasedByThePlugin(HostObject object) {
    return host().findObject(object)->released;
}

// A stored Object property's slot holds a reference of its own: what it
// holds outlives the plug-in's unlock, and what it held is let go of when it
// is set again.
TEST_F(SubstituteHostPropertyValues, AStoredObjectSlotHoldsWhatItIsSetTo) {
    const auto set = entry<entry_point::REALSetPropValueObject>(&SubstituteHost::resolve);
    const auto newInstance = entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve);
    HostObject counter = host().construct("CounterZQV");
    HostObject first = newInstance("RuntimeException");
    HostObject second = newInstance("RuntimeException");
    // The first object now has two holds, the test's and the slot's. The unlock drops one, and
    // setting the slot to the second object drops the other, which is when `released` turns true.
    EXPECT_EQ(set(counter, "Held", first), 1);
    unlockObject(first);
    EXPECT_FALSE(releasedByThePlugin(first)) << "the slot holds the first";
    EXPECT_EQ(set(counter, "Held", second), 1);
    unlockObject(second);
    EXPECT_TRUE(releasedByThePlugin(first)) << "the slot let go of the first";
    EXPECT_FALSE(releasedByThePlugin(second)) << "the slot holds the second";
    // Nil is a valid value and empties the slot. As the test has already unlocked the second
    // object, the slot's hold was the last one.
    EXPECT_EQ(set(counter, "Held", nullptr), 1);
    EXPECT_TRUE(releasedByThePlugin(second));
    host().destroy(counter);
    expectBalanced();
}

// An object stored in a property of one of the host's own objects is held by
// the host: an instance the plug-in was handed and then unlocked lives on.
TEST_F(SubstituteHostPropertyValues, AnObjectStoredWithTheHostOutlivesThePluginsUnlock) {
    HostObject exception =
        entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve)("RuntimeException");
    // `handOver` turns the constructed instance into a reference the plug-in owes an unlock,
    // unlike the other tests, which keep it out of the count and destroy it.
    HostObject counter = host().handOver(host().construct("CounterZQV"));
    // "Kept" is accepted on the host's own object although nothing here declares it, while a
    // registered class refuses a property it lacks.
    EXPECT_EQ(entry<entry_point::REALSetPropValueObject>(&SubstituteHost::resolve)(exception,
                                                                                   "Kept", counter),
              1);
    unlockObject(counter);
    // Asks about `destroyed` and not `released`: the plug-in has given up its reference, and the
    // question is whether the instance itself survives that.
    EXPECT_FALSE(host().findObject(counter)->destroyed) << "the host holds what it stores";
    unlockObject(exception);
    expectBalanced();
}

TEST_F(SubstituteHostPropertyValues, OnTheHostsOwnObjectsReadBackWhatWasSet) {
    HostObject exception =
        entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve)("RuntimeException");
    HostString message = buildString("went wrong");
    EXPECT_EQ(entry<entry_point::REALSetPropValueString>(&SubstituteHost::resolve)(
                  exception, "Message", message),
              1);
    // Unlocked before the property is read, so the text can come back only if the host kept a hold
    // or a copy of its own.
    unlockString(message);
    HostString back = nullptr;
    EXPECT_EQ(entry<entry_point::REALGetPropValueString>(&SubstituteHost::resolve)(
                  exception, "Message", &back),
              1);
    EXPECT_EQ(bytesOf(back), "went wrong");
    unlockString(back);
    EXPECT_EQ(entry<entry_point::REALSetPropValueInteger>(&SubstituteHost::resolve)(
                  exception, "ErrorNumber", 9),
              1);
    HostInteger number = 0;
    EXPECT_EQ(entry<entry_point::REALGetPropValueInteger>(&SubstituteHost::resolve)(
                  exception, "ErrorNumber", &number),
              1);
    EXPECT_EQ(number, 9);
    unlockObject(exception);
    expectBalanced();
    // The log shows the inputs only, with strings in quotes; the pointer for the result is left
    // out. The exception is object#1 because it is the first object of this test.
    EXPECT_EQ(host().callsNamed("REALGetPropValueString").front(),
              R"(REALGetPropValueString(object#1, "Message"))");
}

// A variant made of each kind of value reads back through the value
// properties, converted as Xojo code converts it.
struct VariantRow {
    const char* name;
    std::function<HostObject()> make;
    // Also decides how the value is read, as `readBack` picks the entry point by this name.
    const char* property;
    std::string expected; // the value read, as text
};

void PrintTo(const VariantRow& row, std::ostream* out) {
    *out << row.name;
}

// Chooses the typed getter by property name and turns the result into text, so that one row type
// serves all kinds of value. Names other than the three tested for, such as Int32Value and
// ColorValue, are read as Int64.
std::string readBack(HostObject variant, const char* property) {
    const std::string name = property;
    if (name == "StringValue") {
        HostString value = nullptr;
        if (entry<entry_point::REALGetPropValueString>(&SubstituteHost::resolve)(variant, property,
                                                                                 &value) == 0) {
            return "(not read)";
        }
        // The text is copied out before the unlock, after which the string may no longer be read.
        const std::string text = bytesOf(value);
        unlockString(value);
        return text;
    }
    if (name == "DoubleValue") {
        double value = 0;
        callEntry<entry_point::REALGetPropValueDouble>(&SubstituteHost::resolve, variant, property,
                                                       &value);
        // `std::to_string` prints six decimals, so 2.5 is expected as "2.500000".
        return std::to_string(value);
    }
    if (name == "BooleanValue") {
        HostBool value = 0;
        callEntry<entry_point::REALGetPropValueBool>(&SubstituteHost::resolve, variant, property,
                                                     &value);
        // This lowercase text is made here, whereas the "True" a row expects from StringValue is
        // the host's own conversion.
        return value != 0 ? "true" : "false";
    }
    std::int64_t value = 0;
    callEntry<entry_point::REALGetPropValueInt64>(&SubstituteHost::resolve, variant, property,
                                                  &value);
    return std::to_string(value);
}

class SubstituteHostVariants : public testing::TestWithParam<VariantRow> {
  protected:
    void SetUp() override { host().reset(); }
    void TearDown() override { host().reset(); }
};

TEST_P(SubstituteHostVariants, ReadBackThroughTheirValueProperties) {
    HostObject variant = GetParam().make();
    // Stops before the lookup below, whose result is dereferenced.
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(host().findObject(variant)->className, "Variant");
    EXPECT_EQ(readBack(variant, GetParam().property), GetParam().expected);
    unlockObject(variant);
    EXPECT_EQ(host().unreleased(), std::vector<std::string>{});
    EXPECT_EQ(host().faults(), std::vector<std::string>{});
}

// The string is unlocked before the variant is ever read, so these rows also show that a variant
// does not depend on its maker's reference.
HostObject stringVariant(const char* text) {
    HostString string = buildString(text);
    HostObject variant = entry<entry_point::StringToVariant>(&SubstituteHost::resolve)(string);
    unlockString(string);
    return variant;
}

// Some values are picked to tell conversions apart. 1 << 33 is 8589934592, too large for 32 bits.
// -2.5 gives -2 when cut toward zero but would give -3 when rounded down. The color 0xFF8000 is
// 255 * 65536 + 128 * 256 = 16744448.
INSTANTIATE_TEST_SUITE_P(
    Rows, SubstituteHostVariants,
    testing::Values(
        VariantRow{"Int32AsInteger",
                   [] { return entry<entry_point::Int32ToVariant>(&SubstituteHost::resolve)(42); },
                   "Int32Value", "42"},
        VariantRow{"Int32AsString",
                   [] { return entry<entry_point::Int32ToVariant>(&SubstituteHost::resolve)(-5); },
                   "StringValue", "-5"},
        VariantRow{"IntegerAsInt64",
                   [] { return entry<entry_point::IntegerToVariant>(&SubstituteHost::resolve)(7); },
                   "Int64Value", "7"},
        VariantRow{"Int64AsInteger",
                   [] {
                       return entry<entry_point::Int64ToVariant>(&SubstituteHost::resolve)(
                           std::int64_t{1} << 33);
                   },
                   "IntegerValue", "8589934592"},
        VariantRow{
            "DoubleAsDouble",
            [] { return entry<entry_point::DoubleToVariant>(&SubstituteHost::resolve)(2.5); },
            "DoubleValue", "2.500000"},
        VariantRow{
            "DoubleAsIntegerTruncates",
            [] { return entry<entry_point::DoubleToVariant>(&SubstituteHost::resolve)(2.5); },
            "IntegerValue", "2"},
        VariantRow{
            "NegativeDoubleAsIntegerTruncates",
            [] { return entry<entry_point::DoubleToVariant>(&SubstituteHost::resolve)(-2.5); },
            "IntegerValue", "-2"},
        VariantRow{"BooleanAsString",
                   [] { return entry<entry_point::BooleanToVariant>(&SubstituteHost::resolve)(1); },
                   "StringValue", "True"},
        VariantRow{
            "ColorAsColor",
            [] { return entry<entry_point::ColorToVariant>(&SubstituteHost::resolve)(0xFF8000); },
            "ColorValue", "16744448"},
        VariantRow{"StringAsString", [] { return stringVariant("text"); }, "StringValue", "text"},
        VariantRow{"StringAsInt32", [] { return stringVariant("12"); }, "Int32Value", "12"},
        VariantRow{"StringAsBoolean", [] { return stringVariant("true"); }, "BooleanValue",
                   "true"}),
    [](const testing::TestParamInfo<VariantRow>& row) { return std::string(row.param.name); });

TEST_F(SubstituteHostValues, AVariantBuilderMayAnswerNil) {
    // Names the entry point that is to answer nil, on the host already running. The builder then
    // makes no object, so there is nothing to unlock, and the nil is not noted as a fault.
    host().config().nilResults.insert("Int32ToVariant");
    EXPECT_EQ(entry<entry_point::Int32ToVariant>(&SubstituteHost::resolve)(1), nullptr);
    expectBalanced();
}

using ObjectType = zqvhost::HostClassRef (*)(const char*);
using Isa = HostBool (*)(HostObject, zqvhost::HostClassRef);

TEST_F(SubstituteHostPropertyValues, TheClassTestKnowsAnObjectsClassAndSuperclasses) {
    // Names CounterZQV as its superclass, which the fixture has already registered.
    ClassDefinition special = {.version = kCurrentREALControlVersion,
                               .name = "SpecialCounterZQV",
                               .superclassName = "CounterZQV",
                               .dataSize = sizeof(Counter)};
    callEntry<entry_point::PluginRegisterClass>(&SubstituteHost::resolve, &special);
    const auto type = entry<entry_point::pluginObjectType>(&SubstituteHost::resolve);
    const auto isa = entry<entry_point::RuntimeObjectIsa>(&SubstituteHost::resolve);
    // Built first so that it is object#1, as the logged call at the end expects.
    HostObject counter = host().construct("CounterZQV");
    HostObject derived = host().construct("SpecialCounterZQV");
    HostObject exception =
        entry<entry_point::PluginNewInstance>(&SubstituteHost::resolve)("NilObjectException");
    // The tests cover the class itself, a superclass, and then the reverse direction, which must
    // fail. The class references from `type` are not counted, so none is released.
    EXPECT_EQ(isa(counter, type("CounterZQV")), 1);
    EXPECT_EQ(isa(derived, type("CounterZQV")), 1);
    EXPECT_EQ(isa(counter, type("SpecialCounterZQV")), 0);
    EXPECT_EQ(isa(exception, type("RuntimeException")), 1);
    EXPECT_EQ(isa(exception, type("CounterZQV")), 0);
    // Both are kinds of runtime exception, but neither descends from the other; sharing a
    // superclass is not enough.
    EXPECT_EQ(isa(exception, type("OutOfBoundsException")), 0);
    // Nil on either side simply answers no. Neither call is misuse, as the balance check at the
    // end confirms.
    EXPECT_EQ(isa(nullptr, type("CounterZQV")), 0);
    EXPECT_EQ(isa(counter, nullptr), 0);
    EXPECT_EQ(host().callsNamed("RuntimeObjectIsa").front(),
              "RuntimeObjectIsa(object#1, CounterZQV)");
    unlockObject(exception);
    host().destroy(counter);
    host().destroy(derived);
    expectBalanced();
}

} // namespace
