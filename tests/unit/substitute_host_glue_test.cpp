// The entry points the platform's glue asks for: the host's table holds a
// row of the glue's signature for each of them, offered where the glue asks
// for it; and what those the glue's users reach most answer.
#include "host/substitute_host.h"
#include "host/utf8_transcoder.h"
#include "host/value_entry_points.h"
#include "platform/glue_entry_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeindex>
#include <vector>

namespace {

// Counts the runs of countTask, which is a plain function and so can't capture a counter. Its
// address also serves as a recognisable pointer value, as the task's data and in the variant made
// from a pointer.
int taskRuns = 0;

using zqvhost::host;
using zqvhost::Misuse;
using zqvhost::SubstituteHost;

// One line of either list in a common form, so that the two can be compared. The signature is the
// function type itself, not a pointer to it, and is equal only when the result and every parameter
// type match.
struct Row {
    std::string name;
    std::type_index signature;
    EntryPointTarget target;
};

// Turns one entry of the host's table into a Row followed by a comma, ready for a braced list. The
// kind and release columns have no counterpart in the glue's list and are dropped.
#define ZQV_TABLE_ROW(name, R, params, kind, release, target)                                      \
    Row{#name, std::type_index(typeid(R params)), EntryPointTarget::target},
// The glue's list has four columns, so it needs a macro of its own that yields the same Row.
#define ZQV_GLUE_ROW(name, R, params, target)                                                      \
    Row{#name, std::type_index(typeid(R params)), EntryPointTarget::target},

std::vector<Row> tableRows() {
    return {ZQV_PLATFORM_ENTRY_POINTS(ZQV_TABLE_ROW)};
}

std::vector<Row> glueRows() {
    return {ZQV_GLUE_ENTRY_POINTS(ZQV_GLUE_ROW)};
}

#undef ZQV_TABLE_ROW
#undef ZQV_GLUE_ROW

// How a table differs from the glue's list: a name with no row, a row of
// another signature or target, one line each.
std::vector<std::string> differences(const std::vector<Row>& table, const std::vector<Row>& glue) {
    // Lines come in the order of the glue's list first, then the table's extra rows in table
    // order; the tests compare the whole vector and so depend on this.
    std::vector<std::string> lines;
    for (const Row& asked : glue) {
        const Row* row = nullptr;
        // The search runs to the end, so a name that is in the table twice is judged by its last
        // row.
        for (const Row& each : table) {
            if (each.name == asked.name) {
                row = &each;
            }
        }
        // Only the first difference of a name is reported: no row, then signature, then target. A
        // row that differs in both signature and target gives one line.
        if (row == nullptr) {
            lines.push_back(asked.name + " has no row");
        } else if (row->signature != asked.signature) {
            lines.push_back(asked.name + " has another signature");
        } else if (row->target != asked.target) {
            lines.push_back(asked.name + " has another target");
        }
    }
    // The opposite direction: the loop above starts from the glue's names and can't notice a row
    // that is only in the table.
    for (const Row& each : table) {
        bool asked = false;
        for (const Row& name : glue) {
            asked = asked || name.name == each.name;
        }
        if (!asked) {
            lines.push_back(each.name + " is asked for by no glue");
        }
    }
    return lines;
}

TEST(GlueEntryPoints, EveryNameHasItsRowWithTheGluesSignature) {
    // Pins the length of the glue's list, because a name lost from both lists would leave no
    // difference to report. Adding or removing an entry means changing this number.
    EXPECT_EQ(glueRows().size(), 296u);
    EXPECT_EQ(differences(tableRows(), glueRows()), std::vector<std::string>{});
}

// The check finds a dropped row, a changed signature and a row no glue asks
// for.
TEST(GlueEntryPoints, TheCheckFindsADroppedRowAndAChangedSignature) {
    // Works on a copy of the real table with one change of each kind, so the expected result is
    // exactly three lines.
    std::vector<Row> table = tableRows();
    std::erase_if(table, [](const Row& row) { return row.name == "PluginGetStringData"; });
    for (Row& row : table) {
        // Only the second parameter changes, from HostString to HostText, which shows that a
        // difference in a single handle type is noticed.
        if (row.name == "RuntimeStringCompare") {
            row.signature = std::type_index(typeid(std::int64_t(HostString, HostText)));
        }
    }
    // The glue's list has no such name, so this row can only be found by the second loop of the
    // comparison and comes last.
    table.push_back(Row{"REALRegisterBackgroundTask",
                        std::type_index(typeid(void(void*, std::uint32_t, void*))),
                        EntryPointTarget::AllTargets});
    EXPECT_EQ(differences(table, glueRows()),
              (std::vector<std::string>{"PluginGetStringData has no row",
                                        "RuntimeStringCompare has another signature",
                                        "REALRegisterBackgroundTask is asked for by no glue"}));
}

// Every name is offered where the glue asks for it, the macOS ones nowhere.
TEST(GlueEntryPoints, EveryNameIsOfferedWhereTheGlueAsksForIt) {
    // A default configuration withholds no entry point, so what is missing below is missing
    // because of the platform.
    host().reset();
    for (const Row& row : glueRows()) {
        // Starts from the names wanted everywhere, then adds those of the platform being built. A
        // target that matches neither stays false, and for it both checks expect a refusal.
        bool here = row.target == EntryPointTarget::AllTargets;
#if defined(_WIN32)
        here = here || row.target == EntryPointTarget::WindowsOnly;
#else
        here = here || row.target == EntryPointTarget::X11Only;
#endif
        // Asks the predicate and then the resolver, which have to agree: a name reported as
        // offered but resolved to null would fail on the second line.
        EXPECT_EQ(zqvhost::offersEntryPoint(row.name), here) << row.name;
        EXPECT_EQ(SubstituteHost::resolve(row.name.c_str()) != nullptr, here) << row.name;
    }
}

// Looks an entry point up by name and casts it to the type the caller writes. Nothing checks that
// type against the table here, so it has to match the row's signature exactly. A name that isn't
// offered gives null, which must not be called.
template <typename Function> Function entry(const char* name) {
    return reinterpret_cast<Function>(SubstituteHost::resolve(name));
}

// Passes the byte count along, so the bytes need no terminator. The caller owns the returned
// reference and gives it back with unlock.
HostString build(std::string_view bytes, EncodingCode encoding = kREALTextEncodingUTF8) {
    return entry<HostString (*)(const char*, std::int32_t, EncodingCode)>(
        "REALBuildStringWithEncoding")(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                       encoding);
}

void unlock(HostString string) {
    entry<void (*)(HostString)>("REALUnlockString")(string);
}

// Strings and objects are released through different entry points; the overload picks the right
// one from the handle's type.
void unlock(HostObject object) {
    entry<void (*)(HostObject)>("REALUnlockObject")(object);
}

// The framework functions answer by their declaration, in any case and
// spacing; another declaration answers nil and is noted.
TEST(GlueFrameworkFunctions, LenBAndVarTypeAnswerByDeclaration) {
    host().reset();
    const auto load = entry<void* (*)(const char*, const char*)>("REALLoadGlobalMethod");
    const auto lenB = reinterpret_cast<HostInteger (*)(HostString)>(
        load(nullptr, "LenB(s as string) as integer"));
    ASSERT_NE(lenB, nullptr);
    // The spaces inside the brackets differ from the first request, yet the same function comes
    // back.
    EXPECT_EQ(load(nullptr, "LenB( s as string ) as integer"), reinterpret_cast<void*>(lenB));
    HostString text = build("h\xC3\xA9llo");
    // Counts bytes, not characters: 1 for h, 2 for the accented e and 3 for llo make 6. A nil
    // string counts as 0.
    EXPECT_EQ(lenB(text), 6);
    EXPECT_EQ(lenB(nullptr), 0);
    const auto varType = reinterpret_cast<HostInteger (*)(HostObject)>(
        load(nullptr, "VarType (value As Variant) As Integer"));
    ASSERT_NE(varType, nullptr);
    struct Case {
        HostObject variant;
        HostInteger code;
    };
    // Building this table makes one host object per row, and the loop below releases each after
    // its check. The last row is an array of strings: 4096 marks an array and 8 is the code that
    // the string variant gives above.
    const Case cases[] = {
        {entry<HostObject (*)(std::int32_t)>("Int32ToVariant")(7), 2},
        {entry<HostObject (*)(std::int64_t)>("Int64ToVariant")(7), 3},
        {entry<HostObject (*)(float)>("SingleToVariant")(1.5f), 4},
        {entry<HostObject (*)(double)>("DoubleToVariant")(1.5), 5},
        {entry<HostObject (*)(HostCurrency)>("CurrencyToVariant")(15000), 6},
        {entry<HostObject (*)(HostString)>("StringToVariant")(text), 8},
        {entry<HostObject (*)(HostBool)>("BooleanToVariant")(1), 11},
        {entry<HostObject (*)(HostColor)>("ColorToVariant")(0xFF0000), 16},
        {entry<HostObject (*)(const char*)>("CStringToVariant")("c"), 18},
        {entry<HostObject (*)(std::uint32_t)>("OSTypeToVariant")(0x54455854), 23},
        {entry<HostObject (*)(void*)>("PtrToVariant")(&taskRuns), 26},
        {entry<HostObject (*)(std::int32_t, HostInteger)>(
             "RuntimeArrayCreateSingleDimBoundedArray")(3, 1),
         4096 + 8},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(varType(each.variant), each.code) << each.code;
        unlock(each.variant);
    }
    EXPECT_EQ(varType(nullptr), 0);
    // The declaration is kept word for word in a list of its own and is not a fault, which is why
    // the faults are still expected to be empty at the end.
    EXPECT_EQ(load(nullptr, "Left(s as String, count as Integer) as String"), nullptr);
    EXPECT_EQ(host().unknownFrameworkFunctions(),
              std::vector<std::string>{"Left(s as String, count as Integer) as String"});
    unlock(text);
    EXPECT_TRUE(host().unreleased().empty());
    EXPECT_TRUE(host().faults().empty());
}

// A string's bytes in the encoding asked for, in a record the plug-in
// disposes of: one not disposed of is a leak, one disposed of twice misuse.
TEST(GlueStringData, ConvertsToTheAskedEncodingAndAuditsTheRecord) {
    host().reset();
    const auto get =
        entry<HostBool (*)(HostString, EncodingCode, HostStringDataRecord*)>("PluginGetStringData");
    const auto dispose = entry<void (*)(HostStringDataRecord*)>("PluginDisposeStringData");
    // Two characters in five bytes: U+00E9 takes two bytes in UTF-8 and U+20AC takes three.
    HostString text = build("\xC3\xA9\xE2\x82\xAC"); // é€
    struct Case {
        EncodingCode encoding;
        std::string bytes;
    };
    // The UTF-16 and UTF-32 rows give their lengths because the bytes contain zeros, at which a
    // plain literal would be cut off. In UTF-16 little-endian, U+00E9 is E9 00 and U+20AC is AC
    // 20; big-endian swaps each pair.
    const Case cases[] = {
        {kREALTextEncodingUTF8, "\xC3\xA9\xE2\x82\xAC"},
        {zqvhost::kTextEncodingUTF16LE, std::string("\xE9\x00\xAC\x20", 4)},
        {zqvhost::kTextEncodingUTF16BE, std::string("\x00\xE9\x20\xAC", 4)},
        {zqvhost::kTextEncodingUTF32LE, std::string("\xE9\x00\x00\x00\xAC\x20\x00\x00", 8)},
        {zqvhost::kTextEncodingUTF32BE, std::string("\x00\x00\x00\xE9\x00\x00\x20\xAC", 8)},
        {kREALTextEncodingWindowsLatin1, "\xE9\x80"},
        {kREALTextEncodingMacRoman, "\x8E\xDB"},
    };
    for (const Case& each : cases) {
        HostStringDataRecord data{};
        ASSERT_EQ(get(text, each.encoding, &data), 1) << each.encoding;
        // Built from pointer and length, since the converted bytes may contain zeros.
        EXPECT_EQ(std::string(static_cast<const char*>(data.data), data.length), each.bytes)
            << each.encoding;
        dispose(&data);
    }
    HostStringDataRecord latin{};
    // A conversion that can't represent a character fails as a whole with 0. No record is handed
    // out then, so there is nothing to dispose of.
    EXPECT_EQ(get(text, kREALTextEncodingISOLatin1, &latin), 0) << "no euro sign in Latin-1";
    HostStringDataRecord kept{};
    ASSERT_EQ(get(text, kREALTextEncodingUTF8, &kept), 1);
    unlock(text);
    // The string is already unlocked here and the record is still outstanding, so the host tracks
    // the two separately.
    EXPECT_EQ(host().unreleased(),
              std::vector<std::string>{
                  "string data of 5 byte(s) from PluginGetStringData not disposed of"});
    // Copied before the first disposal, so the second call passes the same values whatever the
    // first one does to kept.
    HostStringDataRecord copy = kept;
    dispose(&kept);
    dispose(&copy);
    EXPECT_TRUE(host().unreleased().empty());
    // The second disposal is recorded as misuse and doesn't disturb the count of what is
    // outstanding.
    ASSERT_EQ(host().misuses().size(), 1u);
    EXPECT_EQ(host().misuses()[0], Misuse::ReleasedTwice);
}

// Strings compare as Xojo's = and < do, join, and lose their accelerator
// marks in place.
TEST(GlueStrings, CompareJoinAndStripAsXojoDoes) {
    host().reset();
    HostString a = build("Apple");
    HostString b = build("aPPLE");
    HostString c = build("banana");
    const auto compare = entry<HostInteger (*)(HostString, HostString)>("RuntimeStringCompare");
    // Letter case is ignored: Apple equals aPPLE, and both come before banana. For unequal strings
    // only the sign of the result is checked, not its size.
    EXPECT_EQ(compare(a, b), 0);
    EXPECT_LT(compare(a, c), 0);
    EXPECT_GT(compare(c, b), 0);
    HostString joined = entry<HostString (*)(HostString, HostString)>("RuntimeAddString")(a, c);
    EXPECT_EQ(zqvhost::stringBytes(joined), "Applebanana");
    // A doubled mark stands for one real ampersand and a single mark disappears, even at the very
    // end: &Save gives Save, && gives &, and &Quit& gives Quit.
    HostString marked = build("&Save && &Quit&");
    // Takes the address of the handle, so the call may put another string there. Whatever marked
    // holds afterwards is what the loop below unlocks.
    entry<void (*)(HostString*)>("REALStripAmpersands")(&marked);
    EXPECT_EQ(zqvhost::stringBytes(marked), "Save & Quit");
    HostString type = build("TEXT");
    // The first character goes into the highest byte: T, E, X, T are 54, 45, 58, 54 in
    // hexadecimal.
    EXPECT_EQ(entry<std::uint32_t (*)(HostString)>("StringToOSType")(type), 0x54455854u);
    // A Pascal string starts with its length, 4 here, followed by the characters. It is read while
    // the string it came from is still held.
    const unsigned char* pascalBytes =
        entry<unsigned char* (*)(HostString)>("StringGetPString")(type);
    ASSERT_NE(pascalBytes, nullptr);
    EXPECT_EQ(pascalBytes[0], 4);
    EXPECT_EQ(std::memcmp(pascalBytes + 1, "TEXT", 4), 0);
    for (HostString each : {a, b, c, joined, marked, type}) {
        unlock(each);
    }
    EXPECT_TRUE(host().unreleased().empty());
    EXPECT_TRUE(host().faults().empty());
}

// Text is a handle of its own kind with its own references.
TEST(GlueText, BuildsComparesJoinsAndCountsItsReferences) {
    host().reset();
    const auto buildText =
        entry<HostText (*)(const void*, std::size_t, const char*)>("PluginBuildText");
    const auto unlockText = entry<void (*)(HostText)>("PluginUnlockText");
    // The same word from two encodings, five bytes in Latin-1 and six in UTF-8, so that a
    // comparison of the raw input bytes would not find them equal.
    HostText hello = buildText("H\xE9llo", 5, "ISO-8859-1");
    HostText other = buildText("h\xC3\xA9llo", 6, "UTF-8");
    ASSERT_NE(hello, nullptr);
    const auto compare =
        entry<HostInteger (*)(HostText, HostText, HostInteger)>("PluginCompareText");
    // With 0 as the last argument H and h count as equal; with 1 the case matters and the two
    // differ.
    EXPECT_EQ(compare(hello, other, 0), 0);
    EXPECT_NE(compare(hello, other, 1), 0);
    HostText both = entry<HostText (*)(HostText, HostText)>("PluginConcatenateText")(hello, other);
    // The answer is a pointer to a record of the host's, which has its own dispose call, separate
    // from the reference to the Text.
    HostTextDataRecord* data = entry<HostTextDataRecord* (*)(HostText, const char*, HostBool)>(
        "PluginGetTextData")(both, "UTF-8", 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data->data), data->length), "H\xC3\xA9llo"
                                                                               "h\xC3\xA9llo");
    entry<void (*)(HostTextDataRecord*)>("PluginDisposeTextData")(data);
    // An encoding name the host doesn't know gives null and leaves no reference to release.
    EXPECT_EQ(buildText("x", 1, "no-such-encoding"), nullptr);
    unlockText(hello);
    unlockText(other);
    // The joined Text doesn't depend on its two parts: it stays counted after both have been
    // released.
    EXPECT_EQ(host().unreleased().size(), 1u) << "the joined Text is still held";
    unlockText(both);
    // Deliberately one unlock too many: the handle's only reference went on the line before, so
    // this one has to be recorded as misuse.
    unlockText(both);
    EXPECT_TRUE(host().unreleased().empty());
    ASSERT_EQ(host().misuses().size(), 1u);
    EXPECT_EQ(host().misuses()[0], Misuse::ReleasedTwice);
}

// Property values of every type on a host object, set and read back.
TEST(GlueValues, PropertyValuesOfEveryTypeReadBack) {
    host().reset();
    HostObject object = host().makeObject("Thing");
    // The type of the value decides both signatures, T for the setter and a pointer to T for the
    // getter. Each call therefore has to pass exactly the entry point's type, hence the casts and
    // typed literals below.
    const auto setGet = [&](auto setter, auto getter, const char* property, auto value) {
        using T = decltype(value);
        EXPECT_EQ(entry<HostBool (*)(HostObject, const char*, T)>(setter)(object, property, value),
                  1)
            << setter;
        // Starts at zero, so a getter that claims success without writing fails the caller's
        // comparison; the values passed below are not zero.
        T out{};
        EXPECT_NE(
            (entry<HostBool (*)(HostObject, const char*, T*)>(getter)(object, property, &out)), 0)
            << getter;
        return out;
    };
    EXPECT_EQ(setGet("REALSetPropValueInt8", "REALGetPropValueInt8", "a", static_cast<char>(-5)),
              static_cast<char>(-5));
    EXPECT_EQ(setGet("REALSetPropValueInt16", "REALGetPropValueInt16", "b", std::int16_t{-300}),
              -300);
    // This and the next unsigned values are too large for the signed type of the same width. Read
    // as signed 16 bits, 60000 would come back as -5536.
    EXPECT_EQ(setGet("REALSetPropValueUInt16", "REALGetPropValueUInt16", "c", std::uint16_t{60000}),
              60000);
    EXPECT_EQ(
        setGet("REALSetPropValueUInt32", "REALGetPropValueUInt32", "d", std::uint32_t{4000000000u}),
        4000000000u);
    EXPECT_EQ(setGet("REALSetPropValueUInt64", "REALGetPropValueUInt64", "e",
                     std::uint64_t{18000000000000000000ull}),
              18000000000000000000ull);
    EXPECT_EQ(setGet("REALSetPropValueUInteger", "REALGetPropValueUInteger", "f", HostUInteger{7}),
              7u);
    EXPECT_EQ(setGet("REALSetPropValueSingle", "REALGetPropValueSingle", "g", 2.5f), 2.5f);
    EXPECT_EQ(setGet("REALSetPropValueColor", "REALGetPropValueColor", "h", HostColor{0x00FF8800}),
              0x00FF8800u);
    // Currency is a whole number of ten-thousandths, so 123456 stands for 12.3456.
    EXPECT_EQ(
        setGet("REALSetPropValueCurrency", "REALGetPropValueCurrency", "i", HostCurrency{123456}),
        123456);
    int pointee = 0;
    EXPECT_EQ(
        setGet("REALSetPropValuePtr", "REALGetPropValuePtr", "j", static_cast<void*>(&pointee)),
        &pointee);
    // Compares the characters and not the pointers, so the host is free to answer with a copy.
    EXPECT_STREQ(setGet("REALSetPropValueCString", "REALGetPropValueCString", "k", "cee"), "cee");
    EXPECT_EQ(
        std::wstring(setGet("REALSetPropValueWString", "REALGetPropValueWString", "l", L"w\u00e9")),
        L"w\u00e9");
    // The first byte is the length, 2, and there is no terminator. The comparison below therefore
    // reads exactly three bytes, the length included.
    const unsigned char pascalBytes[] = {2, 'p', 's'};
    const unsigned char* read =
        setGet("REALSetPropValuePString", "REALGetPropValuePString", "m", +pascalBytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), 3), "\x02ps");
    HostText text = entry<HostText (*)(const void*, std::size_t, const char*)>("PluginBuildText")(
        "tx", 2, "UTF-8");
    // The getter hands out a reference of its own, so text and back are each unlocked once.
    HostText back = setGet("PluginSetPropValueText", "PluginGetPropValueText", "n", text);
    EXPECT_EQ(host().findText(back)->bytes, "tx");
    entry<void (*)(HostText)>("PluginUnlockText")(text);
    entry<void (*)(HostText)>("PluginUnlockText")(back);
    EXPECT_TRUE(host().unreleased().empty());
    EXPECT_TRUE(host().faults().empty());
    // An object made by makeObject is not counted as unreleased, as the check above passes while
    // it still exists. The test ends it by hand.
    host().destroy(object);
}

