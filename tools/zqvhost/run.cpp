/*
 * Carries out one run of the command line, in one of two roles. With a worker channel the process
 * does a single job, such as start-up, the exercise or a fault case, and writes its results to
 * that channel. Otherwise it unpacks a package if it was given one, lets child processes load and
 * call the library, and gathers what they hand back in one Findings object. Start-up comes first,
 * because its snapshot names the members and database classes the later steps work on. Warnings,
 * verdict and reports come last, since they read what all those steps left.
 */
#include "tools/zqvhost/run.h"

#include "tools/zqvhost/package.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/library_file.h"
#include "tools/zqvhost/read/lint.h"
#include "tools/zqvhost/report/help_page.h"
#include "tools/zqvhost/report/json_report.h"
#include "tools/zqvhost/report/junit_report.h"
#include "tools/zqvhost/report/module_report.h"
#include "tools/zqvhost/report/plugin_report.h"
#include "tools/zqvhost/report/text_report.h"
#include "tools/zqvhost/run/child_process.h"
#include "tools/zqvhost/run/database_faults.h"
#include "tools/zqvhost/run/exercise.h"
#include "tools/zqvhost/run/explore.h"
#include "tools/zqvhost/run/faults.h"
#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/snapshot_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace zqvhost {

namespace {

// Every name the library asked for that this host lacks, with its look-ups
// and where they were made: at start-up, by the exercised members, in the
// database sessions and by the fault matrix's cases (a name asked only under
// a fault, by those cases).
std::map<std::string, NotOfferedName> lookupsNotOffered(const std::map<std::string, int>& atStartUp,
                                                        const Findings& f) {
    std::map<std::string, NotOfferedName> found;
    // The target map is a parameter because names asked under a fault are first collected apart.
    // Each call adds to the count, but a place is listed once: two look-ups of a name by one
    // member give a count of 2 and one place.
    const auto note = [&](std::map<std::string, NotOfferedName>& into, const std::string& name,
                          int count, const std::string& where) {
        NotOfferedName& entry = into[name];
        entry.name = name;
        entry.lookups += count;
        if (std::find(entry.where.begin(), entry.where.end(), where) == entry.where.end()) {
            entry.where.push_back(where);
        }
    };
    for (const auto& [name, count] : atStartUp) {
        note(found, name, count, "start-up");
    }
    for (const HolderExercise& exercise : f.exercise.holders) {
        for (const MemberOutcome& member : exercise.members) {
            for (const std::string& name : member.record.asked) {
                note(found, name, 1,
                     holderTitle(exercise.kind, exercise.name) + ": " + member.member);
            }
        }
    }
    for (const DatabaseSession& session : f.sessions) {
        for (const std::string& name : session.asked) {
            note(found, name, 1, "database session of " + session.className);
        }
    }
    std::map<std::string, NotOfferedName> underFaults;
    // The results stand in the same order as the cases, so one index serves both.
    for (std::size_t i = 0; i < f.matrix.cases.size(); ++i) {
        const FaultCase& fault = f.matrix.cases[i];
        const std::string where =
            fault.member < f.matrix.members.size() &&
                    f.matrix.members[fault.member].holder < f.matrix.holders.size()
                ? holderTitle(f.matrix.holders[f.matrix.members[fault.member].holder].kind,
                              f.matrix.holders[f.matrix.members[fault.member].holder].name) +
                      ": " + f.matrix.members[fault.member].label
                : "a database session";
        // A case without a fault is the member as it is, so its look-ups count with the ordinary
        // ones. The others wait in underFaults.
        for (const std::string& name : f.matrix.results[i].record.asked) {
            note(fault.kind == FaultKind::None ? found : underFaults, name, 1,
                 fault.kind == FaultKind::None ? where : "fault case " + caseLine(fault));
        }
    }
    // A name found elsewhere keeps only its ordinary look-ups. Asked for once at start-up and five
    // times under faults, it is reported with a count of 1 and "start-up" as its place.
    for (const auto& [name, entry] : underFaults) {
        if (found.count(name) == 0) {
            found[name] = entry;
        }
    }
    // The lists of asked names can hold names the host does offer, so the filter runs once at the
    // end over all sources.
    std::erase_if(found, [](const auto& entry) { return offersEntryPoint(entry.first); });
    return found;
}

// Must run after the exercise, the database sessions and the fault matrix, whose look-ups it reads
// from the findings. The map is sorted, so the warnings come in the order of the names.
void hostingWarnings(const std::map<std::string, int>& atStartUp, Findings& f) {
    for (const auto& [name, entry] : lookupsNotOffered(atStartUp, f)) {
        // A name that exists only on macOS becomes a note: it enters neither the warnings nor
        // notOffered.
        if (macOnlyEntryPoint(name)) {
            f.hostingNotes.push_back("Note: " + notOfferedText(name));
            continue;
        }
        f.notOffered.push_back(entry);
        // Only whether this text is empty matters here: it chooses between the plain wording with
        // the number of look-ups and the one notOfferedText gives.
        const std::string declaration = frameworkFunctionAsked(name);
        f.warnings.push_back(
            "Warning: the library " +
            (declaration.empty()
                 ? "asked for " + name + " (" +
                       counted(static_cast<std::size_t>(entry.lookups), "time", "times") +
                       "), which this host does not offer"
                 : notOfferedText(name)));
    }
    const Registered& registered = f.registered;
    // One control or module is enough to avoid this warning. A start-up that ended early is left
    // out, because it handed back no records to judge by.
    if (registered.classes.empty() && registered.controls.empty() &&
        registered.topLevel.modules.empty() && !f.startUp.ended()) {
        f.warnings.push_back("Warning: the library registered no class");
    }
}

// Start-up in this process: loads the library and calls REALPluginMain,
// telling the parent what it looks up, then hands it what the host holds,
// and ends the library as the end of a process does (its static destructors
// run): the one child that does, so that a crash there is charged to
// unloading once.
void startUpHere(const RunSetup& setup, Channel channel) {
    ContainedWriter writer(channel, setup.settleMilliseconds);
    writer.begin(0);
    // Loading the library is start-up's own: its static constructors run.
    writer.call(0);
    // The phase is set around the load alone, so that an end of the process inside it can be told
    // from one inside REALPluginMain.
    writer.phase(kLoadingPhase);
    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(setup.library, error);
    writer.phase({});
    // A library that cannot be loaded is an ordinary result with its own key, which
    // containedStartUp passes on as loadError.
    if (library == nullptr) {
        writer.result(0, {{"loadError", error}});
        return;
    }
    // The hook goes into a copy, as the setup is const. The host must be reset with it before the
    // entry point is called, since the plug-in's look-ups go through that host.
    HostConfig watched = setup.host;
    watched.onLookup = writer.lookupHook();
    host().reset(watched);
    initialiseGuiHere();
    nlohmann::json result = nlohmann::json::object();
    std::vector<std::string> lines;
    try {
        // The capture lives only inside the try block, so its lines are copied out before it ends.
        // When an exception leaves the entry point, lines stays empty.
        DiagnosticCapture capture;
        library->entry()(&SubstituteHost::resolve);
        lines = capture.lines();
    } catch (const std::exception& thrown) {
        result["escaped"] = thrown.what();
    } catch (...) {
        result["escaped"] = kUnknownException;
    }
    // The hook comes from the writer, a local of this function, so the host must not keep it.
    // Later look-ups, such as those made while unloading, are no longer reported through it.
    host().config().onLookup = nullptr;
    // The result holds either "escaped" or "snapshot", never both: after an exception the host's
    // state is not handed over.
    if (!result.contains("escaped")) {
        result["snapshot"] = toJson(takeHostSnapshot(std::move(lines)));
    }
    // The result goes out before the library is unloaded, so a crash in a static destructor cannot
    // take the start-up's records with it.
    writer.result(0, result);
    writer.phase(kUnloadingPhase);
    PluginLibrary::finish(std::move(library));
}

// Start-up runs in a child process (forked here, or a worker started on
// Windows), which alone loads the library: a plug-in that crashes or hangs
// in REALPluginMain ends only the child, and nothing of the plug-in runs in
// this process, which writes the report from what the child hands back.
ContainedResult containedStartUp(const RunSetup& setup, HostSnapshot& snapshot,
                                 std::string& loadError) {
    ChildWork work;
    // The two ways of starting the child meet in startUpHere: a forked child calls it directly, a
    // started worker reaches it through runTool and runStartUpWorker.
    work.inChild = [&](std::size_t, Channel channel) { startUpHere(setup, channel); };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "start-up"});
    // Start-up is a single item, so the first outcome is the only one.
    ContainedResult outcome = runContained(work, 1, setup.caseTimeout).front();
    const nlohmann::json& result = outcome.result;
    // snapshot and loadError stay untouched here, and the caller learns of the failure from the
    // outcome alone.
    if (outcome.ended() || !result.is_object()) {
        return outcome;
    }
    if (result.contains("loadError")) {
        loadError = result["loadError"].get<std::string>();
    } else if (result.contains("escaped")) {
        outcome.escaped = result["escaped"].get<std::string>();
    } else if (result.contains("snapshot")) {
        try {
            // The assignment takes place only once the whole conversion has succeeded. A snapshot
            // that cannot be read leaves the caller's empty and is recorded as a crash, as is a
            // result with none of the three keys.
            snapshot = hostSnapshotFromJson(result["snapshot"]);
        } catch (const std::exception&) {
            outcome.crashed = "ended without a result";
        }
    } else {
        outcome.crashed = "ended without a result";
    }
    return outcome;
}

