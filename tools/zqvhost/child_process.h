// Runs work in a child process, so that work which crashes or hangs ends only
// the child: start-up, each exercised member and each fault case run this way.
// The child writes one JSON object a line: when an item begins (its time limit
// starts), when its own call begins, each entry point looked up, and the
// item's result. A child that crashes or passes its time limit is stopped, the
// item it was running is reported so, and a new child goes on after it.
#pragma once

#include "host/substitute_host.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zqvhost {

// The default of --case-timeout, in seconds.
inline constexpr double kDefaultCaseTimeout = 10.0;
// Starting a child process is no case: its first line may take this many
// seconds longer (a worker under Wine, on a busy machine).
inline constexpr double kStartAllowance = 30.0;

struct ChildWork {
    // POSIX: runs in a forked child, writing to `out`.
    std::function<void(std::size_t from, std::FILE* out)> inChild;
    // Windows: a command line to start, with `from` appended; it writes
    // to its standard output.
    std::vector<std::string> command;
};

// How a child process ended.
struct ChildEnd {
    std::string crashed; // not normally: "signal 11 (...)", "exception 0xC0000005"
    bool hung = false;   // stopped when a line was overdue
};

// Runs the work from `from` on, passing each line the child writes to
// `onLine`. A child that writes no line for `timeoutSeconds` (its first line:
// kStartAllowance longer) is stopped.
ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const std::string&)>& onLine);

// Whether runInChild starts `command` (else it forks and runs `inChild`).
bool childRunsCommand();

// "stopped after 10 s"
std::string stoppedAfter(double seconds);

// What became of one item run contained.
struct ContainedResult {
    nlohmann::json result;             // the item's result, null when it has none
    std::string crashed;               // how its process ended, or empty
    bool hung = false;                 // stopped after the time limit
    std::string escaped;               // an exception its work let out, as the work tells
    std::vector<std::string> askedFor; // entry points its call looked up, each once

    bool ended() const { return !crashed.empty() || hung || !escaped.empty(); }
    // "crashed (signal 11 (Segmentation fault))", "hanging (stopped after 10 s)",
    // "let an exception into the host: what"
    std::string endText(double timeoutSeconds) const;
};

// Runs items 0 to count-1 of the work in child processes, each within the
// time limit.
std::vector<ContainedResult> runContained(const ChildWork& work, std::size_t count,
                                          double timeoutSeconds);

// The child's side of runContained, writing to the parent.
class ContainedWriter {
  public:
    explicit ContainedWriter(std::FILE* out) : out_(out) {}
    // Item `item` begins: its time limit starts.
    void begin(std::size_t item);
    // The item's own call begins: the look-ups from now on are its own.
    void call(std::size_t item);
    void lookup(const std::string& name);
    void result(std::size_t item, nlohmann::json result);
    // A look-up hook for HostConfig that writes here.
    std::function<void(const std::string&)> lookupHook();

  private:
    void write(const nlohmann::json& line);
    std::FILE* out_;
};

// "REALGetRBVersion, RegisterPluginVersion (left out)": the entry points
// asked for, each marked when `host` left it out or does not offer it;
// "nothing" for none.
std::string askedForText(const std::vector<std::string>& names, const HostConfig& host);

// In a worker process: a stream on the real standard output for the results;
// whatever else writes to standard output from then on (the library) goes
// nowhere.
std::FILE* takeStandardOutput();

// In a worker process: a crash ends the process at once with its code,
// without a debugger or a dialog.
void endProcessOnCrash();

} // namespace zqvhost
