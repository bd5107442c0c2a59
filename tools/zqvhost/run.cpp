#include "tools/zqvhost/run.h"

#include "host/platform_support.h"
#include "tools/zqvhost/child_process.h"
#include "tools/zqvhost/exercise.h"
#include "tools/zqvhost/faults.h"
#include "tools/zqvhost/help_page.h"
#include "tools/zqvhost/json_report.h"
#include "tools/zqvhost/lint.h"
#include "tools/zqvhost/plugin_report.h"
#include "tools/zqvhost/text_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace zqvhost {

namespace {

constexpr const char* kUsage = R"(Usage: zqvhost [options] LIBRARY

Loads LIBRARY, a plug-in library that exports REALPluginMain, into a substitute
Xojo host and calls REALPluginMain. Lists every class the plug-in registers,
with its flags as the host received them, its data size and each member as a
Xojo declaration; then the diagnostic lines the plug-in wrote, the entry points
it asked for that this host does not offer, and an audit of the host
references it still holds.

Options:
  --host-version V   the host's version, e.g. 2019.0 (default 2021.0)
  --runtime          host a built application instead of the development
                     environment
  --env NAME=VALUE   set an environment variable before loading the library
                     (repeatable)
  --debug            the same as --env ZQVDEBUG=1
  --without NAME     leave out the host entry point NAME (repeatable)
  --no-system-use    leave each class record's forSystemUse at 0 and put
                     object data after six pointer-sized words, for plug-ins
                     that depend on that (by default the host fills it in
                     with the size of its own object header, as the IDE does)
  --exercise         call every method and shared method with nil, 0 and false
                     arguments (instance members on a fresh object) and report
                     results, host exceptions raised and references left over
  --lint             check every declaration and constant: that it parses,
                     that each type is known, that no member is declared twice
                     and that stored properties fit the data block, aligned and
                     apart
  --faults           run the fault matrix: every member with code, on a fresh
                     load each, as it is and with each entry point it reaches
                     missing, giving nil or throwing; report crashes, escaped
                     exceptions and reference faults
  --case-timeout SECONDS
                     start-up, each exercised member and each fault case run
                     in a child process; one that crashes is reported, one
                     that runs longer than SECONDS (default 10) is stopped
                     and reported as hanging
  --json             print one JSON document instead of the text report
  --help-html FILE   write a help page of the classes to FILE in place of the
                     listing
  --help-target NAME with --help-html: the page says the plug-in is built for
                     the target NAME (repeatable)
  --help-notes FILE  with --help-html: merge the notes in FILE into the page,
                     one a line: "KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE"
                     on a member (KIND property, method, shared property,
                     shared method, event or constant), "install<TAB>SENTENCE"
                     for the section on installing
  --help             show this text

Exit status: 0 when the library loaded, wrote no "Error: " line, released
every host reference and, with --lint and --faults, showed no error and no
failure; 1 when it did not; 2 for bad arguments or a library that cannot be
loaded; 3 when nothing failed but the library asked for entry points this
host does not offer or registered no class, so it was hosted in part only.
)";

bool isErrorLine(const std::string& line) {
    return line.rfind("Error: ", 0) == 0;
}

void judge(const Options& options, Findings& f) {
    std::size_t errorLines = 0;
    for (const std::string& line : f.startLines) {
        errorLines += isErrorLine(line) ? 1 : 0;
    }
    for (const ClassExercise& exercise : f.exercise.classes) {
        for (const MemberOutcome& member : exercise.members) {
            for (const std::string& line : member.lines) {
                errorLines += isErrorLine(line) ? 1 : 0;
            }
        }
    }
    std::size_t lintErrors = 0;
    for (const LintFinding& finding : f.lint.findings) {
        lintErrors += finding.severity == Severity::Error ? 1 : 0;
    }
    const auto problem = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            f.problems.push_back(counted(count, singular, plural));
        }
    };
    if (f.startUp.ended()) {
        f.problems.push_back(f.startUp.hung ? "start-up hanging"
                             : !f.startUp.escaped.empty()
                                 ? "start-up let an exception into the host"
                                 : "start-up crashed");
    }
    problem(errorLines, "\"Error: \" line", "\"Error: \" lines");
    std::size_t unread = 0;
    for (const ClassSnapshot& snapshot : f.classes) {
        unread += snapshot.recordFaults.size();
    }
    problem(unread, "record table not read", "record tables not read");
    problem(f.exercise.crashed, "crashed member", "crashed members");
    problem(f.exercise.hanging, "hanging member", "hanging members");
    problem(f.exercise.escaped, "member let an exception into the host",
            "members let an exception into the host");
    problem(f.unreleased.size(), "unreleased reference", "unreleased references");
    problem(f.misuse.size(), "host misuse", "host misuses");
    problem(lintErrors, "lint error", "lint errors");
    if (options.faults) {
        problem(f.matrix.failures(), "failed fault case", "failed fault cases");
    }
    if (!f.problems.empty()) {
        f.status = kStatusFailures;
    } else if (!f.warnings.empty()) {
        f.status = kStatusHostedInPart;
    }
}

