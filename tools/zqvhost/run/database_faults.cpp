/*
 * Puts a database session through the fault matrix. addDatabaseCases first runs each class as it
 * is, compares the outcome with an earlier session, builds the faulted cases from those results,
 * and appends rows, cases and results to the matrix. runCases has the work done either by a direct
 * call to writeCases or by a worker command line for runDatabaseFaultWorker; both end in runCase,
 * with one load of the library per case. Until the rows are added, a case's member is an index
 * into the class list, so the classes have to come in the same order on each load.
 */
#include "tools/zqvhost/run/database_faults.h"

#include "tools/zqvhost/run/gui_host.h"

namespace zqvhost {

namespace {

// A session's outcome as a fault case's result.
CaseResult caseResult(const DatabaseSession& session) {
    CaseResult result;
    result.passedBack = session.passedBack;
    result.record = session.record;
    result.everyMisuseFails = true;
    // Faults outside a statement come first, then each statement's. A statement's own error is
    // kept apart, since failing SQL is no fault in itself; its label goes in front so that
    // addDatabaseCases can find it again.
    result.databaseFaults = session.errors;
    for (const StatementOutcome& statement : session.statements) {
        result.databaseFaults.insert(result.databaseFaults.end(), statement.errors.begin(),
                                     statement.errors.end());
        if (statement.error) {
            result.statementErrors.push_back(callLabel(statement.statement) + ": " +
                                             *statement.error);
        }
    }
    return result;
}

// One case on a fresh copy of the library, in this process.
CaseResult runCase(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                   const FaultCase& fault, std::size_t item, ContainedWriter& writer) {
    CaseResult result;
    const CaseLoad load(setup, writer);
    if (!load.started()) {
        result.skipped = load.failure();
        return result;
    }
    SubstituteHost& h = host();
    // The classes are listed again from what this load registered, because a FaultCase carries
    // just an index. An index past the end cannot be used, and the case is skipped with a reason.
    const std::vector<DatabaseClass> sessions = databaseListing(recordsInHost().classes).classes;
    if (fault.member >= sessions.size()) {
        result.skipped = "the library registered other classes on this load";
    } else {
        // The fault is in the host's configuration before the session starts, so the constructor
        // and Connect meet it too.
        applyFault(h.config(), fault);
        writer.call(item);
        result = caseResult(runDatabaseSession(sessions[fault.member].name, statements));
        result.releaseMissing =
            fault.kind == FaultKind::Missing && isReleaseEntryPoint(fault.entryPoint);
    }
    return result;
}

void writeCases(Channel channel, const RunSetup& setup, const std::vector<SqlStatement>& statements,
                const std::vector<FaultCase>& cases, std::size_t from, std::size_t to) {
    writeCaseResults(channel, setup, cases.size(), from, to,
                     [&](std::size_t i, ContainedWriter& writer) {
                         return runCase(setup, statements, cases[i], i, writer);
                     });
}

// One case after another: the sessions may share a database file.
std::vector<CaseResult> runCases(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                                 const std::vector<FaultCase>& cases) {
    return runCasesContained(
        setup, cases, 1,
        [&](Channel channel, std::size_t from, std::size_t to) {
            writeCases(channel, setup, statements, cases, from, to);
        },
        [](const std::string& caseFile) {
            return std::vector<std::string>{"--worker", kDatabaseFaultJob + caseFile};
        });
}

} // namespace

void addDatabaseCases(FaultMatrix& matrix, const RunSetup& setup,
                      const std::vector<DatabaseClass>& classes,
                      const std::vector<SqlStatement>& statements,
                      const std::vector<DatabaseSession>& before) {
    std::vector<FaultCase> plain;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        plain.push_back({i, FaultKind::None, {}});
    }
    std::vector<CaseResult> plainResults = runCases(setup, statements, plain);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Looks for statements that went through before and failed now. The label with its closing
        // ": " is matched at the start of the recorded error, and what follows is the error text.
        // Sessions that were cut short are passed over.
        for (const DatabaseSession& session : before) {
            if (session.className != classes[i].name || !session.ended.empty()) {
                continue;
            }
            for (const StatementOutcome& o : session.statements) {
                const std::string label = callLabel(o.statement) + ": ";
                for (const std::string& error : plainResults[i].statementErrors) {
                    if (!o.error && error.rfind(label, 0) == 0) {
                        plainResults[i].databaseFaults.push_back(
                            "Error: " + callLabel(o.statement) +
                            " failed on a fresh database where it succeeded before: " +
                            error.substr(label.size()));
                    }
                }
            }
        }
    }
    std::vector<FaultCase> faulted;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const CaseResult& result = plainResults[i];
        // A plain case that was skipped, crashed or hung gives no basis for faults, so the class
        // gets no more cases; its plain result still goes into the matrix.
        if (!result.skipped.empty() || !result.crashed.empty() || result.hung) {
            continue;
        }
        for (auto& [kind, name] : faultsToTry(result, setup.missing, matrix.throwing)) {
            faulted.push_back({i, kind, std::move(name)});
        }
    }
    const std::vector<CaseResult> faultedResults = runCases(setup, statements, faulted);
    // A row for each class, the class's own holder where it has one.
    const std::size_t firstRow = matrix.members.size();
    for (const DatabaseClass& each : classes) {
        // The size stands for "not found" and is also the index a new holder gets when it is
        // pushed.
        std::size_t holder = matrix.holders.size();
        for (std::size_t h = 0; h < matrix.holders.size(); ++h) {
            if (matrix.holders[h].kind == HolderKind::Class &&
                matrix.holders[h].name == each.name) {
                holder = h;
            }
        }
        if (holder == matrix.holders.size()) {
            matrix.holders.push_back({HolderKind::Class, each.name});
        }
        matrix.members.push_back({holder, MemberKind::Method, false, 0,
                                  "Database session (" + std::to_string(statements.size()) +
                                      (statements.size() == 1 ? " statement)" : " statements)")});
    }
    // Cases and results are pushed in pairs, so one index serves both lists. Here the class index
    // becomes a row: with 10 rows before, class 2 lands on row 12.
    const auto add = [&](const std::vector<FaultCase>& cases,
                         const std::vector<CaseResult>& results) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            matrix.cases.push_back(
                {firstRow + cases[i].member, cases[i].kind, cases[i].entryPoint});
            matrix.results.push_back(results[i]);
        }
    };
    add(plain, plainResults);
    add(faulted, faultedResults);
}

int runDatabaseFaultWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                           const std::string& caseFile, std::size_t from, Channel channel) {
    endProcessOnCrash();
    // When readCaseFile gives nothing, the worker ends with status 2 before it writes a result.
    const std::optional<std::vector<FaultCase>> cases = readCaseFile(caseFile);
    if (!cases) {
        return 2;
    }
    writeCases(channel, setup, statements, *cases, from, cases->size());
    return 0;
}

} // namespace zqvhost
