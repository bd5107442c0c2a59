// zqvhost's linter resolves every type a declaration names against the
// language's types, the framework's classes and the library's own classes,
// checks where stored properties sit in the data block, reads constants, and
// says how much it checked.
#include "tools/zqvhost/read/lint.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace zqvtest {
namespace {

// Supplies an address for code slots and is not called by the tests. As a property's accessor it
// stands for code, in contrast to StandardAccessor.
void member() {}

// Turns a report into its printed lines in the order found. The tests compare the whole vector, so
// a missing, extra or reordered finding fails as surely as a wrong word.
std::vector<std::string> lines(const zqvhost::LintReport& report) {
    std::vector<std::string> out;
    for (const zqvhost::LintFinding& finding : report.findings) {
        out.push_back(zqvhost::findingLine(finding));
    }
    return out;
}

// Makes a method record with its code slot filled and its declaration marked as present, so that
// the declaration text is what varies between tests.
zqvhost::MethodSnapshot method(const char* declaration) {
    return {.function = codeAddress(member), .declaration = declaration, .hasDeclaration = true};
}

struct TypeRow {
    const char* description;
    const char* declaration; // a method of OwnZQV
    // At most one finding per row: the test compares with either an empty list or a list of just
    // this line.
    const char* warning;     // the finding's text, or empty for none
};

void PrintTo(const TypeRow& row, std::ostream* out) {
    *out << row.description << ": " << row.declaration;
}

class ZqvhostLintTypes : public testing::TestWithParam<TypeRow> {};

TEST_P(ZqvhostLintTypes, AreResolvedOrNamed) {
    zqvhost::ClassSnapshot own;
    own.name = "OwnZQV";
    own.members.methods.push_back(method(GetParam().declaration));
    // The second class has no members. It is there so that a declaration in one class can name
    // another class of the same library.
    zqvhost::ClassSnapshot other;
    other.name = "OtherZQV";
    const std::vector<std::string> found = lines(zqvhost::lintClasses({own, other}));
    // Goes through std::string because comparing the pointer with "" would compare addresses, not
    // text.
    if (std::string(GetParam().warning).empty()) {
        EXPECT_EQ(found, std::vector<std::string>{});
    } else {
        EXPECT_EQ(found, std::vector<std::string>{GetParam().warning});
    }
}

// Names match in any case, and array brackets are not part of the name looked up: "OwnZQV()"
// resolves and "items() as NSItemZQV" is reported without brackets. A namespace does count: Window
// is known alone but not as Xojo.Core.Window, and OwnZQV is known alone but not as Xojo.OwnZQV. A
// warning repeats the type as the declaration spells it, qualifier included.
const TypeRow kTypeRows[] = {
    {"intrinsic types in any case", "f(a as INT32, b as cstring, c as Variant) as ptr", ""},
    {"Color and Int64 are the language's own", "f(c as Color, n as Int64) as Currency", ""},
    {"framework classes of data and files", "f(m as memoryblock, d() as Dictionary) as FolderItem",
     ""},
    {"database classes", "f(db as Database, rs as RecordSet) as RowSet", ""},
    {"a database's rows, columns, statements and errors",
     "f(r as DatabaseRow, c as DatabaseColumn, s as PreparedSQLStatement) as DatabaseException",
     ""},
    {"window and control classes",
     "f(w as Window, d as DesktopWindow, c as RectControl) as DesktopUIControl", ""},
    {"graphics, dates and exceptions",
     "f(g as Graphics, p as Picture, d as Date, t as DateTime) as NilObjectException", ""},
    {"global classes by their REALbasic and Xojo names", "f(a as REALbasic.Rect) as Xojo.Rect", ""},
    {"a class of the Xojo.Core namespace", "f(d as Xojo.Core.Dictionary) as xojo.core.DATE", ""},
    {"the library's own classes in any case", "f(o as otherzqv) as OwnZQV()", ""},
    {"an unknown result", "f as NSExceptionZQV",
     "Warning: OwnZQV.f refers to NSExceptionZQV, which this library does not register"},
    {"an unknown array argument", "f(items() as NSItemZQV)",
     "Warning: OwnZQV.f refers to NSItemZQV, which this library does not register"},
    {"an unknown ParamArray", "f(ParamArray xs as Thing)",
     "Warning: OwnZQV.f refers to Thing, which this library does not register"},
    {"a global class is not in Xojo.Core unless listed there", "f(w as Xojo.Core.Window)",
     "Warning: OwnZQV.f refers to Xojo.Core.Window, which this library does not register"},
    {"an unknown namespace", "f(r as Graphics2D.Rect)",
     "Warning: OwnZQV.f refers to Graphics2D.Rect, which this library does not register"},
    {"an own class is not in a framework namespace", "f(o as Xojo.OwnZQV)",
     "Warning: OwnZQV.f refers to Xojo.OwnZQV, which this library does not register"},
};

INSTANTIATE_TEST_SUITE_P(Types, ZqvhostLintTypes, testing::ValuesIn(kTypeRows), rowName<TypeRow>);

// The event's first argument names its own class and passes, so only the second is reported. The
// superclass finding comes before those of the members.
TEST(ZqvhostLint, EventsAndTheSuperclassAreResolvedToo) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    snapshot.superclassName = "BaseZQV";
    snapshot.members.events.push_back("Changed(sender as OwnZQV, why as ReasonZQV)");
    EXPECT_EQ(lines(zqvhost::lintClasses({snapshot})),
              (std::vector<std::string>{
                  "Warning: OwnZQV inherits BaseZQV, which this library does not register",
                  "Warning: OwnZQV.Changed refers to ReasonZQV, which this library does not "
                  "register"}));
}

