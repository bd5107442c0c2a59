#include "tools/zqvhost/run/child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

namespace {

// Whether every process this child's work starts stays its descendant, so
// that one with no child process started none (Linux's child subreaper).
bool descendantsStay = false;

// Whether this process is a helper of runSideBySide: every process left
// below it once an item's supervisor has ended is that item's.
bool inHelper = false;

// Where a child's channel goes: far above the descriptors a plug-in opens,
// closes or redirects.
constexpr int kChannelFloor = 512;

// How much longer than its child's limit a supervisor may be silent before
// the process that started it takes it for stopped.
constexpr double kSupervisorAllowance = 10.0;

// Whether the child has ended, leaving it to be reaped.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// A descriptor that becomes readable when the child ends, or -1 where the
// system has none (then the wait polls).
int endOf(pid_t child) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    static_cast<void>(child);
    return -1;
#endif
}

// The text of /proc/PID/stat, empty once the process is gone.
std::string statOf(const char* pid) {
    char text[1024];
    ssize_t count = -1;
    if (const int file = open(("/proc/" + std::string(pid) + "/stat").c_str(), O_RDONLY);
        file >= 0) {
        count = read(file, text, sizeof text - 1);
        close(file);
    }
    return count > 0 ? std::string(text, static_cast<std::size_t>(count)) : std::string();
}

struct ProcessEntry {
    long pid = 0;
    long parent = 0;
    long group = 0;
    char state = 0;
    std::string name;
};

std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> out;
    DIR* all = opendir("/proc");
    if (all == nullptr) {
        return out;
    }
    while (const dirent* entry = readdir(all)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) {
            continue;
        }
        // "PID (NAME) STATE PPID PGRP ...": NAME may hold anything but ends
        // at the last parenthesis.
        const std::string stat = statOf(entry->d_name);
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        ProcessEntry each;
        each.pid = pid;
        if (open == std::string::npos || close == std::string::npos || close < open ||
            std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &each.state, &each.parent,
                        &each.group) != 3) {
            continue;
        }
        each.name = stat.substr(open + 1, close - open - 1);
        out.push_back(std::move(each));
    }
    closedir(all);
    return out;
}

