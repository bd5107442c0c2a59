// Start-up, host binding and the diagnostic log.
#include "plugin_test.h"

#include "classes/plugin_classes.h"
#include "start_up_rows.h"

#include "class_registration/registration.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/plugin_state.h"

#include <string>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

class VersionNegotiation : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionNegotiation, AnnouncesTheLevelForTheHostVersion) {
    const VersionCase& row = GetParam();
    // The host must be set up before startPlugin(), because start-up is when the version is asked
    // for and the level is announced.
    host().reset(hostOfVersion(row.version, row.hostHasVersion));
    startPlugin();
    EXPECT_EQ(sdkLevel, row.expectedLevel) << row.description;
    // A host without the version entry point leaves hostVersion at 0.0, so the row's version is
    // compared only when hostHasVersion is set.
    EXPECT_EQ(hostVersion, row.hostHasVersion ? row.version : 0.0) << row.description;
    EXPECT_EQ(host().pluginVersions(), std::vector<std::int32_t>{row.expectedLevel})
        << row.description;
}

INSTANTIATE_TEST_SUITE_P(Table, VersionNegotiation, ::testing::ValuesIn(kVersionCases),
                         rowName<VersionCase>);

TEST_F(PluginTest, StartUpAsksTheHostInOrder) {
    host().config().version = 2013.04;
    startPlugin();
    Lines expected{"REALGetRBVersion()", "RegisterPluginVersion(13)"};
    // The expected calls follow the order of kPluginClasses, so reordering that table reorders the
    // registrations this test demands. Each entry is dereferenced here, so a null entry in the
    // table would crash the loop.
    for (const ClassDefinition* record : kPluginClasses) {
        expected.push_back("PluginRegisterClass(\"" + std::string(record->name) + "\")");
    }
    EXPECT_EQ(host().calls(), expected)
        << "with the switch off, nothing but the version exchange and the registrations";
    // The part name is checked as well because setting it makes no host call and so leaves no
    // trace in calls().
    EXPECT_STREQ(gpartname, "NSPasteboard");
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(PluginTest, StartUpWithoutRegisterPluginVersionStillInitialisesThePart) {
    // A name in missing is one the resolver does not find. Start-up has to go on past it: no
    // version is announced, but the part name is set and the classes are registered.
    host().config().missing.insert("RegisterPluginVersion");
    startPlugin();
    EXPECT_EQ(host().pluginVersions(), std::vector<std::int32_t>{});
    EXPECT_STREQ(gpartname, "NSPasteboard");
    // The count is written out here, so adding or removing a plug-in class means changing it.
    EXPECT_EQ(host().registered().size(), 3u) << "registration still runs";
}

TEST_F(PluginTest, NullResolverLeavesTheLibraryInert) {
    REALPluginMain(nullptr);
    // With no resolver there is no version to negotiate, and the level stays at 9. Every later
    // wrapper call then returns its neutral result without a lookup, which is why totalLookups()
    // is 0.
    EXPECT_EQ(sdkLevel, 9);
    EXPECT_EQ(gpartname, nullptr);
    EXPECT_FALSE(REALinRuntime());
    EXPECT_EQ(REALBuildString("x", 1), nullptr);
    EXPECT_EQ(host().totalLookups(), 0);
    EXPECT_EQ(host().calls(), Lines{});
    EXPECT_EQ(lines(), Lines{});
}

// Another plug-in on the same framework: its own part name, one class, its
// own debug variable, prefix and class-name suffix. Registration stamps the
// record: each case starts from a fresh one.
ClassDefinition otherRecord;
ClassDefinition freshOtherRecord() {
    return {
        .version = kCurrentREALControlVersion, .name = "ThingKit", .flags = kDefaultMemberFlags};
}
// The nullptr is an ordinary entry here, not an end marker. Start-up reports it as "A class
// registered is nil." and makes no PluginRegisterClass call for it.
ClassDefinition* const otherClasses[] = {&otherRecord, nullptr};
// The single space in the part name is what brings up one plug-in name warning in each test that
// starts this description.
constexpr PluginDescription kOtherPlugin{.partName = "Other Kit",
                                         .classes = otherClasses,
                                         .debugVariable = "OTHERKIT_DEBUG",
                                         .diagnosticPrefix = "Kit: ",
                                         .classNameSuffix = "Kit"};

TEST_F(PluginTest, StartUpTakesEverythingFromTheDescription) {
    setEnvironment("ZQVDEBUG", "1");
    setEnvironment("OTHERKIT_DEBUG", "Yes");
    otherRecord = freshOtherRecord();
    host().config().version = 2013.04;
    ::startPlugin(&zqvhost::SubstituteHost::resolve, kOtherPlugin);
    // A null value unsets the variable. The switch was read during start-up, so isDebugEnabled()
    // still gives 1 below.
    setEnvironment("OTHERKIT_DEBUG", nullptr);
    EXPECT_EQ(&pluginDescription(), &kOtherPlugin);
    EXPECT_STREQ(gpartname, "Other Kit");
    EXPECT_EQ(isDebugEnabled(), 1) << "switched by its own variable";
    // Compared with a start-up whose switch is off, REALinRuntime() is the extra call. It comes
    // before the registrations, because its answer decides whether the loading line is written.
    EXPECT_EQ(host().calls(), (Lines{"REALGetRBVersion()", "RegisterPluginVersion(13)",
                                     "REALinRuntime()", "PluginRegisterClass(\"ThingKit\")"}))
        << "its classes, in its order, and the nil entry refused";
    // Just the name warning carries the description's "Kit: " prefix. The loading line and the nil
    // class error go out without one.
    EXPECT_EQ(lines(), (Lines{"Loading Other Kit in Xojo 2013.040000 and plugin SDK version 13...",
                              "Kit: Warning: plugin name containts space character Other Kit",
                              "Error: A class registered is nil."}));
}

// This description names OTHERKIT_DEBUG, so a set ZQVDEBUG must leave the switch at 0. The loading
// line disappears, while the warning and the error are still written because they do not depend on
// the switch.
TEST_F(PluginTest, AnotherPluginIsNotSwitchedByTheProductsVariable) {
    setEnvironment("ZQVDEBUG", "1");
    otherRecord = freshOtherRecord();
    ::startPlugin(&zqvhost::SubstituteHost::resolve, kOtherPlugin);
    EXPECT_EQ(isDebugEnabled(), 0);
    EXPECT_EQ(lines(), (Lines{"Kit: Warning: plugin name containts space character Other Kit",
                              "Error: A class registered is nil."}));
}

TEST_F(PluginTest, APluginWithoutDebugVariableHasNoSwitch) {
    // It is static because start-up keeps the description's address rather than a copy, as the
    // &pluginDescription() comparison above shows; the object has to outlive the call. The fields
    // left out mean no variable to read and no classes to register, and the name has no space to
    // warn about.
    constexpr static PluginDescription kQuiet{.partName = "Quiet"};
    setEnvironment("ZQVDEBUG", "1");
    ::startPlugin(&zqvhost::SubstituteHost::resolve, kQuiet);
    EXPECT_EQ(isDebugEnabled(), 0);
    EXPECT_EQ(host().registered().size(), 0u);
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(PluginTest, BeforeStartUpThePrefixIsEmpty) {
    // The prefix comes from the current description. The fixture leaves one in place, since other
    // tests get "ZQV Debug: " without starting the plug-in, so it has to be dropped explicitly
    // here.
    resetStartupState();
    reportDiagnosticMessage("m");
    EXPECT_EQ(lines(), Lines{"m"});
}

class DebugSwitch : public PluginTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DebugSwitch, ReadsZQVDEBUGOnce) {
    const SwitchCase& row = GetParam();
    // The variable is set before startPlugin(), which is where it is read. A null row value stands
    // for an unset variable.
    setEnvironment("ZQVDEBUG", row.value);
    host().config().version = 2013.04;
    startPlugin();
    const char* shown = row.value != nullptr ? row.value : "(unset)";
    EXPECT_EQ(isDebugEnabled(), row.switchesOn ? 1 : 0) << "ZQVDEBUG=" << shown;
    // The version is printed with six decimals, so 2013.04 appears as 2013.040000, and it
    // negotiates level 13.
    const Lines expected =
        row.switchesOn
            ? Lines{"Loading NSPasteboard in Xojo 2013.040000 and plugin SDK version 13..."}
            : Lines{};
    EXPECT_EQ(lines(), expected) << "ZQVDEBUG=" << shown;
}

INSTANTIATE_TEST_SUITE_P(Values, DebugSwitch, ::testing::ValuesIn(kSwitchCases),
                         rowName<SwitchCase>);

TEST_F(PluginTest, LoadingLineOnlyInTheDevelopmentEnvironment) {
    setEnvironment("ZQVDEBUG", "1");
    // The runtime answer suppresses just the loading line; the switch itself is still turned on by
    // the variable.
    host().config().inRuntime = true;
    startPlugin();
    EXPECT_EQ(isDebugEnabled(), 1);
    EXPECT_EQ(lines(), Lines{}) << "a built application writes no loading line";
}

// Start-up can turn the switch on but does not write 0 when the variable gives no reason to, so a
// value set beforehand survives.
TEST_F(PluginTest, NothingClearsTheSwitchOnceSet) {
    setDebugEnabled(1);
    startPlugin();
    EXPECT_EQ(isDebugEnabled(), 1);
}

TEST_F(PluginTest, PartNameWarningOncePerSpace) {
    REALPluginMain(&zqvhost::SubstituteHost::resolve);
    // Reading the log also empties it, so the comparison below sees just what initPluginPart()
    // writes.
    static_cast<void>(lines());
    // Two adjacent spaces give two identical warnings, because the check goes space by space and
    // not once per name. The name is kept unchanged all the same.
    initPluginPart("Two  Spaces");
    EXPECT_EQ(lines(),
              (Lines{"ZQV Debug: Warning: plugin name containts space character Two  Spaces",
                     "ZQV Debug: Warning: plugin name containts space character Two  Spaces"}));
    EXPECT_STREQ(gpartname, "Two  Spaces");
}

TEST_F(PluginTest, FilledSlotIsNeverLookedUpAgain) {
    startPlugin();
    for (int i = 0; i < 3; ++i) {
        HostString s = REALBuildString("abc", 3);
        ASSERT_NE(s, nullptr);
        REALUnlockString(s);
    }
    // Three rounds of build and unlock need one lookup each: the first call stores the address it
    // finds, and the next two use it.
    EXPECT_EQ(host().lookups("REALBuildString"), 1);
    EXPECT_EQ(host().lookups("REALUnlockString"), 1);
}

TEST_F(PluginTest, EmptySlotIsAskedAgainOnEveryCall) {
    host().config().missing.insert("REALinRuntime");
    startPlugin();
    // Start-up may already have asked for this entry point, so the counts below are taken relative
    // to this one.
    const int before = host().lookups("REALinRuntime");
    EXPECT_FALSE(REALinRuntime());
    EXPECT_FALSE(REALinRuntime());
    // A failed lookup is not remembered, so two calls add two lookups.
    EXPECT_EQ(host().lookups("REALinRuntime"), before + 2);
    host().config().missing.clear();
    // The result is false whether the entry point is missing or found, so it is the lookup count
    // that tells the cases apart. This third call finds the address, giving before + 3, and the
    // fourth leaves the count there.
    EXPECT_FALSE(REALinRuntime()) << "the development environment answers false";
    EXPECT_EQ(host().lookups("REALinRuntime"), before + 3);
    static_cast<void>(REALinRuntime());
    EXPECT_EQ(host().lookups("REALinRuntime"), before + 3) << "found once, kept";
}

TEST_F(PluginTest, MissingEntryPointsGiveNeutralResultsAndCallNothing) {
    for (const std::string& name : zqvhost::entryPointNames()) {
        host().config().missing.insert(name);
    }
    startPlugin();
    // The object and the string are made directly on the host, because the plug-in's own ways of
    // making them are missing here. The wrappers thus get real handles and not nulls.
    HostObject object = host().makeObject("Thing");
    HostString text = host().makeString("text");
    // Clears the trace so far, so that the empty calls() below speaks for the wrappers alone.
    host().clearCalls();

    EXPECT_FALSE(REALinRuntime());
    PluginRegisterClass(nullptr);
    EXPECT_EQ(REALBuildString("a", 1), nullptr);
    EXPECT_EQ(REALBuildStringWithEncoding("a", 1, kREALTextEncodingUTF8), nullptr);
    REALUnlockObject(object);
    REALUnlockString(text);
    RuntimeRaiseException(object);
    EXPECT_FALSE(REALSetPropValueString(object, "Message", text));
    EXPECT_FALSE(REALSetPropValueInteger(object, "ErrorNumber", 1));
    EXPECT_EQ(RuntimeArrayCreateSingleDimBoundedArray(kStringArrayElementType, -1), nullptr);
    EXPECT_EQ(REALConvertString(text, kREALTextEncodingUTF8), nullptr);
    REALSetStringEncoding(text, kREALTextEncodingASCII);
    EXPECT_EQ(PluginNewInstance("RuntimeException"), nullptr);

    EXPECT_EQ(host().calls(), Lines{});
    // The log is not emptied after startPlugin(), so this covers start-up as well as the calls
    // above.
    EXPECT_EQ(lines(), Lines{}) << "a missing entry point writes no message";
}

// A host whose boolean entry points answer with a given byte.
unsigned char answerByte = 0;
HostBool answer() {
    return answerByte;
}
HostBool answerSetString(HostObject, const char*, HostString) {
    return answerByte;
}
HostBool answerSetInteger(HostObject, const char*, std::int64_t) {
    return answerByte;
}
// Resolves three names and gives null for the rest, so start-up under this host also runs with the
// other entry points missing.
void* byteResolver(const char* name) {
    const std::string key = name;
    if (key == "REALinRuntime") {
        return reinterpret_cast<void*>(&answer);
    }
    if (key == "REALSetPropValueString") {
        return reinterpret_cast<void*>(&answerSetString);
    }
    if (key == "REALSetPropValueInteger") {
        return reinterpret_cast<void*>(&answerSetInteger);
    }
    return nullptr;
}

TEST_F(PluginTest, HostBooleansAreTrueExactlyWhenTheByteIsNonZero) {
    REALPluginMain(&byteResolver);
    // 2 and 0x80 have their lowest bit clear and are not 1, so they would expose a wrapper that
    // compares with 1 or tests just that bit.
    for (unsigned byte : {0u, 1u, 2u, 0x80u, 0xFFu}) {
        answerByte = static_cast<unsigned char>(byte);
        const bool expected = byte != 0;
        EXPECT_EQ(REALinRuntime(), expected) << "byte " << byte;
        // Null arguments do no harm here, because the functions behind these entry points ignore
        // them and return answerByte.
        EXPECT_EQ(REALSetPropValueString(nullptr, "Message", nullptr), expected) << "byte " << byte;
        EXPECT_EQ(REALSetPropValueInteger(nullptr, "ErrorNumber", 0), expected) << "byte " << byte;
    }
    // answerByte is shared by the whole file, so it is put back to 0.
    answerByte = 0;
    static_cast<void>(lines());
}

TEST_F(PluginTest, LongLinesAreCutAt4095Characters) {
    const std::string message(5000, 'x');
    reportDiagnostic("%s", message.c_str());
    reportDiagnosticWithText("m", message.c_str());
    const Lines written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], std::string(4095, 'x'));
    // The limit covers the whole line, prefix included. "ZQV Debug: m " takes 13 characters, which
    // leaves 4082 of the 5000 for the text.
    EXPECT_EQ(written[1], "ZQV Debug: m " + std::string(4095 - 13, 'x'));
}

