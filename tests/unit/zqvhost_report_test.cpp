// zqvhost's listing and help page show the records as the host received them.
#include "host/plugin_report.h"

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

} // namespace
