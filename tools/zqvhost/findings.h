// What one run of zqvhost found, as the text report and the JSON document
// both read it, and the few words they share.
#pragma once

#include "tools/zqvhost/child_process.h"
#include "tools/zqvhost/database_session.h"
#include "tools/zqvhost/exercise.h"
#include "tools/zqvhost/faults.h"
#include "tools/zqvhost/lint.h"
#include "tools/zqvhost/run.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zqvhost {

// Everything one run found, for the text report and the JSON document.
struct Findings {
    std::vector<std::int32_t> levels;
    std::vector<ClassSnapshot> classes;
    RegisteredTopLevel topLevel; // modules, and top-level interfaces, structures, enums
    std::vector<ControlSnapshot> controls;
    std::vector<std::string> startLines;
    ContainedResult startUp; // start-up as it ran in a child process
    ExerciseRun exercise;
    LintReport lint;
    FaultMatrix matrix;
    DatabaseListing database;                            // engines, cursors, database classes
    std::vector<DatabaseSession> sessions;               // with --sql, --sql-execute, --db-setting
    std::vector<std::pair<std::string, int>> notOffered; // name, look-ups
    std::vector<std::string> warnings;                   // of hosting, one line each
    std::vector<std::string> unreleased;
    std::vector<std::string> misuse;
    std::vector<std::string> problems;
    int status = kStatusOk;
};

// "1 line", "2 lines".
std::string counted(std::size_t count, const char* singular, const char* plural);

// The result in words: "ok", "hosted in part, 1 warning" or the problems.
std::string resultText(const Findings& f);

// "libNSPasteboard.so" and "NSPasteboard.dll" both name the part NSPasteboard.
std::string libraryTitle(const std::string& path);

} // namespace zqvhost
