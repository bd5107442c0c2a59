/*
 * Writes an exploration, or the replay of one sequence, as text and as JSON, and builds the
 * command that repeats a failure. Both outputs first ask whether the run was a replay and return
 * early if so, since a replay has one sequence and no list of holders. They take code lines and
 * commands from exploreCodeLines() and replayCommand(), so the two reports agree on them.
 */
#include "tools/zqvhost/report/explore_report.h"

#include "tools/zqvhost/read/members.h"

namespace zqvhost {

namespace {

// A word as a POSIX shell reads it back: in single quotes unless it is
// plain.
std::string shellWord(const std::string& word) {
    // An empty word needs its quotes as well: without them the shell would drop the argument and
    // the next word would take its place.
    if (!word.empty() &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               "_-+=./:,@%") == std::string::npos) {
        return word;
    }
    std::string out = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string failureTitle(const ExploreFailure& failure) {
    return holderTitle(failure.kind, failure.holder) + ", " + failure.member + ": " + failure.text;
}

nlohmann::json failureJson(const RunRequest& options, const ExploreFailure& failure) {
    // The first key is itself data: the name of the holder's kind, with the holder's name as its
    // value. "first" counts from 0 here, while the text report adds 1.
    return {{holderKindName(failure.kind), failure.holder},
            {"failure", failure.failure},
            {"member", failure.member},
            {"text", failure.text},
            {"sequences", failure.sequences},
            {"first", failure.first},
            {"firstCalls", failure.firstCalls},
            {"calls", failure.calls},
            {"sequence", exploreCodeLines(failure.lines)},
            {"replay", failure.replay},
            {"command", replayCommand(options, failure.replay)}};
}

} // namespace

// Writes only the options in which the host differs from ideHost(), so a run on the standard host
// gives a short command. An option that shapes the host must be added here too, or the replay
// would run on another host than the one that failed.
std::string replayCommand(const RunRequest& options, const std::string& replay) {
    std::string command = "zqvhost";
    const HostConfig standard = ideHost();
    if (options.host.version != standard.version) {
        char text[32];
        // "%.10g" drops trailing zeros, so 2019.010 is written as 2019.01.
        std::snprintf(text, sizeof text, "%.10g", options.host.version);
        command += std::string(" --host-version ") + text;
    }
    if (options.host.inRuntime) {
        command += " --runtime";
    }
    if (options.host.systemUse == 0) {
        command += " --no-system-use";
    }
    for (const std::string& name : options.host.missing) {
        command += " --without " + shellWord(name);
    }
    for (const auto& [name, value] : options.environment) {
        // Name and value are quoted as one word, so a value with spaces stays a single argument: A
        // with "x y" gives 'A=x y'.
        command += " --env " + shellWord(name + "=" + value);
    }
    if (options.gui) {
        command += " --gui";
    }
    return command + " --replay " + shellWord(replay) + " " + shellWord(options.library);
}

std::vector<std::string> exploreCodeLines(const std::vector<ExploreLine>& lines) {
    std::vector<std::string> out;
    for (const ExploreLine& line : lines) {
        // A step without code becomes a comment line of its own. One with both has its outcome
        // after the code, and one without an outcome is the bare code.
        if (line.code.empty()) {
            out.push_back("' " + line.outcome);
        } else {
            out.push_back(line.outcome.empty() ? line.code : line.code + "  ' " + line.outcome);
        }
    }
    return out;
}

std::string exploreText(const RunRequest& options, const ExploreRun& run) {
    std::string out;
    // A replay shows its calls and whether they passed, then returns; the seed, holder and failure
    // lists below belong to an exploration.
    if (run.replayed) {
        out += "\nReplay: seed " + std::to_string(run.seed) + ", " + run.replayHolder + "\n";
        for (const std::string& line : exploreCodeLines(run.replayLines)) {
            out += "  " + line + "\n";
        }
        out += "  Sequence: " +
               (run.replayFailure
                    ? "fails, " + run.replayFailure->member + ": " + run.replayFailure->text
                    : std::string("passes")) +
               "\n";
        return out;
    }
    out += "\nExplore: seed " + std::to_string(run.seed) + ", " +
           counted(run.perHolder, "sequence", "sequences") + " of 1 to " +
           std::to_string(run.length) + " calls on each class, control and module; " +
           counted(run.sequencesRun, "sequence", "sequences") + " run, " +
           counted(run.failures.size(), "way", "ways") + " of failing\n";
    // A seed nobody chose is spelled out as an option, since the same sequences can't be asked for
    // again without it.
    if (run.seedPicked) {
        out += "  the seed was picked for this run: --seed " + std::to_string(run.seed) +
               " repeats it\n";
    }
    for (const ExploreHolder& holder : run.holders) {
        out += "  " + holderTitle(holder.kind, holder.name) + ": ";
        // The reason for skipping comes first, so a skipped holder with no members shows why it
        // was skipped and not "nothing to call".
        out += !holder.skipped.empty() ? "skipped: " + holder.skipped
               : holder.members == 0   ? std::string("nothing to call")
                                       : counted(holder.sequences, "sequence", "sequences") +
                                           " over " + counted(holder.members, "member", "members");
        out += "\n";
        for (const std::string& left : holder.leftOut) {
            out += "    left out: " + left + "\n";
        }
    }
    for (std::size_t i = 0; i < run.failures.size(); ++i) {
        const ExploreFailure& failure = run.failures[i];
        out += "  Failure " + std::to_string(i + 1) + ": " + failureTitle(failure) + "\n";
        // The sequence number is stored from 0 and shown from 1. firstCalls is the length of the
        // sequence that first failed and calls that of the shortest one: "first in sequence 3 (9
        // calls); shortest: 2 calls" comes from first = 2.
        out += "    in " + std::to_string(failure.sequences) + " of " +
               std::to_string(run.perHolder) + " sequences, first in sequence " +
               std::to_string(failure.first + 1) + " (" +
               counted(failure.firstCalls, "call", "calls") +
               "); shortest: " + counted(failure.calls, "call", "calls") + "\n";
        for (const std::string& line : exploreCodeLines(failure.lines)) {
            out += "      " + line + "\n";
        }
        out += "    replay: " + replayCommand(options, failure.replay) + "\n";
    }
    return out;
}

nlohmann::json exploreJson(const RunRequest& options, const ExploreRun& run) {
    if (run.replayed) {
        // A replay's object has other keys than an exploration's. "failed" is there in both
        // outcomes, "failure" only when the sequence failed, so readers should test the first.
        nlohmann::json replay = {{"seed", run.seed},
                                 {"holder", run.replayHolder},
                                 {"sequence", exploreCodeLines(run.replayLines)},
                                 {"failed", run.replayFailure.has_value()}};
        if (run.replayFailure) {
            replay["failure"] = failureJson(options, *run.replayFailure);
        }
        return replay;
    }
    nlohmann::json holders = nlohmann::json::array();
    for (const ExploreHolder& holder : run.holders) {
        holders.push_back({{holderKindName(holder.kind), holder.name},
                           {"sequences", holder.sequences},
                           {"members", holder.members},
                           {"skipped", holder.skipped},
                           {"leftOut", holder.leftOut}});
    }
    nlohmann::json failures = nlohmann::json::array();
    for (const ExploreFailure& failure : run.failures) {
        failures.push_back(failureJson(options, failure));
    }
    // "sequences" is the number asked for on each holder; "sequencesRun" is the total over the
    // run.
    return {
        {"seed", run.seed},           {"seedPicked", run.seedPicked},     {"length", run.length},
        {"sequences", run.perHolder}, {"sequencesRun", run.sequencesRun}, {"holders", holders},
        {"failures", failures}};
}

} // namespace zqvhost