TEST_F(PluginTest, ReportDiagnosticWritesWhateverTheSwitch) {
    // The switch must be off for this test to mean anything: it shows that the report functions
    // write regardless, and that callers decide when to consult the switch.
    ASSERT_EQ(isDebugEnabled(), 0);
    reportDiagnostic("Error: %s has %d of %u (%f)", "Thing", -3, 7u, 2013.04);
    EXPECT_EQ(lines(), Lines{"Error: Thing has -3 of 7 (2013.040000)"});
}

// The texts must be copied and not used as formats; otherwise a percent sign in a class or method
// name would consume arguments that were not passed.
TEST_F(PluginTest, PrefixedFormsWriteTheirTextsLiterally) {
    reportDiagnosticMessage("100% %s %d");
    reportDiagnosticWithText("Error: text is not ascii", "caf%s%n");
    // A space is added after the message even when it already ends in one, hence the two spaces
    // before "C%d". The two texts are joined by a comma and a space.
    reportDiagnosticWithTexts("Console-safe method in console-unsafe class: ", "C%d", "m%%");
    // The number is printed as unsigned, so 0xFFFFFFFF reads 4294967295 and not -1.
    reportDiagnosticWithNumber("Unknown encoding in REALBuildUnicodeString", 0xFFFFFFFFu);
    reportDiagnosticWithNumber("code", 0);
    EXPECT_EQ(lines(),
              (Lines{"ZQV Debug: 100% %s %d", "ZQV Debug: Error: text is not ascii caf%s%n",
                     "ZQV Debug: Console-safe method in console-unsafe class:  C%d, m%%",
                     "ZQV Debug: Unknown encoding in REALBuildUnicodeString 4294967295",
                     "ZQV Debug: code 0"}));
}

