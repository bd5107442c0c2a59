// The fault matrix: every member that carries code, called on a fresh load of
// the library once as it is and then once for each way the host can let it
// down: an entry point missing, an entry point that should hand out a new
// reference answering nil, an entry point throwing a C++ exception. Each case
// runs in a child process, so a member that crashes is one failed case.
#pragma once

#include "tools/zqvhost/exercise.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zqvhost {

enum class FaultKind { None, Missing, Nil, Throw };

// "none", "missing", "nil", "throw".
const char* faultKindName(FaultKind kind);

struct FaultCase {
    std::size_t member = 0; // index in callableMembers(hosted, true)
    FaultKind kind = FaultKind::None;
    std::string entryPoint; // empty for FaultKind::None
};

struct CaseResult {
    std::string skipped; // why the member was not called, or empty
    std::string crashed; // how the case's process ended, or empty
    std::string hung;    // "stopped after 10 s" when it passed its time limit, or empty
    std::string escaped; // the exception that reached the host, or empty
    // The host's own exception of a throwing case, come back to it unchanged
    // through the member: the host's to handle, not a failure of the plug-in.
    std::string passedBack;
    std::vector<std::string> leaked;
    std::vector<std::string> releasedTwice;
    std::vector<std::string> usedAfterRelease;
    std::vector<std::string> unknownHandles;
    // What a database session's judge found: values of no field type, a
    // nil cursor with error code 0, an exception out of a hook.
    std::vector<std::string> databaseFaults;
    std::vector<std::string> called;   // entry points called during the member
    std::vector<std::string> lookedUp; // entry points looked up during the member
    // Every look-up during the member, in order, as the case's process made
    // it: kept when the process dies.
    std::vector<std::string> asked;
    // Names pluginObjectType was asked for during the member and knew no
    // class by.
    std::vector<std::string> unknownTypes;

    bool failed() const;
    // The failure as one line, "crashed (signal 11)", "leaked string#1 ...; ...".
    std::string failureText() const;
};

struct FaultMatrix {
    std::vector<MemberHolder> holders; // what the members belong to
    std::vector<MemberRef> members;
    std::vector<FaultCase> cases;
    std::vector<CaseResult> results; // one for each case
    bool throwing = false;           // whether throwing cases ran on this platform

    std::size_t failures() const;
};

// Whether a C++ exception thrown by the host reaches the library's own
// handlers on this platform (not so with 32-bit mingw, whose unwinder is per
// module).
bool hostExceptionsCrossIntoLibrary();

// How to run a case on a fresh load: the library, and the host it meets. A
// worker (Windows) adds "--fault-worker CASEFILE FROM" to the command.
using FaultSetup = RunSetup;

// Runs the matrix over the members of `hosted` (the listing's load).
FaultMatrix runFaultMatrix(const HostedMembers& hosted, const FaultSetup& setup);

// A worker's part: reads the cases from `caseFile`, runs them from `from` on,
// one line each to `out`. Returns the exit status.
int runFaultWorker(const FaultSetup& setup, const std::string& caseFile, std::size_t from,
                   std::FILE* out);

} // namespace zqvhost
