// Runs work in a child process, so that work which crashes or hangs ends only
// the child: start-up, each exercised member and each fault case run this way.
// The child writes one message (a JSON object) each time an item begins (its
// time limit starts), its own call begins, an entry point is looked up, its
// call returns, and for the item's result. It writes them on a channel of its
// own (a descriptor moved out of the plug-in's way, or a handle named on the
// worker's command line), never on standard output or error. Each frame
// carries the run's random token, the writer's process id, its length and a
// checksum: messages of any process but the child are dropped, and bytes that
// make no whole frame are the plug-in's, reported on the item that wrote
// them. A child that crashes or passes its time limit is stopped, the item it
// was running is reported so, and a new child goes on after it.
//
// On POSIX a supervisor process stands between the process that reports and
// each child: the child is the supervisor's, holds no descriptor but its
// channel (standard input, output and error go to /dev/null), and runs in a
// process group of its own; a plug-in that ends its parent ends only the
// supervisor, and its item is reported as one that "ended its host process".
// The supervisor is a sub-reaper, so every process the child started, in its
// group or not, is ended with the child's item. Under Windows each worker
// and every process it starts are one job, ended with it. Nobody waits for a
// channel to close: only for a process's end.
#pragma once

#include "host/platform_support.h"
#include "host/substitute_host.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zqvhost {

// The default of --case-timeout, in seconds.
inline constexpr double kDefaultCaseTimeout = 10.0;
// Starting a child process is no case: its first line may take this many
// seconds longer (a worker under Wine, on a busy machine).
inline constexpr double kStartAllowance = 30.0;

// The default of --settle, in milliseconds.
inline constexpr int kDefaultSettle = 500;

// No end but the last item.
inline constexpr std::size_t kAllItems = static_cast<std::size_t>(-1);

// The descriptor (POSIX) or handle (Windows) a child writes its messages to.
using Channel = std::intptr_t;

struct ChildWork {
    // POSIX: runs in a forked child, writing to `channel`.
    std::function<void(std::size_t from, Channel channel)> inChild;
    // Windows: a command line to start, with "--from N --channel HANDLE"
    // appended; it writes to that handle.
    std::vector<std::string> command;
    // The child ends, as one that is done, when item `until` would begin
    // (POSIX: set in the fork; Windows: "--until N" appended).
    std::size_t until = kAllItems;
};

// How a child's end reads where it is zqvhost's own finding, not a signal
// or an exit status.
inline constexpr const char* kEndedHostProcess = "ended its host process";
inline constexpr const char* kChannelClosed = "closed or replaced zqvhost's channel";
inline constexpr const char* kWroteOnChannel = "the plug-in wrote on zqvhost's channel";

// What a child does besides calling the plug-in's members: the system's
// loader maps the library and runs its static constructors, and (start-up's
// child alone, once it has its result) unloads it, running its static
// destructors. A crash there is charged to that, never to a member.
inline constexpr const char* kLoadingPhase = "loading the library";
inline constexpr const char* kUnloadingPhase = "unloading the library";

// How a child process ended.
struct ChildEnd {
    std::string crashed; // not normally: "signal 11 (...)", "exception 0xC0000005"
    bool hung = false;   // stopped when a line was overdue
    // Processes it left that could not be ended: "pid 12 (sleep)".
    std::vector<std::string> leftovers = {};
};

// Runs the work from `from` on, passing each message the child writes to
// `onMessage`. A child that writes no message for `timeoutSeconds` (its first
// one: kStartAllowance longer) is stopped.
ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const nlohmann::json&)>& onMessage);

// Whether runInChild starts `command` (else it forks and runs `inChild`).
bool childRunsCommand();

// "stopped after 10 s"
std::string stoppedAfter(double seconds);

// One argument of a Windows command line, quoted so that the C runtime's
// split gives it back whole: quotes escaped, and the backslashes before a
// quote or the closing quote doubled.
std::string quoteArgument(const std::string& argument);

// What became of one item run contained.
struct ContainedResult {
    nlohmann::json result;             // the item's result, null when it has none
    std::string crashed;               // how its process ended, or empty
    bool hung = false;                 // stopped after the time limit
    bool afterReturn = false;          // crashed once its call had returned
    std::string escaped;               // an exception its work let out, as the work tells
    std::vector<std::string> askedFor; // entry points its call looked up, each once
    // Where its process was when it ended, when that was no call of the
    // plug-in's: kLoadingPhase.
    std::string phase;
    // How the process ended once the item was done, while it unloaded the
    // library (kUnloadingPhase), or empty.
    std::string unloadCrashed;
    bool wroteOnChannel = false;        // bytes on the channel that make no frame
    std::vector<std::string> leftovers; // processes left that could not be ended

    bool ended() const { return !crashed.empty() || hung || !escaped.empty(); }
    // "crashed (signal 11 (Segmentation fault))", "hanging (stopped after 10 s)",
    // "let an exception into the host: what"
    std::string endText(double timeoutSeconds) const;
};

// "crashed (signal 11 (Segmentation fault))", or for a crash once the call had
// returned "crashed after it returned (signal 11 (Segmentation fault); a
// thread it started?)".
std::string crashedText(const std::string& how, bool afterReturn);

// Runs items 0 to count-1 of the work in child processes, each within the
// time limit.
std::vector<ContainedResult> runContained(const ChildWork& work, std::size_t count,
                                          double timeoutSeconds);

// Runs items 0 to count-1 as runContained does, in parts that begin at each
// of `starts` (ascending, the first 0) on a child of their own, up to `jobs`
// parts at once. Since each part begins in a fresh child whatever `jobs`
// is, the results are the same for any number of jobs.
std::vector<ContainedResult> runContainedInParts(const ChildWork& work,
                                                 const std::vector<std::size_t>& starts,
                                                 std::size_t count, double timeoutSeconds,
                                                 unsigned jobs);

