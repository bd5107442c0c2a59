// The two readers of one grammar held against each other: the compile-time
// reader that types a table entry (class_registration/member_signature.h) and
// zqvhost's parser (tools/zqvhost/declaration.h). Where the compile-time
// reader takes a declaration, both must give each parameter and the result
// the same kind; where it refuses one by design (its `valid` is what the
// static_assert of a table entry checks), zqvhost must still read it.
#include "class_registration/member_signature.h"
#include "classes/plugin_classes.h"
#include "rows.h"
#include "tools/zqvhost/read/declaration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

// Runs one declaration text through two readers and compares the results as strings.
// compileTimeShape and hostShape both render a signature as "(Kind, Kind) -> Kind": the first
// spells its kinds with kindName, the second works them out with hostKind, so the two have to
// spell a kind letter for letter alike. Hand-written rows cover hard cases, including declarations
// the compile-time reader refuses. A second test collects the declarations of the registered
// classes and accepts no refusal there.
const char* kindName(DeclaredKind kind) {
    switch (kind) {
    case DeclaredKind::None:
        return "None";
    case DeclaredKind::String:
        return "String";
    case DeclaredKind::Boolean:
        return "Boolean";
    case DeclaredKind::Double:
        return "Double";
    case DeclaredKind::Single:
        return "Single";
    case DeclaredKind::Object:
        return "Object";
    case DeclaredKind::Address:
        return "Address";
    case DeclaredKind::Int8:
        return "Int8";
    case DeclaredKind::UInt8:
        return "UInt8";
    case DeclaredKind::Int16:
        return "Int16";
    case DeclaredKind::UInt16:
        return "UInt16";
    case DeclaredKind::Int32:
        return "Int32";
    case DeclaredKind::UInt32:
        return "UInt32";
    case DeclaredKind::Int64:
        return "Int64";
    case DeclaredKind::UInt64:
        return "UInt64";
    }
    return "?";
}

// The kind of a type as zqvhost reads it, worked out from its own fields.
std::string hostKind(const zqvhost::XojoType& type) {
    // The array test has to come first, because the other fields may still describe the element:
    // "Color()" must give Object, while a plain "Color" gives UInt32.
    if (type.isArray) {
        return "Object";
    }
    switch (type.valueClass) {
    case zqvhost::ValueClass::String:
        return "String";
    case zqvhost::ValueClass::Boolean:
        return "Boolean";
    case zqvhost::ValueClass::Floating:
        // Both floating types share one value class, so the width alone tells them apart; a width
        // other than 32 counts as Double.
        return type.bits == 32 ? "Single" : "Double";
    case zqvhost::ValueClass::Object:
        return "Object";
    // Integers leave the switch because their name still has to be built from address flag, sign
    // and width below.
    case zqvhost::ValueClass::Integer:
        break;
    }
    // An address arrives here in the integer class, so only its row in the intrinsics table
    // separates it from a plain integer: Ptr and CString must give Address, not a UInt with a
    // width. The kNotFound test has to stay in front of the table access, since it guards the
    // index.
    const std::size_t row = xojo_types::intrinsicIndex(type.name);
    if (row != xojo_types::kNotFound && xojo_types::kIntrinsics[row].isAddress) {
        return "Address";
    }
    // Sign and width make the name, so an unsigned 8-bit type gives "UInt8". The spelling must
    // stay equal to what kindName returns for the same kind.
    return (type.isSigned ? "Int" : "UInt") + std::to_string(type.bits);
}

// "(Kind, Kind) -> Kind" from the compile-time reader, or "refused".
std::string compileTimeShape(const char* declaration) {
    // Calls the reader at run time on a pointer and a length. The length comes from strlen, so the
    // declaration must not be null; the registered-declaration test checks that before it calls.
    const DeclaredSignature signature =
        declaredSignature(DeclarationPart{declaration, std::strlen(declaration)});
    // An invalid signature is cut off here, so its parameters and result are never printed and a
    // row can simply expect the word "refused".
    if (!signature.valid) {
        return "refused";
    }
    std::string out = "(";
    for (std::size_t i = 0; i < signature.parameterCount; ++i) {
        // The separator is empty for the first parameter only, so two kinds give "(Int8, Object"
        // and an empty list leaves just the bracket.
        out += (i == 0 ? "" : ", ") + std::string(kindName(signature.parameters[i]));
    }
    return out + ") -> " + kindName(signature.result);
}