// Every name the library asked for that this host lacks, with its look-ups:
// at start-up, by the exercised members and by the fault matrix's members as
// they are (a name asked only under a fault, by those cases).
std::map<std::string, int> lookupsNotOffered(const std::map<std::string, int>& atStartUp,
                                             const Findings& f) {
    std::map<std::string, int> counts;
    for (const auto& [name, count] : atStartUp) {
        counts[name] += count;
    }
    for (const ClassExercise& exercise : f.exercise.classes) {
        for (const MemberOutcome& member : exercise.members) {
            for (const std::string& name : member.asked) {
                ++counts[name];
            }
        }
    }
    std::map<std::string, int> underFaults;
    for (std::size_t i = 0; i < f.matrix.cases.size(); ++i) {
        for (const std::string& name : f.matrix.results[i].asked) {
            ++(f.matrix.cases[i].kind == FaultKind::None ? counts : underFaults)[name];
        }
    }
    for (const auto& [name, count] : underFaults) {
        if (counts.count(name) == 0) {
            counts[name] = count;
        }
    }
    std::erase_if(counts, [](const auto& entry) { return offersEntryPoint(entry.first); });
    return counts;
}

void hostingWarnings(const std::map<std::string, int>& atStartUp, Findings& f) {
    for (const auto& [name, count] : lookupsNotOffered(atStartUp, f)) {
        f.notOffered.emplace_back(name, count);
        f.warnings.push_back("Warning: the library asked for " + name + " (" +
                             counted(static_cast<std::size_t>(count), "time", "times") +
                             "), which this host does not offer");
    }
    if (f.classes.empty() && !f.startUp.ended()) {
        f.warnings.push_back("Warning: the library registered no class");
    }
}

// Start-up in this process, telling the parent on `out` what it looks up.
void startUpHere(const PluginLibrary& library, const HostConfig& config, std::FILE* out) {
    ContainedWriter writer(out);
    writer.begin(0);
    HostConfig watched = config;
    watched.onLookup = writer.lookupHook();
    host().reset(watched);
    writer.call(0);
    nlohmann::json result = nlohmann::json::object();
    try {
        DiagnosticCapture quiet;
        library.entry()(&SubstituteHost::resolve);
    } catch (const std::exception& thrown) {
        result["escaped"] = thrown.what();
    } catch (...) {
        result["escaped"] = "an exception of a type the host does not know";
    }
    host().config().onLookup = nullptr;
    writer.result(0, result);
}

// Start-up runs first in a child process (forked here, or a worker started
// on Windows): a plug-in that crashes or hangs in REALPluginMain ends only
// the child, and the report says so. Only a start-up that ended well runs in
// this process too, for the listing.
ContainedResult containedStartUp(const RunSetup& setup, const PluginLibrary& library) {
    ChildWork work;
    work.inChild = [&](std::size_t, std::FILE* out) { startUpHere(library, setup.host, out); };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "start-up"});
    ContainedResult outcome = runContained(work, 1, setup.caseTimeout).front();
    if (outcome.result.contains("escaped")) {
        outcome.escaped = outcome.result["escaped"].get<std::string>();
    }
    return outcome;
}

