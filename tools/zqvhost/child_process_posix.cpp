/*
 * Runs work in a forked child and passes what it writes, line by line, to the parent's callback.
 * The child writes into a pipe and leaves through _exit; the parent polls the other end until end
 * of file or until the time between lines runs out, then reaps the child and turns its status into
 * a ChildEnd. takeStandardOutput points standard output at the null device and returns a stream on
 * its former target.
 */
#include "tools/zqvhost/child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zqvhost {

ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const std::string&)>& onLine) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {"no pipe: " + std::string(std::strerror(errno))};
    }
    // The fork copies unflushed stdio buffers, so text left in them could be printed by both
    // processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {"no child process: " + std::string(std::strerror(errno))};
    }
    if (child == 0) {
        close(pipeEnds[0]);
        // What the work itself prints does not mix into the parent's report.
        std::fclose(takeStandardOutput());
        std::FILE* out = fdopen(pipeEnds[1], "w");
        if (out == nullptr) {
            _exit(1);
        }
        // The child never returns into the parent's code, whatever it throws.
        int status = 0;
        try {
            work.inChild(from, out);
        } catch (...) {
            status = 70;
        }
        // _exit flushes no stdio buffers, so the last lines would be lost without this.
        std::fflush(out);
        _exit(status);
    }
    // While the parent held this end open, read would not report end of file after the child's
    // exit.
    close(pipeEnds[1]);
    using Clock = std::chrono::steady_clock;
    const auto limit = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    Clock::time_point deadline = Clock::now() + limit(timeoutSeconds + kStartAllowance);
    bool hung = false;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            hung = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const int polled =
            poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR) {
            break;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        // One read may bring several lines or part of one: "a\nb" delivers "a" and leaves "b"
        // pending. Only a complete line renews the deadline, now without the start allowance.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
            deadline = Clock::now() + limit(timeoutSeconds);
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the signal, because a hung child was killed above and would otherwise be
    // reported as ended by SIGKILL.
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

std::FILE* takeStandardOutput() {
    std::fflush(stdout);
    // The duplicate has to exist before dup2 turns the original descriptor to the null device.
    std::FILE* results = fdopen(dup(STDOUT_FILENO), "w");
    if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        close(quiet);
    }
    return results != nullptr ? results : stdout;
}

bool childRunsCommand() {
    return false;
}

void endProcessOnCrash() {}

} // namespace zqvhost