// The same from zqvhost's parser; with `marks`, its ByRef, Optional,
// ParamArray and default values too.
std::string hostShape(const char* declaration, bool marks) {
    std::string error;
    const std::optional<zqvhost::XojoDeclaration> read =
        zqvhost::parseDeclaration(declaration, error);
    // A parse failure becomes part of the returned text. It can equal neither a shape, which
    // starts with a bracket, nor "refused", so the comparison fails and its message shows the
    // parser's own error.
    if (!read) {
        return "error: " + error;
    }
    std::string out = "(";
    for (std::size_t i = 0; i < read->parameters.size(); ++i) {
        const zqvhost::XojoParameter& parameter = read->parameters[i];
        out += i == 0 ? "" : ", ";
        // Marks are left out when the result is compared with the compile-time shape, which has
        // none: "(Optional Int16) -> Boolean" then becomes "(Int16) -> Boolean".
        if (marks) {
            out += std::string(parameter.byRef ? "ByRef " : "") +
                   (parameter.optional ? "Optional " : "") +
                   (parameter.paramArray ? "ParamArray " : "");
        }
        out += hostKind(parameter.type);
        // The default is printed as the parser holds it, quotes included, so a comma inside a
        // string shows up as part of one parameter: (String = "a, b", UInt8).
        if (marks && parameter.defaultValue) {
            out += " = " + *parameter.defaultValue;
        }
    }
    // A declaration without a result prints "None", the same word kindName gives for
    // DeclaredKind::None.
    return out + ") -> " + (read->result ? hostKind(*read->result) : "None");
}

// One declaration with the shape expected from either reader. When the compile-time shape is not
// "refused", it must also equal the host's shape without marks.
struct ReadersCase {
    const char* description;
    const char* declaration;
    // The compile-time reader's shape, or "refused"; zqvhost's shape with its
    // marks. %W: the width of an address, 64 or 32.
    const char* compileTime;
    const char* host;
};

std::string onThisTarget(std::string expected) {
    // Replaces one marker per round until none is found. The loop ends because the inserted digits
    // can't form a new marker. With 8-byte pointers "(Int%W = 5) -> Double" becomes "(Int64 = 5)
    // -> Double"; with 4-byte pointers it becomes Int32.
    for (std::size_t at; (at = expected.find("%W")) != std::string::npos;) {
        expected.replace(at, 2, std::to_string(8 * sizeof(void*)));
    }
    return expected;
}

// The two expected shapes differ only by marks or by a refusal. A row where both readers take the
// text but disagree on a kind would fail the third comparison, whatever it expects.
const ReadersCase kReadersCases[] = {
    {"an array argument and an array result", "f(c() as Color) as Int64()", "(Object) -> Object",
     "(Object) -> Object"},
    {"the argument's type has the array parentheses", "f(c as Color()) as Color",
     "(Object) -> UInt32", "(Object) -> UInt32"},
    {"ByRef is refused by the compile-time reader", "f(ByRef x as Integer)", "refused",
     "(ByRef Int%W) -> None"},
    {"ByRef in any letter case", "f(byref x as Integer)", "refused", "(ByRef Int%W) -> None"},
    {"Optional keeps the argument's kind", "f(Optional x as Int16) as Boolean",
     "(Int16) -> Boolean", "(Optional Int16) -> Boolean"},
    {"ParamArray is refused by the compile-time reader", "sum(ParamArray values as Integer)",
     "refused", "(ParamArray Object) -> None"},
    {"a default value is refused by the compile-time reader", "f(x as Integer = 5) as Double",
     "refused", "(Int%W = 5) -> Double"},
    {"a default holding a comma is refused by the compile-time reader",
     "f(s as String = \"a, b\", n as UInt8)", "refused", "(String = \"a, b\", UInt8) -> None"},
    {"dotted types are objects", "make(d as Xojo.Core.Dictionary) as Foo.Bar", "(Object) -> Object",
     "(Object) -> Object"},
    {"addresses and floating point", "f(p as Ptr, s as Single, c as CString) as Double",
     "(Address, Single, Address) -> Double", "(Address, Single, Address) -> Double"},
    {"Assigns and ByVal keep the kind", "Value(ByVal i as Int8, Assigns v as Variant)",
     "(Int8, Object) -> None", "(Int8, Object) -> None"},
    {"eight arguments are the compile-time reader's most",
     "f(a as Int8, b as Int8, c as Int8, d as Int8, e as Int8, f as Int8, g as Int8, h as Int8)",
     "(Int8, Int8, Int8, Int8, Int8, Int8, Int8, Int8) -> None",
     "(Int8, Int8, Int8, Int8, Int8, Int8, Int8, Int8) -> None"},
    {"nine arguments are refused by the compile-time reader",
     "f(a as Int8, b as Int8, c as Int8, d as Int8, e as Int8, f as Int8, g as Int8, h as Int8, "
     "i as Int8)",
     "refused", "(Int8, Int8, Int8, Int8, Int8, Int8, Int8, Int8, Int8) -> None"},
    {"an upper-case AS is refused by the compile-time reader", "f(x AS String)", "refused",
     "(String) -> None"},
    {"a space before the list is refused by the compile-time reader", "f (x as String)", "refused",
     "(String) -> None"},
};

