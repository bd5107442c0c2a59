// The fault matrix: every member that carries code, called on a fresh load of
// the library once as it is and then once for each way a real host can let
// it down: an entry point that a release brought missing (with
// MissingEntryPoints::All, any entry point), an entry point that should hand
// out a new reference answering nil, an entry point that can fail (it
// allocates, looks up by name or runs Xojo code) throwing a C++ exception.
// Each case runs in a child process, so a member that crashes is one failed
// case.
#pragma once

#include "tools/zqvhost/run/exercise.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zqvhost {

enum class FaultKind { None, Missing, Nil, Throw };

// "versioned", "all".
const char* missingEntryPointsName(MissingEntryPoints missing);

// "none", "missing", "nil", "throw".
const char* faultKindName(FaultKind kind);

struct FaultCase {
    std::size_t member = 0; // index in callableMembers(hosted, true); a database case's session
    FaultKind kind = FaultKind::None;
    std::string entryPoint; // empty for FaultKind::None
};

// What the host throws into the library in a throwing case: when it comes
// back to the host unchanged, it is the host's own to handle.
struct HostFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sets up `config` for the case's fault: its entry point left out,
// answering nil or throwing a HostFault.
void applyFault(HostConfig& config, const FaultCase& fault);

// A case as a line of a worker's case file, and the cases of such a file
// (nothing when a line is not one).
std::string caseLine(const FaultCase& fault);
std::optional<std::vector<FaultCase>> readCaseFile(const std::string& path);

struct CaseResult {
    std::string skipped;      // why the member was not called, or empty
    std::string crashed;      // how the case's process ended, or empty
    bool afterReturn = false; // it crashed once the member had returned
    bool hung = false;        // it passed its time limit
    std::string escaped;      // the exception that reached the host, or empty
    // The host's own exception of a throwing case, come back to it unchanged
    // through the member: the host's to handle, not a failure of the plug-in.
    std::string passedBack;
    // What the member did to the host; of a process that died, the look-ups
    // it made, in order.
    CallRecord record;
    // The release entry point was the one taken away: the plug-in cannot
    // help holding on, so what it holds is no leak.
    bool releaseMissing = false;
    // A database session's case: misuse of every kind fails it, not only
    // releases twice, uses after release and unknown handles.
    bool everyMisuseFails = false;
    // What a database session's judge found: values of no field type, a
    // nil cursor with error code 0, an exception out of a hook.
    std::vector<std::string> databaseFaults;
    // The statements the database rejected in a database case, with its
    // error: shown, not charged.
    std::vector<std::string> statementErrors;
    // Bytes on zqvhost's channel that made no frame, while the case ran.
    bool wroteOnChannel = false;
    // Processes the case left that could not be ended.
    std::vector<std::string> leftovers;

    // References taken and not released, but for a case without a release.
    std::vector<ReferenceCount> leaked() const;
    // The misuse that fails the case.
    std::vector<MisuseSeen> failingMisuse() const;
    bool failed() const;
};

// A case's result as its process hands it to zqvhost, and back.
nlohmann::json toJson(const CaseResult& result);
CaseResult caseResultFromJson(const nlohmann::json& json);

// The result of a case whose process ended before it had one.
CaseResult endedCaseResult(const ContainedResult& contained);

// A fresh copy of the library, loaded and started for one case, start-up's
// look-ups told to `writer`. When it ends, the host is set back to the
// setup's own configuration, and the copy unloaded and removed.
class CaseLoad {
  public:
    CaseLoad(const RunSetup& setup, ContainedWriter& writer);
    ~CaseLoad();
    CaseLoad(const CaseLoad&) = delete;
    CaseLoad& operator=(const CaseLoad&) = delete;

    bool started() const { return library_ != nullptr; }
    // Why the library did not start.
    const std::string& failure() const { return failure_; }

  private:
    HostConfig config_;
    std::string copy_;
    std::string failure_;
    std::unique_ptr<PluginLibrary> library_;
};

// A child's part of the cases: cases `from` to `to` - 1 (at most `count`),
// each run by `run` and its result written to `channel`.
void writeCaseResults(Channel channel, const RunSetup& setup, std::size_t count, std::size_t from,
                      std::size_t to,
                      const std::function<CaseResult(std::size_t, ContainedWriter&)>& run);

// Runs `cases` contained, each on a fresh load, up to `jobs` parts of them
// side by side: `write(channel, from, to)` runs cases from to to-1 in a
// child and writes their results; where a worker is started instead, it is
// given `workerArguments(caseFile)`, the cases in a file.
std::vector<CaseResult> runCasesContained(
    const RunSetup& setup, const std::vector<FaultCase>& cases, unsigned jobs,
    const std::function<void(Channel, std::size_t, std::size_t)>& write,
    const std::function<std::vector<std::string>(const std::string&)>& workerArguments);

struct FaultMatrix {
    std::vector<MemberHolder> holders; // what the members belong to
    std::vector<MemberRef> members;
    std::vector<FaultCase> cases;
    std::vector<CaseResult> results; // one for each case
    bool throwing = false;           // whether throwing cases ran on this platform
    MissingEntryPoints missing = MissingEntryPoints::Versioned; // which were taken away
    double timeout = kDefaultCaseTimeout;                       // each case's time limit

    std::size_t failures() const;
    std::size_t skipped() const; // cases whose member was not called
};

// Whether `name` is an entry point that releases a reference.
bool isReleaseEntryPoint(const std::string& name);

// Whether a C++ exception thrown by the host reaches the library's own
// handlers on this platform (not so with 32-bit mingw, whose unwinder is per
// module).
bool hostExceptionsCrossIntoLibrary();

// The faults to try on a member whose case as it is gave `plain`: each entry
// point it looked up that a host may lack (with `missing`), each that handed
// it a new reference answering nil, and, where throwing cases run, each that
// can fail in a real host throwing.
std::vector<std::pair<FaultKind, std::string>>
faultsToTry(const CaseResult& plain, MissingEntryPoints missing, bool throwing);

// Runs the matrix over the members of `hosted` (the listing's load).
FaultMatrix runFaultMatrix(const HostedMembers& hosted, const RunSetup& setup);

// A worker's part: reads the cases from `caseFile`, runs them from `from` on,
// one result each to `channel`. Returns the exit status.
int runFaultWorker(const RunSetup& setup, const std::string& caseFile, std::size_t from,
                   Channel channel);

} // namespace zqvhost
