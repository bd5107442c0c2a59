// Calls every member of the registered classes the way a host would, knowing
// each only from its declaration: neutral arguments (nil, 0, false), and a
// fresh object for instance members. What each call did is reported.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/child_process.h"

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zqvhost {

struct MemberOutcome {
    std::string member;             // "Function name(...) as type", as listed
    std::string result;             // "-> ..." text, or "[skipped: reason]"
    std::vector<std::string> notes; // exceptions raised, lines written, references, misuse
    std::vector<std::string> lines; // diagnostic lines written during the call
    std::vector<std::string> asked; // entry points looked up during the call, each look-up
    std::string ended;              // "crashed", "hanging", or empty when it returned
};

struct ClassExercise {
    std::string className;
    std::vector<MemberOutcome> members;
};

// How to run work contained on a load of the library: the library, the host
// it meets, and how to start this program as a worker.
struct RunSetup {
    std::string library;
    HostConfig host;
    // The command that runs this program (Windows): a worker's arguments
    // are added to it.
    std::vector<std::string> command;
    double caseTimeout = kDefaultCaseTimeout; // seconds a member may take
};

// An exercise: each class's outcomes, and what the members did to the host,
// gathered from the processes they ran in.
struct ExerciseRun {
    std::vector<ClassExercise> classes;
    std::map<std::string, int> lookups;  // look-ups the members made
    std::vector<std::string> unreleased; // references the members left unreleased
    std::vector<std::string> misuse;     // host misuse seen during the calls
    std::size_t crashed = 0;             // members whose process crashed
    std::size_t hanging = 0;             // members stopped at the time limit
    std::size_t escaped = 0;             // members that let an exception into the host
};

// Exercises the methods and shared methods of every registered class, in
// registration order, in a child process that goes on from one member to the
// next; one that crashes or hangs is reported so, and a new child goes on
// after it. Diagnostic lines written during a call are captured.
ExerciseRun exerciseRegisteredClasses(const RunSetup& setup);

// A worker's part (Windows): loads and starts the library, then exercises
// the members from `from` on, writing to `out`. Returns the exit status.
int runExerciseWorker(const RunSetup& setup, std::size_t from, std::FILE* out);

// What of a class the host calls into.
enum class MemberKind { Method, Assign, Getter, Setter, Constructor, Destructor };

struct MemberRef {
    std::size_t classIndex = 0;
    MemberKind kind = MemberKind::Method;
    bool shared = false;
    std::size_t index = 0; // in the method or property table
    std::string label;     // "Shared Function name as string", "Property Count getter"
};

// The members of the classes that carry code, in listing order: methods,
// their assign functions and shared methods; with `everything`, also the
// property accessors in code and the class-level constructor and destructor.
std::vector<MemberRef> callableMembers(const std::vector<ClassSnapshot>& classes, bool everything);

struct CallOutcome {
    std::string skipped;            // why the member was not called, or empty
    std::string result;             // "-> ..." text
    std::vector<std::string> lines; // diagnostic lines written during the call
};

// Calls a member with neutral arguments (nil, 0, false; instance members on
// a fresh object of the class) and hands a returned reference to the host.
CallOutcome callMember(const ClassSnapshot& snapshot, const MemberRef& member);

} // namespace zqvhost
