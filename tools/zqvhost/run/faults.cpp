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

std::vector<std::string> strings(const nlohmann::json& object, const char* key) {
    return object.contains(key) ? object[key].get<std::vector<std::string>>()
                                : std::vector<std::string>{};
}

std::string text(const nlohmann::json& object, const char* key) {
    return object.contains(key) ? object[key].get<std::string>() : std::string();
}

// The fault cases one child process (one worker) runs at most.
constexpr std::size_t kCasesAPart = 16;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Entry points named in host calls made since call `first`.
std::vector<std::string> lookedUpSince(const std::map<std::string, int>& before) {
    std::vector<std::string> names;
    for (const auto& [name, count] : host().lookupCounts()) {
        const auto found = before.find(name);
        if (found == before.end() || found->second != count) {
            names.push_back(name);
        }
    }
    return names;
}

// One case on a fresh copy of the library, in this process, telling `writer`
// when the member's call begins and what is looked up.
CaseResult runCase(const FaultSetup& setup, const FaultCase& fault, std::size_t item,
                   ContainedWriter& writer) {
    CaseResult result;
    const CaseLoad load(setup, writer);
    if (!load.started()) {
        result.skipped = load.failure();
        return result;
    }
    SubstituteHost& h = host();
    const HostedMembers hosted = hostedMembers();
    const std::vector<MemberRef> members = callableMembers(hosted, true);
    if (fault.member >= members.size()) {
        result.skipped = "the library registered other members on this load";
    } else {
        applyFault(h.config(), fault);
        const std::size_t callsBefore = h.calls().size();
        const std::size_t faultsBefore = h.faults().size();
        const std::map<std::string, int> lookupsBefore = h.lookupCounts();
        const std::vector<std::string> unreleasedBefore = h.unreleased();
        const std::size_t unknownTypesBefore = h.unknownTypesAsked().size();
        const std::size_t threadsBefore = threadCount();
        writer.call(item);
        h.config().onLookup = [&](const std::string& name) {
            result.asked.push_back(name);
            writer.lookup(name);
        };
        try {
            result.skipped = callMember(hosted, members[fault.member]).skipped;
            host().runBackgroundTasks(true);
        } catch (const HostFault& thrown) {
            result.passedBack = thrown.what();
        } catch (const std::exception& thrown) {
            result.escaped = thrown.what();
        } catch (...) {
            result.escaped = "an exception of a type the host does not know";
        }
        writer.returned(item, threadsBefore);
        h.config().onLookup = nullptr;
        result.unknownTypes.assign(h.unknownTypesAsked().begin() +
                                       static_cast<std::ptrdiff_t>(unknownTypesBefore),
                                   h.unknownTypesAsked().end());
        result.called = calledSince(callsBefore);
        result.lookedUp = lookedUpSince(lookupsBefore);
        for (std::size_t i = faultsBefore; i < h.faults().size(); ++i) {
            const std::string& text = h.faults()[i];
            switch (h.misuses()[i]) {
            case Misuse::ReleasedTwice:
                result.releasedTwice.push_back(text);
                break;
            case Misuse::UsedAfterRelease:
                result.usedAfterRelease.push_back(text);
                break;
            case Misuse::UnknownHandle:
                result.unknownHandles.push_back(text);
                break;
            case Misuse::Other:
                break;
            }
        }
        // Without a release the plug-in cannot help holding on.
        const bool releaseFails =
            fault.kind == FaultKind::Missing && contains(releaseEntryPoints(), fault.entryPoint);
        const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
        for (const std::string& line : h.unreleased()) {
            if (before.count(line) == 0 && !releaseFails) {
                result.leaked.push_back(line);
            }
        }
    }
    return result;
}

void writeCases(Channel channel, const FaultSetup& setup, const std::vector<FaultCase>& cases,
                std::size_t from, std::size_t to) {
    writeCaseResults(channel, setup, cases.size(), from, to,
                     [&](std::size_t i, ContainedWriter& writer) {
                         return runCase(setup, cases[i], i, writer);
                     });
}

