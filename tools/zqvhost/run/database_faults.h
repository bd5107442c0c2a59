// The fault matrix over a database session: each database class's
// connection and statements, on a fresh load of the library, once as they
// are and then once for each way the host can let them down at an entry
// point they reached. The cases join the members' matrix, one row a class.
#pragma once

#include "tools/zqvhost/run/database_session.h"
#include "tools/zqvhost/run/faults.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zqvhost {

// Adds a row for each database class and runs its cases. A statement that
// fails in the case as it is, where it succeeded in the session `before` on
// the same fresh database, is a failure.
void addDatabaseCases(FaultMatrix& matrix, const RunSetup& setup,
                      const std::vector<DatabaseClass>& classes,
                      const std::vector<SqlStatement>& statements,
                      const std::vector<DatabaseSession>& before);

// The worker job that runs the cases of `caseFile` (Windows).
inline constexpr const char* kDatabaseFaultJob = "database-faults:";

// A worker's part: runs the cases in `caseFile` from `from` on, one line
// each to `channel`. Returns the exit status.
int runDatabaseFaultWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                           const std::string& caseFile, std::size_t from, Channel channel);

} // namespace zqvhost
