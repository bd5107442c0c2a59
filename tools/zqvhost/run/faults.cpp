#include "tools/zqvhost/run/faults.h"

#include "tools/zqvhost/run/gui_host.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/child_process.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace zqvhost {

namespace {

// The fault cases one child process (one worker) runs at most.
constexpr std::size_t kCasesPerChild = 16;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One case on a fresh copy of the library, in this process, telling `writer`
// when the member's call begins and what is looked up.
CaseResult runCase(const RunSetup& setup, const FaultCase& fault, std::size_t item,
                   ContainedWriter& writer) {
    CaseResult result;
    const CaseLoad load(setup, writer);
    if (!load.started()) {
        result.skipped = load.failure();
        return result;
    }
    const HostedMembers hosted = hostedMembers();
    const std::vector<MemberRef> members = callableMembers(hosted, true);
    if (fault.member >= members.size()) {
        result.skipped = "the library registered other members on this load";
        return result;
    }
    applyFault(host().config(), fault);
    const std::size_t threadsBefore = threadCount();
    writer.call(item);
    CallWatch watch;
    try {
        result.skipped = callMember(hosted, members[fault.member]).skipped;
        host().runBackgroundTasks(true);
    } catch (const HostFault& thrown) {
        result.passedBack = thrown.what();
    } catch (const std::exception& thrown) {
        result.escaped = thrown.what();
    } catch (...) {
        result.escaped = kUnknownException;
    }
    writer.returned(item, threadsBefore);
    result.record = watch.finish();
    result.releaseMissing =
        fault.kind == FaultKind::Missing && isReleaseEntryPoint(fault.entryPoint);
    return result;
}

void writeCases(Channel channel, const RunSetup& setup, const std::vector<FaultCase>& cases,
                std::size_t from, std::size_t to) {
    writeCaseResults(channel, setup, cases.size(), from, to,
                     [&](std::size_t i, ContainedWriter& writer) {
                         return runCase(setup, cases[i], i, writer);
                     });
}

// Runs every case contained: a forked child for each case, or (where starting
// a process costs more) one worker for the rest of the cases; a child that
// crashes or hangs is started again after the case it was running.
std::vector<CaseResult> runCases(const RunSetup& setup, const std::vector<FaultCase>& cases) {
    return runCasesContained(
        setup, cases, setup.jobs,
        [&](Channel channel, std::size_t from, std::size_t to) {
            writeCases(channel, setup, cases, from, to);
        },
        [](const std::string& caseFile) {
            return std::vector<std::string>{"--fault-worker", caseFile};
        });
}

} // namespace

// Loading a path that is already loaded gives the same image with its old globals, so each case
// loads a copy of its own. On failure the library stays null and failure_ says why.
CaseLoad::CaseLoad(const RunSetup& setup, ContainedWriter& writer)
    : config_(setup.host), copy_(freshCopy(setup.library)) {
    if (copy_.empty()) {
        failure_ = "cannot copy the library";
        return;
    }
    // Watched from the start, so look-ups made while the library starts reach the writer as well.
    // config_ keeps the settings without this hook for the destructor.
    HostConfig watched = setup.host;
    watched.onLookup = writer.lookupHook();
    library_ = loadAndStart(copy_, watched, failure_);
}

CaseLoad::~CaseLoad() {
    if (library_ != nullptr) {
        host().reset(config_);
        keepLoaded(std::move(library_));
    }
    removeFile(copy_);
}

// Runs the cases from `from` up to but not including `to`, cut to the number of cases: with 20
// cases, from 16 to 32 runs 16 to 19. Results carry the index in the whole list, not the place in
// this range.
void writeCaseResults(Channel channel, const RunSetup& setup, std::size_t count, std::size_t from,
                      std::size_t to,
                      const std::function<CaseResult(std::size_t, ContainedWriter&)>& run) {
    ContainedWriter writer(channel, setup.settleMilliseconds);
    for (std::size_t i = from; i < std::min(to, count); ++i) {
        writer.begin(i);
        writer.result(i, toJson(run(i, writer)));
    }
}

// Adds to the settings and takes nothing away, so one fault at a time depends on each case
// starting from a freshly reset host.
void applyFault(HostConfig& config, const FaultCase& fault) {
    switch (fault.kind) {
    case FaultKind::None:
        break;
    case FaultKind::Missing:
        config.missing.insert(fault.entryPoint);
        break;
    case FaultKind::Nil:
        config.nilResults.insert(fault.entryPoint);
        break;
    case FaultKind::Throw:
        // The name is copied into the hook, which therefore does not depend on how long the fault
        // case lives.
        config.beforeCall[fault.entryPoint] = [name = fault.entryPoint] {
            throw HostFault("the host's " + name + " failed");
        };
        break;
    }
}