// In a child: the process ends, as one that is done, when the item `until`
// would begin.
void stopBeforeItem(std::size_t until);

// In a forked child: the channel it writes to.
void writesTo(Channel channel);

// In a child: the settle time its writer was given (kDefaultSettle before
// it has one).
int childSettleMilliseconds();

// In a child (POSIX) of runContained, before its first item's own call:
// ends the child, asking its parent to start it again from the item it is
// on, which the parent does once. Returns, doing nothing, in a child that
// was started again already or that no parent would start again.
void startAgain();

// The child's side of runContained, writing to the parent.
class ContainedWriter {
  public:
    // `settleMilliseconds`: how long returned() waits at most for the
    // threads a call started.
    explicit ContainedWriter(Channel channel, int settleMilliseconds = kDefaultSettle);
    // Item `item` begins: its time limit starts.
    void begin(std::size_t item);
    // The item's own call begins: the look-ups from now on are its own.
    void call(std::size_t item);
    void lookup(const std::string& name);
    // The item's own call returned, with `threadsBefore` threads in this
    // process before it: a crash from now on is one after it returned. Waits
    // while a thread the call started is alive, up to the settle time, then
    // ends every other process of the child's group. Returns the diagnostic
    // lines written during the wait.
    std::vector<std::string> returned(std::size_t item, std::size_t threadsBefore);
    void result(std::size_t item, nlohmann::json result);
    // A look-up hook for HostConfig that writes here.
    std::function<void(const std::string&)> lookupHook();
    // The child is `phase` (kLoadingPhase, kUnloadingPhase), or back at the
    // item's own work for an empty one.
    void phase(const std::string& phase);
    // Any message of zqvhost's own, as a supervisor passes one on.
    void send(const nlohmann::json& message) { write(message); }

  private:
    friend void startAgain();
    void write(const nlohmann::json& message);
    Channel channel_;
    int settle_;
};

// The parent's side of the channel: bytes as read in, the messages of the
// process `pid` out; those of any other process are dropped. Bytes that make
// no whole, valid frame (no token, a wrong length or checksum, longer than a
// frame may be) come out as the message {"stray": true}, once for each run
// of them, and never change a message.
class MessageReader {
  public:
    explicit MessageReader(long long pid) : pid_(pid) {}
    // Returns how many messages of the child the bytes completed.
    std::size_t feed(const char* bytes, std::size_t count,
                     const std::function<void(const nlohmann::json&)>& onMessage);
    // The channel's end: bytes left over are stray.
    void finish(const std::function<void(const nlohmann::json&)>& onMessage);

  private:
    void stray(const std::function<void(const nlohmann::json&)>& onMessage);
    long long pid_;
    std::string pending_;   // bytes of a frame not yet complete
    std::string message_;   // frames of the child's message so far
    bool skipping_ = false; // within a line too long to be a frame
};

// The run's token, which every frame carries: random, made once in the
// process that starts the children. A worker started from the command line
// is told it on its standard input before it loads anything.
const std::string& channelToken();
void setChannelToken(const std::string& token);

// The platform's side of a message: this process's id, and one write of at
// most kFrameBytes bytes to the channel, which no other writer's write splits.
long long currentProcessId();
void writeFrame(Channel channel, const std::string& frame);
inline constexpr std::size_t kFrameBytes = 4000;

void pauseMilliseconds(int milliseconds);

// The processors this process may run on, at least 1.
unsigned processorCount();

// Runs parts 0 to parts-1 with `run`, up to `jobs` at once, and hands each
// part's value to `take` in this process (from any of its threads, each part
// once). POSIX: in helper processes forked while this one has one thread, so
// that each forks its children as a process of one thread does; Windows: on
// threads of this process.
void runSideBySide(std::size_t parts, unsigned jobs,
                   const std::function<nlohmann::json(std::size_t part)>& run,
                   const std::function<void(std::size_t part, const nlohmann::json&)>& take);

// The threads of this process now.
std::size_t threadCount();

// In a contained child: ends every process of its group (its job) but
// itself. Does nothing in a process that zqvhost did not start so.
void endOtherProcessesOfGroup();

// "REALGetRBVersion, RegisterPluginVersion (left out)": the entry points
// asked for, each marked when `host` left it out or does not offer it;
// "nothing" for none.
std::string askedForText(const std::vector<std::string>& names, const HostConfig& host);

// In a child: keeps `library` loaded until the process ends, as the IDE
// keeps a plug-in loaded; its code stays mapped under the threads it left,
// and its static destructors never run under a later item.
void keepLoaded(std::unique_ptr<PluginLibrary> library);

// Ends a worker process with `status`, unloading nothing (Windows: without
// the libraries' detach notifications, which would run a plug-in's static
// destructors).
[[noreturn]] void endWorkerProcess(int status);

// The channel named on a worker's command line.
Channel channelNamed(const std::string& text);

// In a worker process, before anything else: the run's token, from the
// process that started it (Windows: on standard input; POSIX: nothing to do,
// a forked child has it).
void receiveChannelToken();

// Windows: the supervisor's side, in a process started with --supervise.
// Starts the worker `arguments` describe (this program's command line
// without --supervise and --channel), passes each of its messages on to
// `channel`, and says how it ended. Returns the exit status.
int superviseWorker(const std::vector<std::string>& arguments, double timeoutSeconds,
                    Channel channel);

// In a worker process: a crash ends the process at once with its code,
// without a debugger or a dialog.
void endProcessOnCrash();

} // namespace zqvhost
