// A control on the help page: a section of its own that tells a Xojo user
// what kind of control it is, and nothing of the record's internals; and the
// page's lead and installing section name what the plug-in adds.
#include "tools/zqvhost/report/help_page.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// Does nothing and is called by no test here. Its address, taken through codeAddress, is what the
// tests put in a record's code slots.
void member() {}

// Builds a record with a name and the default size 100 by 24, so a test changes just the fields it
// is about. The default flags are those of the first row below, which reads as a desktop control
// that can take the focus. A caller may pass the text of a temporary string, which works only as
// long as the snapshot's name owns its characters.
zqvhost::ControlSnapshot control(const char* name, std::uint32_t flags = 0x1401) {
    zqvhost::ControlSnapshot snapshot;
    snapshot.name = name;
    snapshot.flags = flags;
    snapshot.defaultWidth = 100;
    snapshot.defaultHeight = 24;
    return snapshot;
}

struct KindRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    std::uint32_t flags;
    std::uint32_t width;
    std::uint32_t height;
    // Compared as HTML, so the multiplication sign is written as the character reference the page
    // is to hold.
    const char* summary;
};

// GoogleTest finds this by argument type and uses it to describe a failing row. Flags come out in
// decimal, so 0x1401 is shown as 5121.
void PrintTo(const KindRow& row, std::ostream* out) {
    *out << "flags " << row.flags << ", " << row.width << " x " << row.height << " reads \""
         << row.summary << "\"";
}

class ZqvhostHelpControlKind : public testing::TestWithParam<KindRow> {};

TEST_P(ZqvhostHelpControlKind, IsSaidInTheSummary) {
    zqvhost::ControlSnapshot snapshot = control("KindZQV", GetParam().flags);
    snapshot.defaultWidth = GetParam().width;
    snapshot.defaultHeight = GetParam().height;
    const std::string page = zqvhost::helpPage("Kinds", {.controls = {snapshot}});
    const std::string summary = "<p class=\"summary\">" + std::string(GetParam().summary) + "</p>";
    // The search starts at the control's own id, so the same paragraph earlier on the page does
    // not count. If the id is missing, the inner find gives npos, the outer search finds nothing
    // and the test fails. The text after << is built only on failure.
    EXPECT_NE(page.find(summary, page.find("id=\"KindZQV\"")), std::string::npos)
        << summary << " is not in\n"
        << page.substr(page.find("<main>"));
}

// The three rows with 0x1000 set read as a desktop control and the row with 0x8 does not. The size
// sentence is dropped when width and height are both zero, but 0 by 30 is still printed, so a
// single zero must not suppress it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ZqvhostHelpControlKind,
    testing::Values(
        KindRow{"ADesktopControlThatTakesTheFocus", 0x1401, 100, 24,
                "A desktop control to put on a window. Default size 100 &#215; 24. It can take "
                "the keyboard focus."},
        KindRow{"AControlOfTheOlderKind", 0x8, 80, 20,
                "A control to put on a window. Default size 80 &#215; 20."},
        KindRow{"ADesktopControlWithoutADefaultSize", 0x1000, 0, 0,
                "A desktop control to put on a window."},
        KindRow{"AControlOnlyAsWideAsItSays", 0x1010, 0, 30,
                "A desktop control to put on a window. Default size 0 &#215; 30."}),
    [](const testing::TestParamInfo<KindRow>& row) { return std::string(row.param.name); });

TEST(ZqvhostHelpControl, ShowsNoneOfTheRecordsInternals) {
    zqvhost::ControlSnapshot snapshot = control("InsideZQV");
    // 48 and 64 are looked for as plain digits further down, so they must differ from anything the
    // page may rightly show, such as the default size of 100 by 24.
    snapshot.dataSize = 48;
    snapshot.forSystemUse = 64;
    snapshot.eventInstanceCount = 2;
    snapshot.hasBehaviour = true;
    // The loop takes each slot by reference, so it fills the record itself. With no slot left
    // empty, a page that listed the slots in use would name all of them and be caught.
    for (void*& slot : snapshot.behaviour) {
        slot = codeAddress(member);
    }
    snapshot.members.methods.push_back(
        {.function = codeAddress(member), .declaration = "Clear()", .hasDeclaration = true});
    const std::string page = zqvhost::helpPage("Inside", {.controls = {snapshot}});
    // The head is cut off first, so that digits or words in it cannot match the strings searched
    // for below.
    const std::string body = page.substr(page.find("<body>"));
    for (const std::string_view slot : kBehaviourSlotNames) {
        EXPECT_EQ(body.find(std::string(slot)), std::string::npos) << "the page names " << slot;
    }
    // The search is case-sensitive: "desktopControl" does not match the words "desktop control" in
    // the summary. "0x" would catch an address or the flags printed in hexadecimal.
    for (const char* internal : {"behaviour", "forSystemUse", "48", "64", "AcceptFocus",
                                 "desktopControl", "0x", "event instance"}) {
        EXPECT_EQ(body.find(internal), std::string::npos) << "the page says " << internal;
    }
    // Shows that the method did reach the page; without this, the checks for absence would also
    // pass on a page that left the control out.
    EXPECT_NE(body.find("</span> Clear()</code>"), std::string::npos);
}

