// zqvhost reads a member's calling shape from its Xojo declaration.
#include "tools/zqvhost/read/declaration.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zqvtest {
namespace {

using zqvhost::ValueClass;
using zqvhost::XojoDeclaration;
using zqvhost::XojoType;

// Reduces a type to what decides how it is passed. An array is told from other objects only by
// isArray, as both are references; integers also show sign and width, so Color comes out as
// UInt32.
std::string shape(const XojoType& type) {
    switch (type.valueClass) {
    case ValueClass::Boolean:
        return "Boolean";
    case ValueClass::Integer:
        return (type.isSigned ? "Int" : "UInt") + std::to_string(type.bits);
    case ValueClass::String:
        return "String";
    case ValueClass::Object:
        return type.isArray ? "Array" : "Object";
    case ValueClass::Floating:
        return "Floating";
    }
    // Reached only for a value outside the enumerators, as each case above returns.
    return "?";
}

// "name(Shape, ByRef Shape) -> Shape", or "error: reason".
std::string summary(const std::string& text) {
    // Turns the whole parse into one line of text, so a table row can state names, parameters,
    // result or failure in a single string.
    std::string error;
    const std::optional<XojoDeclaration> declaration = zqvhost::parseDeclaration(text, error);
    if (!declaration) {
        return "error: " + error;
    }
    std::string out = declaration->name + "(";
    for (std::size_t i = 0; i < declaration->parameters.size(); ++i) {
        const auto& parameter = declaration->parameters[i];
        out += (i == 0 ? "" : ", ") + std::string(parameter.byRef ? "ByRef " : "") +
               shape(parameter.type);
    }
    out += ")";
    // A Sub has no result and so no arrow, which is how "Constructor()" differs from "types() ->
    // Array".
    if (declaration->result) {
        out += " -> " + shape(*declaration->result);
    }
    return out;
}

struct DeclarationCase {
    const char* description;
    const char* declaration;
    const char* expected; // %W: the width of an address, 64 or 32
};

// The expected summary on this target.
std::string onThisTarget(std::string expected) {
    // Replaces the first %W only, so an expected text may hold one at most. On a target with
    // 8-byte pointers "Int%W" becomes "Int64".
    if (const std::size_t at = expected.find("%W"); at != std::string::npos) {
        expected.replace(at, 2, std::to_string(8 * sizeof(void*)));
    }
    return expected;
}

// Each row isolates one rule of the parser. The parentheses that mark an array may follow the
// argument's name or the result's type, and a comma or parenthesis inside a default value must not
// end the argument: "a,b)" is skipped whole. The last five rows fail and pin the exact message.
const DeclarationCase kDeclarationCases[] = {
    {"a Sub without arguments", "Constructor", "Constructor()"},
    {"a leading underscore belongs to the name", "_exception as NSExceptionZQV",
     "_exception() -> Object"},
    {"a string argument and an integer result", "addType(type as string) as integer",
     "addType(String) -> Int%W"},
    {"parentheses after the argument name make an array", "addTypes(types() as string) as integer",
     "addTypes(Array) -> Int%W"},
    {"parentheses after the result type make an array", "types as string()", "types() -> Array"},
    {"an object and an array argument and a Boolean result",
     "setDataProviderForType(dataProvider as NSPasteboardItemDataProviderZQV, types() as string) "
     "as boolean",
     "setDataProviderForType(Object, Array) -> Boolean"},
    {"Double and Single travel in floating-point registers", "ratio(scale as Double) as Single",
     "ratio(Floating) -> Floating"},
    {"keywords in any case, ByRef kept, narrow integer types",
     "Value(BYREF x as Int32, Assigns c as Color)", "Value(ByRef Int32, UInt32)"},
    {"default values are skipped, quotes and parentheses included",
     "find(text as String = \"a,b)\", Optional count as UInt8 = (1 + 2)) as Boolean",
     "find(String, UInt8) -> Boolean"},
    {"a ParamArray is an array", "sum(ParamArray values as Integer) as Integer",
     "sum(Array) -> Int%W"},
    {"a dotted type is an object", "make As Xojo.Core.Dictionary", "make() -> Object"},
    {"variant, memory block and Ptr", "f(v as Variant, m as MemoryBlock) as Ptr",
     "f(Object, Object) -> UInt%W"},
    {"an argument without 'as' does not parse", "broken(x integer)",
     "error: no 'as' after argument x"},
    {"a declaration needs a name", "(x as integer)", "error: no member name"},
    {"the argument list must be closed", "f(x as integer", "error: no ')' after the arguments"},
    {"'as' needs a type", "f as", "error: no result type after 'as'"},
    {"nothing may follow the declaration", "f as integer extra",
     "error: unexpected text at \"extra\""},
};

class ZqvhostDeclaration : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(ZqvhostDeclaration, ReadsTheCallingShape) {
    // The description is printed on failure only; the declaration and the expected text decide the
    // test.
    EXPECT_EQ(summary(GetParam().declaration), onThisTarget(GetParam().expected))
        << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(Table, ZqvhostDeclaration, ::testing::ValuesIn(kDeclarationCases),
                         rowName<DeclarationCase>);

// A result makes it a Function and no result a Sub. Text that does not parse gives the neutral
// word Method, so the caller always has something to print.
TEST(ZqvhostDeclarationKeyword, FollowsTheResult) {
    EXPECT_STREQ(zqvhost::declarationKeyword("Constructor(name as string)"), "Sub");
    EXPECT_STREQ(zqvhost::declarationKeyword("name as string"), "Function");
    EXPECT_STREQ(zqvhost::declarationKeyword("broken(x integer)"), "Method");
}

// The summary above leaves out optional, paramArray and default values, so they are checked here
// field by field.
TEST(ZqvhostDeclaration, KeepsOptionalParamArrayAndDefaultValues) {
    std::string error;
    const auto declaration = zqvhost::parseDeclaration(
        "fill(Optional count as UInt8 = (1 + 2) , ParamArray names as String, ByVal x as Integer)",
        error);
    ASSERT_TRUE(declaration.has_value()) << error;
    const auto& parameters = declaration->parameters;
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_TRUE(parameters[0].optional);
    // The default is kept as it was written, parentheses included, but without the blank before
    // the comma.
    EXPECT_EQ(parameters[0].defaultValue, "(1 + 2)");
    EXPECT_TRUE(parameters[1].paramArray);
    EXPECT_TRUE(parameters[1].type.isArray);
    // ByVal is accepted and sets nothing: the parameter looks the same as one without a keyword.
    EXPECT_FALSE(parameters[2].optional || parameters[2].paramArray || parameters[2].byRef);
    EXPECT_FALSE(parameters[2].defaultValue.has_value());
    // An '=' with nothing after it makes the whole declaration fail instead of giving an empty
    // default. The call writes its reason into the same error string.
    EXPECT_EQ(zqvhost::parseDeclaration("f(x as Integer = )", error), std::nullopt);
    EXPECT_EQ(error, "no default value after '=' for argument x");
}

// A stored value's width on this target: integers by their width, Integer,
// addresses and every reference by the pointer width.
struct WidthRow {
    const char* type;
    std::size_t bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WidthRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const WidthRow& row, std::ostream* out) {
    *out << row.type << " takes " << row.bytes << " bytes";
}

class ZqvhostStorage : public testing::TestWithParam<WidthRow> {};

TEST_P(ZqvhostStorage, WidthFollowsTheTypeAndTheTarget) {
    const std::optional<XojoType> type = zqvhost::parseTypeText(GetParam().type);
    // Has to be an ASSERT, since the next line reads through the optional.
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(zqvhost::storageBytes(*type), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ZqvhostStorage,
    testing::Values(WidthRow{"Integer", sizeof(void*)}, WidthRow{"uinteger", sizeof(void*)},
                    WidthRow{"Int8", 1}, WidthRow{"UInt16", 2}, WidthRow{"Int32", 4},
                    WidthRow{"Int64", 8}, WidthRow{"Boolean", 1}, WidthRow{"Color", 4},
                    WidthRow{"Currency", 8}, WidthRow{"Single", 4}, WidthRow{"Double", 8},
                    WidthRow{"String", sizeof(void*)}, WidthRow{"Ptr", sizeof(void*)},
                    WidthRow{"FolderItem", sizeof(void*)}, WidthRow{"Int8()", sizeof(void*)}),
    [](const testing::TestParamInfo<WidthRow>& row) {
        // Test names take no parentheses, so "Int8()" loses its last two characters and becomes
        // "Int8Array". That also keeps it apart from the plain "Int8" row, whose width is 1 where
        // the array's is that of a pointer.
        std::string name = row.param.type;
        return name.back() == ')' ? name.substr(0, name.size() - 2) + "Array" : name;
    });

TEST(ZqvhostDeclaration, ConstantsKeepNameTypeAndValue) {
    std::string error;
    // Blanks around the text are dropped, while the value stays as written: "&cFF0000" is not
    // turned into a number.
    const auto typed = zqvhost::parseConstant("  kRed as Color = &cFF0000  ", error);
    ASSERT_TRUE(typed.has_value()) << error;
    EXPECT_EQ(typed->name, "kRed");
    ASSERT_TRUE(typed->type.has_value());
    EXPECT_EQ(typed->type->valueClass, ValueClass::Integer);
    EXPECT_EQ(typed->type->bits, 32);
    EXPECT_EQ(typed->value, "&cFF0000");
    // Only the first '=' divides name from value; the one inside the quotes belongs to the value,
    // which keeps its quotes. Without an 'as' the type is left unset and not guessed from the
    // value.
    const auto plain = zqvhost::parseConstant("kName=\"a = b\"", error);
    ASSERT_TRUE(plain.has_value()) << error;
    EXPECT_EQ(plain->name, "kName");
    EXPECT_FALSE(plain->type.has_value());
    EXPECT_EQ(plain->value, "\"a = b\"");
    // A dotted name is refused: the constant is declared by its bare name.
    EXPECT_EQ(zqvhost::parseConstant("Module.kName = 1", error), std::nullopt);
    EXPECT_EQ(error, "no constant name");
}

// The whole text has to be one type. Array parentheses belong to it, but empty text or a second
// word gives no type at all.
TEST(ZqvhostDeclaration, PropertyTypeIsOneTypeName) {
    EXPECT_TRUE(zqvhost::parseTypeText("string()").has_value());
    EXPECT_FALSE(zqvhost::parseTypeText("").has_value());
    EXPECT_FALSE(zqvhost::parseTypeText("Integer extra").has_value());
}

} // namespace
} // namespace zqvtest
