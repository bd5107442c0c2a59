// A database plug-in driven as the framework drives it: each class that
// inherits Database made, given its settings and connected, the statements
// run on that one connection in order, each result walked row by row, the
// cursor and then the database closed, and every step judged. Each class's
// session runs in a child process, so one that crashes or hangs ends only
// the child.
#pragma once

#include "host/database_host.h"
#include "host/substitute_host.h"
#include "tools/zqvhost/run/call_watch.h"
#include "tools/zqvhost/run/database_calls.h"
#include "tools/zqvhost/run/exercise.h"
#include "tools/zqvhost/run/field_codec.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zqvhost {

// What the host holds now, with the database classes among `classes`.
DatabaseListing databaseListing(const std::vector<ClassSnapshot>& classes);

// The rows of a result kept for the report; the walk goes on past them.
inline constexpr std::size_t kRowsKept = 100000;

struct StatementOutcome {
    SqlStatement statement;
    std::string via; // the hook that ran it
    std::vector<std::string> columnNames;
    std::vector<std::string> columnTypes;                      // field type names, "?" when unknown
    std::vector<std::vector<std::optional<std::string>>> rows; // nullopt: nil
    // The database's error, when it rejected it: "error N, \"TEXT\"", and the
    // Xojo call that raised it ("SelectSQL raised a DatabaseException").
    std::optional<std::string> error;
    std::string raised;
    bool walked = false; // a query whose cursor was walked
    // What the call answered or where it landed, one line each.
    std::vector<std::string> answers;
    // The forms the plug-in used where real plug-ins differ, and other
    // remarks that judge nothing.
    std::vector<std::string> notes;
    std::size_t rowsNotKept = 0;     // rows walked past kRowsKept
    std::vector<std::string> errors; // faults judged while it ran: "Error: ..." lines
};

struct DatabaseSession {
    std::string className;
    std::string connection; // how the connection went, in words
    bool connected = false;
    std::vector<std::string> notes; // settings, background tasks, flags
    std::vector<StatementOutcome> statements;
    // Faults judged outside the statements, each naming the hook that made
    // it: "Error: ..." lines.
    std::vector<std::string> errors;
    // What the session did to the host: the references it left, each with
    // the hook that made it, and the misuse, each with the hook it happened in.
    CallRecord record;
    std::string ended; // how the session's process ended, or empty
    // The entry points its process looked up, each once, as the parent
    // heard them: also when the process died.
    std::vector<std::string> asked;
    // A host exception of a throwing fault case that came back through a
    // hook: the host's own, not the plug-in's fault.
    std::string passedBack;
};

nlohmann::json toJson(const DatabaseSession& session);
DatabaseSession databaseSessionFromJson(const nlohmann::json& json);

// One class's session, in this process, on a fresh copy of the file
// DatabaseName names when it names one.
DatabaseSession runDatabaseSession(const std::string& className,
                                   const std::vector<SqlStatement>& statements);

// Every database class's session, each contained.
std::vector<DatabaseSession> runDatabaseSessions(const RunSetup& setup,
                                                 const std::vector<DatabaseClass>& classes,
                                                 const std::vector<SqlStatement>& statements);

// A child's part: loads and starts the library, then runs the
// sessions from `from` on, writing to `channel`. Returns the exit status.
int runDatabaseWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                      std::size_t from, Channel channel);

} // namespace zqvhost