// A variant of each type read back through its value properties.
TEST(GlueValues, VariantsReadBackThroughTheirValueProperties) {
    host().reset();
    HostObject currency = entry<HostObject (*)(HostCurrency)>("CurrencyToVariant")(25000);
    // The top bit alone, 2 to the power of 63, is one more than a signed 64-bit integer can hold,
    // so a detour through the signed type would show.
    HostObject big = entry<HostObject (*)(std::uint64_t)>("UInt64ToVariant")(1ull << 63);
    HostObject single = entry<HostObject (*)(float)>("SingleToVariant")(0.25f);
    double real = 0;
    EXPECT_NE(entry<HostInteger (*)(HostObject, const char*, double*)>("REALGetPropValueDouble")(
                  currency, "DoubleValue", &real),
              0);
    // 25000 ten-thousandths are 2.5, which a double holds exactly, so an exact comparison is fine.
    EXPECT_EQ(real, 2.5);
    HostCurrency cents = 0;
    EXPECT_NE(entry<HostBool (*)(HostObject, const char*, HostCurrency*)>(
                  "REALGetPropValueCurrency")(single, "CurrencyValue", &cents),
              0);
    // The opposite direction: 0.25 times 10000 gives 2500.
    EXPECT_EQ(cents, 2500);
    std::uint64_t wide = 0;
    EXPECT_NE(entry<HostBool (*)(HostObject, const char*, std::uint64_t*)>(
                  "REALGetPropValueUInt64")(big, "UInt64Value", &wide),
              0);
    EXPECT_EQ(wide, 1ull << 63);
    HostText text = nullptr;
    EXPECT_NE(entry<HostBool (*)(HostObject, const char*, HostText*)>("PluginGetPropValueText")(
                  currency, "TextValue", &text),
              0);
    // As text the amount keeps its four decimals, trailing zeros included. The Text is a new
    // reference, released on the next line.
    EXPECT_EQ(host().findText(text)->bytes, "2.5000");
    entry<void (*)(HostText)>("PluginUnlockText")(text);
    struct Point {
        std::int32_t x, y;
    } point{3, 4}, copy{};
    // The structure travels as plain bytes with its size, and the same size is given when reading
    // it back. The second field is checked because it shows that more than the first four bytes
    // arrived.
    HostObject structure = entry<HostObject (*)(const void*, std::size_t)>(
        "PluginStructureToVariant")(&point, sizeof point);
    EXPECT_EQ(entry<HostBool (*)(HostObject, void*, std::size_t)>("PluginStructureFromVariant")(
                  structure, &copy, sizeof copy),
              1);
    EXPECT_EQ(copy.y, 4);
    for (HostObject each : {currency, big, single, structure}) {
        unlock(each);
    }
    EXPECT_TRUE(host().unreleased().empty());
}