int runStartUpWorker(const RunSetup& setup, std::FILE* out) {
    endProcessOnCrash();
    std::string error;
    const std::unique_ptr<PluginLibrary> library = PluginLibrary::load(setup.library, error);
    if (library == nullptr) {
        return kStatusBadInput;
    }
    startUpHere(*library, setup.host, out);
    return kStatusOk;
}

int badInput(const std::string& message) {
    std::fprintf(stderr, "zqvhost: %s\n", message.c_str());
    return kStatusBadInput;
}

} // namespace

// "libNSPasteboard.so" and "NSPasteboard.dll" both name the part NSPasteboard.
std::string libraryTitle(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos ? name.substr(dot) : "";
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    if ((extension == ".so" || extension == ".dylib") && name.rfind("lib", 0) == 0 &&
        name.size() > 3) {
        name.erase(0, 3);
    }
    return name;
}

std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string resultText(const Findings& f) {
    if (f.problems.empty()) {
        return f.warnings.empty()
                   ? "ok"
                   : "hosted in part, " + counted(f.warnings.size(), "warning", "warnings");
    }
    std::string text;
    for (std::size_t i = 0; i < f.problems.size(); ++i) {
        text += (i == 0 ? "" : ", ") + f.problems[i];
    }
    return text;
}

const char* usageText() {
    return kUsage;
}

std::optional<std::string> parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> libraries;
    options.command.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                inlineValue = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < argc) {
                return std::string(argv[++i]);
            }
            return std::nullopt;
        };
        const auto flag = [&](bool& target) -> std::optional<std::string> {
            if (inlineValue) {
                return argument + " takes no value";
            }
            target = true;
            return std::nullopt;
        };
        std::optional<std::string> fault;
        bool debug = false;
        if (argument == "--help" || argument == "-h") {
            fault = flag(options.help);
        } else if (argument == "--runtime") {
            fault = flag(options.host.inRuntime);
        } else if (argument == "--debug") {
            fault = flag(debug);
            if (debug) {
                options.environment.emplace_back("ZQVDEBUG", "1");
            }
        } else if (argument == "--no-system-use") {
            bool leftAtZero = false;
            fault = flag(leftAtZero);
            if (leftAtZero) {
                options.host.systemUse = 0;
            }
        } else if (argument == "--exercise") {
            fault = flag(options.exercise);
        } else if (argument == "--lint") {
            fault = flag(options.lint);
        } else if (argument == "--faults") {
            fault = flag(options.faults);
        } else if (argument == "--json") {
            fault = flag(options.json);
        } else if (argument == "--host-version") {
            const std::optional<std::string> text = value();
            char* end = nullptr;
            const double version = text ? std::strtod(text->c_str(), &end) : 0.0;
            if (!text || text->empty() || *end != '\0' || !std::isfinite(version)) {
                return "--host-version needs a number such as 2019.0" +
                       (text ? ", not \"" + *text + "\"" : std::string());
            }
            options.host.version = version;
        } else if (argument == "--env") {
            const std::optional<std::string> setting = value();
            const std::size_t equals = setting ? setting->find('=') : std::string::npos;
            if (!setting || equals == 0 || equals == std::string::npos) {
                return "--env needs NAME=VALUE" +
                       (setting ? ", not \"" + *setting + "\"" : std::string());
            }
            options.environment.emplace_back(setting->substr(0, equals),
                                             setting->substr(equals + 1));
        } else if (argument == "--without") {
            const std::optional<std::string> name = value();
            if (!name) {
                return "--without needs the name of a host entry point";
            }
            if (!offersEntryPoint(*name)) {
                return "--without: the host has no entry point \"" + *name + "\"";
            }
            options.host.missing.insert(*name);
        } else if (argument == "--help-html") {
            options.helpPage = value();
            if (!options.helpPage || options.helpPage->empty()) {
                return "--help-html needs a file name";
            }
        } else if (argument == "--help-target") {
            const std::optional<std::string> target = value();
            if (!target || target->empty()) {
                return "--help-target needs the name of a target";
            }
            options.helpTargets.push_back(*target);
        } else if (argument == "--help-notes") {
            options.helpNotes = value();
            if (!options.helpNotes || options.helpNotes->empty()) {
                return "--help-notes needs a file name";
            }
        } else if (argument == "--case-timeout") {
            const std::optional<std::string> text = value();
            char* end = nullptr;
            const double seconds = text ? std::strtod(text->c_str(), &end) : 0.0;
            if (!text || text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
                return "--case-timeout needs a number of seconds such as 10" +
                       (text ? ", not \"" + *text + "\"" : std::string());
            }
            options.caseTimeout = seconds;
        } else if (argument == "--worker" && !inlineValue && i + 2 < argc) {
            // A worker for start-up or the exercise: JOB FROM (started by
            // zqvhost itself).
            options.workerJob = argv[++i];
            options.workerFrom = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
        } else if (argument == "--fault-worker" && !inlineValue && i + 2 < argc) {
            // A fault-matrix worker: CASEFILE FROM (started by zqvhost itself).
            options.workerCases = argv[++i];
            options.workerFrom = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "unknown option " + argument + " (see zqvhost --help)";
        } else if (argument.empty()) {
            return "an empty LIBRARY path";
        } else {
            libraries.push_back(argument);
        }
        if (fault) {
            return fault;
        }
    }
    if (options.help) {
        return std::nullopt;
    }
    if (libraries.size() != 1) {
        return libraries.empty() ? "no LIBRARY given (see zqvhost --help)"
                                 : "one LIBRARY expected, got " + std::to_string(libraries.size());
    }
    options.library = libraries.front();
    return std::nullopt;
}

