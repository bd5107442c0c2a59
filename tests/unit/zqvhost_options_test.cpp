// zqvhost's command line: each option with a bad value is refused with one
// line that names it; good values land where the run reads them.
#include "tools/zqvhost/run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds command lines to parseOptions and checks either the fault it returns or the options it
// fills in, which is why both are kept together here. The parse helper turns a list of words into
// the argument array a program gets. Tests of good input make sure there is no fault before they
// rely on the options. The last tests compare the usage text and the manual page as strings, so
// that the two agree and the workers' options stay out of the usage text.
struct Parsed {
    std::optional<std::string> fault;
    zqvhost::Options options;
};

// Callers give only the words after the program's name. The words and the pointers to them end
// with this function, so whatever the options keep has to be a copy of their own.
Parsed parse(const std::vector<const char*>& arguments) {
    // The program's name takes the first place, as in main, so the single word "lib" gives a count
    // of 2.
    std::vector<std::string> words = {"zqvhost"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once the list of words is complete; adding a word later could move
    // the strings and leave the pointers dangling. Unlike main's array, this one has no null
    // pointer after the last word, so the parser must keep to the count.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    Parsed parsed;
    parsed.fault =
        zqvhost::parseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options);
    return parsed;
}

struct BadRow {
    const char* name;
    std::vector<const char*> arguments;
    const char* option; // the option the message must name
};

// GoogleTest finds this overload by its name and uses it to print the row. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const BadRow& row, std::ostream* out) {
    *out << row.name;
}

class ZqvhostBadOption : public testing::TestWithParam<BadRow> {};

TEST_P(ZqvhostBadOption, IsRefusedInOneLineNamingIt) {
    const std::optional<std::string> fault = parse(GetParam().arguments).fault;
    // The fault is dereferenced below, so a command line that was wrongly accepted has to end the
    // test here.
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find(GetParam().option), std::string::npos) << *fault;
    // A newline at the very end of the message counts as a fault too.
    EXPECT_EQ(fault->find('\n'), std::string::npos) << *fault;
}

