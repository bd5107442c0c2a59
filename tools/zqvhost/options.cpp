/*
 * Turns zqvhost's command line into an Options object and writes the two texts that explain it,
 * the usage text and the manual page. One table, kOptions, drives all three: parseOptions looks
 * each option up there and calls the row's apply, while makeUsage and manPage walk the same rows
 * and skip the hidden ones. A handler reports a bad value as a sentence, and the first such
 * sentence ends the parse. Rules that tie several options together are checked only after all
 * arguments are read, so they do not depend on the order on the command line.
 */
#include "tools/zqvhost/run.h"

#include "tools/zqvhost/run/faults.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace zqvhost {

namespace {

// Returns false, with `text` untouched, when the file cannot be opened. The binary mode keeps the
// bytes as they are on disk, so on Windows line ends reach the caller as CR LF.
bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    // For an empty file this insertion sets the failbit of `all`, but str() still gives an empty
    // string, so an empty file counts as read.
    all << in.rdbuf();
    text = all.str();
    return true;
}

} // namespace

namespace {

using Value = std::optional<std::string>;
using Fault = std::optional<std::string>;

// One option: its name, the placeholder of its value (none for a flag), a
// second name, its help text (lines as the usage text wraps them) and what
// it sets. A flag's `apply` gets no value.
struct OptionRow {
    // Written with its leading dashes, because parseOptions compares it with the argument as
    // typed, less any "=VALUE".
    const char* name;
    // Decides how the parser treats the row: null makes it a flag, which refuses "=VALUE" and
    // takes nothing from the next argument; any text makes it consume a value.
    const char* placeholder;
    const char* alias;
    // A '\n' here is a line break of the usage text, where makeUsage indents what follows; the
    // manual page turns it into a space, so a break must fall between words.
    const char* help;
    // Returns nothing when the value was taken, or the whole fault sentence. A plain function
    // pointer, so the lambdas in the table cannot capture. For a row with a placeholder `value` is
    // still empty when the option came last on the command line, so each such handler tests it
    // before reading it.
    Fault (*apply)(Options& options, const Value& value);
    // An option zqvhost gives the workers it starts, not one of its user's:
    // left out of the usage text.
    bool hidden = false;
};

// ", not \"TEXT\"" after a fault's words when a value was given.
std::string notText(const Value& text) {
    // With no value the sentence simply ends: "--jobs" as the last argument gives "--jobs needs a
    // number of processes such as 4", while "--jobs x" adds ", not "x"".
    return text ? ", not \"" + *text + "\"" : std::string();
}

// A count of items as a worker's option gives it: decimal digits alone.
std::optional<std::size_t> itemNumber(const Value& text) {
    // The digit test comes before strtoull because strtoull would accept a sign and leading
    // blanks: "-1" would wrap round to a huge count instead of being refused.
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // A number beyond the range of unsigned long long does not fail here but comes back as the
    // largest value, which the upper limits of --repeat, --explore and --explore-length then
    // refuse.
    return static_cast<std::size_t>(std::strtoull(text->c_str(), nullptr, 10));
}

// Every option zqvhost takes, in the order its usage text lists them: its
// user's, then those it gives its workers (hidden); the usage text and the
// parser both come from here.
const OptionRow kOptions[] = {
    {"--host-version", "V", nullptr, "the host's version, e.g. 2019.0 (default 2021.0)",
     [](Options& o, const Value& text) -> Fault {
         // strtod leaves `end` at the first character it could not use, so "2021.0b" stops at 'b'
         // and is refused below. `end` stays null when there is no value.
         char* end = nullptr;
         const double version = text ? std::strtod(text->c_str(), &end) : 0.0;
         // The order matters: `end` may be read only once `text` is known to be there. An empty
         // value needs its own test, since strtod reads nothing from it and leaves `end` on the
         // terminator, as after a good number. isfinite turns away "inf" and "nan", which strtod
         // accepts.
         if (!text || text->empty() || *end != '\0' || !std::isfinite(version)) {
             return "--host-version needs a number such as 2019.0" + notText(text);
         }
         o.host.version = version;
         return std::nullopt;
     }},
    {"--runtime", nullptr, nullptr,
     "host a built application instead of the development\n"
     "environment",
     [](Options& o, const Value&) -> Fault {
         o.host.inRuntime = true;
         return std::nullopt;
     }},
    {"--env", "NAME=VALUE", nullptr,
     "set an environment variable before loading the library\n"
     "(repeatable)",
     [](Options& o, const Value& setting) -> Fault {
         // Splits at the first '=', so "PATH=a=b" sets PATH to "a=b". An empty name is refused by
         // the test for 0, an empty value is allowed.
         const std::size_t equals = setting ? setting->find('=') : std::string::npos;
         if (!setting || equals == 0 || equals == std::string::npos) {
             return "--env needs NAME=VALUE" + notText(setting);
         }
         // Appended rather than replaced, so the settings stay in the order they were given.
         o.environment.emplace_back(setting->substr(0, equals), setting->substr(equals + 1));
         return std::nullopt;
     }},
    {"--without", "NAME", nullptr, "leave out the host entry point NAME (repeatable)",
     [](Options& o, const Value& name) -> Fault {
         if (!name) {
             return "--without needs the name of a host entry point";
         }
         // Checked against the entry points the host offers, so that a misspelt name ends as bad
         // usage and does not pass unnoticed.
         if (!offersEntryPoint(*name)) {
             return "--without: the host has no entry point \"" + *name + "\"";
         }
         o.host.missing.insert(*name);
         return std::nullopt;
     }},
    {"--no-system-use", nullptr, nullptr,
     "leave each class record's forSystemUse at 0 and put\n"
     "object data after six pointer-sized words, for plug-ins\n"
     "that depend on that (by default the host fills it in\n"
     "with the size of its own object header, as the IDE does)",
     [](Options& o, const Value&) -> Fault {
         o.host.systemUse = 0;
         return std::nullopt;
     }},
    {"--exercise", nullptr, nullptr,
     "call every method and shared method, every module member\n"
     "and a control's behaviour slots with nil, 0 and false\n"
     "arguments (instance members on a fresh object) and report\n"
     "results, host exceptions raised and references left over",
     [](Options& o, const Value&) -> Fault {
         o.exercise = true;
         return std::nullopt;
     }},
    {"--repeat", "K", nullptr,
     "with --exercise, also call each member K times on one\n"
     "instance (default 1) and name one whose every call after\n"
     "the first few keeps more of the plug-in's own heap: \"leaks\n"
     "about B bytes a call (its own memory)\"",
     [](Options& o, const Value& text) -> Fault {
         const std::optional<std::size_t> times = itemNumber(text);
         // From 1 to 100000. The check that --exercise was given too cannot be made here, as it
         // may still follow; parseOptions makes it after its loop.
         if (!times || *times < 1 || *times > 100000) {
             return "--repeat needs a number of calls such as 20" + notText(text);
         }
         o.repeat = *times;
         return std::nullopt;
     }},
    {"--lint", nullptr, nullptr,
     "check every declaration and constant: that it parses,\n"
     "that each type is known, that no member is declared twice\n"
     "and that stored properties fit the data block, aligned and\n"
     "apart",
     [](Options& o, const Value&) -> Fault {
         o.lint = true;
         return std::nullopt;
     }},
    {"--faults", nullptr, nullptr,
     "run the fault matrix: every member with code, on a fresh\n"
     "load each, as it is and with each entry point it reaches\n"
     "missing (see --missing), giving nil or, where a real host\n"
     "can fail, throwing; report crashes, escaped exceptions and\n"
     "reference faults",
     [](Options& o, const Value&) -> Fault {
         o.faults = true;
         return std::nullopt;
     }},
    {"--missing", "MODE", nullptr,
     "with --faults, the entry points the matrix takes away:\n"
     "\"versioned\" (the default) only those a release of the\n"
     "platform brought, which an older host lacks; \"all\" every\n"
     "one a member looks up, releases included, for a plug-in\n"
     "that must get by without any of them",
     [](Options& o, const Value& mode) -> Fault {
         // Compares with the name missingEntryPointsName gives each mode, so the accepted words
         // are not spelled out a second time here. A new mode has to be added to this list, to the
         // fault below and to the help text.
         for (MissingEntryPoints each : {MissingEntryPoints::Versioned, MissingEntryPoints::All}) {
             if (mode && *mode == missingEntryPointsName(each)) {
                 o.missing = each;
                 return std::nullopt;
             }
         }
         return "--missing needs \"versioned\" or \"all\"" + notText(mode);
     }},
    {"--explore", "N", nullptr,
     "for each class, control and module, run N sequences of\n"
     "calls on one instance, each in a child process: the\n"
     "instance made (a control opened), 1 to --explore-length\n"
     "calls drawn from its setters, methods, getters and shared\n"
     "members with values of every kind, the instance ended;\n"
     "each call judged as --exercise judges it, the references\n"
     "audited at the end; each way a sequence fails is shrunk\n"
     "to its shortest sequence and shown as Xojo code with the\n"
     "command that replays it",
     [](Options& o, const Value& text) -> Fault {
         const std::optional<std::size_t> count = itemNumber(text);
         // 0 is refused rather than taken as "do not explore"; leaving the option out is the way
         // to say that.
         if (!count || *count < 1 || *count > 100000) {
             return "--explore needs a number of sequences such as 50" + notText(text);
         }
         o.explore = *count;
         return std::nullopt;
     }},
    {"--explore-length", "L", nullptr, "with --explore, at most L calls a sequence (default 20)",
     [](Options& o, const Value& text) -> Fault {
         const std::optional<std::size_t> length = itemNumber(text);
         // The limit is 1000 calls, lower than the 100000 of --explore, which counts sequences and
         // not the calls within one.
         if (!length || *length < 1 || *length > 1000) {
             return "--explore-length needs a number of calls such as 20" + notText(text);
         }
         o.exploreLength = *length;
         return std::nullopt;
     }},
    {"--seed", "S", nullptr,
     "with --explore, the seed of every choice (default: one\n"
     "picked and printed); the same seed, library and options\n"
     "give the same report for any --jobs",
     [](Options& o, const Value& text) -> Fault {
         const std::optional<std::size_t> seed = itemNumber(text);
         // Nineteen digits at most, because the largest such number, 9999999999999999999, is still
         // below the 64-bit maximum 18446744073709551615. With more digits strtoull could reach
         // its cap, and different seeds would become the same one. Leading zeros count towards the
         // 19.
         if (!seed || text->size() > 19) {
             return "--seed needs a whole number such as 1" + notText(text);
         }
         o.seed = *seed;
         return std::nullopt;
     }},
    {"--replay", "SEED:SEQUENCE", nullptr,
     "run the one sequence of calls that --explore printed,\n"
     "and report each call of it",
     [](Options& o, const Value& text) -> Fault {
         // Only the form is checked here, and the text is stored as typed.
         if (!text || !replayForm(*text)) {
             return "--replay needs SEED:SEQUENCE as --explore prints it" + notText(text);
         }
         o.replay = text;
         return std::nullopt;
     }},
    {"--events", "WHICH", nullptr,
     "\"all\" (the default): GetEventInstance answers a handler\n"
     "for every declared event whose values the host can pass,\n"
     "which records the event (listed under the member that\n"
     "raised it) and answers 0, false or nil; \"none\": nil for\n"
     "every event, as when no Xojo code implements one",
     [](Options& o, const Value& which) -> Fault {
         // A missing value falls through to the fault as an unknown word does. The answer is
         // stored as a bool, true for "all".
         if (which && (*which == "all" || *which == "none")) {
             o.host.eventHandlers = *which == "all";
             return std::nullopt;
         }
         return "--events needs \"all\" or \"none\"" + notText(which);
     }},
    {"--snapshot", "DIR", nullptr,
     "with --exercise, write the picture each control paints\n"
     "(its paint slot called with a graphics object over a\n"
     "picture of its size) to DIR/CONTROL.png",
     [](Options& o, const Value& folder) -> Fault {
         if (!folder || folder->empty()) {
             return "--snapshot needs a folder" + notText(folder);
         }
         o.snapshots = *folder;
         return std::nullopt;
     }},
    {"--gui", nullptr, nullptr,
     "host the controls on GTK 3 even when the library does not\n"
     "link it (GTK is loaded, on a display, for a library that\n"
     "links it: $DISPLAY, or an Xvfb started for the run)",
     [](Options& o, const Value&) -> Fault {
         o.gui = true;
         return std::nullopt;
     }},
    {"--jobs", "N", nullptr,
     "run up to N child processes at once (default: the number\n"
     "of processors); the report is the same for any N",
     [](Options& o, const Value& text) -> Fault {
         // The same reading as for --host-version, with strtol in base 10, so "0x4" stops at 'x'
         // and is refused. A missing value leaves `jobs` at 0, which the range test would refuse
         // as well.
         char* end = nullptr;
         const long jobs = text ? std::strtol(text->c_str(), &end, 10) : 0;
         // An overflowing number comes back from strtol as the largest or smallest long, outside 1
         // to 1024, so the cast to unsigned below only sees a value that fits.
         if (!text || text->empty() || *end != '\0' || jobs < 1 || jobs > 1024) {
             return "--jobs needs a number of processes such as 4" + notText(text);
         }
         o.jobs = static_cast<unsigned>(jobs);
         return std::nullopt;
     }},
    {"--case-timeout", "SECONDS", nullptr,
     "start-up, each exercised member and each fault case run\n"
     "in a child process; one that crashes is reported, one\n"
     "that runs longer than SECONDS (default 10) is stopped\n"
     "and reported as hanging",
     [](Options& o, const Value& text) -> Fault {
         char* end = nullptr;
         const double seconds = text ? std::strtod(text->c_str(), &end) : 0.0;
         // Fractions are allowed, 0.5 for example. Zero, negative numbers, "inf" and "nan" are
         // not, so the stored time limit is always a positive finite number.
         if (!text || text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
             return "--case-timeout needs a number of seconds such as 10" + notText(text);
         }
         o.caseTimeout = seconds;
         return std::nullopt;
     }},
    {"--settle", "MS", nullptr,
     "after a member returns, wait while a thread it started is\n"
     "still alive or a background task it registered is still\n"
     "registered (running the tasks), up to MS milliseconds\n"
     "(default 500), so that a crash in it is reported on that\n"
     "member",
     [](Options& o, const Value& text) -> Fault {
         char* end = nullptr;
         const long milliseconds = text ? std::strtol(text->c_str(), &end, 10) : -1;
         // 0 is allowed here, unlike in --jobs or --case-timeout. The upper limit of 3600000, one
         // hour, also keeps the value within an int for the cast below.
         if (!text || text->empty() || *end != '\0' || milliseconds < 0 || milliseconds > 3600000) {
             return "--settle needs a number of milliseconds such as 500" + notText(text);
         }
         o.settleMilliseconds = static_cast<int>(milliseconds);
         return std::nullopt;
     }},
    {"--db-setting", "NAME=VALUE", nullptr,
     "give each database object the setting NAME (Host,\n"
     "UserName, Password or DatabaseName), through the class's\n"
     "own setter when it declares a property NAME; with it or\n"
     "an SQL option, each class that inherits Database is made\n"
     "and connected (repeatable)",
     [](Options& o, const Value& setting) -> Fault {
         const std::size_t equals = setting ? setting->find('=') : std::string::npos;
         // Without a '=' the name becomes empty, and the look-up below is what refuses it. For
         // "Password=a=b" the name is "Password" and the value "a=b".
         const std::string name = equals != std::string::npos ? setting->substr(0, equals) : "";
         // The line that stores the value reads `setting` without testing it again. That holds
         // because a missing value or a missing '=' gives an empty name, so kDatabaseSettingNames
         // must not contain an empty entry.
         if (std::find(std::begin(kDatabaseSettingNames), std::end(kDatabaseSettingNames), name) ==
             std::end(kDatabaseSettingNames)) {
             return "--db-setting needs NAME=VALUE, NAME one of Host, UserName, Password, "
                    "DatabaseName" +
                    notText(setting);
         }
         // Indexed by name, so a setting given twice keeps the last value. An empty value, as in
         // "Password=", is stored too.
         o.host.databaseSettings[name] = setting->substr(equals + 1);
         return std::nullopt;
     }},
    {"--sql", "STATEMENT", nullptr,
     "run the query STATEMENT on each database class's\n"
     "connection and show its rows (repeatable: all statements\n"
     "run in order on one connection)",
     [](Options& o, const Value& statement) -> Fault {
         if (!statement || statement->empty()) {
             return "--sql needs a statement";
         }
         // --sql, --sql-execute, --db-session and --sql-reset all append to the one list `o.sql`,
         // which is what keeps their statements in command-line order. Only the flags set on the
         // statement tell them apart.
         SqlStatement call;
         call.text = *statement;
         o.sql.push_back(call);
         return std::nullopt;
     }},
    {"--sql-execute", "STATEMENT", nullptr,
     "execute STATEMENT there, in order with --sql (repeatable)",
     [](Options& o, const Value& statement) -> Fault {
         if (!statement || statement->empty()) {
             return "--sql-execute needs a statement";
         }
         SqlStatement call;
         call.execute = true;
         call.text = *statement;
         o.sql.push_back(call);
         return std::nullopt;
     }},
    {"--db-session", "FILE", nullptr,
     "run the calls of FILE, one a line as Xojo code makes them,\n"
     "in order with --sql on each database class's connection:\n"
     "ExecuteSQL SQL [| PARAM]..., SelectSQL SQL [| PARAM]...,\n"
     "Prepare SQL, Bind INDEX PARAM, BindType INDEX TYPE,\n"
     "Prepared.SelectSQL [| PARAM]..., Prepared.ExecuteSQL [|\n"
     "PARAM]..., BeginTransaction, CommitTransaction,\n"
     "RollbackTransaction, Tables, TableColumns TABLE,\n"
     "TableIndexes TABLE, AddRow TABLE COLUMN=PARAM...\n"
     "[returning IDCOLUMN], and on the last RowSet RowCount,\n"
     "MoveToFirstRow, MoveToLastRow, MoveToPreviousRow,\n"
     "MoveToNextRow, BeforeFirstRow, AfterLastRow, EditRow,\n"
     "Column NAME = PARAM, SaveRow, RemoveRow, Close; a PARAM is\n"
     "int:1, double:1.5, text:..., bool:true, null, blob:HEX,\n"
     "date:2024-02-29, time:13:45:56 or datetime:2024-02-29\n"
     "13:45:56; # starts a comment",
     [](Options& o, const Value& file) -> Fault {
         if (!file || file->empty()) {
             return "--db-session needs a file";
         }
         std::string text;
         // The file is read while the command line is parsed, so a file that cannot be read or
         // parsed ends the run as bad usage before a library is loaded.
         if (!readWholeFile(*file, text)) {
             return "--db-session cannot read " + *file;
         }
         std::string error;
         const std::optional<std::vector<SqlStatement>> calls = parseSessionText(text, error);
         if (!calls) {
             // Names the file without its folder and passes on the parser's own words from
             // `error`; the fault for an unreadable file above gives the path as typed.
             return "--db-session " + std::filesystem::path(*file).filename().string() + ", " +
                    error;
         }
         // The whole file goes in at the option's own place: with "--sql A --db-session F --sql B"
         // the calls of F stand between A and B.
         o.sql.insert(o.sql.end(), calls->begin(), calls->end());
         return std::nullopt;
     }},
    {"--sql-reset", "STATEMENT", nullptr,
     "execute STATEMENT before each session and fault case, to\n"
     "start each from the same database where DatabaseName\n"
     "names no file (a file is copied afresh for each)\n"
     "(repeatable)",
     [](Options& o, const Value& statement) -> Fault {
         if (!statement || statement->empty()) {
             return "--sql-reset needs a statement";
         }
         SqlStatement call;
         call.execute = true;
         // The reset mark is what separates this statement from one of --sql-execute, which is
         // otherwise built the same way. Both sit in the same list, so code that walks `o.sql` has
         // to look at the mark.
         call.reset = true;
         call.text = *statement;
         o.sql.push_back(call);
         return std::nullopt;
     }},
    {"--target", "NAME", nullptr,
     "with a package: host the library of the target NAME (a\n"
     "folder of its Build Resources, such as \"Linux arm64\")\n"
     "in place of this system's own",
     [](Options& o, const Value& target) -> Fault {
         if (!target || target->empty()) {
             return "--target needs the name of a package's target";
         }
         o.target = target;
         return std::nullopt;
     }},
    {"--json", nullptr, nullptr, "print one JSON document instead of the text report",
     [](Options& o, const Value&) -> Fault {
         o.json = true;
         return std::nullopt;
     }},
    {"--junit", "FILE", nullptr,
     "also write the run as a JUnit XML report to FILE: a test\n"
     "suite for each mode that ran, a test case for each lint\n"
     "finding, exercised member and fault case",
     [](Options& o, const Value& file) -> Fault {
         // Stored before it is tested, which does no harm as a fault ends the parse. Fault is
         // spelled out because a string literal and std::nullopt have no common type for the
         // conditional operator. --help-html and --help-notes follow the same pattern.
         o.junit = file;
         return !file || file->empty() ? Fault("--junit needs a file name") : std::nullopt;
     }},
    {"--help-html", "FILE", nullptr,
     "write a help page of the classes, controls and modules to\n"
     "FILE in place of the listing",
     [](Options& o, const Value& file) -> Fault {
         o.helpPage = file;
         return !file || file->empty() ? Fault("--help-html needs a file name") : std::nullopt;
     }},
    {"--help-target", "NAME", nullptr,
     "with --help-html: the page says the plug-in is built for\n"
     "the target NAME (repeatable)",
     [](Options& o, const Value& target) -> Fault {
         if (!target || target->empty()) {
             return "--help-target needs the name of a target";
         }
         // Collected in the order given, while --target keeps only its last value.
         o.helpTargets.push_back(*target);
         return std::nullopt;
     }},
    {"--help-notes", "FILE", nullptr,
     "with --help-html: merge the notes in FILE into the page,\n"
     "one a line: \"KIND<TAB>NAME<TAB>DECLARATION<TAB>SENTENCE\"\n"
     "on a member of the class, control or module NAME (KIND\n"
     "property, method, shared property, shared method, event or\n"
     "constant), \"install<TAB>SENTENCE\" for the section on\n"
     "installing",
     [](Options& o, const Value& file) -> Fault {
         o.helpNotes = file;
         return !file || file->empty() ? Fault("--help-notes needs a file name") : std::nullopt;
     }},
    {"--version", nullptr, nullptr, "print zqvhost's version and end",
     [](Options& o, const Value&) -> Fault {
         o.version = true;
         return std::nullopt;
     }},
    {"--help", nullptr, "-h", "print this help and end",
     [](Options& o, const Value&) -> Fault {
         o.help = true;
         return std::nullopt;
     }},
    {"--worker", "JOB", nullptr,
     "run as a worker: \"start-up\", \"exercise\", \"database\"\n"
     "or \"database-faults:CASEFILE\"",
     [](Options& o, const Value& job) -> Fault {
         // Only an empty job is refused here; the job's name is not compared with the ones the
         // help text lists.
         if (!job || job->empty()) {
             return "--worker needs a job";
         }
         o.workerJob = job;
         return std::nullopt;
     },
     true},
    {"--fault-worker", "CASEFILE", nullptr, "run as a worker on the fault cases in CASEFILE",
     [](Options& o, const Value& file) -> Fault {
         if (!file || file->empty()) {
             return "--fault-worker needs a case file";
         }
         o.workerCases = file;
         return std::nullopt;
     },
     true},
    {"--from", "N", nullptr, "a worker's first item",
     [](Options& o, const Value& text) -> Fault {
         // No upper limit, as the number of items is not known here; 0 is the first item.
         // parseOptions also notes that this option was given, since --worker and --fault-worker
         // demand it.
         const std::optional<std::size_t> from = itemNumber(text);
         if (!from) {
             return "--from needs an item number" + notText(text);
         }
         o.workerFrom = *from;
         return std::nullopt;
     },
     true},
    {"--until", "N", nullptr, "the item before which a worker's part ends",
     [](Options& o, const Value& text) -> Fault {
         const std::optional<std::size_t> until = itemNumber(text);
         if (!until) {
             return "--until needs an item number" + notText(text);
         }
         // Exclusive: "--from 4 --until 6" covers the items 4 and 5.
         o.workerUntil = *until;
         return std::nullopt;
     },
     true},
    {"--man-page", "FILE", nullptr, "write the manual page to FILE (the build's own use)",
     [](Options& o, const Value& file) -> Fault {
         if (!file || file->empty()) {
             return "--man-page needs a file";
         }
         // Once set, parseOptions asks for no LIBRARY, as with --help and --version.
         o.manPage = file;
         return std::nullopt;
     },
     true},
    {"--supervise", "SECONDS", nullptr,
     "stand between zqvhost and the worker the other options describe",
     [](Options& o, const Value& text) -> Fault {
         char* end = nullptr;
         const double seconds = text ? std::strtod(text->c_str(), &end) : 0.0;
         // Written as !(seconds > 0) so that "nan" is refused too: each comparison with NaN is
         // false, and "seconds <= 0" would let it through.
         if (!text || text->empty() || *end != '\0' || !(seconds > 0)) {
             return "--supervise needs a number of seconds" + notText(text);
         }
         o.superviseTimeout = seconds;
         return std::nullopt;
     },
     true},
    {"--channel", "HANDLE", nullptr, "where a worker writes its messages",
     [](Options& o, const Value& channel) -> Fault {
         if (!channel || channel->empty()) {
             return "--channel needs a handle";
         }
         // Kept as text; nothing here checks that it names an open handle.
         o.workerChannel = channel;
         return std::nullopt;
     },
     true},
};

// The two forms of the command line.
constexpr const char* kSynopsis[] = {"zqvhost [options] LIBRARY|PACKAGE",
                                     "zqvhost --version | --help"};

// The text must end in a line break. makeUsage adds one more to get the blank line before
// "Options:", and manPage puts ".SH OPTIONS" straight after it, which roff takes as a request only
// at the start of a line.
constexpr const char* kDescription =
    R"(Loads LIBRARY, a plug-in library that exports REALPluginMain, into a substitute
Xojo host and calls REALPluginMain; PACKAGE, a plug-in package (a .xojo_plugin
file or its folder), gives the library it holds for this system's target.
Lists every class, control and module the plug-in registers, with the flags
the host received, data sizes and each member as a Xojo declaration; then the
diagnostic lines the plug-in wrote, the entry points it asked for that this
host does not offer, and an audit of the host references it still holds.
)";

