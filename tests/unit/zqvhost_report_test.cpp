// zqvhost's listing and help page show the records as the host received them.
#include "tools/zqvhost/report/findings.h"
#include "tools/zqvhost/report/help_page.h"
#include "tools/zqvhost/report/json_report.h"
#include "tools/zqvhost/report/plugin_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// Gives the records below a code address to carry; nothing here calls it. The tests build
// snapshots by hand and pass them to the listing, the JSON text and the help page, then compare
// the text that comes back. Notes for the help page are first parsed from text, then read from a
// file and checked against the registered members, and at last looked up in the item they belong
// to. The final tests give records faults and let judge turn them into problems and a status.
void member() {}

TEST(ZqvhostReport, HelpPageEscapesTheRecordsTexts) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "A<B>";
    snapshot.superclassName = "Base&Co";
    snapshot.members.methods.push_back({.function = codeAddress(member),
                                        .declaration = "f(x as string = \"<&>'\")",
                                        .hasDeclaration = true});
    snapshot.members.events.push_back("Changed(<script>)");
    const std::string page = zqvhost::helpPage("Title & <more>", {.classes = {snapshot}});
    // These texts come from the title, the class, its superclass, a method and an event. Since a
    // bare script tag is among them, the page cannot carry one of its own either.
    for (const char* raw : {"A<B>", "Base&Co", "\"<&>'\"", "<script>", "Title & <more>"}) {
        EXPECT_EQ(page.find(raw), std::string::npos) << raw << " appears unescaped";
    }
    // Absence alone would also hold if a text had been dropped, so the escaped form of each one
    // must be there.
    for (const char* escaped : {"A&lt;B&gt;", "Base&amp;Co", "&quot;&lt;&amp;&gt;&#39;&quot;",
                                "Changed(&lt;script&gt;)", "Title &amp; &lt;more&gt;"}) {
        EXPECT_NE(page.find(escaped), std::string::npos) << escaped << " is missing";
    }
}

TEST(ZqvhostReport, HelpPageNamesTheTargetsThePluginIsBuiltFor) {
    // Targets are joined by commas with "and" before the last, and they are escaped like any other
    // text.
    EXPECT_NE(zqvhost::helpPage("T", {}, {"Windows x86-32", "Linux <ARM>", "Linux arm64"})
                  .find("Builds for Windows x86-32, Linux &lt;ARM&gt; and Linux arm64."),
              std::string::npos);
    // Without targets the sentence is left out instead of ending in an empty list.
    EXPECT_EQ(zqvhost::helpPage("T", {}).find("Builds for"), std::string::npos);
}

TEST(ZqvhostReport, ListingShowsHowEachPropertyIsReached) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "ListedZQV";
    snapshot.flags = 0x4;
    snapshot.dataSize = 16;
    snapshot.version = 13;
    // With the standard accessor on both sides the property is stored data, so the listing gives
    // its offset and does not call it read-only.
    snapshot.members.properties.push_back({.name = "Stored",
                                           .type = "Integer",
                                           .flags = 0x6,
                                           .getter = StandardAccessor,
                                           .setter = StandardAccessor,
                                           .dataOffset = 8});
    // A getter in code and no setter: the listing says so and adds "read-only". No offset is
    // shown.
    snapshot.members.properties.push_back(
        {.name = "Computed", .type = "String", .flags = 0x2, .getter = codeAddress(member)});
    // The barest record: the empty name is shown as a placeholder, the flags that were not set
    // come out as 0x0, and the missing getter is stated.
    snapshot.members.sharedProperties.push_back({.name = "", .type = "Boolean"});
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
    // E9 is an accented e in Latin-1. In UTF-8 it would open a sequence of three bytes, and the
    // space after it cannot continue one, so the byte is invalid by itself.
    snapshot.members.constants.push_back("Caf\xE9 = 1");
    const std::string text = zqvhost::jsonText(zqvhost::toJson(snapshot));
    // EF BF BD is U+FFFD in UTF-8. The text around it, including the space after the bad byte,
    // must be unharmed.
    EXPECT_NE(text.find("\"Caf\xEF\xBF\xBD = 1\""), std::string::npos) << text;
}

// Each kind of member has its section on the help page, holding its members,
// in a class's section and in a control's alike.
struct SectionRow {
    // Kept apart from the heading because a test's name may not contain a space, as "Shared
    // properties" does.
    const char* name;
    const char* heading;
    const char* item;
};