// Member 3 without a fault gives "3 none -". The dash stands for an empty name because the reader
// splits at white space: with nothing there, it would take the next line's number as the entry
// point.
std::string caseLine(const FaultCase& fault) {
    return std::to_string(fault.member) + " " + faultKindName(fault.kind) + " " +
           (fault.entryPoint.empty() ? "-" : fault.entryPoint);
}

namespace {

std::optional<FaultKind> faultKindNamed(const std::string& name) {
    // Compares with the names that faultKindName writes, so the spelling is kept in one place. A
    // new kind has to be added to this list, or its lines are rejected.
    for (FaultKind kind : {FaultKind::None, FaultKind::Missing, FaultKind::Nil, FaultKind::Throw}) {
        if (name == faultKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace

// Only an unknown kind gives nullopt. Reading otherwise stops at the first entry that does not
// parse, and a file that cannot be opened gives an empty list.
std::optional<std::vector<FaultCase>> readCaseFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<FaultCase> cases;
    std::size_t member = 0;
    std::string kind;
    std::string entryPoint;
    while (file >> member >> kind >> entryPoint) {
        const std::optional<FaultKind> parsed = faultKindNamed(kind);
        if (!parsed) {
            return std::nullopt;
        }
        cases.push_back({member, *parsed, entryPoint == "-" ? std::string() : entryPoint});
    }
    return cases;
}

CaseResult endedCaseResult(const ContainedResult& contained) {
    CaseResult result;
    result.crashed = contained.crashed;
    result.afterReturn = contained.afterReturn;
    result.hung = contained.hung;
    result.record.asked = contained.askedFor;
    return result;
}

std::vector<CaseResult> runCasesContained(
    const RunSetup& setup, const std::vector<FaultCase>& cases, unsigned jobs,
    const std::function<void(Channel, std::size_t, std::size_t)>& write,
    const std::function<std::vector<std::string>(const std::string&)>& workerArguments) {
    std::vector<CaseResult> results(cases.size());
    if (cases.empty()) {
        return results;
    }
    ChildWork work;
    work.inChild = [&](std::size_t from, Channel channel) { write(channel, from, from + 1); };
    std::string caseFile;
    if (childRunsCommand()) {
        caseFile = temporaryPath(".cases");
        std::ofstream file(caseFile, std::ios::binary | std::ios::trunc);
        for (const FaultCase& fault : cases) {
            file << caseLine(fault) << "\n";
        }
        work.command = setup.command;
        const std::vector<std::string> arguments = workerArguments(caseFile);
        work.command.insert(work.command.end(), arguments.begin(), arguments.end());
    }
    // Each case is on a fresh load: parts of kCasesPerChild run side by side.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < cases.size(); i += kCasesPerChild) {
        starts.push_back(i);
    }
    const std::vector<ContainedResult> contained =
        runContainedInParts(work, starts, cases.size(), setup.caseTimeout, jobs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        results[i] = contained[i].ended() ? endedCaseResult(contained[i])
                                          : caseResultFromJson(contained[i].result);
        results[i].wroteOnChannel = contained[i].wroteOnChannel;
        results[i].leftovers = contained[i].leftovers;
    }
    if (!caseFile.empty()) {
        removeFile(caseFile);
    }
    return results;
}

nlohmann::json toJson(const CaseResult& r) {
    return {{"skipped", r.skipped},
            {"crashed", r.crashed},
            {"afterReturn", r.afterReturn},
            {"hung", r.hung},
            {"escaped", r.escaped},
            {"passedBack", r.passedBack},
            {"record", toJson(r.record)},
            {"releaseMissing", r.releaseMissing},
            {"everyMisuseFails", r.everyMisuseFails},
            {"databaseFaults", r.databaseFaults},
            {"statementErrors", r.statementErrors}};
}

CaseResult caseResultFromJson(const nlohmann::json& j) {
    CaseResult r;
    r.skipped = j.at("skipped").get<std::string>();
    r.crashed = j.at("crashed").get<std::string>();
    r.afterReturn = j.at("afterReturn").get<bool>();
    r.hung = j.at("hung").get<bool>();
    r.escaped = j.at("escaped").get<std::string>();
    r.passedBack = j.at("passedBack").get<std::string>();
    r.record = callRecordFromJson(j.at("record"));
    r.releaseMissing = j.at("releaseMissing").get<bool>();
    r.everyMisuseFails = j.at("everyMisuseFails").get<bool>();
    r.databaseFaults = j.at("databaseFaults").get<std::vector<std::string>>();
    r.statementErrors = j.value("statementErrors", std::vector<std::string>{});
    return r;
}

const char* missingEntryPointsName(MissingEntryPoints missing) {
    return missing == MissingEntryPoints::All ? "all" : "versioned";
}

// These names are also written to the case file, so they must differ from one another and hold no
// white space.
const char* faultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::Missing:
        return "missing";
    case FaultKind::Nil:
        return "nil";
    case FaultKind::Throw:
        return "throw";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::vector<ReferenceCount> CaseResult::leaked() const {
    return releaseMissing ? std::vector<ReferenceCount>{} : record.leftUnreleased();
}

std::vector<MisuseSeen> CaseResult::failingMisuse() const {
    std::vector<MisuseSeen> failing;
    std::copy_if(record.misuse.begin(), record.misuse.end(), std::back_inserter(failing),
                 [&](const MisuseSeen& m) { return everyMisuseFails || m.kind != Misuse::Other; });
    return failing;
}

bool CaseResult::failed() const {
    return !crashed.empty() || hung || !escaped.empty() || !leaked().empty() ||
           !failingMisuse().empty() || !databaseFaults.empty() || wroteOnChannel ||
           !leftovers.empty();
}

bool isReleaseEntryPoint(const std::string& name) {
    return contains(releaseEntryPoints(), name);
}

// Counts cases, not findings: a case that both leaks and releases twice counts once.
std::size_t FaultMatrix::failures() const {
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(),
                                                  [](const CaseResult& r) { return r.failed(); }));
}