// Arrays of every element type: made, filled through their procs and read
// back.
TEST(GlueArrays, EveryElementTypeReadsBackWhatWasSet) {
    host().reset();
    // The second argument is the upper bound, not the count: 0 makes an array with one element, at
    // index 0.
    const auto make =
        entry<HostObject (*)(std::int32_t, HostInteger)>("RuntimeArrayCreateSingleDimBoundedArray");
    // Works in two steps: the named entry point is asked for the array's proc, and that proc is
    // then called with the element. The first argument is the element type's number and has to fit
    // the type of the value, which both casts rely on.
    const auto roundTrip = [&](std::int32_t type, const char* set, const char* get, auto value) {
        using T = decltype(value);
        HostObject array = make(type, 0);
        auto setter = reinterpret_cast<void (*)(HostObject, T, HostInteger)>(
            entry<void* (*)(HostObject)>(set)(array));
        auto getter = reinterpret_cast<T (*)(HostObject, HostInteger)>(
            entry<void* (*)(HostObject)>(get)(array));
        EXPECT_NE(setter, nullptr) << set;
        EXPECT_NE(getter, nullptr) << get;
        T out{};
        // The expectations above only record a failure and go on, so a null proc must not be
        // called. The result then stays zero and the caller's comparison fails too.
        if (setter != nullptr && getter != nullptr) {
            setter(array, value, 0);
            out = getter(array, 0);
        }
        // The array goes before its element is looked at. For a Text this means that the reference
        // from the getter has to outlive the array.
        unlock(array);
        return out;
    };
    EXPECT_EQ(roundTrip(1, "PluginSingleArraySetProc", "PluginSingleArrayGetProc", 1.5f), 1.5f);
    // 200 doesn't fit a signed byte and would come back as -56 if the element were treated as one.
    EXPECT_EQ(roundTrip(5, "PluginUInt8ArraySetProc", "PluginUInt8ArrayGetProc",
                        static_cast<unsigned char>(200)),
              200);
    EXPECT_EQ(
        roundTrip(6, "PluginInt8ArraySetProc", "PluginInt8ArrayGetProc", static_cast<char>(-3)),
        static_cast<char>(-3));
    EXPECT_EQ(
        roundTrip(7, "PluginUInt16ArraySetProc", "PluginUInt16ArrayGetProc", std::uint16_t{65000}),
        65000);
    EXPECT_EQ(roundTrip(8, "PluginInt16ArraySetProc", "PluginInt16ArrayGetProc", std::int16_t{-2}),
              -2);
    EXPECT_EQ(roundTrip(9, "PluginUInt32ArraySetProc", "PluginUInt32ArrayGetProc",
                        std::uint32_t{3000000000u}),
              3000000000u);
    EXPECT_EQ(roundTrip(10, "PluginUInt64ArraySetProc", "PluginUInt64ArrayGetProc",
                        std::uint64_t{1ull << 60}),
              1ull << 60);
    EXPECT_EQ(
        roundTrip(14, "PluginColorArraySetProc", "PluginColorArrayGetProc", HostColor{0x123456}),
        0x123456u);
    EXPECT_EQ(roundTrip(15, "PluginCurrencyArraySetProc", "PluginCurrencyArrayGetProc",
                        HostCurrency{-10000}),
              -10000);
    EXPECT_EQ(roundTrip(16, "PluginBooleanArraySetProc", "PluginBooleanArrayGetProc", HostBool{1}),
              1);
    // The unsigned integer is as wide as a pointer, so it shares the element type of the 64-bit
    // row (10) or the 32-bit row (9), depending on the build.
    EXPECT_EQ(roundTrip(sizeof(void*) == 8 ? 10 : 9, "PluginUIntegerArraySetProc",
                        "PluginUIntegerArrayGetProc", HostUInteger{9}),
              9u);
    HostText text = entry<HostText (*)(const void*, std::size_t, const char*)>("PluginBuildText")(
        "t", 1, "UTF-8");
    HostText back = roundTrip(17, "PluginTextArraySetProc", "PluginTextArrayGetProc", text);
    EXPECT_EQ(host().findText(back)->bytes, "t");
    entry<void (*)(HostText)>("PluginUnlockText")(text);
    entry<void (*)(HostText)>("PluginUnlockText")(back);
    // The older host's proc of any array answers the typed one.
    HostObject doubles = make(2, 0);
    // The two procs are compared and not called: the general entry point has to recognise the
    // element type and answer with the very same function.
    EXPECT_EQ(entry<void* (*)(HostObject)>("RuntimeArrayDirectGetGetProc")(doubles),
              entry<void* (*)(HostObject)>("PluginDoubleArrayGetProc")(doubles));
    unlock(doubles);
    EXPECT_TRUE(host().unreleased().empty());
    EXPECT_TRUE(host().faults().empty());
}