// Never returns, which is why runTool needs no return after calling it. The crash handling has to
// be in place before startUpHere loads the library, whose static constructors may already fail.
[[noreturn]] void runStartUpWorker(const RunSetup& setup, Channel channel) {
    endProcessOnCrash();
    startUpHere(setup, channel);
    endWorkerProcess(kStatusOk);
}

bool writeJunit(const std::string& path, const std::string& report) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << report;
    // Closing writes out what is still buffered, so the state of the stream is tested only
    // afterwards. A full disk may not show before that.
    file.close();
    return static_cast<bool>(file);
}

// The exploration the options ask for; without --seed, a seed picked from
// the clock.
ExploreRequest exploreRequest(const Options& options) {
    ExploreRequest request;
    request.sequences = options.explore;
    request.length = options.exploreLength;
    request.seedPicked = !options.seed;
    // The remainder keeps a picked seed between 0 and 999999: a clock count of 1234567890 gives
    // 567890. A seed from the command line is used whole, and seedPicked tells the two apart.
    request.seed = options.seed ? *options.seed
                                : static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()) %
                                      1000000;
    return request;
}

// Returns the exit status, so a caller can report the message and leave in one statement.
int badInput(const std::string& message) {
    std::fprintf(stderr, "zqvhost: %s\n", message.c_str());
    return kStatusBadInput;
}

