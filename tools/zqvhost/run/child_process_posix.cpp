#include "tools/zqvhost/run/child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zqvhost {

namespace {

// Whether every process this child's work starts stays its descendant, so
// that one with no child process started none (Linux's child subreaper).
bool descendantsStay = false;

// Where a child's channel goes: far above the descriptors a plug-in opens,
// closes or redirects.
constexpr int kChannelFloor = 512;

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

} // namespace

ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const nlohmann::json&)>& onMessage) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {"no pipe: " + std::string(std::strerror(errno))};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {"no child process: " + std::string(std::strerror(errno))};
    }
    if (child == 0) {
        setpgid(0, 0);
        descendantsStay = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
        close(pipeEnds[0]);
        int channel = fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, kChannelFloor);
        if (channel >= 0) {
            close(pipeEnds[1]);
        } else {
            channel = pipeEnds[1];
        }
        // What the work itself prints does not mix into the parent's report.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            close(quiet);
        }
        // The child never returns into the parent's code, whatever it throws.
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
    setpgid(child, child);
    close(pipeEnds[1]);
    const int ended = endOf(child);
    using Clock = std::chrono::steady_clock;
    const auto limit = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    Clock::time_point deadline = Clock::now() + limit(timeoutSeconds + kStartAllowance);
    bool hung = false;
    bool open = true;
    MessageReader reader(child);
    char buffer[4096];
    const auto readSome = [&] {
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            return true;
        }
        if (count <= 0) {
            open = false;
            return false;
        }
        if (reader.feed(buffer, static_cast<std::size_t>(count), onMessage) != 0) {
            deadline = Clock::now() + limit(timeoutSeconds);
        }
        return true;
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
        const int polled =
            poll(ready, 2, static_cast<int>(std::min<long long>(left.count(), pause)));
        if (polled > 0 && (ready[0].revents & (POLLIN | POLLHUP)) != 0) {
            readSome();
        }
    }
    // What else is left of the child's group ends with it; then what it
    // wrote before its end is read.
    kill(-child, SIGKILL);
    while (open) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !readSome()) {
            break;
        }
    }
    close(pipeEnds[0]);
    if (ended >= 0) {
        close(ended);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (hung) {
        return {{}, true};
    }
    if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        return {"signal " + std::to_string(WTERMSIG(status)) +
                (name != nullptr ? " (" + std::string(name) + ")" : std::string())};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return {"exit status " + std::to_string(WEXITSTATUS(status))};
    }
    return {};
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

void runSideBySide(std::size_t parts, unsigned jobs,
                   const std::function<nlohmann::json(std::size_t part)>& run,
                   const std::function<void(std::size_t part, const nlohmann::json&)>& take) {
    const std::size_t helpers = std::min<std::size_t>(jobs, parts);
    if (helpers <= 1) {
        for (std::size_t part = 0; part < parts; ++part) {
            take(part, run(part));
        }
        return;
    }
    // Helper h runs parts h, h + helpers, ...; each part's value comes back
    // as its decimal length, a newline and its CBOR bytes, which carry a
    // plug-in's texts as they are, UTF-8 or not.
    struct Helper {
        pid_t pid = -1;
        int from = -1;
        std::string pending;
    };
    std::vector<Helper> running(helpers);
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t h = 0; h < helpers; ++h) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            for (std::size_t part = h; part < parts; part += helpers) {
                const std::vector<std::uint8_t> bytes =
                    nlohmann::json::to_cbor(nlohmann::json{{"part", part}, {"value", run(part)}});
                const std::string text(bytes.begin(), bytes.end());
                const std::string message = std::to_string(text.size()) + "\n" + text;
                for (std::size_t done = 0; done < message.size();) {
                    const ssize_t wrote =
                        write(ends[1], message.data() + done, message.size() - done);
                    if (wrote <= 0 && errno != EINTR) {
                        _exit(1);
                    }
                    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
                }
            }
            _exit(0);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            continue;
        }
        running[h].pid = pid;
        running[h].from = ends[0];
    }
    const auto takeWhole = [&](Helper& helper) {
        for (;;) {
            const std::size_t newline = helper.pending.find('\n');
            if (newline == std::string::npos) {
                return;
            }
            const auto size =
                static_cast<std::size_t>(std::strtoull(helper.pending.c_str(), nullptr, 10));
            if (helper.pending.size() < newline + 1 + size) {
                return;
            }
            const nlohmann::json message =
                nlohmann::json::from_cbor(helper.pending.substr(newline + 1, size), true, false);
            helper.pending.erase(0, newline + 1 + size);
            if (message.is_object() && message.contains("part")) {
                take(message["part"].get<std::size_t>(), message["value"]);
            }
        }
    };
    for (;;) {
        std::vector<pollfd> ready;
        for (const Helper& helper : running) {
            if (helper.from >= 0) {
                ready.push_back({helper.from, POLLIN, 0});
            }
        }
        if (ready.empty()) {
            break;
        }
        if (poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (Helper& helper : running) {
            const auto polled = std::find_if(ready.begin(), ready.end(), [&](const pollfd& each) {
                return each.fd == helper.from && each.revents != 0;
            });
            if (polled == ready.end()) {
                continue;
            }
            char buffer[65536];
            const ssize_t count = read(helper.from, buffer, sizeof buffer);
            if (count > 0) {
                helper.pending.append(buffer, static_cast<std::size_t>(count));
                takeWhole(helper);
            } else if (count == 0 || errno != EINTR) {
                close(helper.from);
                helper.from = -1;
            }
        }
    }
    // A part whose helper could not start or ended early runs here.
    for (std::size_t h = 0; h < helpers; ++h) {
        int status = 0;
        const bool whole = running[h].pid > 0 && waitpid(running[h].pid, &status, 0) > 0 &&
                           WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!whole) {
            for (std::size_t part = h; part < parts; part += helpers) {
                take(part, run(part));
            }
        }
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
    const pid_t self = getpid();
    if (getpgrp() != self) {
        return; // not a child zqvhost started
    }
    siginfo_t info{};
    if (descendantsStay && waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno == ECHILD) {
        return; // it started no process
    }
    // A process may start another while they are ended: look again until
    // none is left alive.
    for (int round = 0; round < 10; ++round) {
        bool found = false;
        DIR* processes = opendir("/proc");
        if (processes == nullptr) {
            return;
        }
        while (const dirent* entry = readdir(processes)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0 || pid == self) {
                continue;
            }
            // "PID (NAME) STATE PPID PGRP ...": NAME may hold anything but
            // ends at the last parenthesis.
            const std::string stat = statOf(entry->d_name);
            const std::size_t close = stat.rfind(')');
            char state = 0;
            long parent = 0;
            long group = 0;
            if (close == std::string::npos ||
                std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) !=
                    3 ||
                group != self) {
                continue;
            }
            if (state != 'Z' && state != 'X') {
                found = true;
                kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
        closedir(processes);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (!found) {
            return;
        }
        pauseMilliseconds(1);
    }
}

Channel channelNamed(const std::string& text) {
    return static_cast<Channel>(std::strtoll(text.c_str(), nullptr, 10));
}

bool childRunsCommand() {
    return false;
}

void endProcessOnCrash() {}

} // namespace zqvhost