// Values come both as a separate word and after an equals sign, and an option placed last stands
// for one without its value. For a missing, second or empty library the message must name LIBRARY
// instead of an option. Note that "inf" is refused although the C library reads it as a number.
// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, ZqvhostBadOption,
    testing::Values(
        BadRow{"HostVersionWithLetters", {"--host-version", "2019x", "lib"}, "--host-version"},
        BadRow{"HostVersionEmpty", {"--host-version=", "lib"}, "--host-version"},
        BadRow{"HostVersionInfinite", {"--host-version", "inf", "lib"}, "--host-version"},
        BadRow{"HostVersionWithoutValue", {"lib", "--host-version"}, "--host-version"},
        BadRow{"EnvWithoutEquals", {"--env", "ZQVDEBUG", "lib"}, "--env"},
        BadRow{"EnvWithoutName", {"--env", "=1", "lib"}, "--env"},
        BadRow{"EnvWithoutValue", {"lib", "--env"}, "--env"},
        BadRow{
            "WithoutUnknownEntryPoint", {"--without", "REALGetGraphicsClip", "lib"}, "--without"},
        BadRow{"WithoutWithoutValue", {"lib", "--without"}, "--without"},
        BadRow{"HelpHtmlEmpty", {"--help-html=", "lib"}, "--help-html"},
        BadRow{"HelpHtmlWithoutValue", {"lib", "--help-html"}, "--help-html"},
        BadRow{"HelpTargetEmpty", {"--help-target=", "lib"}, "--help-target"},
        BadRow{"HelpTargetWithoutValue", {"lib", "--help-target"}, "--help-target"},
        BadRow{"HelpNotesEmpty", {"--help-notes=", "lib"}, "--help-notes"},
        BadRow{"HelpNotesWithoutValue", {"lib", "--help-notes"}, "--help-notes"},
        BadRow{"CaseTimeoutZero", {"--case-timeout", "0", "lib"}, "--case-timeout"},
        BadRow{"JobsZero", {"--jobs", "0", "lib"}, "--jobs"},
        BadRow{"CaseTimeoutNegative", {"--case-timeout=-1", "lib"}, "--case-timeout"},
        BadRow{"CaseTimeoutWithLetters", {"--case-timeout", "10s", "lib"}, "--case-timeout"},
        BadRow{"CaseTimeoutWithoutValue", {"lib", "--case-timeout"}, "--case-timeout"},
        BadRow{"SettleNegative", {"--settle=-1", "lib"}, "--settle"},
        BadRow{"SettleInSeconds", {"--settle", "0.5", "lib"}, "--settle"},
        BadRow{"SettleWithoutValue", {"lib", "--settle"}, "--settle"},
        BadRow{"RuntimeWithValue", {"--runtime=yes", "lib"}, "--runtime"},
        // A plug-in's own switch is no option of the host's: --env sets it.
        BadRow{"DebugIsNoOption", {"--debug", "lib"}, "--debug"},
        BadRow{"NoSystemUseWithValue", {"--no-system-use=0", "lib"}, "--no-system-use"},
        BadRow{"ExerciseWithValue", {"--exercise=1", "lib"}, "--exercise"},
        BadRow{"LintWithValue", {"--lint=1", "lib"}, "--lint"},
        BadRow{"FaultsWithValue", {"--faults=all", "lib"}, "--faults"},
        BadRow{"JsonWithValue", {"--json=pretty", "lib"}, "--json"},
        BadRow{"JunitEmpty", {"--junit=", "lib"}, "--junit"},
        BadRow{"JunitWithoutValue", {"lib", "--junit"}, "--junit"},
        BadRow{"VersionWithValue", {"--version=2"}, "--version"},
        BadRow{"MissingOfAnotherMode", {"--missing", "some", "lib"}, "--missing"},
        BadRow{"MissingWithoutValue", {"lib", "--missing"}, "--missing"},
        BadRow{"HelpWithValue", {"--help=1"}, "--help"},
        BadRow{"UnknownOption", {"--frobnicate", "lib"}, "--frobnicate"},
        BadRow{"WorkerWithAnEmptyJob", {"--worker=", "--from", "0", "lib"}, "--worker"},
        BadRow{"WorkerWithoutFrom", {"lib", "--worker", "exercise"}, "--worker"},
        BadRow{"WorkerFromNoNumber", {"lib", "--worker", "exercise", "--from", "3a"}, "--from"},
        BadRow{"FaultWorkerWithoutFrom", {"lib", "--fault-worker", "cases"}, "--fault-worker"},
        BadRow{"UntilNoNumber", {"lib", "--until", "-1"}, "--until"},
        BadRow{"ChannelWithoutValue", {"lib", "--channel"}, "--channel"},
        BadRow{"NoLibrary", {"--lint"}, "LIBRARY"}, BadRow{"TwoLibraries", {"a", "b"}, "LIBRARY"},
        BadRow{"EmptyLibrary", {""}, "LIBRARY"}),
    [](const testing::TestParamInfo<BadRow>& row) { return std::string(row.param.name); });

TEST(ZqvhostOptions, EnvironmentSettingsKeepTheirOrder) {
    // The split is at the first equals sign: "A=b=c" gives the name A and the value "b=c". An
    // empty value, as in "EMPTY=", is allowed, while the rows above refuse an empty name.
    const Parsed parsed = parse({"--env", "A=b=c", "--env", "ZQVDEBUG=1", "--env=EMPTY=", "lib"});
    // The streamed text is evaluated only when the assertion fails, and then there is a fault to
    // dereference. The same pattern is used throughout this file.
    ASSERT_FALSE(parsed.fault.has_value()) << *parsed.fault;
    using Setting = std::pair<std::string, std::string>;
    EXPECT_EQ(parsed.options.environment,
              (std::vector<Setting>{{"A", "b=c"}, {"ZQVDEBUG", "1"}, {"EMPTY", ""}}));
}

TEST(ZqvhostOptions, HostSettingsAndModesReachTheRun) {
    const Parsed parsed = parse({"--host-version=2019.1", "--runtime", "--without",
                                 "REALBuildString", "--lint", "--faults", "--json", "lib"});
    ASSERT_FALSE(parsed.fault.has_value()) << *parsed.fault;
    // 2019.1 has no exact binary form, so the comparison allows for rounding in the last places.
    EXPECT_DOUBLE_EQ(parsed.options.host.version, 2019.1);
    EXPECT_TRUE(parsed.options.host.inRuntime);
    // This set holds the entry points named by --without. It is not the options' own member called
    // missing, which holds the choice made with --missing.
    EXPECT_EQ(parsed.options.host.missing, std::set<std::string>{"REALBuildString"});
    EXPECT_TRUE(parsed.options.lint && parsed.options.faults && parsed.options.json);
    EXPECT_EQ(parsed.options.library, "lib");
}