// The members are filled by position, so this list has to follow the order in which RunSetup
// declares them. runHosted builds its own setup, because for a package the library and the command
// differ from those runTool was given.
RunSetup setupOf(const Options& options) {
    return {options.library,
            options.host,
            options.command,
            options.caseTimeout,
            options.settleMilliseconds,
            options.missing,
            options.jobs,
            options.repeat};
}

// A run on the library LIBRARY names, or that its package holds.
int runHosted(const Options& options);

} // namespace

// Decides the role of the process. The worker's jobs come first, then the combinations of options
// that make no sense, then the package or the plain library.
int runTool(const Options& options) {
    // Set before any library is loaded or child started, so that static constructors and child
    // processes see the variables too.
    for (const auto& [name, value] : options.environment) {
        setEnvironmentVariable(name.c_str(), value.c_str());
    }
    const RunSetup setup = setupOf(options);
    setSnapshotFolder(options.snapshots);
    if (options.workerChannel) {
        receiveChannelToken();
        stopBeforeItem(options.workerUntil);
        const Channel channel = channelNamed(*options.workerChannel);
        // Must come before the jobs: a supervisor's other arguments describe the worker it
        // watches, and it would otherwise do that job itself.
        if (options.superviseTimeout) {
            return superviseWorker(options.command, *options.superviseTimeout, channel);
        }
        if (options.workerCases) {
            endWorkerProcess(
                runFaultWorker(setup, *options.workerCases, options.workerFrom, channel));
        }
        // Comparing an empty optional with a text gives false, so the exact names need no check of
        // their own. The prefix tests below dereference the optional and do need one.
        if (options.workerJob == "start-up") {
            runStartUpWorker(setup, channel);
        }
        // rfind with position 0 matches only at the start of the text. What follows the prefix is
        // the job's own argument, which substr cuts out.
        if (options.workerJob && options.workerJob->rfind(kDatabaseFaultJob, 0) == 0) {
            endWorkerProcess(runDatabaseFaultWorker(
                setup, options.sql, options.workerJob->substr(std::strlen(kDatabaseFaultJob)),
                options.workerFrom, channel));
        }
        if (options.workerJob && options.workerJob->rfind(kExploreJob, 0) == 0) {
            return runExploreWorker(setup, options.workerJob->substr(std::strlen(kExploreJob)),
                                    options.workerFrom, channel);
        }
        if (options.workerJob == "database") {
            endWorkerProcess(runDatabaseWorker(setup, options.sql, options.workerFrom, channel));
        }
        if (options.workerJob == "exercise") {
            endWorkerProcess(runExerciseWorker(setup, options.workerFrom, channel));
        }
    }
    // A worker's options zqvhost did not give one of its workers.
    if (options.workerJob) {
        // Reached by a worker whose job matched none of the names above, or by a job given without
        // a channel; the message tells which.
        return badInput(options.workerChannel ? "--worker: no job \"" + *options.workerJob + "\""
                                              : "--worker needs --channel");
    }
    if (options.workerCases) {
        return badInput("--fault-worker needs --channel");
    }
    if (options.target && !isPackage(options.library)) {
        return badInput("--target NAME picks a target of a package; " + options.library +
                        " is no package");
    }
    // A package: the library of the running target (or --target's), the
    // workers started on it as well.
    if (isPackage(options.library)) {
        // Stays in scope until runHosted has returned, because the run and its workers use the
        // library this object unpacked.
        UnpackedPackage unpacked;
        PackageChoice choice;
        if (std::optional<std::string> fault =
                unpacked.open(options.library, options.target, choice)) {
            return badInput(*fault);
        }
        Options hosted = options;
        hosted.package = PackageInput{options.library, choice.targets, choice.target};
        hosted.library = choice.library;
        // Workers are started from the command line as given, so the package's path in it must
        // become the library's. The search runs from the end and changes only the last argument
        // equal to that path; if there is none, the command stays as it is.
        const auto given =
            std::find(hosted.command.rbegin(), hosted.command.rend(), options.library);
        if (given != hosted.command.rend()) {
            *given = choice.library;
        }
        return runHosted(hosted);
    }
    return runHosted(options);
}