// Memory blocks: zero-filled bytes of the host's, or a block over the
// plug-in's memory that the host never frees; counted as objects.
TEST(GlueObjects, MemoryBlocksAreRealMemoryAndCounted) {
    host().reset();
    HostObject block = entry<HostObject (*)(int)>("newMemoryBlock")(16);
    auto* bytes =
        static_cast<unsigned char*>(entry<void* (*)(HostObject)>("memoryBlockGetPtr")(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(entry<HostInteger (*)(HostObject)>("memoryBlockGetSize")(block), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }
    // Writes the last byte of the block, to show that the memory can be written up to its full
    // size.
    bytes[15] = 1;
    char mine[4] = {};
    // The block is laid over a local array, and the check below finds the same address, so nothing
    // was copied. The array has to outlive the block.
    HostObject over = entry<HostObject (*)(void*)>("PtrToMemoryBlock")(mine);
    EXPECT_EQ(entry<void* (*)(HostObject)>("memoryBlockGetPtr")(over), mine);
    // Both blocks count, whoever owns the memory beneath them.
    EXPECT_EQ(host().unreleased().size(), 2u);
    unlock(block);
    unlock(over);
    EXPECT_TRUE(host().unreleased().empty());
}

// Background tasks: a fresh id each, run when due and while the host turns
// its loop, stopped by their id; an unknown id is misuse.
void countTask(void* data) {
    ++taskRuns;
    // The host has to hand back the pointer given at registration, unchanged.
    EXPECT_EQ(data, &taskRuns);
}

TEST(GlueObjects, BackgroundTasksRunUntilUnregistered) {
    host().reset();
    // The counter is shared by the whole process, so a repeated run would otherwise start from the
    // old count.
    taskRuns = 0;
    const auto add = entry<std::int32_t (*)(BackgroundTaskProc, std::uint32_t, void*)>(
        "PluginRegisterBackgroundTask");
    const auto remove = entry<void (*)(std::int32_t)>("PluginUnregisterBackgroundTask");
    // An interval of 0 makes the task due at once. The one added below with 600 is not due yet
    // when the host yields.
    const std::int32_t id = add(&countTask, 0, &taskRuns);
    EXPECT_NE(id, 0);
    EXPECT_NE(add(&countTask, 600, &taskRuns), id);
    entry<void (*)()>("REALYieldToRB")();
    EXPECT_EQ(taskRuns, 1) << "only the task due ran";
    // With true the host runs the tasks whether they are due or not, so both run, and it answers
    // how many did.
    EXPECT_EQ(host().runBackgroundTasks(true), 2u);
    remove(id);
    // The id is gone by now, so this second call is the one fault expected below. The task
    // registered with 600 must stay.
    remove(id);
    EXPECT_EQ(host().backgroundTasks().size(), 1u);
    EXPECT_EQ(host().faults().size(), 1u);
}

// A TCPSocket's connection fails with the framework's codes: an invalid
// port, a name that does not resolve, a port where nothing listens.
TEST(GlueObjects, SocketsAnswerTheFrameworksErrorCodes) {
    host().reset();
    const auto type = entry<HostClassRef (*)(const char*)>("pluginObjectType");
    HostObject socket = entry<HostObject (*)(HostClassRef)>("CreateInstance")(type("TCPSocket"));
    const auto connect = entry<void (*)(HostObject, HostString, int)>("socketDirectConnect");
    const auto lastError = entry<int (*)(HostObject, int)>("socketLastErrorCode");
    struct Case {
        const char* address;
        int port;
        int code;
    };
    // Ports 0 and 70000 lie outside 1 to 65535 and give 107. The .invalid ending is reserved and
    // never resolves, which gives 103. On port 1 of the local machine nothing is expected to
    // listen, which gives 102.
    const Case cases[] = {
        {"127.0.0.1", 0, 107},
        {"127.0.0.1", 70000, 107},
        {"no-such-host.invalid", 80, 103},
        {"127.0.0.1", 1, 102},
    };
    for (const Case& each : cases) {
        HostString address = build(each.address);
        // One socket serves all the rows, so each attempt has to replace the error code left by
        // the one before. The code is read straight after the call, with no wait in between.
        connect(socket, address, each.port);
        EXPECT_EQ(lastError(socket, 0), each.code) << each.address << ":" << each.port;
        unlock(address);
    }
    // An object of another class is noted as a fault instead of being treated as a socket.
    HostObject other = entry<HostObject (*)(const char*)>("PluginNewInstance")("RuntimeException");
    connect(other, nullptr, 1);
    EXPECT_EQ(host().faults().size(), 1u) << "no TCPSocket";
    unlock(other);
    unlock(socket);
    EXPECT_TRUE(host().unreleased().empty());
}

// The class test knows the framework's tree.
TEST(GlueObjects, TheClassTestKnowsTheFrameworksTree) {
    host().reset();
    const auto type = entry<HostClassRef (*)(const char*)>("pluginObjectType");
    const auto isa = entry<HostBool (*)(HostObject, HostClassRef)>("RuntimeObjectIsa");
    HostObject socket = entry<HostObject (*)(HostClassRef)>("CreateInstance")(type("TCPSocket"));
    ASSERT_NE(socket, nullptr);
    // Three distances in the tree: the object's own class, the root that is reached through its
    // ancestors, and a class on another branch.
    EXPECT_EQ(isa(socket, type("TCPSocket")), 1);
    EXPECT_EQ(isa(socket, type("Object")), 1);
    EXPECT_EQ(isa(socket, type("Database")), 0);
    HostObject error =
        entry<HostObject (*)(const char*)>("PluginNewInstance")("NilObjectException");
    EXPECT_EQ(isa(error, type("RuntimeException")), 1);
    // Asks by name alone, so classes can be checked without making an instance. The last of the
    // three shows that the older Canvas is kept apart from the Desktop classes.
    EXPECT_TRUE(zqvhost::isOfClassNamed("SQLiteDatabase", "Database"));
    EXPECT_TRUE(zqvhost::isOfClassNamed("DesktopCanvas", "DesktopControl"));
    EXPECT_FALSE(zqvhost::isOfClassNamed("Canvas", "DesktopUIControl"));
    unlock(socket);
    unlock(error);
}

} // namespace
