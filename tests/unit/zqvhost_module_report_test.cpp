// A module on the help page: a section of its own, listed in the page's
// contents, with its members and its structures and enums by dotted name.
#include "tools/zqvhost/help_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModuleHelpPage, AModuleHasASectionWithItsMembersAndTypes) {
    zqvhost::ModuleSnapshot module;
    module.name = "GeometryZQV";
    zqvhost::MethodSnapshot method;
    method.hasDeclaration = true;
    method.declaration = "Twice(n As Integer) As Integer";
    module.methods.push_back(method);
    module.constants.push_back("Version = 3");
    module.structures.push_back({"Point", {"X As Integer"}});
    module.enums.push_back({"Colour", "Integer", {"Red"}});
    const std::string page = zqvhost::helpPage("Geometry", {}, {}, {}, {module});
    for (const char* expected :
         {"<li><a href=\"#GeometryZQV\">GeometryZQV</a></li>",
          "<section class=\"class\" id=\"GeometryZQV\">",
          "<code><span class=\"kw\">Module</span> GeometryZQV</code>",
          "<code><span class=\"kw\">Function</span> Twice(n As Integer) As Integer</code>",
          "<code><span class=\"kw\">Const</span> Version = 3</code>",
          "<code><span class=\"kw\">Structure</span> GeometryZQV.Point</code>",
          "<code><span class=\"kw\">Enum</span> GeometryZQV.Colour As Integer</code>"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
}

} // namespace