TEST_F(PluginTest, NullTextsPrintAsNull) {
    // The cast matters: the argument goes through a variable argument list, where %s needs a
    // character pointer.
    reportDiagnostic("Error: gpartname is nil!? %s", static_cast<const char*>(nullptr));
    reportDiagnosticWithTexts("m", nullptr, nullptr);
    reportDiagnosticMessage(nullptr);
    // A null format is written as "(null)" too, without the prefix that
    // reportDiagnosticMessage(nullptr) adds.
    reportDiagnostic(nullptr);
    EXPECT_EQ(lines(), (Lines{"Error: gpartname is nil!? (null)", "ZQV Debug: m (null), (null)",
                              "ZQV Debug: (null)", "(null)"}));
}

// The stars take their values from the arguments: 3 is the width for 7, giving "  7", and 1 is the
// precision for "qrs", giving "q".
TEST_F(PluginTest, FormattingKeepsWidthsPrecisionsAndLengths) {
    reportDiagnostic("[%5d|%-4s|%.2s|%*d|%.*s|%lld|%zu|%x|%%|%05u|%lu|%lf]", 42, "ab", "xyz", 3, 7,
                     1, "qrs", -9000000000LL, static_cast<std::size_t>(12), 255u, 7u, 9ul, 0.5);
    // "(null)" is treated like any other text: it is longer than the width of 5 and stays whole,
    // while a precision of 3 cuts it to "(nu".
    reportDiagnostic("%5s|%.3s", static_cast<const char*>(nullptr),
                     static_cast<const char*>(nullptr));
    reportDiagnostic("trailing %");
    // A negative star precision counts as none, so "abc" is whole. A negative star width means
    // left-aligned, so -4 and 7 give "7   ". Repeated minus flags act as one, and %5% ignores its
    // width.
    reportDiagnostic("[%.*s|%*d|%--------4d|%5%]", -1, "abc", -4, 7, 3);
    EXPECT_EQ(lines(), (Lines{"[   42|ab  |xy|  7|q|-9000000000|12|ff|%|00007|9|0.500000]",
                              "(null)|(nu", "trailing %", "[abc|7   |3   |%]"}));
}

// The type of an unknown directive's argument is not known, so the arguments after it cannot be
// read reliably. The rest of the format is therefore written as it stands, even a %s or %d that
// would otherwise be handled.
TEST_F(PluginTest, ADirectiveOutsideTheSetEndsTheFormatting) {
    reportDiagnostic("%d then %c then %s", 5, 'z', "text");
    reportDiagnostic("%s: %hhd %d", "short", 300, 1);
    // %n would store through its pointer in printf; here it is plain text, as the whole format is
    // from %p on.
    reportDiagnostic("%p%n", static_cast<void*>(nullptr), static_cast<int*>(nullptr));
    reportDiagnostic("%+d|%Lf", 1, 2.0L);
    EXPECT_EQ(lines(), (Lines{"5 then %c then %s", "short: %hhd %d", "%p%n", "%+d|%Lf"}));
}

} // namespace
} // namespace zqvtest
