#include "tools/zqvhost/child_process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zqvhost {

std::string runInChild(const ChildWork& work, std::size_t from,
                       const std::function<void(const std::string&)>& onLine) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "no pipe: " + std::string(std::strerror(errno));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return "no child process: " + std::string(std::strerror(errno));
    }
    if (child == 0) {
        close(pipeEnds[0]);
        // What the work itself prints does not mix into the parent's report.
        std::fclose(takeStandardOutput());
        std::FILE* out = fdopen(pipeEnds[1], "w");
        if (out != nullptr) {
            work.inChild(from, out);
            std::fflush(out);
        }
        _exit(out != nullptr ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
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

std::FILE* takeStandardOutput() {
    std::fflush(stdout);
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