// Runs every case contained: a forked child for each case, or (where starting
// a process costs more) one worker for the rest of the cases; a child that
// crashes or hangs is started again after the case it was running.
std::vector<CaseResult> runCases(const FaultSetup& setup, const std::vector<FaultCase>& cases) {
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

CaseLoad::CaseLoad(const RunSetup& setup, ContainedWriter& writer)
    : config_(setup.host), copy_(freshCopy(setup.library)) {
    if (copy_.empty()) {
        failure_ = "cannot copy the library";
        return;
    }
    HostConfig watched = setup.host;
    watched.onLookup = writer.lookupHook();
    library_ = loadAndStart(copy_, watched, failure_);
}

CaseLoad::~CaseLoad() {
    if (library_ != nullptr) {
        host().reset(config_);
        library_.reset();
    }
    removeFile(copy_);
}

std::vector<std::string> calledSince(std::size_t first) {
    std::set<std::string> names;
    const std::vector<std::string>& calls = host().calls();
    for (std::size_t i = first; i < calls.size(); ++i) {
        names.insert(calls[i].substr(0, calls[i].find('(')));
    }
    return {names.begin(), names.end()};
}

void writeCaseResults(Channel channel, const RunSetup& setup, std::size_t count, std::size_t from,
                      std::size_t to,
                      const std::function<CaseResult(std::size_t, ContainedWriter&)>& run) {
    ContainedWriter writer(channel, setup.settleMilliseconds);
    for (std::size_t i = from; i < std::min(to, count); ++i) {
        writer.begin(i);
        writer.result(i, toJson(run(i, writer)));
    }
}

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
        config.beforeCall[fault.entryPoint] = [name = fault.entryPoint] {
            throw HostFault("the host's " + name + " failed");
        };
        break;
    }
}

std::string caseLine(const FaultCase& fault) {
    return std::to_string(fault.member) + " " + faultKindName(fault.kind) + " " +
           (fault.entryPoint.empty() ? "-" : fault.entryPoint);
}

