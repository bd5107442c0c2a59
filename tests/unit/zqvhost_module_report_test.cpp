// A module on the help page: a section of its own, listed in the page's
// contents, with its members and its structures and enums by dotted name; and
// the types registered outside any module.
#include "tools/zqvhost/report/help_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds help pages from hand-made snapshots and looks for pieces of HTML in the result as plain
// text, so the order of attributes, the spacing and the escaping are all part of what is expected.
// The first test searches the whole page for what one module contributes. The second first finds
// the section for top-level types and searches from there, then checks that a page without such
// types has neither the section nor a link to it.
TEST(ModuleHelpPage, AModuleHasASectionWithItsMembersTypesAndWhatItHolds) {
    zqvhost::ModuleSnapshot module;
    module.name = "GeometryZQV";
    zqvhost::MethodSnapshot method;
    method.hasDeclaration = true;
    method.declaration = "Twice(n As Integer) As Integer";
    module.members.methods.push_back(method);
    module.members.constants.push_back("Version = 3");
    module.structures.push_back({"Point", {"X As Integer"}});
    module.enums.push_back({"Colour", "Integer", {"Red"}});
    // A delegate is shown as it is declared, without the module's name in front of Measure, unlike
    // the structure, the enum, the class and the control.
    module.delegates.push_back("Measure(p As GeometryZQV.Point) As Double");
    // Held classes and controls are stored by bare name and shown with the module's name in front.
    // The expected summary line does not count them.
    module.classes.push_back("ShapeZQV");
    module.controls.push_back("CanvasZQV");
    zqvhost::RegisteredTopLevel top;
    top.modules.push_back(module);
    const std::string page = zqvhost::helpPage("Geometry", {.topLevel = top});
    for (const char* expected :
         {"<li><a href=\"#GeometryZQV\">GeometryZQV</a></li>",
          "<section class=\"class\" id=\"GeometryZQV\">",
          "<code><span class=\"kw\">Module</span> GeometryZQV</code>",
          "<code><span class=\"kw\">Function</span> Twice(n As Integer) As Integer</code>",
          "<code><span class=\"kw\">Const</span> Version = 3</code>",
          "<code><span class=\"kw\">Structure</span> GeometryZQV.Point</code>",
          "<code><span class=\"kw\">Enum</span> GeometryZQV.Colour As Integer</code>",
          "<p class=\"summary\">1 method, 1 constant, 1 structure, 1 enum and 1 delegate.</p>",
          "<code><span class=\"kw\">Delegate</span> Measure(p As GeometryZQV.Point) As "
          "Double</code>",
          "<code><span class=\"kw\">Class</span> GeometryZQV.ShapeZQV</code>",
          "<code><span class=\"kw\">Control</span> GeometryZQV.CanvasZQV</code>"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
}

// Interfaces, structures and enums outside any module have a section of their
// own, with their methods and fields; a page without them has no such section.
TEST(ModuleHelpPage, TopLevelTypesHaveASectionOfTheirOwnWhenThereAreAny) {
    zqvhost::RegisteredTopLevel top;
    // The angle brackets in the name check that names of top-level types are escaped too.
    top.interfaces.push_back({13, "Measurable<ZQV>", {"Area() As Double"}, {}});
    top.structures.push_back({"SizeZQV", {"Width As Double", "Height As Double"}});
    // With an empty type the heading ends after the name; Colour above, with Integer, gets "As
    // Integer".
    top.enums.push_back({"ShapeZQV", "", {"Round"}});
    const std::string page = zqvhost::helpPage("Types", {.topLevel = top});
    const std::size_t section = page.find("<section class=\"class\" id=\"types\">");
    // The offset is where the searches below start, so the test cannot go on without it.
    ASSERT_NE(section, std::string::npos);
    for (const char* expected :
         {"1 interface, 1 structure and 1 enum, outside any class or module.",
          "<code><span class=\"kw\">Interface</span> Measurable&lt;ZQV&gt;</code><p "
          "class=\"does\"><code>Area() As Double</code></p>",
          "<code><span class=\"kw\">Structure</span> SizeZQV</code><p class=\"does\"><code>Width "
          "As Double</code>, <code>Height As Double</code></p>",
          "<code><span class=\"kw\">Enum</span> ShapeZQV</code><p "
          "class=\"does\"><code>Round</code></p>"}) {
        EXPECT_NE(page.find(expected, section), std::string::npos) << expected;
    }
    // The contents link is looked for on the whole page, not from the section onwards.
    EXPECT_NE(page.find("<li><a href=\"#types\">Types</a></li>"), std::string::npos);
    const std::string without = zqvhost::helpPage("Types", {});
    EXPECT_EQ(without.find("id=\"types\""), std::string::npos);
    // A link left behind without its section would lead nowhere.
    EXPECT_EQ(without.find("#types"), std::string::npos);
}

} // namespace