std::size_t FaultMatrix::skipped() const {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(),
                      [](const CaseResult& r) { return !r.failed() && !r.skipped.empty(); }));
}

// _WIN32 is also defined for 64-bit Windows, hence the second test. Only a 32-bit Windows build
// answers false, and the matrix then has no throw cases.
bool hostExceptionsCrossIntoLibrary() {
#if defined(_WIN32) && !defined(_WIN64)
    return false;
#else
    return true;
#endif
}

std::vector<std::pair<FaultKind, std::string>>
faultsToTry(const CaseResult& plain, MissingEntryPoints missing, bool throwing) {
    std::vector<std::pair<FaultKind, std::string>> faults;
    for (const std::string& name : plain.record.lookedUp()) {
        if (offersEntryPoint(name) &&
            (missing == MissingEntryPoints::All || broughtByARelease(name))) {
            faults.emplace_back(FaultKind::Missing, name);
        }
    }
    for (const std::string& name : plain.record.called) {
        if (contains(newReferenceEntryPoints(), name)) {
            faults.emplace_back(FaultKind::Nil, name);
        }
    }
    if (throwing) {
        for (const std::string& name : plain.record.called) {
            if (entryPointMayFail(name)) {
                faults.emplace_back(FaultKind::Throw, name);
            }
        }
    }
    return faults;
}

FaultMatrix runFaultMatrix(const HostedMembers& hosted, const RunSetup& setup) {
    FaultMatrix matrix;
    matrix.holders = hosted.holders;
    matrix.members = callableMembers(hosted, true);
    matrix.throwing = hostExceptionsCrossIntoLibrary();
    matrix.missing = setup.missing;
    matrix.timeout = setup.caseTimeout;
    // First each member as it is, which tells what it calls; then each fault
    // of an entry point it reached.
    std::vector<FaultCase> plain;
    for (std::size_t i = 0; i < matrix.members.size(); ++i) {
        plain.push_back({i, FaultKind::None, {}});
    }
    const std::vector<CaseResult> plainResults = runCases(setup, plain);
    std::vector<FaultCase> faulted;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const CaseResult& result = plainResults[i];
        if (!result.skipped.empty() || !result.crashed.empty() || result.hung) {
            continue;
        }
        for (auto& [kind, name] : faultsToTry(result, setup.missing, matrix.throwing)) {
            faulted.push_back({i, kind, std::move(name)});
        }
    }
    const std::vector<CaseResult> faultedResults = runCases(setup, faulted);
    matrix.cases = plain;
    matrix.cases.insert(matrix.cases.end(), faulted.begin(), faulted.end());
    matrix.results = plainResults;
    matrix.results.insert(matrix.results.end(), faultedResults.begin(), faultedResults.end());
    return matrix;
}

int runFaultWorker(const RunSetup& setup, const std::string& caseFile, std::size_t from,
                   Channel channel) {
    endProcessOnCrash();
    const std::optional<std::vector<FaultCase>> cases = readCaseFile(caseFile);
    if (!cases) {
        return 2;
    }
    writeCases(channel, setup, *cases, from, cases->size());
    return 0;
}

} // namespace zqvhost