// The exit statuses, in the README's words.
struct ExitStatusRow {
    // One digit, since usageTail counts on the status taking a single column.
    int status;
    const char* when;
};
// These rows are words for the usage text and the manual page alone. Changing a number here
// changes what the user reads, not what the process returns.
constexpr ExitStatusRow kExitStatuses[] = {
    {0, "the library loaded, wrote no \"Error: \" line, released every host reference, showed "
        "no lint Error, no failed fault case and no way of failing found by exploring (lint "
        "warnings alone keep 0)"},
    {1, "faults found: any of those not so, or start-up or a member crashed or hung or let an "
        "exception into the host or (with --repeat) leaks its own memory, or a record table was "
        "not read (of a class, a control, a module or a top-level record, on its own or held by "
        "a module)"},
    {2, "bad usage: a bad argument (one line on standard error naming the option), or a file "
        "that cannot be loaded or is no plug-in"},
    {3, "hosted in part: nothing failed, but the library asked for entry points the host does "
        "not offer, or registered no class, control or module"},
};

// The manual page's examples: what each does, then the command.
struct ExampleRow {
    // Goes through roffText like `command`, so both are written as plain text without roff
    // escapes.
    const char* what;
    const char* command;
};
// Printed on the manual page only, not in the usage text.
constexpr ExampleRow kExamples[] = {
    {"List, lint, exercise and fault a library, as a plug-in's CI does:",
     "zqvhost --lint --exercise --faults build/libMyPlugin.so"},
    {"Host the library a package holds for this system, with a JUnit report for the CI:",
     "zqvhost --lint --exercise --faults --junit reports/MyPlugin.xml MyPlugin.xojo_plugin"},
    {"Every library under build/, a report for each plug-in (the CI guide's loop, in the "
     "README):",
     "bash ci/zqvhost.sh build reports zqvhost"},
    {"The Windows library under Wine, with a prefix of the job's own:",
     "WINEDEBUG=-all WINEPREFIX=\"$PWD/.wine\" wine zqvhost.exe --faults MyPlugin.dll"},
    {"One JSON document of the fault matrix, for a script to read:",
     "zqvhost --json --faults build/libMyPlugin.so >report.json"},
};

