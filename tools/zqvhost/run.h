// zqvhost's command line and one run of it: options, the load, the report.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/child_process.h"
#include "tools/zqvhost/database_session.h"
#include "tools/zqvhost/exercise.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zqvhost {

// The host zqvhost is unless told otherwise: like the IDE, it fills in each
// class record's forSystemUse with the size of its own object header.
inline HostConfig ideHost() {
    HostConfig config;
    config.systemUse = kOwnHeaderSize;
    return config;
}

// The default of --jobs: the number of processors.
unsigned defaultJobs();

struct Options {
    std::string library;
    HostConfig host = ideHost();
    std::vector<std::pair<std::string, std::string>> environment; // --env
    bool exercise = false;
    bool lint = false;
    bool faults = false;
    bool gui = false; // --gui: GTK for the controls whatever the library links
    bool json = false;
    bool help = false;
    std::optional<std::string> helpPage;
    std::vector<std::string> helpTargets;     // --help-target, in order
    std::optional<std::string> helpNotes;     // --help-notes FILE
    std::vector<std::string> command;         // the command line as given
    double caseTimeout = kDefaultCaseTimeout; // --case-timeout, seconds
    int settleMilliseconds = kDefaultSettle;  // --settle
    // --missing: which entry points the fault matrix takes away.
    MissingEntryPoints missing = MissingEntryPoints::Versioned;
    // Set in a worker process: "start-up" or "exercise" (--worker), or
    // the fault matrix's case file (--fault-worker).
    std::optional<std::string> workerJob;
    std::optional<std::string> workerCases;
    std::size_t workerFrom = 0;
    std::optional<std::string> workerChannel; // --channel: where a worker writes
    std::size_t workerUntil = kAllItems;      // --until: where a worker's part ends
    unsigned jobs = defaultJobs();            // --jobs
    // --sql and --sql-execute, in the order given.
    std::vector<SqlStatement> sql;
};

// Exit statuses.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailures = 1;
inline constexpr int kStatusBadInput = 2;
inline constexpr int kStatusHostedInPart = 3;

// The help page of `zqvhost --help`.
const char* usageText();

// Parses the command line; on a fault returns its one-line message.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options);

// Runs the tool as the options say and returns its exit status; bad input is
// reported as one line on standard error.
int runTool(const Options& options);

} // namespace zqvhost