void PrintTo(const SectionRow& row, std::ostream* out) {
    *out << row.heading << " holding " << row.item;
}

// The second part of the parameter is the kind of record, Class or Control, so six sections and
// two kinds give twelve tests.
class ZqvhostHelpSection : public testing::TestWithParam<std::tuple<SectionRow, const char*>> {};

TEST_P(ZqvhostHelpSection, HoldsItsMembers) {
    const auto& [row, record] = GetParam();
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "SectionsZQV";
    snapshot.members.properties.push_back({.name = "Count", .type = "Integer"});
    snapshot.members.methods.push_back({.function = codeAddress(member),
                                        .declaration = "reset(level as integer)",
                                        .hasDeclaration = true});
    snapshot.members.sharedProperties.push_back({.name = "Limit", .type = "Int32"});
    snapshot.members.sharedMethods.push_back({.function = codeAddress(member),
                                              .declaration = "make as SectionsZQV",
                                              .hasDeclaration = true});
    snapshot.members.events.push_back("Changed(count as integer)");
    snapshot.members.constants.push_back("Version = 2");
    // The control gets the same name and members as the class, so a row's heading and item hold
    // for both kinds of record.
    zqvhost::ControlSnapshot control;
    control.name = snapshot.name;
    control.members.properties = snapshot.members.properties;
    control.members.methods = snapshot.members.methods;
    control.members.sharedProperties = snapshot.members.sharedProperties;
    control.members.sharedMethods = snapshot.members.sharedMethods;
    control.members.events = snapshot.members.events;
    control.members.constants = snapshot.members.constants;
    // Turned into a string first, since comparing two character pointers would compare addresses
    // and not the words.
    const std::string page = std::string(record) == "Class"
                                 ? zqvhost::helpPage("Sections", {.classes = {snapshot}})
                                 : zqvhost::helpPage("Sections", {.controls = {control}});
    // The record's own title is the starting point, which keeps the search from matching anything
    // earlier on the page.
    const std::size_t section =
        page.find("<span class=\"kw\">" + std::string(record) + "</span> SectionsZQV");
    ASSERT_NE(section, std::string::npos) << "no section for the " << record;
    const std::string heading = "<h3>" + std::string(row.heading) + "</h3>";
    const std::size_t at = page.find(heading, section);
    ASSERT_NE(at, std::string::npos) << heading << " is missing";
    // The text is cut at the end of the list, so an item that stands under a later heading does
    // not count for this one.
    const std::size_t end = page.find("</ul>", at);
    EXPECT_NE(page.substr(at, end - at).find(row.item), std::string::npos)
        << row.item << " is not in its section";
}

INSTANTIATE_TEST_SUITE_P(
    Sections, ZqvhostHelpSection,
    testing::Combine(
        testing::Values(SectionRow{"Properties", "Properties", "Count as Integer"},
                        SectionRow{"Methods", "Methods", "reset(level as integer)"},
                        SectionRow{"SharedProperties", "Shared properties", "Limit as Int32"},
                        SectionRow{"SharedMethods", "Shared methods", "make as SectionsZQV"},
                        SectionRow{"Events", "Events", "Changed(count as integer)"},
                        SectionRow{"Constants", "Constants", "Version = 2"}),
        testing::Values("Class", "Control")),
    [](const testing::TestParamInfo<std::tuple<SectionRow, const char*>>& row) {
        // Joins both parts, as in "SharedMethodsOfControl", because the section's name alone would
        // occur twice.
        return std::string(std::get<0>(row.param).name) + "Of" + std::get<1>(row.param);
    });

} // namespace

