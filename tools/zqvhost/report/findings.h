// What one run of zqvhost was asked and found, as the text report and the
// JSON document both read it, the exit statuses it ends with, and the few
// words the reports share.
#pragma once

#include "tools/zqvhost/read/lint.h"
#include "tools/zqvhost/run/child_process.h"
#include "tools/zqvhost/run/database_session.h"
#include "tools/zqvhost/run/exercise.h"
#include "tools/zqvhost/run/explore.h"
#include "tools/zqvhost/run/faults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zqvhost {

// "X.Y.Z", the project's version, and "zqvhost X.Y.Z" as `zqvhost --version`
// prints it.
const char* versionNumber();
const char* versionText();

// Exit statuses.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailures = 1;
inline constexpr int kStatusBadInput = 2;
inline constexpr int kStatusHostedInPart = 3;

// The host zqvhost is unless told otherwise: like the IDE, it fills in each
// class record's forSystemUse with the size of its own object header.
inline HostConfig ideHost() {
    HostConfig config;
    config.systemUse = kOwnHeaderSize;
    return config;
}

// The package LIBRARY was taken from, when one was given: its path, every
// target it holds a library for, and the one hosted.
struct PackageInput {
    std::string path;
    std::vector<std::string> targets;
    std::string target;
};

// What a run is asked to do, as the command line says it and the reports
// repeat it.
struct RunRequest {
    std::string library;
    std::optional<PackageInput> package;
    HostConfig host = ideHost();
    std::vector<std::pair<std::string, std::string>> environment; // --env
    bool exercise = false;
    bool lint = false;
    bool faults = false;
    bool gui = false; // --gui: GTK for the controls whatever the library links
    bool json = false;
    std::optional<std::string> helpPage;
    std::vector<std::string> helpTargets;     // --help-target, in order
    std::optional<std::string> helpNotes;     // --help-notes FILE
    double caseTimeout = kDefaultCaseTimeout; // --case-timeout, seconds
    int settleMilliseconds = kDefaultSettle;  // --settle
    // --missing: which entry points the fault matrix takes away.
    MissingEntryPoints missing = MissingEntryPoints::Versioned;
    unsigned jobs = processorCount(); // --jobs: by default the number of processors
    // --sql and --sql-execute, in the order given.
    std::vector<SqlStatement> sql;
    std::size_t explore = 0;                           // --explore N: sequences a holder
    std::size_t exploreLength = kDefaultExploreLength; // --explore-length
    std::optional<std::uint64_t> seed;                 // --seed
    std::optional<std::string> replay;                 // --replay SEED:SEQUENCE
    std::size_t repeat = 1;                            // --repeat K
};

// Everything one run found, for the text report and the JSON document.
// A name the library asked for that this host does not offer: how often,
// and where (start-up, a member, a database session, a fault case), each
// place once.
struct NotOfferedName {
    std::string name;
    int lookups = 0;
    std::vector<std::string> where;
};

struct Findings {
    Registered registered; // as start-up left it
    std::vector<std::string> startLines;
    ContainedResult startUp; // start-up as it ran in a child process
    ExerciseRun exercise;
    ExploreRun explore; // --explore or --replay
    LintReport lint;
    FaultMatrix matrix;
    std::vector<DatabaseSession> sessions; // with --sql, --sql-execute, --db-setting
    std::vector<NotOfferedName> notOffered;
    std::vector<std::string> warnings; // of hosting, one line each
    // Of hosting, not counted against it: the macOS-only entry points asked
    // for, one "Note: " line each.
    std::vector<std::string> hostingNotes;
    std::vector<ReferenceCount> unreleased;
    std::vector<MisuseSeen> misuse;
    std::vector<std::string> problems;
    int status = kStatusOk;
};

// The verdict: the problems found (crashes, "Error: " lines, record tables
// not read of every record, unreleased references, misuse, lint errors,
// failed fault cases) and the exit status they and the warnings give.
void judge(const RunRequest& request, Findings& f);

// "1 line", "2 lines".
std::string counted(std::size_t count, const char* singular, const char* plural);

// "REALPluginMain crashed (...)", "loading the library crashed (...)": how
// start-up ended, when it did.
std::string startUpEnd(const ContainedResult& startUp, double timeoutSeconds);

// "the library crashed (...)" when unloading it after start-up crashed, or empty.
std::string unloadEnd(const ContainedResult& startUp);

// The result in words: "ok", "hosted in part, 1 warning" or the problems.
std::string resultText(const Findings& f);

// "libNSPasteboard.so" and "NSPasteboard.dll" both name the part NSPasteboard.
std::string libraryTitle(const std::string& path);

} // namespace zqvhost