// Covers three ways to be known: a framework class, a class of this library written in another
// case, and a class with its namespace. The classes go in together, since SpecialZQV can be
// resolved only if ConnectionZQV is in the same call.
TEST(ZqvhostLint, FrameworkAndOwnSuperclassesAreKnown) {
    zqvhost::ClassSnapshot connection;
    connection.name = "ConnectionZQV";
    connection.superclassName = "Database";
    zqvhost::ClassSnapshot special;
    special.name = "SpecialZQV";
    special.superclassName = "connectionzqv";
    zqvhost::ClassSnapshot view;
    view.name = "ViewZQV";
    view.superclassName = "Xojo.Core.Timer";
    EXPECT_EQ(lines(zqvhost::lintClasses({connection, special, view})), std::vector<std::string>{});
}

// The last two differ only in the brackets after x, so an array of integers has to count as
// another parameter type than one integer.
TEST(ZqvhostLint, OverloadsWithOtherParameterTypesAreNoDuplicates) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    for (const char* declaration :
         {"Constructor", "Constructor(name as string)", "f(x as integer)", "f(x() as integer)"}) {
        snapshot.members.methods.push_back(method(declaration));
    }
    EXPECT_EQ(lines(zqvhost::lintClasses({snapshot})), std::vector<std::string>{});
}

TEST(ZqvhostLint, EventsAreParsedAndDeclaredOnce) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    // The second event repeats the first although its case, its argument's name and its lack of a
    // result differ: only the name in any case and the parameter types are compared. The third
    // takes a String and is a true overload. The fourth lacks "as", and the empty one has no name
    // to report, so its finding gives the class alone.
    snapshot.members.events = {"Opened",
                               "Changed(x as Integer) as Boolean",
                               "changed(y as integer)",
                               "Changed(x as String)",
                               "Closed(x integer)",
                               ""};
    EXPECT_EQ(lines(zqvhost::lintClasses({snapshot})),
              (std::vector<std::string>{
                  "Error: OwnZQV.changed is declared twice with the same parameter types "
                  "(changed(y as integer))",
                  "Error: OwnZQV.Closed declaration \"Closed(x integer)\" does not parse: no 'as' "
                  "after argument x",
                  "Error: OwnZQV an event without a declaration"}));
}

// Stored properties of one class, each "name type offset" with fixed-width
// types, in a data block of 16 bytes.
struct StoredProperty {
    const char* name;
    const char* type;
    // Counted in bytes from the start of the data block.
    std::size_t offset;
    // Defaults to false, so a row that gives three values describes a stored property.
    bool code = false; // accessors in code: nothing stored
};

struct StorageRow {
    const char* description;
    std::vector<StoredProperty> properties;
    // The expected lines in order. For one property, an error for lying past the block comes
    // before the warning about alignment.
    std::vector<std::string> findings;
};

class ZqvhostLintStorage : public testing::TestWithParam<StorageRow> {};

