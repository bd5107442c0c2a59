// zqvhost's command line and one run of it: options, the load, the report.
#pragma once

#include "tools/zqvhost/report/findings.h"
#include "tools/zqvhost/run/child_process.h"

#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

// The command line: what the run is asked, the help, and a worker's job
// when zqvhost started this process as one.
struct Options : RunRequest {
    bool help = false;
    bool version = false;               // --version
    std::optional<std::string> junit;   // --junit FILE
    std::string snapshots;              // --snapshot DIR, or empty
    std::optional<std::string> manPage; // where to write the manual page
    std::optional<std::string> target;  // --target: a package's target to host
    std::vector<std::string> command;   // the command line as given
    // Set in a worker process: "start-up" or "exercise" (--worker), or
    // the fault matrix's case file (--fault-worker).
    std::optional<std::string> workerJob;
    std::optional<std::string> workerCases;
    std::size_t workerFrom = 0;               // --from: a worker's first item
    std::optional<std::string> workerChannel; // --channel: where a worker writes
    std::size_t workerUntil = kAllItems;      // --until: where a worker's part ends
    // --supervise SECONDS (Windows): this process stands between zqvhost and
    // the worker its other arguments describe, whose items have this limit.
    std::optional<double> superviseTimeout;
};

// The help page of `zqvhost --help`.
const char* usageText();

// The manual page zqvhost(1) in roff, from the same table as the usage text.
std::string manPage();

// Parses the command line; on a fault returns its one-line message.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options);

// Runs the tool as the options say and returns its exit status; bad input is
// reported as one line on standard error.
int runTool(const Options& options);

} // namespace zqvhost
