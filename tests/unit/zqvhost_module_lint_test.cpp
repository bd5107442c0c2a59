// The linter reads a module's members as it reads a class's shared members
// and knows the types registered beside the classes: the module's structure
// and enum by their own names and by dotted name, and the top level's.
#include "tools/zqvhost/read/lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// Checks the linter on hand-built snapshots, so no plug-in is loaded. A test fills a module, puts
// it in a RegisteredTopLevel, hands that to lintLibrary and reads the report. The parameterised
// test keeps one fixed set of types and varies a single method declaration by row, where a null
// finding means the report must be empty. The two tests after it cover a class that a module holds
// and a declaration that does not parse.
struct ModuleLintRow {
    const char* name;
    const char* declaration;
    const char* finding; // the one line found, or null
};

class ModuleLint : public testing::TestWithParam<ModuleLintRow> {};

TEST_P(ModuleLint, KnowsTheTypesRegisteredBesideClasses) {
    zqvhost::ModuleSnapshot module;
    module.name = "GeometryZQV";
    // Point and Colour are the only types this module holds, so a row that asks for
    // GeometryZQV.Shade has to be reported.
    module.structures.push_back({"Point", {"X As Integer"}});
    module.enums.push_back({"Colour", "Integer", {"Red"}});
    zqvhost::MethodSnapshot method;
    method.hasDeclaration = true;
    method.declaration = GetParam().declaration;
    module.members.methods.push_back(method);
    zqvhost::RegisteredTopLevel top;
    top.modules.push_back(module);
    top.structures.push_back({"SizeZQV", {"Width As Double"}});
    top.interfaces.push_back({13, "MeasurableZQV", {}, {}});
    const zqvhost::LintReport report = zqvhost::lintLibrary({.topLevel = top});
    std::vector<std::string> lines;
    for (const zqvhost::LintFinding& finding : report.findings) {
        lines.push_back(zqvhost::findingLine(finding));
    }
    // The whole list is compared, so a second finding fails a row just as a missing one does.
    const std::vector<std::string> expected = GetParam().finding != nullptr
                                                  ? std::vector<std::string>{GetParam().finding}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(lines, expected);
    // Only the method's declaration is counted; the structures, the enum and the interface add
    // nothing. The count is the same in rows that end in a warning.
    EXPECT_EQ(report.declarations, 1u);
}

// OtherZQV.Colour ends in a name that GeometryZQV does hold, so matching on the last part alone
// would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    Declarations, ModuleLint,
    testing::Values(
        ModuleLintRow{"TheModulesOwnTypesByDottedName",
                      "Mix(c As GeometryZQV.Colour) As GeometryZQV.Point", nullptr},
        ModuleLintRow{"TheModulesOwnTypesByTheirOwnName", "Mix(c As Colour) As Point", nullptr},
        ModuleLintRow{"TopLevelStructuresAndInterfaces", "Fit(m As MeasurableZQV) As SizeZQV",
                      nullptr},
        ModuleLintRow{"AnotherModulesNameIsNotEnough", "Paint(c As OtherZQV.Colour)",
                      "Warning: GeometryZQV.Paint refers to OtherZQV.Colour, which this library "
                      "does not register"},
        ModuleLintRow{"ANameTheModuleDoesNotHold", "Paint(c As GeometryZQV.Shade)",
                      "Warning: GeometryZQV.Paint refers to GeometryZQV.Shade, which this library "
                      "does not register"}),
    [](const testing::TestParamInfo<ModuleLintRow>& row) { return std::string(row.param.name); });

// A class a module holds is registered as a class too: one type, known by
// both names, whose members are linted once.
TEST(ModuleLint, AHeldClassThatIsAlsoRegisteredIsOneTypeByBothNames) {
    zqvhost::ClassSnapshot ruler;
    ruler.name = "Ruler";
    ruler.dataSize = 8;
    zqvhost::PropertySnapshot length;
    length.name = "Length";
    length.type = "Integer";
    length.getter = StandardAccessor;
    length.setter = StandardAccessor;
    ruler.members.properties.push_back(length);
    zqvhost::ModuleSnapshot module;
    module.name = "UnitsZQV";
    // The module holds the class by its bare name, while the record itself is passed in the list
    // of classes; the shared name Ruler ties the two together.
    module.classes.push_back("Ruler");
    zqvhost::MethodSnapshot method;
    method.hasDeclaration = true;
    method.declaration = "Longer(a As UnitsZQV.Ruler, b As Ruler) As UnitsZQV.Ruler";
    module.members.methods.push_back(method);
    zqvhost::RegisteredTopLevel top;
    top.modules.push_back(module);
    const zqvhost::LintReport report = zqvhost::lintLibrary({.classes = {ruler}, .topLevel = top});
    EXPECT_TRUE(report.findings.empty()) << zqvhost::findingLine(
        report.findings.empty() ? zqvhost::LintFinding{} : report.findings[0]);
    // One property, Length, and one method, Longer, make 2. Linting Ruler a second time through
    // its module would count Length again and give 3.
    EXPECT_EQ(report.declarations, 2u);
}

TEST(ModuleLint, AModuleMethodThatDoesNotParseIsAnError) {
    zqvhost::ModuleSnapshot module;
    module.name = "GeometryZQV";
    zqvhost::MethodSnapshot method;
    method.hasDeclaration = true;
    // The closing parenthesis is left out on purpose.
    method.declaration = "Twice(n As Integer";
    module.members.methods.push_back(method);
    zqvhost::RegisteredTopLevel top;
    top.modules.push_back(module);
    const zqvhost::LintReport report = zqvhost::lintLibrary({.topLevel = top});
    // This has to stop the test, since the next lines read the first finding.
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].severity, zqvhost::Severity::Error);
    EXPECT_EQ(report.findings[0].className, "GeometryZQV");
}

} // namespace