class DeclarationReaders : public ::testing::TestWithParam<ReadersCase> {};

TEST_P(DeclarationReaders, AgreeOrTheCompileTimeReaderRefuses) {
    const ReadersCase& row = GetParam();
    EXPECT_EQ(compileTimeShape(row.declaration), onThisTarget(row.compileTime));
    EXPECT_EQ(hostShape(row.declaration, true), onThisTarget(row.host));
    // The row's text is wrapped in a std::string so that the characters are compared and not two
    // pointers. For a refused row there is no shape to hold against the host's, so the direct
    // comparison is skipped.
    if (std::string(row.compileTime) != "refused") {
        EXPECT_EQ(compileTimeShape(row.declaration), hostShape(row.declaration, false));
    }
}

INSTANTIATE_TEST_SUITE_P(HardCases, DeclarationReaders, ::testing::ValuesIn(kReadersCases),
                         rowName<ReadersCase>);

// Every declaration the library's classes register: members, shared members
// and events.
struct RegisteredDeclaration {
    // Class name, table and index, such as "method 0" after the class name; it serves only to
    // locate an entry in a failure message.
    std::string where;
    // Borrowed from the class tables, not copied, and possibly null until the test has checked it.
    const char* text;
};

std::vector<RegisteredDeclaration> registeredDeclarations() {
    std::vector<RegisteredDeclaration> all;
    for (const ClassDefinition* definition : kPluginClasses) {
        const std::string className = definition->name;
        for (std::size_t i = 0; i < definition->methodCount; ++i) {
            all.push_back(
                {className + " method " + std::to_string(i), definition->methods[i].declaration});
        }
        for (std::size_t i = 0; i < definition->sharedMethodCount; ++i) {
            all.push_back({className + " shared method " + std::to_string(i),
                           definition->sharedMethods[i].declaration});
        }
        for (std::size_t i = 0; i < definition->eventCount; ++i) {
            all.push_back(
                {className + " event " + std::to_string(i), definition->events[i].declaration});
        }
    }
    return all;
}

TEST(DeclarationReaders, AgreeOnEveryRegisteredDeclaration) {
    const std::vector<RegisteredDeclaration> all = registeredDeclarations();
    // With no declarations the loop below would pass without comparing anything.
    ASSERT_FALSE(all.empty());
    for (const RegisteredDeclaration& declaration : all) {
        // ASSERT stops the test at a null text, because the calls that follow would hand it to
        // strlen.
        ASSERT_NE(declaration.text, nullptr) << declaration.where;
        const std::string compileTime = compileTimeShape(declaration.text);
        // A refusal is a failure here, unlike in the rows above: a declaration in a class table
        // has to be readable at compile time too.
        EXPECT_NE(compileTime, "refused") << declaration.where << ": " << declaration.text;
        EXPECT_EQ(compileTime, hostShape(declaration.text, false))
            << declaration.where << ": " << declaration.text;
    }
}

} // namespace
} // namespace zqvtest