TEST_P(ZqvhostLintStorage, FindsOverlapsAndMisalignment) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    snapshot.dataSize = 16;
    for (const StoredProperty& property : GetParam().properties) {
        // StandardAccessor in both slots marks the value as stored at dataOffset. With a function
        // there instead, the offset must be ignored: the row for properties with code puts b on
        // top of a, and c at offset 2, and expects nothing.
        void* accessor = property.code ? codeAddress(member) : StandardAccessor;
        snapshot.members.properties.push_back({.name = property.name,
                                               .type = property.type,
                                               .getter = accessor,
                                               .setter = accessor,
                                               .dataOffset = property.offset});
    }
    EXPECT_EQ(lines(zqvhost::lintClasses({snapshot})), GetParam().findings);
}

// A value takes the bytes from its offset up to, but not including, offset plus width, so Int32 at
// 0 and Int16 at 4 only touch, and Double at 8 exactly fills the 16 bytes. The later declared of
// two overlapping values is the one reported. Int32 at 14 would end at 18 and 14 is no multiple of
// 4, hence two findings. The offset two below the top of the range plus 4 would wrap round to 2
// and seem to fit, so the bounds check must not rely on that sum.
const StorageRow kStorageRows[] = {
    {"values side by side, each aligned, do not overlap",
     {{"a", "Int32", 0},
      {"b", "Int16", 4},
      {"c", "Boolean", 6},
      {"d", "Int8", 7},
      {"e", "Double", 8}},
     {}},
    {"values side by side, declared from the back, do not overlap",
     {{"e", "Double", 8}, {"b", "Int32", 4}, {"a", "Int32", 0}},
     {}},
    {"two values at the same offset overlap",
     {{"Connection", "Int64", 0}, {"Count", "Int64", 0}},
     {"Error: OwnZQV.Count is stored at offset 0 in 8 bytes (Int64), overlapping Connection at "
      "offset 0 in 8 bytes (Int64)"}},
    {"a narrow value inside a wide one overlaps",
     {{"wide", "UInt32", 0}, {"flag", "Boolean", 3}},
     {"Error: OwnZQV.flag is stored at offset 3 in 1 bytes (Boolean), overlapping wide at offset "
      "0 in 4 bytes (UInt32)"}},
    {"a value overlapping two is reported against each",
     {{"a", "Int32", 0}, {"b", "Int32", 4}, {"c", "Int64", 0}},
     {"Error: OwnZQV.c is stored at offset 0 in 8 bytes (Int64), overlapping a at offset 0 in 4 "
      "bytes (Int32)",
      "Error: OwnZQV.c is stored at offset 0 in 8 bytes (Int64), overlapping b at offset 4 in 4 "
      "bytes (Int32)"}},
    {"a value off its width's alignment is a warning",
     {{"flag", "Boolean", 0}, {"count", "Int16", 1}, {"total", "Double", 4}},
     {"Warning: OwnZQV.count is stored at offset 1 in 2 bytes (Int16), not aligned to its width",
      "Warning: OwnZQV.total is stored at offset 4 in 8 bytes (Double), not aligned to its width"}},
    {"an array is stored as a reference",
     {{"items", "Int8()", 0}, {"next", "Int8", 1}},
     {"Error: OwnZQV.next is stored at offset 1 in 1 bytes (Int8), overlapping items at offset 0 "
      "in " +
      std::to_string(sizeof(void*)) + " bytes (Int8())"}},
    {"properties with code store nothing",
     {{"a", "Int64", 0}, {"b", "Int64", 0, true}, {"c", "Int32", 2, true}},
     {}},
    {"a property declared twice is not an overlap as well",
     {{"Size", "Int32", 0}, {"size", "Int32", 0}},
     {"Error: OwnZQV.size is declared as a property twice"}},
    {"an offset near the end of the address range is past the block, not wrapped round",
     {{"a", "Int32", 0}, {"b", "Int32", ~std::size_t{0} - 1}},
     {"Error: OwnZQV.b is stored at offset " + std::to_string(~std::size_t{0} - 1) +
          " in 4 bytes (Int32), past the data block of 16 bytes",
      "Warning: OwnZQV.b is stored at offset " + std::to_string(~std::size_t{0} - 1) +
          " in 4 bytes (Int32), not aligned to its width"}},
    {"a misaligned value past the block is both",
     {{"tail", "Int32", 14}},
     {"Error: OwnZQV.tail is stored at offset 14 in 4 bytes (Int32), past the data block of 16 "
      "bytes",
      "Warning: OwnZQV.tail is stored at offset 14 in 4 bytes (Int32), not aligned to its width"}},
};