TEST(ZqvhostOptions, TheHostFillsInForSystemUseUnlessToldNotTo) {
    const Parsed byDefault = parse({"lib"});
    ASSERT_FALSE(byDefault.fault.has_value()) << *byDefault.fault;
    EXPECT_EQ(byDefault.options.host.systemUse, zqvhost::kOwnHeaderSize);
    // The size follows the pointer size of the build: 64 bytes with 8-byte pointers, 32 with
    // 4-byte ones.
    EXPECT_EQ(zqvhost::kOwnHeaderSize, 8 * sizeof(void*));

    const Parsed leftAtZero = parse({"--no-system-use", "lib"});
    ASSERT_FALSE(leftAtZero.fault.has_value()) << *leftAtZero.fault;
    EXPECT_EQ(leftAtZero.options.host.systemUse, 0u);
}

TEST(ZqvhostOptions, CaseTimeoutTakesSecondsAndDefaultsToTen) {
    EXPECT_DOUBLE_EQ(parse({"lib"}).options.caseTimeout, 10.0);
    const Parsed parsed = parse({"--case-timeout", "0.5", "lib"});
    ASSERT_FALSE(parsed.fault.has_value()) << *parsed.fault;
    // Fractions of a second are taken here, whereas --settle refuses the same 0.5 because it
    // counts whole milliseconds.
    EXPECT_DOUBLE_EQ(parsed.options.caseTimeout, 0.5);
}

TEST(ZqvhostOptions, SettleTakesMillisecondsAndDefaultsToFiveHundred) {
    EXPECT_EQ(parse({"lib"}).options.settleMilliseconds, 500);
    // Zero is a valid settle time, unlike a zero case timeout. Built this way, both pairs hold a
    // plain character pointer, so literals of different lengths still give one type for the list.
    for (const auto& [word, milliseconds] : {std::pair{"2000", 2000}, std::pair{"0", 0}}) {
        const Parsed parsed = parse({"--settle", word, "lib"});
        ASSERT_FALSE(parsed.fault.has_value()) << *parsed.fault;
        EXPECT_EQ(parsed.options.settleMilliseconds, milliseconds) << word;
    }
}

TEST(ZqvhostOptions, MissingTakesVersionedByDefaultOrAll) {
    EXPECT_EQ(parse({"lib"}).options.missing, zqvhost::MissingEntryPoints::Versioned);
    // The vectors are spelled out so that both pairs have the same type, although one command line
    // has three words and the other two.
    for (const auto& [words, expected] :
         {std::pair{std::vector<const char*>{"--missing", "all", "lib"},
                    zqvhost::MissingEntryPoints::All},
          std::pair{std::vector<const char*>{"--missing=versioned", "lib"},
                    zqvhost::MissingEntryPoints::Versioned}}) {
        const Parsed parsed = parse(words);
        ASSERT_FALSE(parsed.fault.has_value()) << *parsed.fault;
        EXPECT_EQ(parsed.options.missing, expected) << words.front();
    }
}

TEST(ZqvhostOptions, HelpHasAShortNameAndNeedsNoLibrary) {
    for (const char* word : {"--help", "-h"}) {
        const Parsed parsed = parse({word});
        // Neither form is given a library, which would be a fault in a run without --help.
        EXPECT_FALSE(parsed.fault.has_value()) << word << ": " << *parsed.fault;
        EXPECT_TRUE(parsed.options.help) << word;
    }
}

TEST(ZqvhostOptions, VersionNeedsNoLibraryAndJunitNamesItsFile) {
    const Parsed version = parse({"--version"});
    EXPECT_FALSE(version.fault.has_value()) << *version.fault;
    EXPECT_TRUE(version.options.version);
    // A reverse search from position 0 can match only at the very start, so this tests for a
    // prefix. The trailing space keeps a longer program name from passing.
    EXPECT_EQ(std::string(zqvhost::versionText()).rfind("zqvhost ", 0), 0u);

    const Parsed junit = parse({"--junit", "out/report.xml", "lib"});
    ASSERT_FALSE(junit.fault.has_value()) << *junit.fault;
    EXPECT_EQ(junit.options.junit, "out/report.xml");
    EXPECT_EQ(junit.options.library, "lib");
}