namespace {

// The notes a plug-in's build gives: one fault per row, named by its line.
struct NotesFaultRow {
    // The text is the whole content of a notes file, and the fault is the complete message,
    // compared word for word.
    const char* name;
    const char* text;
    const char* fault;
};

class ZqvhostHelpNotesFault : public testing::TestWithParam<NotesFaultRow> {};

TEST_P(ZqvhostHelpNotesFault, IsReportedWithItsLine) {
    zqvhost::HelpNotes notes;
    const std::optional<std::string> fault = zqvhost::parseHelpNotes(GetParam().text, notes);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(*fault, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZqvhostHelpNotesFault,
    testing::Values(
        NotesFaultRow{"AnUnknownKind", "methods\tA\tf\tx\n",
                      "line 1: \"methods\" is no kind of note (property, method, shared "
                      "property, shared method, event, constant or install)"},
        NotesFaultRow{"AMemberWithoutSentence", "# notes\nmethod\tA\tf\n",
                      "line 2: a member's note is \"KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE\""},
        NotesFaultRow{"AnEmptySentence", "method\tA\tf\t\n",
                      "line 1: a member's note is \"KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE\""},
        NotesFaultRow{"AMemberWithAFifthField", "event\tA\tE()\tx\ty\n",
                      "line 1: a member's note is \"KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE\""},
        NotesFaultRow{"ASecondNoteOnOneMember", "method\tA\tf\tx\n\nmethod\tA\tf\ty\n",
                      "line 3: a second note on A method \"f\""},
        NotesFaultRow{"AnInstallNoteWithTwoSentences", "install\ta\tb\n",
                      "line 1: an install note is \"install<TAB>SENTENCE\""}),
    [](const testing::TestParamInfo<NotesFaultRow>& row) { return std::string(row.param.name); });

TEST(ZqvhostHelpNotes, SkipCommentsAndEmptyLinesAndTakeWindowsLineEnds) {
    zqvhost::HelpNotes notes;
    // The first note ends in a Windows line end and the last line has no line end at all; both
    // must be taken.
    EXPECT_EQ(zqvhost::parseHelpNotes("# a comment\n\nmethod\tA\tf(x as integer)\tDoes it.\r\n"
                                      "install\tPut it there.",
                                      notes),
              std::nullopt);
    // The key is the first three fields with their tabs, so kind, class and declaration together
    // identify a member. The carriage return must not be left in the sentence.
    EXPECT_EQ(notes.members,
              (std::map<std::string, std::string>{{"method\tA\tf(x as integer)", "Does it."}}));
    EXPECT_EQ(notes.install, std::vector<std::string>{"Put it there."});
}

// The item of a member on the page: from its declaration to the end of its line.
std::string itemOf(const std::string& page, const std::string& section,
                   const std::string& declaration) {
    const std::size_t from = page.find("id=\"" + section + "\"");
    // The tags on both sides make this match a whole declaration, not the start of a longer one.
    // The declaration is used unescaped, so it must not contain characters that HTML escapes. The
    // search runs on beyond the section, so callers name a member which that section holds.
    const std::size_t at = page.find("</span> " + declaration + "</code>", from);
    // If the section was not found, the second search started past the end and found nothing
    // either, so one test after both is enough.
    if (from == std::string::npos || at == std::string::npos) {
        return {};
    }
    // Relies on the page putting an item, with its note, on a single line.
    return page.substr(at, page.find('\n', at) - at);
}

TEST(ZqvhostHelpNotes, EachNoteStandsInTheItemOfItsMemberAndClassOnly) {
    zqvhost::ClassSnapshot first;
    first.name = "FirstZQV";
    first.members.properties.push_back({.name = "Count", .type = "Integer"});
    first.members.methods.push_back(
        {.function = codeAddress(member), .declaration = "Constructor", .hasDeclaration = true});
    first.members.events.push_back("Changed");
    // The copy has the same members, so only the class's name can decide where a note goes.
    zqvhost::ClassSnapshot second = first;
    second.name = "SecondZQV";
    zqvhost::HelpNotes notes;
    ASSERT_EQ(zqvhost::parseHelpNotes("method\tFirstZQV\tConstructor\tRaises <this> & that.\n"
                                      "property\tSecondZQV\tCount as Integer\tCounts.\n"
                                      "event\tSecondZQV\tChanged\tNever raised.\n"
                                      "install\tNot for \"Mac\".\n",
                                      notes),
              std::nullopt);
    const std::string page = zqvhost::helpPage("Notes", {.classes = {first, second}}, {}, notes);
    // The note's text is escaped like the rest of the page.
    EXPECT_NE(itemOf(page, "FirstZQV", "Constructor")
                  .find("<p class=\"does\">Raises &lt;this&gt; &amp; that.</p>"),
              std::string::npos);
    // The same declaration in the other class has no note, and neither has the property checked
    // next, whose note belongs to the second class.
    EXPECT_EQ(itemOf(page, "SecondZQV", "Constructor").find("class=\"does\""), std::string::npos);
    EXPECT_EQ(itemOf(page, "FirstZQV", "Count as Integer").find("class=\"does\""),
              std::string::npos);
    EXPECT_NE(itemOf(page, "SecondZQV", "Count as Integer").find("Counts."), std::string::npos);
    EXPECT_NE(itemOf(page, "SecondZQV", "Changed").find("Never raised."), std::string::npos);
    // Notes on installing belong to no member; the search starts at the installing section.
    EXPECT_NE(page.find("<p>Not for &quot;Mac&quot;.</p>", page.find("id=\"installing\"")),
              std::string::npos);
    // The page's introduction promises explanations only when there are notes, as the next check
    // shows with a page built without them.
    EXPECT_NE(page.find("and what each of them does."), std::string::npos);
    EXPECT_EQ(zqvhost::helpPage("Notes", {.classes = {first}}).find("what each of them does"),
              std::string::npos);
}

TEST(ZqvhostHelpNotes, TheInstallingSectionSaysWhereThePackageGoes) {
    const std::string page = zqvhost::helpPage("Some & Part", {}, {"Linux arm64"});
    const std::size_t section = page.find("<section class=\"install\" id=\"installing\">");
    ASSERT_NE(section, std::string::npos);
    // The package's file name is made from the page's title, which is escaped here too.
    EXPECT_NE(page.find("<code>Some &amp; Part.xojo_plugin</code> in the <code>Plugins</code> "
                        "folder",
                        section),
              std::string::npos);
    EXPECT_NE(page.find("Builds for Linux arm64.", section), std::string::npos);
    EXPECT_NE(page.find("<a href=\"#installing\">Installing</a>"), std::string::npos);
}

// A notes file is read whole; each note must name a member the library
// registers.
class ZqvhostHelpNotesFile : public testing::Test {
  protected:
    // Removing a file that is already gone is no error, so a test may delete it itself.
    void TearDown() override { std::filesystem::remove(path); }
    std::string write(const std::string& text) {
        // Binary mode keeps the line ends as given on Windows too. The stream is a temporary that
        // closes at the end of this statement, so the text is on disk before anything reads it. A
        // second call replaces the earlier content.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // GoogleTest makes a new fixture object for each test, so each draws a random number for its
    // name. Tests that run side by side are thus kept from using one another's file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("zqvhost_notes_" + std::to_string(std::random_device{}()) + ".txt");
};

TEST_F(ZqvhostHelpNotesFile, NamesANoteOnAMemberTheLibraryDoesNotRegister) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OneZQV";
    snapshot.members.methods.push_back(
        {.function = codeAddress(member), .declaration = "run", .hasDeclaration = true});
    // The first note is good and the second names a method the class lacks, so the message must
    // single out "walk".
    const std::string file = write("method\tOneZQV\trun\tRuns.\nmethod\tOneZQV\twalk\tWalks.\n");
    zqvhost::HelpNotes notes;
    EXPECT_EQ(zqvhost::readHelpNotes(file, {.classes = {snapshot}}, notes),
              "--help-notes " + file +
                  ": a note on OneZQV method \"walk\", which the library does not register");
    // A fresh object, so that the count below covers only the notes of the second reading.
    zqvhost::HelpNotes good;
    write("method\tOneZQV\trun\tRuns.\n");
    EXPECT_EQ(zqvhost::readHelpNotes(file, {.classes = {snapshot}}, good), std::nullopt);
    EXPECT_EQ(good.members.size(), 1u);
    // Takes the file away to get the message for a file that cannot be read.
    std::filesystem::remove(path);
    EXPECT_EQ(zqvhost::readHelpNotes(file, {.classes = {snapshot}}, good),
              "--help-notes: cannot read " + file);
}

// Notes name a control's or a module's members as they name a class's, by the
// record's name; a module has properties, methods and constants only.
struct RecordNoteRow {
    const char* name;
    const char* note;    // KIND<TAB>RECORD<TAB>DECLARATION<TAB>SENTENCE
    const char* refused; // what the message says the note names; nullptr: taken
};

void PrintTo(const RecordNoteRow& row, std::ostream* out) {
    *out << "\"" << row.note << "\" " << (row.refused == nullptr ? "is taken" : "is refused");
}

// Adds the parameter through the interface class because the file fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ZqvhostRecordNotes : public ZqvhostHelpNotesFile,
                           public testing::WithParamInterface<RecordNoteRow> {};

TEST_P(ZqvhostRecordNotes, StandUnderTheirMemberOrAreRefused) {
    zqvhost::ClassSnapshot snapshot;
    snapshot.name = "OneZQV";
    snapshot.members.methods.push_back(
        {.function = codeAddress(member), .declaration = "Clear()", .hasDeclaration = true});
    zqvhost::ControlSnapshot control;
    control.name = "PadZQV";
    // The pad has the same Clear() as the class, so a note on one of them must not show up under
    // the other.
    control.members.methods = snapshot.members.methods;
    // The member is shared, so a note of kind "shared property" is taken and one of kind
    // "property" is refused.
    control.members.sharedProperties.push_back({.name = "Count", .type = "Integer"});
    control.members.events.push_back("Picked(index as Integer)");
    zqvhost::ModuleSnapshot module;
    module.name = "GeometryZQV";
    // A property has no declaration text of its own; notes name it as "Verbose as Boolean", put
    // together from its name and type.
    module.members.properties.push_back({.name = "Verbose", .type = "Boolean"});
    module.members.methods.push_back({.function = codeAddress(member),
                                      .declaration = "Twice(n As Integer)",
                                      .hasDeclaration = true});
    module.members.constants.push_back("Version = 3");
    module.structures.push_back({"Point", {"X As Integer"}});
    const std::string file = write(std::string(GetParam().note) + "\n");
    zqvhost::Registered registered{.classes = {snapshot}, .controls = {control}};
    registered.topLevel.modules.push_back(module);
    zqvhost::HelpNotes notes;
    const std::optional<std::string> fault = zqvhost::readHelpNotes(file, registered, notes);
    if (GetParam().refused != nullptr) {
        // An optional without a value never equals a string, so this also fails when the note was
        // wrongly taken.
        EXPECT_EQ(fault, "--help-notes " + file + ": a note on " + GetParam().refused +
                             ", which the library does not register");
        // A refused note has no place on the page, so the rest is for accepted rows only.
        return;
    }
    ASSERT_EQ(fault, std::nullopt);
    const std::string note = GetParam().note;
    // Each position is one past a tab. For the note on "Version = 3" the record starts at 9, the
    // declaration at 21 and the sentence at 33, so the record's name is 21 - 9 - 1 = 11 characters
    // long.
    const std::size_t record = note.find('\t') + 1;
    const std::size_t declaration = note.find('\t', record) + 1;
    const std::size_t sentence = note.find('\t', declaration) + 1;
    zqvhost::RegisteredTopLevel top;
    top.modules.push_back(module);
    const std::string page = zqvhost::helpPage(
        "Notes", {.classes = {snapshot}, .controls = {control}, .topLevel = top}, {}, notes);
    const std::string item = itemOf(page, note.substr(record, declaration - record - 1),
                                    note.substr(declaration, sentence - declaration - 1));
    // The sentence is compared as written, so the accepted rows must avoid characters that the
    // page would escape.
    EXPECT_NE(item.find("<p class=\"does\">" + note.substr(sentence) + "</p>"), std::string::npos)
        << "the item reads: " << item;
    // The first and the last place are the same only if the note stands once; the check before
    // this one has shown that it is there.
    EXPECT_EQ(page.find("class=\"does\">" + note.substr(sentence)),
              page.rfind("class=\"does\">" + note.substr(sentence)))
        << "the note stands more than once";
}

// The refused rows each get one part wrong: the record, the declaration or the kind. Point is
// registered, but as a structure, so a note that calls it a constant finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Records, ZqvhostRecordNotes,
    testing::Values(
        RecordNoteRow{"AControlsMethod", "method\tPadZQV\tClear()\tEmpties the pad.", nullptr},
        RecordNoteRow{"AControlsEvent",
                      "event\tPadZQV\tPicked(index as Integer)\tA row was picked.", nullptr},
        RecordNoteRow{"AControlsSharedProperty",
                      "shared property\tPadZQV\tCount as Integer\tHow many pads there are.",
                      nullptr},
        RecordNoteRow{"AModulesProperty", "property\tGeometryZQV\tVerbose as Boolean\tTalks more.",
                      nullptr},
        RecordNoteRow{"AModulesMethod", "method\tGeometryZQV\tTwice(n As Integer)\tDoubles n.",
                      nullptr},
        RecordNoteRow{"AModulesConstant", "constant\tGeometryZQV\tVersion = 3\tThe version.",
                      nullptr},
        RecordNoteRow{"AControlMemberUnderTheClassName",
                      "event\tOneZQV\tPicked(index as Integer)\tPicked.",
                      "OneZQV event \"Picked(index as Integer)\""},
        RecordNoteRow{"AMemberNoRecordHas", "method\tPadZQV\tErase()\tErases.",
                      "PadZQV method \"Erase()\""},
        RecordNoteRow{"AControlsSharedMemberAsAnInstanceOne",
                      "property\tPadZQV\tCount as Integer\tCounts.",
                      "PadZQV property \"Count as Integer\""},
        RecordNoteRow{"AModulesConstantAsAnEvent", "event\tGeometryZQV\tVersion = 3\tNo.",
                      "GeometryZQV event \"Version = 3\""},
        RecordNoteRow{"AModulesStructureAsAConstant", "constant\tGeometryZQV\tPoint\tNo.",
                      "GeometryZQV constant \"Point\""},
        RecordNoteRow{"ARecordNoOneRegisters", "method\tSliderZQV\tClear()\tNo.",
                      "SliderZQV method \"Clear()\""}),
    [](const testing::TestParamInfo<RecordNoteRow>& row) { return std::string(row.param.name); });

// A record table the host did not read is a problem of the run whichever
// record it belongs to: each row gives one record of a kind a fault.
using Lines = std::vector<std::string>;

struct UnreadTableRow {
    const char* name;
    // Each flag gives the fault to one kind of record; the last one puts it on the top level
    // itself.
    bool ofClass, ofControl, ofModule, ofInterface, atTopLevel;
    const char* problem;
};

class ZqvhostVerdict : public testing::TestWithParam<UnreadTableRow> {};

TEST_P(ZqvhostVerdict, CountsTheUnreadTablesOfEveryRecord) {
    const UnreadTableRow& row = GetParam();
    const std::string fault = "Error: X.methods is null with methodCount 2; nothing is read";
    // Gives a list with the one fault or an empty list, so that every kind of record is present in
    // every row and only the faults differ.
    const auto faults = [&](bool has) { return has ? Lines{fault} : Lines{}; };
    zqvhost::Findings f;
    f.registered.classes.emplace_back().members.recordFaults = faults(row.ofClass);
    f.registered.controls.emplace_back().members.recordFaults = faults(row.ofControl);
    f.registered.topLevel.modules.emplace_back().members.recordFaults = faults(row.ofModule);
    // An interface and the top level keep their faults directly, whereas classes, controls and
    // modules keep them with their members.
    f.registered.topLevel.interfaces.emplace_back().recordFaults = faults(row.ofInterface);
    f.registered.topLevel.recordFaults = faults(row.atTopLevel);
    // The request is left at its defaults, so the faults are the only thing set up for judge to
    // report.
    zqvhost::judge(zqvhost::RunRequest{}, f);
    // Faults are added up over the records into a single line: five of them give "5 record tables
    // not read", not five problems.
    EXPECT_EQ(f.problems, Lines{row.problem});
    EXPECT_EQ(f.status, zqvhost::kStatusFailures);
}

// The flags follow the order of the struct: class, control, module, interface, top level. The last
// row sets them all, which checks the sum and the plural.
INSTANTIATE_TEST_SUITE_P(
    Records, ZqvhostVerdict,
    testing::Values(
        UnreadTableRow{"OfAClass", true, false, false, false, false, "1 record table not read"},
        UnreadTableRow{"OfAControl", false, true, false, false, false, "1 record table not read"},
        UnreadTableRow{"OfAModule", false, false, true, false, false, "1 record table not read"},
        UnreadTableRow{"OfAnInterface", false, false, false, true, false,
                       "1 record table not read"},
        UnreadTableRow{"AtTheTopLevel", false, false, false, false, true,
                       "1 record table not read"},
        UnreadTableRow{"OfEachRecord", true, true, true, true, true, "5 record tables not read"}),
    [](const testing::TestParamInfo<UnreadTableRow>& row) { return std::string(row.param.name); });

} // namespace
