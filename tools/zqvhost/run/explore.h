// Exploration: for each class, control and module, seeded sequences of calls
// on one instance (made as the IDE makes one, a control opened), drawn from
// its setters, methods, getters and shared members with values of every kind
// (explore_values.h), then the instance ended. Each sequence runs on a fresh
// load in a child process, each call of it an item of its own with its time
// limit, judged as the exercise judges a call (a crash, a hang, an exception
// let into the host, host misuse) and, once the instance is ended, by the
// reference audit. A failing sequence is shrunk (calls dropped, values made
// simpler) to the shortest that fails the same way, and written as Xojo code
// with the string that replays it: "SEED:HOLDER/CALL;CALL", a call being the
// member's number among its holder's members and its values, "3(s2,-1)".
#pragma once

#include "tools/zqvhost/run/exercise.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

// The worker job of a batch of sequences: "explore:FILE".
inline constexpr const char* kExploreJob = "explore:";

// The default of --explore-length.
inline constexpr std::size_t kDefaultExploreLength = 20;

struct ExploreRequest {
    std::size_t sequences = 0;                  // a holder (--explore N)
    std::size_t length = kDefaultExploreLength; // calls at most (--explore-length)
    std::uint64_t seed = 0;
    bool seedPicked = false;           // no --seed: zqvhost picked it
    std::optional<std::string> replay; // --replay SEED:SEQUENCE
};

// A holder as the exploration saw it.
struct ExploreHolder {
    HolderKind kind = HolderKind::Class;
    std::string name;
    std::size_t sequences = 0; // run
    std::size_t members = 0;   // drawn from
    // Members no sequence calls, each "label (why)".
    std::vector<std::string> leftOut;
    std::string skipped = {}; // why no sequence ran on it (a control without a display)
};

// One step of a sequence as Xojo code, and what it did.
struct ExploreLine {
    std::string code;    // "s = e.GetLine(0)", empty for a step with no code
    std::string outcome; // "-> string \"a\"", the failure on the failing step
};

// A way of failing found, with its shortest sequence.
struct ExploreFailure {
    HolderKind kind = HolderKind::Class;
    std::string holder;
    std::string failure;            // "crashed", "hanging", "exception", "misuse", "leak"
    std::string member;             // the member it failed on, as listed
    std::string text;               // "crashed (signal 11 (Segmentation fault))"
    std::size_t sequences = 0;      // sequences that failed this way
    std::size_t first = 0;          // the first of them (0-based, of its holder)
    std::size_t firstCalls = 0;     // that one's calls
    std::vector<ExploreLine> lines; // the shrunk sequence
    std::size_t calls = 0;          // the shrunk sequence's calls
    std::string replay;             // "SEED:HOLDER/..."
};

struct ExploreRun {
    bool ran = false;
    std::uint64_t seed = 0;
    bool seedPicked = false;
    std::size_t length = kDefaultExploreLength;
    std::size_t perHolder = 0;
    std::vector<ExploreHolder> holders;
    std::size_t sequencesRun = 0; // sequences first drawn, shrinking aside
    std::size_t shrinkRuns = 0;   // sequences run while shrinking
    std::vector<ExploreFailure> failures;
    // A replay: its holder, its lines, and its failure (none when it
    // passed).
    bool replayed = false;
    std::string replayHolder;
    std::vector<ExploreLine> replayLines;
    std::optional<ExploreFailure> replayFailure;
};

// Explores the members of `hosted` as `request` asks.
ExploreRun exploreMembers(const HostedMembers& hosted, const RunSetup& setup,
                          const ExploreRequest& request);

// Replays the one sequence of `request.replay`; a fault of the string is
// put in `fault`.
ExploreRun replaySequence(const HostedMembers& hosted, const RunSetup& setup,
                          const std::string& replay, std::string& fault);

// Whether `text` is a replay string's form (SEED:HOLDER/...), before the
// library is known.
bool replayForm(const std::string& text);

// A worker's part: the sequences in `file` (one a line), run from item
// `from` on. Returns the exit status.
int runExploreWorker(const RunSetup& setup, const std::string& file, std::size_t from,
                     Channel channel);

} // namespace zqvhost