namespace {

// The steps depend on one another: start-up yields the records, the exercise, exploration,
// sessions and fault matrix use them, the warnings read all of these, and judge comes before the
// reports. When start-up ended early, the steps guarded by ended() are passed over, but the run
// still goes on to a verdict and a report.
int runHosted(const Options& options) {
    const RunSetup setup = setupOf(options);
    // A file no loader could take is refused before any process loads it.
    if (const std::optional<std::string> fault = libraryFileFault(options.library)) {
        // A refused library still gets a JUnit file, so whoever reads that file finds a failure
        // there and not just an exit status.
        if (options.junit) {
            writeJunit(*options.junit, junitLoadFailure(options, "zqvhost: " + *fault));
        }
        return badInput(*fault);
    }
    // create_directories returns false for a folder that already exists, so is_directory is asked
    // first. With no folder given, neither call is made.
    if (std::error_code failed; !options.snapshots.empty() &&
                                !std::filesystem::is_directory(options.snapshots) &&
                                !std::filesystem::create_directories(options.snapshots, failed)) {
        return badInput("cannot make the folder " + options.snapshots + ": " + failed.message());
    }
    host().reset(options.host);
    const GuiToolkit linked = linkedToolkit(options.library);
    // With --gui, a library linked to no toolkit gets a GTK 3 display; in other cases the linked
    // toolkit decides. The object is made before the first child starts and lives until the report
    // is written, and its warnings are collected further down.
    const GuiDisplay display(options.gui && linked == GuiToolkit::None ? GuiToolkit::Gtk3 : linked);

    Findings f;
    HostSnapshot snapshot;
    std::string loadError;
    f.startUp = containedStartUp(setup, snapshot, loadError);
    if (!loadError.empty()) {
        if (options.junit) {
            writeJunit(*options.junit, junitLoadFailure(options, "zqvhost: " + loadError));
        }
        return badInput(loadError);
    }
    f.startLines = std::move(snapshot.lines);
    // A reference into snapshot, which therefore must outlive hostingWarnings. Only lines and
    // registered are moved out of it; the other members are still read below.
    const std::map<std::string, int>& startUpLookups = snapshot.lookups;
    f.registered = std::move(snapshot.registered);
    const Registered& registered = f.registered;
    // A copy, since the types asked for by the exercise and the fault matrix are added to it.
    std::vector<std::string> unknownTypes = snapshot.unknownTypes;
    const HostedMembers hosted = hostedMembers(registered);
    if (options.exercise && !f.startUp.ended()) {
        f.exercise = exerciseRegisteredMembers(hosted, setup);
    }
    // A replay takes the place of an exploration: when both are asked for, only the replay runs.
    if (options.replay && !f.startUp.ended()) {
        std::string fault;
        f.explore = replaySequence(hosted, setup, *options.replay, fault);
        if (!fault.empty()) {
            return badInput(fault);
        }
    } else if (options.explore != 0 && !f.startUp.ended()) {
        f.explore = exploreMembers(hosted, setup, exploreRequest(options));
    }
    // Settings for a database are reason enough for a session, even without a statement to run.
    if ((!options.sql.empty() || !options.host.databaseSettings.empty()) && !f.startUp.ended()) {
        f.sessions = runDatabaseSessions(setup, registered.database.classes, options.sql);
    }
    if (!options.sql.empty() && registered.database.classes.empty() && !f.startUp.ended()) {
        f.warnings.emplace_back("Warning: --sql was given, but the library registered no "
                                "database class: no statement ran");
    }
    if (options.helpPage && !f.startUp.ended()) {
        HelpNotes notes;
        if (options.helpNotes) {
            if (std::optional<std::string> fault =
                    readHelpNotes(*options.helpNotes, registered, notes)) {
                return badInput(*fault);
            }
        }
        std::ofstream page(*options.helpPage, std::ios::binary | std::ios::trunc);
        page << helpPage(libraryTitle(options.library), registered, options.helpTargets, notes);
        // As for the JUnit file, the stream is tested after closing, so that an error in the last
        // write is noticed.
        page.close();
        if (!page) {
            return badInput("cannot write " + *options.helpPage);
        }
    }
    // Reads the records alone and starts no child.
    if (options.lint) {
        f.lint = lintLibrary(registered);
    }
    if (options.faults) {
        f.matrix = runFaultMatrix(hosted, setup);
        // Needs the findings of the sessions above, so the sessions have to run before the matrix.
        if (!options.sql.empty()) {
            addDatabaseCases(f.matrix, setup, registered.database.classes, options.sql, f.sessions);
        }
    }
    hostingWarnings(startUpLookups, f);
    for (const std::string& task : snapshot.backgroundTasks) {
        f.hostingNotes.push_back("Note: " + task +
                                 " was still registered when the library unloaded");
    }
    std::vector<std::string> tasksLeft = f.exercise.tasksLeft;
    for (std::size_t i = 0; i < f.matrix.results.size(); ++i) {
        const std::size_t member = f.matrix.cases[i].member;
        for (const std::string& task : f.matrix.results[i].tasksLeft) {
            // A database case has no member to name, so its tasks are passed over. The test stands
            // inside the loop, but its answer is the same for each task of a case.
            if (member >= f.matrix.members.size()) {
                break;
            }
            appendNew(tasksLeft, {taskLeftText(task, f.matrix.members[member].label)});
        }
    }
    for (const std::string& task : tasksLeft) {
        f.hostingNotes.push_back("Note: " + task);
    }
    appendNew(f.warnings, display.warnings());
    // A display that refused the children (each started again once), or no
    // window to be had: one warning.
    for (const HolderExercise& holder : f.exercise.holders) {
        for (const MemberOutcome& member : holder.members) {
            if (displayRefused(member.skipped)) {
                appendNew(f.warnings, {"Warning: " + member.skipped});
            }
        }
    }
    for (const CaseResult& result : f.matrix.results) {
        if (displayRefused(result.skipped)) {
            appendNew(f.warnings, {"Warning: " + result.skipped});
        }
    }
    // Asked at start-up, by the exercised members, by the fault matrix's
    // members as they are.
    appendNew(unknownTypes, f.exercise.unknownTypes);
    for (std::size_t i = 0; i < f.matrix.cases.size(); ++i) {
        // A type asked for only under an injected fault gives no warning; the cases without a
        // fault stand for the member's normal behaviour.
        if (f.matrix.cases[i].kind == FaultKind::None) {
            appendNew(unknownTypes, f.matrix.results[i].record.unknownTypes);
        }
    }
    for (const std::string& name : unknownTypes) {
        f.warnings.push_back("Warning: the library asked pluginObjectType for " +
                             zqvhost::quoted(name) + ", a class this host does not know");
    }
    f.unreleased = snapshot.unreleased;
    appendNew(f.unreleased, f.exercise.unreleased);
    f.misuse = snapshot.misuse;
    // Misuse is joined with plain inserts, so repeated faults all stay in the list and in its
    // count.
    f.misuse.insert(f.misuse.end(), f.exercise.misuse.begin(), f.exercise.misuse.end());
    for (const DatabaseSession& session : f.sessions) {
        appendNew(f.unreleased, session.record.leftUnreleased());
        f.misuse.insert(f.misuse.end(), session.record.misuse.begin(), session.record.misuse.end());
    }
    // Comes after the last change to the warnings, references and misuse, since the verdict, the
    // reports and the exit status rest on them.
    judge(options, f);

    // Written before the report is printed: if the file cannot be written, the run ends as bad
    // input with nothing on standard output.
    if (options.junit && !writeJunit(*options.junit, junitReport(options, f))) {
        return badInput("cannot write " + *options.junit);
    }
    const std::string out = options.json ? jsonReport(options, f) : textReport(options, f);
    // Writes by length, so a null byte in the report would not cut it short.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return f.status;
}

} // namespace

} // namespace zqvhost