// The manual page comes from the usage text's table: every option the usage
// text lists is a tagged paragraph of the page, its name and placeholder in
// roff (hyphens escaped).
TEST(ZqvhostOptions, TheManualPageHasEveryOptionOfTheUsageText) {
    // The usage text is the reference here: its options are picked out one by one and looked up on
    // the page.
    const std::string usage = zqvhost::usageText();
    const std::string page = zqvhost::manPage();
    EXPECT_EQ(page.rfind(".TH ZQVHOST 1 ", 0), 0u) << page.substr(0, 40);
    EXPECT_NE(page.find(std::string("\\-\\-version")), std::string::npos);
    std::size_t options = 0;
    // An option's line in the usage text is known by its indent of two spaces followed by two
    // hyphens. Starting again at the next character moves the search past the match just handled.
    for (std::size_t at = usage.find("\n  --"); at != std::string::npos;
         at = usage.find("\n  --", at + 1)) {
        // Adding 3 skips the newline and the two spaces. If the match is at 100, "--lint" starts
        // at 103 and the space after it is at 109, so the length is 109 - 100 - 3 = 6.
        const std::size_t end = usage.find_first_of(" \n", at + 3);
        std::string name = usage.substr(at + 3, end - at - 3);
        std::string roff;
        for (const char c : name) {
            // Each hyphen gets a backslash, so "--lint" is looked for with two escaped hyphens.
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(page.find(".TP\n\\fB" + roff + "\\fR"), std::string::npos) << name;
        ++options;
    }
    // Guards against an empty pass: if the layout of the usage text changed and the loop found no
    // options, the checks inside it would never run.
    EXPECT_GT(options, 20u);
    // No line of text starts with a roff control character of its own.
    for (std::size_t at = page.find("\n'"); at != std::string::npos;) {
        ADD_FAILURE() << "a line starts with ': " << page.substr(at, 40);
        // One report is enough. Leaving here is also what ends the loop, which has no step of its
        // own.
        break;
    }
    EXPECT_NE(page.find(".SH EXIT STATUS\n"), std::string::npos);
}

// The options zqvhost gives the workers it starts: a job or case file,
// where to start and end, and the channel to write to.
TEST(ZqvhostOptions, AWorkerTakesItsJobOrCaseFileAndWhereToStart) {
    // The library stands between the options, so those that follow it must still be read.
    const Parsed worker = parse({"--worker", "exercise", "--from", "3", "lib", "--until", "7"});
    ASSERT_FALSE(worker.fault.has_value()) << *worker.fault;
    EXPECT_EQ(worker.options.workerJob, "exercise");
    EXPECT_EQ(worker.options.workerFrom, 3u);
    EXPECT_EQ(worker.options.workerUntil, 7u);
    EXPECT_EQ(worker.options.library, "lib");

    const Parsed faultWorker = parse({"lib", "--fault-worker", "cases.json", "--from=12"});
    ASSERT_FALSE(faultWorker.fault.has_value()) << *faultWorker.fault;
    EXPECT_EQ(faultWorker.options.workerCases, "cases.json");
    EXPECT_EQ(faultWorker.options.workerFrom, 12u);
    // The two kinds of worker are told apart by which member is set: a fault worker has its case
    // file and no job.
    EXPECT_FALSE(faultWorker.options.workerJob.has_value());

    // Where the worker writes: a handle named on its command line.
    const Parsed channel =
        parse({"--worker", "start-up", "--from", "0", "lib", "--channel", "412"});
    ASSERT_FALSE(channel.fault.has_value()) << *channel.fault;
    // The options keep the channel as text; channelNamed turns that text into the handle's number.
    EXPECT_EQ(channel.options.workerChannel, "412");
    EXPECT_EQ(zqvhost::channelNamed(*channel.options.workerChannel), 412);
}

// The workers' options are zqvhost's own: the usage text names none of them.
TEST(ZqvhostOptions, TheUsageTextLeavesOutTheWorkersOptions) {
    const std::string usage = zqvhost::usageText();
    for (const char* option : {"--worker", "--fault-worker", "--from", "--until", "--channel"}) {
        // The space makes the search match the whole option name, not the start of a longer one.
        EXPECT_EQ(usage.find(std::string(option) + " "), std::string::npos) << option;
    }
    // Shows that the usage text does write an option, a space and its placeholder, the form the
    // loop above searches for.
    EXPECT_NE(usage.find("--case-timeout SECONDS"), std::string::npos);
}

} // namespace