INSTANTIATE_TEST_SUITE_P(Layout, ZqvhostLintStorage, testing::ValuesIn(kStorageRows),
                         rowName<StorageRow>);

TEST(ZqvhostLint, SharedPropertiesStoreNothingInTheBlock) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    // The block has room for a alone. As an instance property, b would overlap a, run to byte 9 of
    // a 4-byte block and be misaligned, so an empty result shows that shared properties are left
    // out of the layout checks.
    snapshot.dataSize = 4;
    snapshot.members.properties.push_back({.name = "a",
                                           .type = "Int32",
                                           .getter = StandardAccessor,
                                           .setter = StandardAccessor,
                                           .dataOffset = 0});
    snapshot.members.sharedProperties.push_back({.name = "b",
                                                 .type = "Int64",
                                                 .getter = StandardAccessor,
                                                 .setter = StandardAccessor,
                                                 .dataOffset = 1});
    EXPECT_EQ(lines(zqvhost::lintClasses({snapshot})), std::vector<std::string>{});
}

struct ConstantRow {
    const char* description;
    const char* declaration;
    // The complete printed line, not a part of it.
    const char* finding; // empty for none
};

class ZqvhostLintConstants : public testing::TestWithParam<ConstantRow> {};

TEST_P(ZqvhostLintConstants, AreParsedAndTyped) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    // The declaration is the constant's whole record: name, optional type and value are all read
    // from this text.
    snapshot.members.constants.push_back(GetParam().declaration);
    const std::vector<std::string> found = lines(zqvhost::lintClasses({snapshot}));
    // As for types, an empty text asks for no findings at all, and any other text for exactly that
    // one.
    if (std::string(GetParam().finding).empty()) {
        EXPECT_EQ(found, std::vector<std::string>{});
    } else {
        EXPECT_EQ(found, std::vector<std::string>{GetParam().finding});
    }
}

// Inside a string value two quotes stand for one, so of the three that end kGreeting the first two
// are a character and the third closes the string. A finding quotes the declaration unchanged,
// which is why the array row ends its quotation with two quotes in a row. The name is still
// reported when what follows it does not parse. A type that is merely unknown gives a warning,
// while the declarations that do not parse give errors.
const ConstantRow kConstantRows[] = {
    {"a value alone", "kLimit = 10", ""},
    {"a typed string with doubled quotes", "kGreeting as String = \"say \"\"hi\"\"\"", ""},
    {"a Color", "kRed as Color = &cFF0000", ""},
    {"no value",
     "kLimit =", "Error: OwnZQV.kLimit constant \"kLimit =\" does not parse: no value after '='"},
    {"no '='", "kLimit 10",
     "Error: OwnZQV.kLimit constant \"kLimit 10\" does not parse: expected '=' at \"10\""},
    {"an open string", "kName as String = \"open",
     "Error: OwnZQV.kName constant \"kName as String = \"open\" does not parse: a string value is "
     "not closed"},
    {"no type after 'as'", "kName as = 1",
     "Error: OwnZQV.kName constant \"kName as = 1\" does not parse: no type after 'as'"},
    {"an array type", "kNames as String() = \"a\"",
     "Error: OwnZQV.kNames constant \"kNames as String() = \"a\"\" does not parse: a constant is "
     "no array"},
    {"an empty declaration", "", "Error: OwnZQV a constant without a declaration"},
    {"an unknown type", "kMode as ModeZQV = 1",
     "Warning: OwnZQV.kMode refers to ModeZQV, which this library does not register"},
};

INSTANTIATE_TEST_SUITE_P(Constants, ZqvhostLintConstants, testing::ValuesIn(kConstantRows),
                         rowName<ConstantRow>);