// Ends every descendant of this process (and with `group`, every other
// process of its group), looking again until none is left alive, and reaps
// them. Returns those that could not be ended: "pid 12 (sleep)".
std::vector<std::string> endDescendants(bool group) {
    const pid_t self = getpid();
    siginfo_t info{};
    if (!group && waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) {
        return {}; // no child, so no descendant
    }
    std::vector<std::string> refused;
    for (int round = 0; round < 50; ++round) {
        const std::vector<ProcessEntry> all = processes();
        std::vector<long> below{self};
        for (bool grew = true; grew;) {
            grew = false;
            for (const ProcessEntry& each : all) {
                if (std::find(below.begin(), below.end(), each.pid) == below.end() &&
                    (std::find(below.begin(), below.end(), each.parent) != below.end() ||
                     (group && each.group == self))) {
                    below.push_back(each.pid);
                    grew = true;
                }
            }
        }
        refused.clear();
        bool found = false;
        for (const ProcessEntry& each : all) {
            if (each.pid == self || each.state == 'Z' || each.state == 'X' ||
                std::find(below.begin(), below.end(), each.pid) == below.end()) {
                continue;
            }
            found = true;
            if (kill(static_cast<pid_t>(each.pid), SIGKILL) != 0 && errno == EPERM) {
                refused.push_back("pid " + std::to_string(each.pid) + " (" + each.name + ")");
            }
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (!found) {
            return {};
        }
        pauseMilliseconds(std::min(round + 1, 20));
    }
    return refused;
}

// Ends every other process that holds the pipe whose read end `end` is,
// while one does. Returns those that could not be ended.
std::vector<std::string> endHoldersOf(int end) {
    struct stat pipe {};
    if (fstat(end, &pipe) != 0) {
        return {};
    }
    const std::string link = "pipe:[" + std::to_string(pipe.st_ino) + "]";
    const auto held = [&] {
        pollfd ready{end, POLLIN, 0};
        return poll(&ready, 1, 0) >= 0 && (ready.revents & POLLHUP) == 0;
    };
    std::vector<std::string> refused;
    for (int round = 0; round < 50 && held(); ++round) {
        refused.clear();
        for (const ProcessEntry& each : processes()) {
            if (each.pid == getpid() || each.state == 'Z' || each.state == 'X') {
                continue;
            }
            const std::string folder = "/proc/" + std::to_string(each.pid) + "/fd";
            DIR* descriptors = opendir(folder.c_str());
            if (descriptors == nullptr) {
                continue;
            }
            bool holds = false;
            while (const dirent* entry = readdir(descriptors)) {
                char target[64];
                const ssize_t length =
                    readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
                holds = holds || (length > 0 &&
                                  std::string(target, static_cast<std::size_t>(length)) == link);
            }
            closedir(descriptors);
            if (holds && kill(static_cast<pid_t>(each.pid), SIGKILL) != 0 && errno == EPERM) {
                refused.push_back("pid " + std::to_string(each.pid) + " (" + each.name + ")");
            }
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        pauseMilliseconds(std::min(round + 1, 20));
    }
    return held() ? refused : std::vector<std::string>{};
}

// Standard input, output and error on /dev/null.
void quietStandardStreams() {
    if (const int quiet = open("/dev/null", O_RDWR); quiet >= 0) {
        for (const int each : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (quiet != each) {
                dup2(quiet, each);
            }
        }
        if (quiet > STDERR_FILENO) {
            close(quiet);
        }
    }
}

// Closes every descriptor above standard error but `kept`.
void closeDescriptorsBut(int kept) {
    const auto closeFrom = [](unsigned first, unsigned last) {
        if (first > last) {
            return;
        }
        if (close_range(first, last, 0) != 0) {
            for (unsigned each = first; each <= std::min(last, 65535u); ++each) {
                close(static_cast<int>(each));
            }
        }
    };
    const auto own = static_cast<unsigned>(kept);
    closeFrom(STDERR_FILENO + 1, own - 1);
    closeFrom(own + 1, ~0u);
}

// Records between processes of zqvhost's own: the decimal length, a newline
// and the JSON's CBOR bytes, which carry a plug-in's texts as they are,
// UTF-8 or not.
bool sendRecord(int to, const nlohmann::json& record) {
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(record);
    const std::string message =
        std::to_string(bytes.size()) + "\n" + std::string(bytes.begin(), bytes.end());
    for (std::size_t done = 0; done < message.size();) {
        const ssize_t wrote = write(to, message.data() + done, message.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Bytes of records in, each whole record out.
void takeRecords(std::string& pending, const std::function<void(const nlohmann::json&)>& take) {
    for (;;) {
        const std::size_t newline = pending.find('\n');
        if (newline == std::string::npos) {
            return;
        }
        const auto size = static_cast<std::size_t>(std::strtoull(pending.c_str(), nullptr, 10));
        if (pending.size() < newline + 1 + size) {
            return;
        }
        const nlohmann::json record =
            nlohmann::json::from_cbor(pending.substr(newline + 1, size), true, false);
        pending.erase(0, newline + 1 + size);
        if (record.is_object()) {
            take(record);
        }
    }
}

// Reads what `from` holds now without waiting; false at its end.
bool readAvailable(int from, std::string& into) {
    for (;;) {
        pollfd ready{from, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0) {
            return true;
        }
        char buffer[65536];
        const ssize_t count = read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(count));
    }
}

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double count) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
}

// How a child's wait status reads.
std::string endedHow(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        return "signal " + std::to_string(WTERMSIG(status)) +
               (name != nullptr ? " (" + std::string(name) + ")" : std::string());
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return {};
}

// The child: a process group of its own, nothing of its parents' but the
// channel, then the work. It never returns into the caller's code, whatever
// the work throws.
[[noreturn]] void runChild(const ChildWork& work, std::size_t from, int channelEnd) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    descendantsStay = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    inHelper = false;
    int channel = fcntl(channelEnd, F_DUPFD_CLOEXEC, kChannelFloor);
    if (channel >= 0) {
        close(channelEnd);
    } else {
        channel = channelEnd;
    }
    quietStandardStreams();
    closeDescriptorsBut(channel);
    int status = 0;
    stopBeforeItem(work.until);
    writesTo(channel);
    try {
        work.inChild(from, channel);
    } catch (...) {
        status = 70;
    }
    _exit(status);
}

// The supervisor: starts the child, passes on each message it writes as
// {"message": ...}, stops it when a message is overdue, ends whatever it left
// and says how it ended as {"end": ...}. Runs no plug-in code.
[[noreturn]] void supervise(const ChildWork& work, std::size_t from, double timeoutSeconds,
                            int report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    closeDescriptorsBut(report);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        sendRecord(report,
                   {{"end", {{"crashed", "no pipe: " + std::string(std::strerror(errno))}}}});
        _exit(0);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        close(report);
        runChild(work, from, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        sendRecord(
            report,
            {{"end", {{"crashed", "no child process: " + std::string(std::strerror(errno))}}}});
        _exit(0);
    }
    setpgid(child, child);
    sendRecord(report, {{"child", child}});
    const int ended = endOf(child);
    Clock::time_point deadline = Clock::now() + seconds(timeoutSeconds + kStartAllowance);
    bool hung = false;
    bool open = true;
    bool closedEarly = false;
    MessageReader reader(child);
    const auto pass = [&](const nlohmann::json& message) {
        sendRecord(report, {{"message", message}});
    };
    const auto feed = [&](const std::string& bytes) {
        if (reader.feed(bytes.data(), bytes.size(), pass) != 0) {
            deadline = Clock::now() + seconds(timeoutSeconds);
        }
    };
    // The child's end ends the wait, not its channel's: a process it left
    // behind may hold the channel open.
    while (!hasEnded(child)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            hung = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd ready[2] = {{open ? pipeEnds[0] : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        const int pause = ended >= 0 ? 1000 : 5;
        if (poll(ready, 2, static_cast<int>(std::min<long long>(left.count(), pause))) > 0 &&
            (ready[0].revents & (POLLIN | POLLHUP)) != 0) {
            std::string bytes;
            open = readAvailable(pipeEnds[0], bytes);
            feed(bytes);
            if (!open) {
                // A child closes its channel as it exits; one that goes on
                // without it closed or replaced it, and can be heard no more.
                const Clock::time_point grace = Clock::now() + std::chrono::seconds(5);
                while (!hasEnded(child) && Clock::now() < grace) {
                    pauseMilliseconds(5);
                }
                if (!hasEnded(child)) {
                    closedEarly = true;
                    kill(child, SIGKILL);
                }
            }
        }
    }
    // What else is left of the child's group ends with it; then what it
    // wrote before its end is read.
    kill(-child, SIGKILL);
    if (open) {
        std::string bytes;
        readAvailable(pipeEnds[0], bytes);
        feed(bytes);
    }
    reader.finish(pass);
    if (ended >= 0) {
        close(ended);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::vector<std::string> leftovers = endDescendants(false);
    // Where the system keeps no sub-reaper (an emulator may not), a process
    // that left the child's session is found by the channel it still holds.
    for (std::string& each : endHoldersOf(pipeEnds[0])) {
        leftovers.push_back(std::move(each));
    }
    close(pipeEnds[0]);
    nlohmann::json end = {{"hung", hung}, {"leftovers", leftovers}};
    end["crashed"] = hung          ? std::string()
                     : closedEarly ? std::string(kChannelClosed)
                                   : endedHow(status);
    sendRecord(report, {{"end", end}});
    _exit(0);
}

} // namespace

ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const nlohmann::json&)>& onMessage) {
    channelToken(); // made before the supervisor and the child are forked
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {"no pipe: " + std::string(std::strerror(errno))};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t supervisor = fork();
    if (supervisor == 0) {
        close(pipeEnds[0]);
        supervise(work, from, timeoutSeconds, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    if (supervisor < 0) {
        close(pipeEnds[0]);
        return {"no child process: " + std::string(std::strerror(errno))};
    }
    const int ended = endOf(supervisor);
    Clock::time_point deadline =
        Clock::now() + seconds(timeoutSeconds + kStartAllowance + kSupervisorAllowance);
    pid_t child = -1;
    std::optional<nlohmann::json> end;
    std::string pending;
    const auto take = [&](const nlohmann::json& record) {
        if (record.contains("child")) {
            child = record["child"].get<pid_t>();
        } else if (record.contains("message")) {
            deadline = Clock::now() + seconds(timeoutSeconds + kSupervisorAllowance);
            onMessage(record["message"]);
        } else if (record.contains("end")) {
            end = record["end"];
        }
    };
    bool open = true;
    bool stopped = false;
    while (!hasEnded(supervisor)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            stopped = true; // the plug-in stopped it: its item hangs
            kill(supervisor, SIGKILL);
            break;
        }
        pollfd ready[2] = {{open ? pipeEnds[0] : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        const int pause = ended >= 0 ? 1000 : 5;
        if (poll(ready, 2, static_cast<int>(std::min<long long>(left.count(), pause))) > 0 &&
            (ready[0].revents & (POLLIN | POLLHUP)) != 0) {
            open = readAvailable(pipeEnds[0], pending);
            takeRecords(pending, take);
        }
    }
    if (open) {
        readAvailable(pipeEnds[0], pending);
        takeRecords(pending, take);
    }
    close(pipeEnds[0]);
    if (ended >= 0) {
        close(ended);
    }
    while (waitpid(supervisor, nullptr, 0) < 0 && errno == EINTR) {
    }
    ChildEnd result;
    if (!end) {
        // The supervisor went before its child's end: the child (or a process
        // it started) ended it. Its group and whatever else it left below
        // this process end now.
        if (child > 0) {
            kill(-child, SIGKILL);
        }
        result.crashed = stopped ? std::string() : std::string(kEndedHostProcess);
        result.hung = stopped;
    } else {
        result.crashed = end->value("crashed", "");
        result.hung = end->value("hung", false);
        result.leftovers = end->value("leftovers", std::vector<std::string>());
    }
    if (inHelper) {
        for (std::string& each : endDescendants(false)) {
            result.leftovers.push_back(std::move(each));
        }
    }
    return result;
}

long long currentProcessId() {
    return getpid();
}

void writeFrame(Channel channel, const std::string& frame) {
    // One write: a pipe keeps a write of up to PIPE_BUF bytes whole.
    while (write(static_cast<int>(channel), frame.data(), frame.size()) < 0 && errno == EINTR) {
    }
}

void pauseMilliseconds(int milliseconds) {
    poll(nullptr, 0, milliseconds);
}

unsigned processorCount() {
    return std::max(std::thread::hardware_concurrency(), 1U);
}

namespace {

// Runs `parts` in up to `jobs` helper processes, handing each value that
// comes back whole to `take`; returns the parts whose value did not come.
std::vector<std::size_t>
runInHelpers(const std::vector<std::size_t>& parts, unsigned jobs,
             const std::function<nlohmann::json(std::size_t part)>& run,
             const std::function<void(std::size_t part, const nlohmann::json&)>& take) {
    const std::size_t helpers = std::min<std::size_t>(std::max(jobs, 1U), parts.size());
    // Helper h runs the parts at h, h + helpers, ... of `parts`.
    struct Helper {
        pid_t pid = -1;
        int from = -1;
        int ended = -1;
        std::string pending;
    };
    std::vector<Helper> running(helpers);
    std::vector<bool> taken(parts.size(), false);
    channelToken(); // one token for every helper's children
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t h = 0; h < helpers; ++h) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            inHelper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
            closeDescriptorsBut(ends[1]);
            int status = 0;
            try {
                for (std::size_t at = h; at < parts.size(); at += helpers) {
                    if (!sendRecord(ends[1], {{"at", at}, {"value", run(parts[at])}})) {
                        status = 1;
                        break;
                    }
                }
            } catch (...) {
                status = 70;
            }
            _exit(status);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            continue;
        }
        running[h] = {pid, ends[0], endOf(pid), {}};
    }
    const auto takeOf = [&](const nlohmann::json& record) {
        const std::size_t at = record.value("at", parts.size());
        if (at < parts.size() && !taken[at]) {
            taken[at] = true;
            take(parts[at], record["value"]);
        }
    };
    // A helper's end ends the wait for it, not its pipe's.
    for (;;) {
        std::vector<pollfd> ready;
        for (Helper& helper : running) {
            if (helper.pid > 0) {
                ready.push_back({helper.from, POLLIN, 0});
                ready.push_back({helper.ended, POLLIN, 0});
            }
        }
        if (ready.empty()) {
            break;
        }
        if (poll(ready.data(), ready.size(), 1000) < 0 && errno != EINTR) {
            break;
        }
        for (Helper& helper : running) {
            if (helper.pid <= 0) {
                continue;
            }
            const bool open = helper.from >= 0 && readAvailable(helper.from, helper.pending);
            takeRecords(helper.pending, takeOf);
            if (hasEnded(helper.pid) || !open) {
                if (helper.from >= 0) {
                    readAvailable(helper.from, helper.pending);
                    takeRecords(helper.pending, takeOf);
                    close(helper.from);
                }
                if (helper.ended >= 0) {
                    close(helper.ended);
                }
                while (waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                helper.pid = -1;
            }
        }
    }
    std::vector<std::size_t> missing;
    for (std::size_t at = 0; at < parts.size(); ++at) {
        if (!taken[at]) {
            missing.push_back(parts[at]);
        }
    }
    return missing;
}

} // namespace

void runSideBySide(std::size_t parts, unsigned jobs,
                   const std::function<nlohmann::json(std::size_t part)>& run,
                   const std::function<void(std::size_t part, const nlohmann::json&)>& take) {
    // Parts always run in helpers, never here: what their items leave behind
    // comes to a helper, whose every other process is then theirs. A part
    // whose helper ended before handing its value over runs once more in a
    // helper of its own, then here as the last way.
    std::vector<std::size_t> all(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        all[part] = part;
    }
    std::vector<std::size_t> missing = runInHelpers(all, jobs, run, take);
    if (!missing.empty()) {
        missing = runInHelpers(missing, jobs, run, take);
    }
    for (const std::size_t part : missing) {
        take(part, run(part));
    }
}

std::size_t threadCount() {
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

void endOtherProcessesOfGroup() {
    if (getpgrp() != getpid()) {
        return; // not a child zqvhost started
    }
    // Every descendant, those that left the group too (they stay below this
    // process, a sub-reaper, and none but they can have joined its group).
    siginfo_t info{};
    if (descendantsStay && waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno == ECHILD) {
        return; // it started no process
    }
    endDescendants(true);
}

Channel channelNamed(const std::string& text) {
    return static_cast<Channel>(std::strtoll(text.c_str(), nullptr, 10));
}

bool childRunsCommand() {
    return false;
}

void receiveChannelToken() {}

void keepLoaded(std::unique_ptr<PluginLibrary> library) {
    // Unloaded only when the process exits normally: a forked child ends with _exit, which runs no
    // destructor.
    static std::vector<std::unique_ptr<PluginLibrary>> kept;
    kept.push_back(std::move(library));
}

void endWorkerProcess(int status) {
    _exit(status);
}

int superviseWorker(const std::vector<std::string>&, double, Channel) {
    return 2; // children are forked here, each with its supervisor
}

void endProcessOnCrash() {}

} // namespace zqvhost
