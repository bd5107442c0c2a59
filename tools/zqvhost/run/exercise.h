// Calls every member of the registered classes, controls and modules the way
// a host would, knowing each only from its declaration: neutral arguments
// (nil, 0, false), and a fresh object for instance members. What each call
// did is reported.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/run/child_process.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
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

// A class, control or module as the exercise sees it: its member tables,
// a class's hooks and a control's behaviour slots. A module's members take
// no instance.
struct MemberHolder {
    HolderKind kind = HolderKind::Class;
    std::string name;
    MemberTables members = {};
    void* constructor = nullptr; // a class's hooks
    void* destructor = nullptr;
    std::vector<void*> behaviour = {}; // a control's slots, empty for others
};

// A registered class as a holder of members.
MemberHolder classHolder(const ClassSnapshot& snapshot);

// What the library registered that a call needs to know: everything that
// holds members (classes, then controls, then modules, each in registration
// order), and the names of the enums and structures it declared and of the
// other types it registered (classes, controls, interfaces), lowercase, plain
// within their module and dotted, with each enum's type.
struct HostedMembers {
    std::vector<MemberHolder> holders;
    std::map<std::string, std::string> enums;
    std::set<std::string> structures;
    std::set<std::string> objectTypes;
};

// What the host holds now.
HostedMembers hostedMembers();
// What the records of these snapshots hold.
HostedMembers hostedMembers(const std::vector<ClassSnapshot>& classes,
                            const std::vector<ControlSnapshot>& controls,
                            const RegisteredTopLevel& top);

struct HolderExercise {
    HolderKind kind = HolderKind::Class;
    std::string name;
    std::vector<MemberOutcome> members;
};

// Which entry points the fault matrix takes away: those a release of the
// platform brought, which an older host lacks, or every one a member looks
// up, releases included.
enum class MissingEntryPoints { Versioned, All };

// How to run work contained on a load of the library: the library, the host
// it meets, and how to start this program as a worker.
struct RunSetup {
    std::string library;
    HostConfig host;
    // The command that runs this program (Windows): a worker's arguments
    // are added to it.
    std::vector<std::string> command;
    double caseTimeout = kDefaultCaseTimeout; // seconds a member may take
    // How long a child waits at most, after a member returned, for the
    // threads it started.
    int settleMilliseconds = kDefaultSettle;
    MissingEntryPoints missing = MissingEntryPoints::Versioned;
    unsigned jobs = 1; // child processes at once
};

// An exercise: each holder's outcomes, and what the members did to the host,
// gathered from the processes they ran in.
struct ExerciseRun {
    std::vector<HolderExercise> holders;
    std::map<std::string, int> lookups;  // look-ups the members made
    std::vector<std::string> unreleased; // references the members left unreleased
    std::vector<std::string> misuse;     // host misuse seen during the calls
    // Names pluginObjectType was asked for by the members and knew no class
    // by, each once, in the order first asked.
    std::vector<std::string> unknownTypes;
    std::size_t crashed = 0; // members whose process crashed
    std::size_t hanging = 0; // members stopped at the time limit
    std::size_t escaped = 0; // members that let an exception into the host
};

// Appends each of `lines` that `to` does not hold yet, in order.
void appendNew(std::vector<std::string>& to, const std::vector<std::string>& lines);

// Exercises the members of every class, control and module of `hosted` (as
// start-up's child registered them), in listing order, in a child process
// that loads and starts the library and goes on from one member to the next;
// one that crashes or hangs is reported so, and a new child goes on after
// it. Diagnostic lines written during a call are captured.
ExerciseRun exerciseRegisteredMembers(const HostedMembers& hosted, const RunSetup& setup);

// Loads the library at `path` and starts it on a fresh host configured as
// `config`, GTK initialised where it is hosted; null, with the loader's
// message in `error`, when it cannot be loaded.
std::unique_ptr<PluginLibrary> loadAndStart(const std::string& path, const HostConfig& config,
                                            std::string& error);

// In a child: ends the process on a crash, loads the library and starts it
// on a fresh host as start-up's child did; null when it cannot be loaded.
std::unique_ptr<PluginLibrary> startWorkerLibrary(const RunSetup& setup);

// A child's part: loads and starts the library, then exercises the members
// from `from` on, writing to `channel`. Returns the exit status.
int runExerciseWorker(const RunSetup& setup, std::size_t from, Channel channel);

// What of a holder the host calls into.
enum class MemberKind { Method, Assign, Getter, Setter, Constructor, Destructor, Behaviour };

struct MemberRef {
    std::size_t holder = 0; // index in HostedMembers::holders
    MemberKind kind = MemberKind::Method;
    bool shared = false;
    std::size_t index = 0; // in the method or property table, or the behaviour slot
    std::string label;     // "Shared Function name as string", "Property Count getter"
};

// The members that carry code, in listing order: property accessors in
// code (getter before setter), methods, their assign functions, shared
// accessors and shared methods; a control's behaviour slots, those that
// take only the instance in the order the IDE calls them, then those it
// needs more for (listed, not called). With `everything`, also a class's
// constructor and destructor hooks.
std::vector<MemberRef> callableMembers(const HostedMembers& hosted, bool everything);

struct CallOutcome {
    std::string skipped;            // why the member was not called, or empty
    std::string result;             // "-> ..." text
    std::vector<std::string> lines; // diagnostic lines written during the call
};

// Calls a member with neutral arguments (nil, 0, false) and hands a returned
// reference to the host. Instance members run on a fresh object made as the
// IDE makes one; a control's is also opened before and closed after.
CallOutcome callMember(const HostedMembers& hosted, const MemberRef& member);

} // namespace zqvhost