int runTool(const Options& options) {
    for (const auto& [name, value] : options.environment) {
        setEnvironmentVariable(name.c_str(), value.c_str());
    }
    const RunSetup setup{options.library, options.host, options.command, options.caseTimeout};
    if (options.workerCases) {
        return runFaultWorker(setup, *options.workerCases, options.workerFrom,
                              takeStandardOutput());
    }
    if (options.workerJob == "start-up") {
        return runStartUpWorker(setup, takeStandardOutput());
    }
    if (options.workerJob == "exercise") {
        return runExerciseWorker(setup, options.workerFrom, takeStandardOutput());
    }
    host().reset(options.host);

    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(options.library, error);
    if (library == nullptr) {
        return badInput(error);
    }
    Findings f;
    f.startUp = containedStartUp(setup, *library);
    if (!f.startUp.ended()) {
        DiagnosticCapture capture;
        library->entry()(&SubstituteHost::resolve);
        f.startLines = capture.lines();
    }
    const std::map<std::string, int> startUpLookups = host().lookupCounts();
    f.levels = host().pluginVersions();
    for (const RegisteredClass& registered : host().registered()) {
        f.classes.push_back(registered.snapshot);
    }
    if (options.exercise && !f.startUp.ended()) {
        f.exercise = exerciseRegisteredClasses(setup);
    }
    if (options.helpPage && !f.startUp.ended()) {
        HelpNotes notes;
        if (options.helpNotes) {
            if (std::optional<std::string> fault =
                    readHelpNotes(*options.helpNotes, f.classes, notes)) {
                return badInput(*fault);
            }
        }
        std::ofstream page(*options.helpPage, std::ios::binary | std::ios::trunc);
        page << helpPage(libraryTitle(options.library), f.classes, options.helpTargets, notes);
        page.close();
        if (!page) {
            return badInput("cannot write " + *options.helpPage);
        }
    }
    if (options.lint) {
        f.lint = lintClasses(f.classes);
    }
    if (options.faults) {
        f.matrix = runFaultMatrix(f.classes, setup);
    }
    hostingWarnings(startUpLookups, f);
    f.unreleased = host().unreleased();
    for (const std::string& line : f.exercise.unreleased) {
        if (std::find(f.unreleased.begin(), f.unreleased.end(), line) == f.unreleased.end()) {
            f.unreleased.push_back(line);
        }
    }
    f.misuse = host().faults();
    f.misuse.insert(f.misuse.end(), f.exercise.misuse.begin(), f.exercise.misuse.end());
    judge(options, f);

    const std::string out = options.json ? jsonReport(options, f) : textReport(options, f);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return f.status;
}

} // namespace zqvhost