TEST(ZqvhostLintSummary, CountsEveryDeclarationChecked) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    snapshot.dataSize = 8;
    snapshot.members.properties.push_back(
        {.name = "a", .type = "Int32", .getter = StandardAccessor, .setter = StandardAccessor});
    // Has no accessors set, yet it adds one to the count and causes no finding.
    snapshot.members.sharedProperties.push_back({.name = "b", .type = "String"});
    snapshot.members.methods = {method("f"), method("g(x as integer)")};
    snapshot.members.sharedMethods = {method("h as string")};
    snapshot.members.events = {"Changed"};
    snapshot.members.constants = {"kOne = 1", "kTwo = 2"};
    // A class without members adds nothing to the count.
    zqvhost::ClassSnapshot empty;
    empty.name = "EmptyZQV";
    const zqvhost::LintReport clean = zqvhost::lintClasses({snapshot, empty});
    // One property, one shared property, two methods, one shared method, one event and two
    // constants make 8; the classes themselves are not counted.
    EXPECT_EQ(clean.declarations, 8u);
    EXPECT_EQ(zqvhost::lintSummary(clean), "Lint: 8 declarations, no findings");

    // One constant in place of two brings the count from 8 to 7, so a declaration that does not
    // parse is still counted as checked.
    snapshot.members.constants = {"kBroken ="};
    const zqvhost::LintReport one = zqvhost::lintClasses({snapshot});
    EXPECT_EQ(zqvhost::lintSummary(one), "Lint: 7 declarations, 1 finding");

    // From here on the wording is what matters: one takes the singular, several take the plural,
    // and zero gives "0 declarations" but "no findings".
    zqvhost::ClassSnapshot single;
    single.name = "SingleZQV";
    single.members.methods = {method("broken(x integer)")};
    single.members.events = {"Changed(x stuff)"};
    EXPECT_EQ(zqvhost::lintSummary(zqvhost::lintClasses({single})),
              "Lint: 2 declarations, 2 findings");
    single.members.events.clear();
    EXPECT_EQ(zqvhost::lintSummary(zqvhost::lintClasses({single})),
              "Lint: 1 declaration, 1 finding");
    // An empty library is valid input and still gets a summary.
    EXPECT_EQ(zqvhost::lintSummary(zqvhost::lintClasses({})), "Lint: 0 declarations, no findings");
}

} // namespace
} // namespace zqvtest

namespace zqvtest {
namespace {

// A control's declarations are linted like a class's, and a control is a type
// the library's classes and controls may name.
TEST(LintControls, AControlIsLintedAndKnownAsAType) {
    zqvhost::ClassSnapshot owner;
    owner.name = "OwnerZQV";
    // The method and lines helpers from above can be used here because an unnamed namespace opened
    // again in the same source file is the same namespace.
    owner.members.methods = {method("Attach(pad as PadZQV)")};
    zqvhost::ControlSnapshot pad;
    pad.name = "PadZQV";
    // The control names itself and the class, while the class names the control, so types have to
    // be known from both lists before any declaration is resolved. LostZQV is in neither and gives
    // the one warning.
    pad.members.methods = {method("Follow(other as PadZQV) as OwnerZQV"),
                           method("Lose(x as LostZQV)")};
    const zqvhost::LintReport report =
        zqvhost::lintLibrary({.classes = {owner}, .controls = {pad}});
    // One method of the class and two of the control, so controls are part of the count.
    EXPECT_EQ(report.declarations, 3u);
    EXPECT_EQ(lines(report),
              (std::vector<std::string>{
                  "Warning: PadZQV.Lose refers to LostZQV, which this library does not register"}));
}

// A control's stored properties sit in its own data block, as a class's do.
TEST(LintControls, StoredPropertiesAreCheckedAgainstTheControlsDataBlock) {
    zqvhost::ControlSnapshot pad;
    pad.name = "PadZQV";
    pad.dataSize = 8;
    // With a block of 8 bytes, Int32 at 4 ends exactly at 8 and fits, while Int32 at 8 would end
    // at 12. Both offsets are multiples of 4, so no alignment warning joins the error.
    for (const auto& [name, offset] : {std::pair{"inside", 4}, std::pair{"past", 8}}) {
        pad.members.properties.push_back({.name = name,
                                          .type = "Int32",
                                          .getter = StandardAccessor,
                                          .setter = StandardAccessor,
                                          .dataOffset = static_cast<std::size_t>(offset)});
    }
    EXPECT_EQ(lines(zqvhost::lintLibrary({.controls = {pad}})),
              (std::vector<std::string>{"Error: PadZQV.past is stored at offset 8 in 4 bytes "
                                        "(Int32), past the data block of 8 bytes"}));
}

} // namespace
} // namespace zqvtest