constexpr const char* kSeeAlso =
    "wine(1), xvfb-run(1), unzip(1); the README in share/doc/zqvhost/README.md, with the CI "
    "guide";

// Text that starts `indent` columns in, wrapped at `width` columns, each line
// after the first `indent` spaces in.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent) {
    // The caller has already written the first `indent` columns, so counting starts there.
    // `column` equal to `indent` also serves as the mark of a line with no word on it yet.
    std::string out;
    std::size_t column = indent;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Removes the word and the one space after it, or all that is left when no space follows;
        // this is what ends the loop.
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        // The 1 is the space before the word. With a width of 79 and 75 columns used, a word of 3
        // letters fits exactly, and one of 4 would make 80 and moves to the next line. The test
        // for an empty line keeps a word wider than the line from being broken off again and
        // again: it is written as it is and runs over.
        if (column != indent && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (column != indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

std::string usageTail() {
    std::string text = "Exit status:\n";
    for (const ExitStatusRow& row : kExitStatuses) {
        // Two spaces, one digit and two spaces make the 5 columns passed as the indent, so the
        // wrapped lines stand under the first word.
        text += "  " + std::to_string(row.status) + "  " + wrapped(row.when, 79, 5) + "\n";
    }
    return text;
}

// Where each option's help text starts, two spaces in.
constexpr std::size_t kHelpColumn = 21;

// Builds the usage text afresh on each call; usageText calls it once and keeps the result.
std::string makeUsage() {
    std::string text = std::string("Usage: ") + kSynopsis[0] + "\n       " + kSynopsis[1] + "\n\n" +
                       kDescription + "\nOptions:\n";
    for (const OptionRow& row : kOptions) {
        if (row.hidden) {
            continue;
        }
        std::string left = std::string("  ") + row.name;
        if (row.placeholder != nullptr) {
            left += std::string(" ") + row.placeholder;
        }
        text += left;
        // At least one space must separate the two columns. "  --explore-length L" is 20 long and
        // gets a single space; "  --case-timeout SECONDS" is 24 long, so its help starts on the
        // next line at the same column.
        text += left.size() < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                          : "\n" + std::string(kHelpColumn, ' ');
        // Copies the help character by character and indents after each line break, so the table's
        // rows need not know the column.
        for (const char* c = row.help; *c != '\0'; ++c) {
            text += *c;
            if (*c == '\n') {
                text += std::string(kHelpColumn, ' ');
            }
        }
        text += '\n';
    }
    return text + "\n" + usageTail();
}

// Text as roff reads it: backslashes and hyphens escaped, and a line that
// would start with a control character kept as text.
std::string roffText(std::string_view text) {
    // Works one character at a time, so the backslashes it adds are never escaped again: "--from"
    // becomes "\-\-from".
    std::string out;
    // Starts true because the function cannot see where its result will be put. In the middle of a
    // line the extra "\&" prints nothing, so it does no harm there.
    bool lineStart = true;
    for (const char c : text) {
        // roff takes a line that begins with '.' or an apostrophe as a request and would not print
        // it as text; the zero-width "\&" in front prevents that.
        if (lineStart && (c == '.' || c == '\'')) {
            out.append("\\&");
        }
        if (c == '\\') {
            // "\e" prints a backslash. A bare one would start an escape sequence and swallow the
            // character after it.
            out.append("\\e");
        } else if (c == '-') {
            out.append("\\-");
        } else {
            out.push_back(c);
        }
        lineStart = c == '\n';
    }
    return out;
}

// The same text on one line: each line break a space.
std::string oneLine(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    // Needed after the replacement, as a line break at the end of the text has just become a
    // space.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// Finds the row by its exact name or second name, or returns null; abbreviations such as "--exer"
// are not matched. The pointer leads into the static table, so it stays valid.
const OptionRow* optionNamed(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (name == row.name || (row.alias != nullptr && name == row.alias)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

const char* usageText() {
    // A function-local static, built on the first call only. It outlives the call, which is why
    // the pointer returned from it stays good until the program ends.
    static const std::string usage = makeUsage();
    return usage.c_str();
}

// Puts together the roff source section by section. Each section must end in a line break, because
// the next one opens with a request that has to start its own line.
std::string manPage() {
    // The date and the version are quoted arguments of .TH, so neither may contain a double quote.
    std::string page = std::string(".TH ZQVHOST 1 \"") + ZQVHOST_DATE + "\" \"" +
                       roffText(versionText()) +
                       "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "zqvhost \\- host a Xojo plug-in library headless, list, lint, exercise "
                       "and fault it\n"
                       ".SH SYNOPSIS\n";
    // Written as roff by hand and not through roffText, which would turn the font changes such as
    // "\fI" into visible text. The hyphens are therefore escaped here, and a change to kSynopsis
    // has to be repeated in these lines.
    page += ".B zqvhost\n[\\fIoptions\\fR] \\fILIBRARY\\fR|\\fIPACKAGE\\fR\n.br\n"
            ".B zqvhost\n\\fB\\-\\-version\\fR | \\fB\\-\\-help\\fR\n";
    page += ".SH DESCRIPTION\n" + roffText(kDescription) + ".SH OPTIONS\n";
    for (const OptionRow& row : kOptions) {
        if (row.hidden) {
            continue;
        }
        // .TP takes the next input line as the tag, so the name, placeholder and second name must
        // all stay on one line; the line after it starts the description.
        page.append(".TP\n\\fB").append(roffText(row.name)).append("\\fR");
        if (row.placeholder != nullptr) {
            page.append(" \\fI").append(roffText(row.placeholder)).append("\\fR");
        }
        if (row.alias != nullptr) {
            page.append(", \\fB").append(roffText(row.alias)).append("\\fR");
        }
        page += '\n';
        // oneLine comes first, to drop the breaks made for the usage text's columns; roff fills
        // the paragraph to its own width.
        page += roffText(oneLine(row.help));
        page += '\n';
    }
    page += ".SH EXIT STATUS\n";
    for (const ExitStatusRow& row : kExitStatuses) {
        page += ".TP\n.B " + std::to_string(row.status) + "\n" + roffText(row.when) + "\n";
    }
    page += ".SH EXAMPLES\n";
    for (const ExampleRow& row : kExamples) {
        // .nf stops roff from filling, so a long command is not rewrapped and can be copied as it
        // stands; .fi and .RE end that and the indent again.
        page += ".PP\n" + roffText(row.what) + "\n.PP\n.RS\n.nf\n" + roffText(row.command) +
                "\n.fi\n.RE\n";
    }
    return page + ".SH SEE ALSO\n" + roffText(kSeeAlso) + "\n";
}

// Returns nothing on success, or the one sentence that says what is wrong. After a fault `options`
// may be partly filled, since the handlers write to it as the arguments are read. Options that
// hold a single value keep the last one given.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> libraries;
    // Noted apart from `workerFrom`, whose value alone could not tell a missing --from from one
    // given as "--from 0".
    bool sawFrom = false;
    // Keeps the whole command line, program name included, before the loop takes the arguments
    // apart.
    options.command.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        Value inlineValue;
        // Only an argument that starts with "--" is split, so a library path with a '=' in it
        // stays whole.
        if (argument.rfind("--", 0) == 0) {
            // Splits at the first '=': "--env=A=B" becomes the option "--env" with the value
            // "A=B". "--sql=" gives an empty value, which is not the same as none; the handlers
            // refuse each in their own way.
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                inlineValue = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        if (const OptionRow* row = optionNamed(argument)) {
            Value value;
            // A flag never consumes the next argument, so in "--lint lib.so" the path is left to
            // be the LIBRARY.
            if (row->placeholder == nullptr) {
                if (inlineValue) {
                    return argument + " takes no value";
                }
            } else if (inlineValue) {
                value = inlineValue;
            } else if (i + 1 < argc) {
                // Takes the next argument whatever it looks like, so a value may begin with a
                // dash; "--jobs --lint" therefore fails on the value "--lint". The increment makes
                // the loop pass over it. With no argument left `value` stays empty for the handler
                // to report.
                value = std::string(argv[++i]);
            }
            if (Fault fault = row->apply(options, value)) {
                return fault;
            }
            sawFrom = sawFrom || std::string_view(row->name) == "--from";
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Names the option without its "=VALUE", which was cut off above. A single "-" is too
            // short to get here and counts as a library path.
            return "unknown option " + argument + " (see zqvhost --help)";
        } else if (argument.empty()) {
            return "an empty LIBRARY path";
        } else {
            libraries.push_back(argument);
        }
    }
    // These three need no library, so the rules below are skipped for them. A bad argument
    // anywhere on the line is still reported first, because the loop has read them all by now.
    if (options.help || options.version || options.manPage) {
        return std::nullopt;
    }
    if ((options.workerJob || options.workerCases) && !sawFrom) {
        return std::string(options.workerJob ? "--worker" : "--fault-worker") +
               " needs --from N, the worker's first item";
    }
    // Tested after the loop so that --repeat may come before or after --exercise. "--repeat 1"
    // passes without --exercise, as 1 is the default and asks for nothing more.
    if (options.repeat > 1 && !options.exercise) {
        return "--repeat works with --exercise";
    }
    // Exactly one is expected; with two or more the sentence gives the number, which usually
    // points to a path with an unquoted space.
    if (libraries.size() != 1) {
        return libraries.empty() ? "no LIBRARY given (see zqvhost --help)"
                                 : "one LIBRARY expected, got " + std::to_string(libraries.size());
    }
    options.library = libraries.front();
    return std::nullopt;
}

} // namespace zqvhost
