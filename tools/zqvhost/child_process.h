// Runs a piece of work in a child process and reads the lines it writes, so
// that work which crashes ends only the child.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zqvhost {

struct ChildWork {
    // POSIX: runs in a forked child, writing to `out`.
    std::function<void(std::size_t from, std::FILE* out)> inChild;
    // Windows: a command line to start, with `from` appended; it writes
    // to its standard output.
    std::vector<std::string> command;
};

// Runs the work from `from` on, passing each line the child writes to
// `onLine`. Returns an empty text when the child ended normally, else how it
// ended ("signal 11", "exception 0xC0000005").
std::string runInChild(const ChildWork& work, std::size_t from,
                       const std::function<void(const std::string&)>& onLine);

// Whether runInChild starts `command` (else it forks and runs `inChild`).
bool childRunsCommand();

// In a worker process: a stream on the real standard output for the results;
// whatever else writes to standard output from then on (the library) goes
// nowhere.
std::FILE* takeStandardOutput();

// In a worker process: a crash ends the process at once with its code,
// without a debugger or a dialog.
void endProcessOnCrash();

} // namespace zqvhost
