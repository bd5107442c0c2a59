// zqvhost's linter resolves every type a declaration names against the
// language's types, the framework's classes and the library's own classes.
#include "tools/zqvhost/lint.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

void member() {}

struct TypeRow {
    const char* name;
    const char* declaration; // a method of OwnZQV
    const char* warning;     // the finding's text, or empty for none
};

void PrintTo(const TypeRow& row, std::ostream* out) {
    *out << row.name << ": " << row.declaration;
}

class ZqvhostLintTypes : public testing::TestWithParam<TypeRow> {};

TEST_P(ZqvhostLintTypes, AreResolvedOrNamed) {
    zqvhost::ClassSnapshot own;
    own.name = "OwnZQV";
    own.methods.push_back({.function = codeAddress(member),
                           .declaration = GetParam().declaration,
                           .hasDeclaration = true});
    zqvhost::ClassSnapshot other;
    other.name = "OtherZQV";
    const std::vector<zqvhost::LintFinding> findings = zqvhost::lintClasses({own, other});
    if (std::string(GetParam().warning).empty()) {
        EXPECT_TRUE(findings.empty()) << zqvhost::findingLine(findings.front());
        return;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, zqvhost::Severity::Warning);
    EXPECT_EQ(zqvhost::findingLine(findings[0]), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ZqvhostLintTypes,
    testing::Values(
        TypeRow{"IntrinsicInAnyCase", "f(a as INT32, b as cstring, c as Variant) as ptr", ""},
        TypeRow{"FrameworkClasses", "f(m as memoryblock, d() as Dictionary) as FolderItem", ""},
        TypeRow{"OwnClassesInAnyCase", "f(o as otherzqv) as OwnZQV()", ""},
        TypeRow{"UnknownResult", "f as NSExceptionZQV",
                "Warning: OwnZQV.f refers to NSExceptionZQV, which this library does not "
                "register"},
        TypeRow{"UnknownArrayArgument", "f(items() as NSItemZQV)",
                "Warning: OwnZQV.f refers to NSItemZQV, which this library does not register"},
        TypeRow{"UnknownParamArray", "f(ParamArray xs as Thing)",
                "Warning: OwnZQV.f refers to Thing, which this library does not register"}),
    [](const testing::TestParamInfo<TypeRow>& row) { return std::string(row.param.name); });

TEST(ZqvhostLint, EventsAndTheSuperclassAreResolvedToo) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    snapshot.superclassName = "BaseZQV";
    snapshot.events.push_back("Changed(sender as OwnZQV, why as ReasonZQV)");
    std::vector<std::string> lines;
    for (const zqvhost::LintFinding& finding : zqvhost::lintClasses({snapshot})) {
        lines.push_back(zqvhost::findingLine(finding));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Warning: OwnZQV inherits BaseZQV, which this library does not register",
                         "Warning: OwnZQV.Changed refers to ReasonZQV, which this library does not "
                         "register"}));
}

TEST(ZqvhostLint, OverloadsWithOtherParameterTypesAreNoDuplicates) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OwnZQV";
    for (const char* declaration :
         {"Constructor", "Constructor(name as string)", "f(x as integer)", "f(x() as integer)"}) {
        snapshot.methods.push_back(
            {.function = codeAddress(member), .declaration = declaration, .hasDeclaration = true});
    }
    EXPECT_TRUE(zqvhost::lintClasses({snapshot}).empty());
}

} // namespace
