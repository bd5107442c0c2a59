// A database plug-in driven as the framework drives it: each class that
// inherits Database made, given its settings and connected, the statements
// run on that one connection in order, each result walked row by row, the
// cursor and then the database closed, and every step judged. Each class's
// session runs in a child process, so one that crashes or hangs ends only
// the child.
#pragma once

#include "host/database_host.h"
#include "host/substitute_host.h"
#include "tools/zqvhost/run/database_calls.h"
#include "tools/zqvhost/run/exercise.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zqvhost {

// A registered class whose superclass chain ends in Database.
struct DatabaseClass {
    std::string name;
    bool hasConnect = false; // declares Connect() as Boolean
};

// What a plug-in registered for databases, as the listing shows it.
struct DatabaseListing {
    std::vector<REALdbEngineDefinition> engines;
    std::vector<REALdbCursorDefinition> cursors;
    std::size_t tables = 0;
    std::vector<DatabaseClass> classes;

    bool empty() const { return engines.empty() && cursors.empty() && tables == 0; }
};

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
    std::vector<std::string> unreleased; // references left, with the hook that made each
    std::vector<std::string> misuse;     // host misuse, with the hook it happened in
    std::vector<Misuse> misuseKinds;     // the kind of each of misuse
    std::string ended;                   // how the session's process ended, or empty
    // A host exception of a throwing fault case that came back through a
    // hook: the host's own, not the plug-in's fault.
    std::string passedBack;
};

nlohmann::json toJson(const DatabaseSession& session);
DatabaseSession databaseSessionFromJson(const nlohmann::json& json);

// The engine's supported types, as getSupportedTypes answered them: "19
// Integer", one a type.
std::vector<std::string> supportedTypes(const REALdbEngineDefinition& engine);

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

// What went wrong in the sessions, as the result lists problems: sessions
// that crashed or hung, faults judged, statements rejected, databases not
// connected.
std::vector<std::string> databaseProblems(const std::vector<DatabaseSession>& sessions);

// A value as cursorColumnValue handed it over: *value points at it, for type
// 18 at a variable holding a string (*(REALstring*)value), for type 14 at
// *length raw bytes or, with *length a pointer's size, at a variable holding
// a string. Dates and times are 16-bit big-endian fields.
struct DecodedValue {
    std::optional<std::string> text; // nullopt: nil
    // Set when the value cannot be read as its type says: no field type, a
    // length that does not fit, a string released.
    std::string fault;
    std::string form; // for the forms real plug-ins disagree on: which one
};
inline constexpr const char* kBinaryAsBytes = "Binary values as raw bytes";
inline constexpr const char* kBinaryAsString = "Binary values as a variable holding a string";
DecodedValue decodeFieldValue(void* value, int type, int length);

// The field type's name ("Text", "Int64"), or its number.
std::string fieldTypeName(int type);

} // namespace zqvhost
