// Calls every member of the registered classes, controls and modules the way
// a host would, knowing each only from its declaration: neutral arguments
// (nil, 0, false), and for instance members an object made, opened, closed
// and ended as the IDE does. The members run in workers, children that load
// and start the library; what each call did is reported. The pieces of a
// call are rooms of their own: the member catalogue (member_catalogue.h),
// type resolution and call shapes (call_shape.h), the raw call (raw_call.h)
// and result adoption (result_adoption.h).
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/run/call_watch.h"
#include "tools/zqvhost/run/child_process.h"
#include "tools/zqvhost/run/member_catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zqvhost {

struct MemberOutcome {
    std::string member;             // "Function name(...) as type", as listed
    std::string value;              // "-> ..." what it answered, when it returned
    std::string skipped;            // why it was not called, or empty
    std::string escaped;            // the exception it let into the host, or empty
    std::vector<std::string> lines; // diagnostic lines written during the call
    // What the call did to the host; of a process that ended, its look-ups.
    CallRecord record;
    // How its process ended (crashed or stopped at the time limit), when it did.
    std::optional<ContainedResult> ended;
    // Its property set to a value the host made and read back twice (a
    // setter's), in words, or empty.
    std::string roundTrip;
    std::uint64_t leaksPerCall = 0;     // --repeat: bytes of its own memory a call keeps
    bool wroteOnChannel = false;        // bytes on zqvhost's channel that made no frame
    std::vector<std::string> leftovers; // processes it left that could not be ended

    bool crashed() const { return ended && !ended->hung; }
    bool hanging() const { return ended && ended->hung; }
};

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
    unsigned jobs = 1;      // child processes at once
    std::size_t repeat = 1; // --repeat: calls of each exercised member on one instance
};

// An exercise: each holder's outcomes, and what the members did to the host,
// gathered from the processes they ran in.
struct ExerciseRun {
    std::vector<HolderExercise> holders;
    std::map<std::string, int> lookups;     // look-ups the members made
    std::vector<ReferenceCount> unreleased; // references the members left unreleased
    std::vector<MisuseSeen> misuse;         // host misuse seen during the calls
    // The background tasks a member registered and left registered, each
    // as a sentence naming the member.
    std::vector<std::string> tasksLeft;
    // Names pluginObjectType was asked for by the members and knew no class
    // by, each once, in the order first asked.
    std::vector<std::string> unknownTypes;
    std::size_t crashed = 0;        // members whose process crashed
    std::size_t hanging = 0;        // members stopped at the time limit
    std::size_t escaped = 0;        // members that let an exception into the host
    std::size_t wroteOnChannel = 0; // members that wrote on zqvhost's channel
    std::size_t leaking = 0;        // members that leak their own memory (--repeat)
};

// Appends each of `items` that `to` does not hold yet, in order.
template <typename T> void appendNew(std::vector<T>& to, const std::vector<T>& items) {
    for (const T& item : items) {
        if (std::find(to.begin(), to.end(), item) == to.end()) {
            to.push_back(item);
        }
    }
}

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
                                            std::string& error,
                                            EntryResolver resolver = &SubstituteHost::resolve);

// In a child: ends the process on a crash, loads the library and starts it
// on a fresh host as start-up's child did; null when it cannot be loaded.
std::unique_ptr<PluginLibrary> startWorkerLibrary(const RunSetup& setup);

// A child's part: loads and starts the library, then exercises the members
// from `from` on, writing to `channel`. Returns the exit status.
int runExerciseWorker(const RunSetup& setup, std::size_t from, Channel channel);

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