// What the page says the plug-in adds, by how many classes, controls and
// modules it registers.
struct AddsRow {
    const char* name;
    std::size_t classes;
    std::size_t controls;
    std::size_t modules;
    // The whole text of the lead paragraph, which says "its members" for a single item and "their
    // members" otherwise.
    const char* lead;
    // Only the subject and verb; the test puts the fixed words of the installing sentence around
    // them.
    const char* installed;
};

void PrintTo(const AddsRow& row, std::ostream* out) {
    *out << row.classes << " classes, " << row.controls << " controls and " << row.modules
         << " modules: \"" << row.lead << "\"";
}

class ZqvhostHelpAdds : public testing::TestWithParam<AddsRow> {};

TEST_P(ZqvhostHelpAdds, LeadAndInstallingNameThem) {
    const AddsRow& row = GetParam();
    std::vector<zqvhost::ClassSnapshot> classes(row.classes);
    std::vector<zqvhost::ControlSnapshot> controls;
    zqvhost::RegisteredTopLevel top;
    // A reference into top, so that the names given below are in the object handed to helpPage; a
    // copy would leave its modules empty.
    std::vector<zqvhost::ModuleSnapshot>& modules = top.modules;
    modules.resize(row.modules);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < row.classes; ++i) {
        classes[i].name = "Class" + std::to_string(i) + "ZQV";
        names.push_back(classes[i].name);
    }
    for (std::size_t i = 0; i < row.controls; ++i) {
        controls.push_back(control(("Control" + std::to_string(i) + "ZQV").c_str()));
        // Read back from the stored snapshot, because the string the name was built from is gone
        // by now.
        names.push_back(controls.back().name);
    }
    for (std::size_t i = 0; i < row.modules; ++i) {
        modules[i].name = "Module" + std::to_string(i) + "ZQV";
        names.push_back(modules[i].name);
    }
    const std::string page =
        zqvhost::helpPage("Adds", {.classes = classes, .controls = controls, .topLevel = top});
    EXPECT_NE(page.find("<p class=\"lead\">" + std::string(row.lead) + "</p>"), std::string::npos)
        << page.substr(page.find("<main>"));
    EXPECT_NE(page.find(" again: " + std::string(row.installed) + " then there for every project"),
              std::string::npos);
    // Compares two truth values, so it fails both when an empty plug-in lacks the sentence and
    // when a plug-in with something to list has it.
    EXPECT_EQ(page.find("registers no") != std::string::npos, names.empty());
    // Classes, controls and modules are held to the same form: a link in a list, and a section
    // with that id for the link to reach. The section's class attribute is "class" for all three
    // kinds.
    for (const std::string& name : names) {
        EXPECT_NE(page.find("<li><a href=\"#" + name + "\">" + name + "</a></li>"),
                  std::string::npos)
            << name << " has no link";
        EXPECT_NE(page.find("<section class=\"class\" id=\"" + name + "\">"), std::string::npos)
            << name << " has no section";
    }
}

// Kinds with a count of zero are left out and the others keep the order classes, controls,
// modules. Each noun follows its own count, so one class and two controls give "class and
// controls", while the verb is "is" only for a single item in all. When all counts are zero, the
// three kinds are named in the plural.
INSTANTIATE_TEST_SUITE_P(
    Adds, ZqvhostHelpAdds,
    testing::Values(
        AddsRow{"OneControl", 0, 1, 0,
                "The control this plug-in adds to Xojo, with the declarations of its members.",
                "the control is"},
        AddsRow{"TwoModules", 0, 0, 2,
                "The modules this plug-in adds to Xojo, with the declarations of their members.",
                "the modules are"},
        AddsRow{"AClassAndTwoControls", 1, 2, 0,
                "The class and controls this plug-in adds to Xojo, with the declarations of "
                "their members.",
                "the class and controls are"},
        AddsRow{"OfEachKind", 2, 1, 1,
                "The classes, control and module this plug-in adds to Xojo, with the "
                "declarations of their members.",
                "the classes, control and module are"},
        AddsRow{"Nothing", 0, 0, 0,
                "The classes, controls and modules this plug-in adds to Xojo, with the "
                "declarations of their members.",
                "the classes, controls and modules are"}),
    [](const testing::TestParamInfo<AddsRow>& row) { return std::string(row.param.name); });

// Pins the full sentence, where the table's last row looks only for its opening words.
TEST(ZqvhostHelpAdds, APluginOfNothingSaysSo) {
    EXPECT_NE(zqvhost::helpPage("Empty", {})
                  .find("<p>This plug-in registers no classes, controls or modules.</p>"),
              std::string::npos);
}

} // namespace