namespace {

std::optional<FaultKind> faultKindNamed(const std::string& name) {
    for (FaultKind kind : {FaultKind::None, FaultKind::Missing, FaultKind::Nil, FaultKind::Throw}) {
        if (name == faultKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace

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

CaseResult endedCaseResult(const ContainedResult& contained, double timeoutSeconds) {
    CaseResult result;
    result.crashed = contained.crashed;
    result.afterReturn = contained.afterReturn;
    result.hung = contained.hung ? stoppedAfter(timeoutSeconds) : std::string();
    result.lookedUp = contained.askedFor;
    result.asked = contained.askedFor;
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
    // Each case is on a fresh load: parts of kCasesAPart run side by side.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < cases.size(); i += kCasesAPart) {
        starts.push_back(i);
    }
    const std::vector<ContainedResult> contained =
        runContainedInParts(work, starts, cases.size(), setup.caseTimeout, jobs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        results[i] = contained[i].ended() ? endedCaseResult(contained[i], setup.caseTimeout)
                                          : caseResultFromJson(contained[i].result);
    }
    if (!caseFile.empty()) {
        removeFile(caseFile);
    }
    return results;
}

nlohmann::json toJson(const CaseResult& r) {
    nlohmann::json out = nlohmann::json::object();
    const auto set = [&](const char* key, const std::string& value) {
        if (!value.empty()) {
            out[key] = value;
        }
    };
    const auto list = [&](const char* key, const std::vector<std::string>& value) {
        if (!value.empty()) {
            out[key] = value;
        }
    };
    set("skipped", r.skipped);
    set("crashed", r.crashed);
    if (r.afterReturn) {
        out["crashedAfterReturn"] = true;
    }
    set("hung", r.hung);
    set("exceptionEscaped", r.escaped);
    set("hostExceptionPassedBack", r.passedBack);
    list("leaked", r.leaked);
    list("releasedTwice", r.releasedTwice);
    list("usedAfterRelease", r.usedAfterRelease);
    list("unknownObjects", r.unknownHandles);
    list("databaseFaults", r.databaseFaults);
    list("called", r.called);
    list("lookedUp", r.lookedUp);
    list("asked", r.asked);
    list("notOffered", notOffered(r.asked));
    list("unknownTypes", r.unknownTypes);
    return out;
}

CaseResult caseResultFromJson(const nlohmann::json& j) {
    CaseResult r;
    r.skipped = text(j, "skipped");
    r.crashed = text(j, "crashed");
    r.afterReturn = j.value("crashedAfterReturn", false);
    r.hung = text(j, "hung");
    r.escaped = text(j, "exceptionEscaped");
    r.passedBack = text(j, "hostExceptionPassedBack");
    r.leaked = strings(j, "leaked");
    r.releasedTwice = strings(j, "releasedTwice");
    r.usedAfterRelease = strings(j, "usedAfterRelease");
    r.unknownHandles = strings(j, "unknownObjects");
    r.databaseFaults = strings(j, "databaseFaults");
    r.called = strings(j, "called");
    r.lookedUp = strings(j, "lookedUp");
    r.asked = strings(j, "asked");
    r.unknownTypes = strings(j, "unknownTypes");
    return r;
}

const char* missingEntryPointsName(MissingEntryPoints missing) {
    return missing == MissingEntryPoints::All ? "all" : "versioned";
}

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
    return "?";
}

bool CaseResult::failed() const {
    return !crashed.empty() || !hung.empty() || !escaped.empty() || !leaked.empty() ||
           !releasedTwice.empty() || !usedAfterRelease.empty() || !unknownHandles.empty() ||
           !databaseFaults.empty();
}

std::string CaseResult::failureText() const {
    std::vector<std::string> parts;
    if (!crashed.empty()) {
        parts.push_back(crashedText(crashed, afterReturn));
    }
    if (!hung.empty()) {
        parts.push_back("hanging (" + hung + ")");
    }
    if (!escaped.empty()) {
        parts.push_back("exception escaped into the host: " + escaped);
    }
    const auto add = [&](const char* what, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            parts.push_back(what + line);
        }
    };
    add("leaked: ", leaked);
    add("released twice: ", releasedTwice);
    add("used after release: ", usedAfterRelease);
    add("unknown object handed to the host: ", unknownHandles);
    add("", databaseFaults);
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : "; ") + parts[i];
    }
    return text;
}

std::size_t FaultMatrix::failures() const {
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(),
                                                  [](const CaseResult& r) { return r.failed(); }));
}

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
    for (const std::string& name : plain.lookedUp) {
        if (offersEntryPoint(name) &&
            (missing == MissingEntryPoints::All || broughtByARelease(name))) {
            faults.emplace_back(FaultKind::Missing, name);
        }
    }
    for (const std::string& name : plain.called) {
        if (contains(newReferenceEntryPoints(), name)) {
            faults.emplace_back(FaultKind::Nil, name);
        }
    }
    if (throwing) {
        for (const std::string& name : plain.called) {
            if (entryPointMayFail(name)) {
                faults.emplace_back(FaultKind::Throw, name);
            }
        }
    }
    return faults;
}

FaultMatrix runFaultMatrix(const HostedMembers& hosted, const FaultSetup& setup) {
    FaultMatrix matrix;
    matrix.holders = hosted.holders;
    matrix.members = callableMembers(hosted, true);
    matrix.throwing = hostExceptionsCrossIntoLibrary();
    matrix.missing = setup.missing;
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
        if (!result.skipped.empty() || !result.crashed.empty() || !result.hung.empty()) {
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

int runFaultWorker(const FaultSetup& setup, const std::string& caseFile, std::size_t from,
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
