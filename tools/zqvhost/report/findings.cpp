/*
 * Draws the verdict of a run and holds the wordings the reports share. judge() reads the findings
 * of every stage, adds a line to f.problems for each kind of trouble and sets the exit status from
 * problems and warnings. resultText() only reads those lists, so it has to come after judge().
 */
#include "tools/zqvhost/report/findings.h"

#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/report/database_report.h"
#include "tools/zqvhost/report/module_report.h"

namespace zqvhost {

const char* versionNumber() {
    return ZQVHOST_VERSION;
}

const char* versionText() {
    // The two literals are joined by the compiler, so ZQVHOST_VERSION has to be defined as a
    // quoted string.
    return "zqvhost " ZQVHOST_VERSION;
}

namespace {

bool isErrorLine(const std::string& line) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: an indented "  Error: " doesn't count.
    return line.rfind("Error: ", 0) == 0;
}

} // namespace

// Every stage must have stored its findings before this runs. It appends to f.problems without
// clearing it, so a second call on the same findings would list each problem twice.
void judge(const RunRequest& options, Findings& f) {
    std::size_t errorLines = 0;
    for (const std::string& line : f.startLines) {
        errorLines += isErrorLine(line) ? 1 : 0;
    }
    for (const HolderExercise& exercise : f.exercise.holders) {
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
        // Zero adds nothing, since one entry in f.problems is enough to make the run a failure.
        if (count != 0) {
            f.problems.push_back(counted(count, singular, plural));
        }
    };
    if (f.startUp.ended()) {
        // One ending gives one entry: a hang is named first, then an escaped exception, and a
        // crash is what remains.
        f.problems.push_back(f.startUp.hung ? "start-up hanging"
                             : !f.startUp.escaped.empty()
                                 ? "start-up let an exception into the host"
                                 : "start-up crashed");
    }
    problem(errorLines, "\"Error: \" line", "\"Error: \" lines");
    // Of every holder of members (classes and controls, on their own or
    // held by a module, and modules), and of the interfaces and top-level
    // structures and enums.
    std::size_t unread = 0;
    eachHolder(f.registered, [&](HolderKind, const std::string&, const MemberTables& members) {
        unread += members.recordFaults.size();
    });
    unread += unreadTopLevelTables(f.registered.topLevel);
    problem(unread, "record table not read", "record tables not read");
    problem(f.exercise.crashed, "crashed member", "crashed members");
    problem(f.exercise.hanging, "hanging member", "hanging members");
    problem(f.exercise.escaped, "member let an exception into the host",
            "members let an exception into the host");
    problem(f.exercise.leaking, "member leaks its own memory", "members leak their own memory");
    // A replay has no list of failures but at most one of its own, which counts as one more way of
    // failing.
    problem(f.explore.failures.size() + (f.explore.replayFailure ? 1 : 0),
            "way of failing found by exploring", "ways of failing found by exploring");
    if (!f.startUp.unloadCrashed.empty()) {
        f.problems.emplace_back("unloading the library crashed");
    }
    problem(f.exercise.wroteOnChannel, "member wrote on zqvhost's channel",
            "members wrote on zqvhost's channel");
    if (f.startUp.wroteOnChannel) {
        f.problems.emplace_back("start-up wrote on zqvhost's channel");
    }
    problem(f.startUp.leftovers.size(), "process left by start-up that could not be ended",
            "processes left by start-up that could not be ended");
    for (const std::string& each : databaseProblems(f.sessions)) {
        f.problems.push_back(each);
    }
    problem(f.unreleased.size(), "unreleased reference", "unreleased references");
    problem(f.misuse.size(), "host misuse", "host misuses");
    problem(lintErrors, "lint error", "lint errors");
    // The matrix is judged only when fault cases were asked for.
    if (options.faults) {
        problem(f.matrix.failures(), "failed fault case", "failed fault cases");
    }
    // Problems outrank warnings: one problem and two warnings give status 1, two warnings alone
    // give 3. With neither, the status is left as it was, which is 0 by default.
    if (!f.problems.empty()) {
        f.status = kStatusFailures;
    } else if (!f.warnings.empty()) {
        f.status = kStatusHostedInPart;
    }
}

std::string counted(std::size_t count, const char* singular, const char* plural) {
    // Only exactly 1 takes the singular, so 0 gives "0 warnings".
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

std::string libraryTitle(const std::string& path) {
    // Works without a separator too: npos + 1 wraps round to 0, and the whole path is the name.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos ? name.substr(dot) : "";
    // A name whose only dot comes first, such as ".so", is kept whole; cutting there would leave
    // an empty title.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    // The prefix goes only with these two extensions: "libNSPasteboard.so" gives "NSPasteboard",
    // while "libNSPasteboard.dll" would keep its "lib". The length test keeps "lib.so" as "lib"
    // instead of an empty title.
    if ((extension == ".so" || extension == ".dylib") && name.rfind("lib", 0) == 0 &&
        name.size() > 3) {
        name.erase(0, 3);
    }
    return name;
}

std::string startUpEnd(const ContainedResult& startUp, double timeoutSeconds) {
    // With no phase recorded, the ending is put down to REALPluginMain.
    return (startUp.phase.empty() ? std::string("REALPluginMain") : startUp.phase) + " " +
           startUp.endText(timeoutSeconds);
}

std::string unloadEnd(const ContainedResult& startUp) {
    return startUp.unloadCrashed.empty()
               ? std::string()
               : "the library " + crashedText(startUp.unloadCrashed, false);
}

} // namespace zqvhost
