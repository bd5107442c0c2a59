// zqvhost's listing and help page show the records as the host received them.
#include "tools/zqvhost/json_report.h"
#include "tools/zqvhost/plugin_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void member() {}

TEST(ZqvhostReport, HelpPageEscapesTheRecordsTexts) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "A<B>";
    snapshot.superclassName = "Base&Co";
    snapshot.methods.push_back({.function = codeAddress(member),
                                .declaration = "f(x as string = \"<&>'\")",
                                .hasDeclaration = true});
    snapshot.events.push_back("Changed(<script>)");
    const std::string page = zqvhost::helpPage("Title & <more>", {snapshot});
    for (const char* raw : {"A<B>", "Base&Co", "\"<&>'\"", "<script>", "Title & <more>"}) {
        EXPECT_EQ(page.find(raw), std::string::npos) << raw << " appears unescaped";
    }
    for (const char* escaped : {"A&lt;B&gt;", "Base&amp;Co", "&quot;&lt;&amp;&gt;&#39;&quot;",
                                "Changed(&lt;script&gt;)", "Title &amp; &lt;more&gt;"}) {
        EXPECT_NE(page.find(escaped), std::string::npos) << escaped << " is missing";
    }
}

TEST(ZqvhostReport, HelpPageNamesTheTargetsThePluginIsBuiltFor) {
    EXPECT_NE(zqvhost::helpPage("T", {}, {"Windows x86-32", "Linux <ARM>", "Linux arm64"})
                  .find("Builds for Windows x86-32, Linux &lt;ARM&gt; and Linux arm64."),
              std::string::npos);
    EXPECT_EQ(zqvhost::helpPage("T", {}).find("Builds for"), std::string::npos);
}

TEST(ZqvhostReport, ListingShowsHowEachPropertyIsReached) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "ListedZQV";
    snapshot.flags = 0x4;
    snapshot.dataSize = 16;
    snapshot.version = 13;
    snapshot.properties.push_back({.name = "Stored",
                                   .type = "Integer",
                                   .flags = 0x6,
                                   .getter = StandardAccessor,
                                   .setter = StandardAccessor,
                                   .dataOffset = 8});
    snapshot.properties.push_back(
        {.name = "Computed", .type = "String", .flags = 0x2, .getter = codeAddress(member)});
    snapshot.sharedProperties.push_back({.name = "", .type = "Boolean"});
    EXPECT_EQ(zqvhost::classListing(snapshot),
              "Class ListedZQV  ' flags 0x4, data size 16, version 13\n"
              "  Property Stored as Integer  ' flags 0x6, stored at offset 8\n"
              "  Property Computed as String  ' flags 0x2, getter in code, read-only\n"
              "  Shared Property <no name> as Boolean  ' flags 0x0, no getter, read-only\n"
              "End Class\n");
}

// A plug-in's texts are bytes, not always UTF-8 (a Latin-1 constant, say):
// the JSON document still comes out, with U+FFFD for each byte it cannot take.
TEST(ZqvhostReport, JsonTakesTextsThatAreNotUtf8) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "CafeZQV";
    snapshot.constants.push_back("Caf\xE9 = 1");
    const std::string text = zqvhost::jsonText(zqvhost::toJson(snapshot));
    EXPECT_NE(text.find("\"Caf\xEF\xBF\xBD = 1\""), std::string::npos) << text;
}

// Each kind of member has its section on the help page, holding its members.
struct SectionRow {
    const char* name;
    const char* heading;
    const char* item;
};

class ZqvhostHelpSection : public testing::TestWithParam<SectionRow> {};

TEST_P(ZqvhostHelpSection, HoldsItsMembers) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "SectionsZQV";
    snapshot.properties.push_back({.name = "Count", .type = "Integer"});
    snapshot.methods.push_back({.function = codeAddress(member),
                                .declaration = "reset(level as integer)",
                                .hasDeclaration = true});
    snapshot.sharedProperties.push_back({.name = "Limit", .type = "Int32"});
    snapshot.sharedMethods.push_back({.function = codeAddress(member),
                                      .declaration = "make as SectionsZQV",
                                      .hasDeclaration = true});
    snapshot.events.push_back("Changed(count as integer)");
    snapshot.constants.push_back("Version = 2");
    const std::string page = zqvhost::helpPage("Sections", {snapshot});
    const std::string heading = "<h3>" + std::string(GetParam().heading) + "</h3>";
    const std::size_t at = page.find(heading);
    ASSERT_NE(at, std::string::npos) << heading << " is missing";
    const std::size_t end = page.find("</ul>", at);
    EXPECT_NE(page.substr(at, end - at).find(GetParam().item), std::string::npos)
        << GetParam().item << " is not in its section";
}

INSTANTIATE_TEST_SUITE_P(
    Sections, ZqvhostHelpSection,
    testing::Values(SectionRow{"Properties", "Properties", "Count as Integer"},
                    SectionRow{"Methods", "Methods", "reset(level as integer)"},
                    SectionRow{"SharedProperties", "Shared properties", "Limit as Int32"},
                    SectionRow{"SharedMethods", "Shared methods", "make as SectionsZQV"},
                    SectionRow{"Events", "Events", "Changed(count as integer)"},
                    SectionRow{"Constants", "Constants", "Version = 2"}),
    [](const testing::TestParamInfo<SectionRow>& row) { return std::string(row.param.name); });

} // namespace
