#include "tools/zqvhost/run/database_session.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/faults.h"
#include "tools/zqvhost/run/field_codec.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace zqvhost {

namespace {

// The registered classes of a class, its own first, then each superclass the
// plug-in registered; and whether the chain ends in Database.
std::vector<const ClassSnapshot*> chainOf(const std::string& name, bool* database = nullptr) {
    std::vector<const ClassSnapshot*> chain;
    std::string next = name;
    for (;;) {
        const RegisteredClass* found = host().registeredClass(next);
        if (found == nullptr ||
            std::find(chain.begin(), chain.end(), &found->snapshot) != chain.end()) {
            break;
        }
        chain.push_back(&found->snapshot);
        if (!found->snapshot.superclassName) {
            break;
        }
        next = *found->snapshot.superclassName;
        if (database != nullptr && sameName(next, "Database")) {
            *database = true;
        }
    }
    return chain;
}

bool isConnect(const MethodSnapshot& method) {
    if (!method.hasDeclaration || method.function == nullptr) {
        return false;
    }
    std::string error;
    const std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    return declaration && sameName(declaration->name, "Connect") &&
           declaration->parameters.empty() && declaration->result &&
           !declaration->result->isArray && sameName(declaration->result->name, "Boolean");
}

const MethodSnapshot* connectMethod(const std::string& className) {
    for (const ClassSnapshot* each : chainOf(className)) {
        for (const MethodSnapshot& method : each->members.methods) {
            if (isConnect(method)) {
                return &method;
            }
        }
    }
    return nullptr;
}

const PropertySnapshot* declaredProperty(const std::string& className, const std::string& name) {
    for (const ClassSnapshot* each : chainOf(className)) {
        for (const PropertySnapshot& property : each->members.properties) {
            if (sameName(property.name, name)) {
                return &property;
            }
        }
    }
    return nullptr;
}

// What the host throws to leave a session's work for its clean-up.
struct Abandoned {};

// The session's judge: runs each hook, names the hook in whatever misuse
// happens during it and in each reference made during it, and turns an
// exception out of it into the session's fault.
class Hooks {
  public:
    Hooks(DatabaseSession& session, CallWatch& watch) : session_(session), watch_(watch) {}

    template <typename F> auto run(const std::string& hook, F&& work) {
        watch_.markHook({});
        const auto after = [&] { watch_.markHook(hook); };
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                after();
                return;
            } else {
                auto result = work();
                after();
                return result;
            }
        } catch (const Abandoned&) {
            after();
            throw;
        } catch (const HostFault& thrown) {
            after();
            session_.passedBack = thrown.what();
        } catch (const std::exception& thrown) {
            after();
            escaped(hook, thrown.what());
        } catch (...) {
            after();
            escaped(hook, kUnknownException);
        }
        throw Abandoned{};
    }

    void error(std::string text) {
        (statement_ != nullptr ? statement_->errors : session_.errors)
            .push_back("Error: " + std::move(text));
    }
    // The statement whose faults are judged from now on, or null.
    void during(StatementOutcome* statement) { statement_ = statement; }

  private:
    void escaped(const std::string& hook, const std::string& what) {
        error(hook + " let an exception into the host: " + what);
    }

    DatabaseSession& session_;
    CallWatch& watch_;
    StatementOutcome* statement_ = nullptr;
};

// A string the plug-in handed over as a new reference: its bytes, and the
// host takes the reference over.
std::optional<std::string> takeString(HostString string) {
    if (string == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes;
}

struct Engine {
    const REALdbEngineDefinition* hooks = nullptr;
    dbDatabase* data = nullptr;
};

// The database's error, as the framework raises a DatabaseException with it;
// after an execute its text only when the code is not 0 (`always` false).
std::string lastError(Hooks& hooks, const Engine& engine, long* codeOut = nullptr,
                      bool always = true) {
    long code = 0;
    if (engine.hooks->getLastErrorCode != nullptr) {
        code = hooks.run("getLastErrorCode",
                         [&] { return engine.hooks->getLastErrorCode(engine.data); });
    }
    std::optional<std::string> text;
    if (engine.hooks->getLastErrorString != nullptr && (always || code != 0)) {
        text = hooks.run("getLastErrorString",
                         [&] { return takeString(engine.hooks->getLastErrorString(engine.data)); });
    }
    if (codeOut != nullptr) {
        *codeOut = code;
    }
    return "error " + std::to_string(code) + ", " +
           (text ? zqvhost::quoted(*text) : std::string("nil"));
}

// Whether the host makes cursors of 2019r2's kind: without
// NewRowSetFromDBCursor it is an older host, which runs directSQLSelect.
bool rowSetHost() {
    const HostConfig& config = host().config();
    return config.version >= kRowSetHostVersion &&
           config.missing.count("NewRowSetFromDBCursor") == 0;
}

// Whether the entry points that make cursors were let down in this run: a
// nil cursor with error code 0 is then no fault of the plug-in's.
bool cursorMakersFaulted() {
    const HostConfig& config = host().config();
    for (const char* name : {"NewRowSetFromDBCursor", "REALdbCursorFromDBCursor"}) {
        if (config.missing.count(name) != 0 || config.nilResults.count(name) != 0 ||
            config.beforeCall.count(name) != 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> columnNames(Hooks& hooks, const REALdbCursorDefinition& d,
                                     dbCursor* cursor, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> name;
        if (d.cursorColumnName != nullptr) {
            name = hooks.run("cursorColumnName",
                             [&] { return takeString(d.cursorColumnName(cursor, i)); });
        }
        names.push_back(name ? *name : std::string("<nil>"));
    }
    return names;
}

// The walk of a cursor as the framework walks it: one cursorNextRow before
// the first row, the columns, then each row's values while cursorNextRow
// answers true.
void walk(Hooks& hooks, const REALdbCursorDefinition& d, dbCursor* cursor,
          StatementOutcome& outcome) {
    if (d.cursorNextRow == nullptr) {
        hooks.error("the cursor definition sets no cursorNextRow: the rows cannot be walked");
        return;
    }
    bool more = hooks.run("cursorNextRow", [&] { return d.cursorNextRow(cursor) != 0; });
    const auto count = [&] {
        return d.cursorColumnCount != nullptr
                   ? hooks.run("cursorColumnCount", [&] { return d.cursorColumnCount(cursor); })
                   : 0;
    };
    const int columns = count();
    if (d.cursorColumnCount == nullptr) {
        hooks.error("the cursor definition sets no cursorColumnCount");
    } else if (columns < 0) {
        hooks.error("cursorColumnCount answered " + std::to_string(columns));
    }
    outcome.walked = true;
    outcome.columnNames = columnNames(hooks, d, cursor, std::max(columns, 0));
    for (int i = 0; i < columns; ++i) {
        outcome.columnTypes.push_back(
            d.cursorColumnType != nullptr
                ? fieldTypeName(
                      hooks.run("cursorColumnType", [&] { return d.cursorColumnType(cursor, i); }))
                : std::string("?"));
    }
    bool changed = false;
    while (more) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < columns && d.cursorColumnValue != nullptr; ++i) {
            void* value = nullptr;
            unsigned char type = 0;
            int length = 0;
            hooks.run("cursorColumnValue",
                      [&] { d.cursorColumnValue(cursor, i, &value, &type, &length); });
            std::string fault;
            row.push_back(decodeFieldValue(value, type, length, fault));
            if (!fault.empty()) {
                hooks.error("cursorColumnValue of row " +
                            std::to_string(outcome.rows.size() + outcome.rowsNotKept + 1) +
                            ", column " + std::to_string(i) + " handed over " + fault);
            }
            if (d.cursorReleaseValue != nullptr) {
                hooks.run("cursorReleaseValue", [&] { d.cursorReleaseValue(cursor); });
            }
        }
        // The rows past the cap are walked and counted, not kept.
        if (outcome.rows.size() < kRowsKept) {
            outcome.rows.push_back(std::move(row));
        } else {
            ++outcome.rowsNotKept;
        }
        more = hooks.run("cursorNextRow", [&] { return d.cursorNextRow(cursor) != 0; });
        if (more && !changed) {
            const int now = count();
            if (now != columns) {
                hooks.error("cursorColumnCount answered " + std::to_string(columns) +
                            " before row 1 and " + std::to_string(now) + " before row " +
                            std::to_string(outcome.rows.size() + outcome.rowsNotKept + 1));
                changed = true;
            } else if (columnNames(hooks, d, cursor, columns) != outcome.columnNames) {
                hooks.error("cursorColumnName answered other names before row " +
                            std::to_string(outcome.rows.size() + outcome.rowsNotKept + 1));
                changed = true;
            }
        }
    }
}

// One statement on the connection: a query walked, or a statement executed.
void runStatement(Hooks& hooks, const Engine& engine, const SqlStatement& statement,
                  StatementOutcome& outcome) {
    SubstituteHost& h = host();
    const REALdbEngineDefinition& e = *engine.hooks;
    // The host's own string, NUL-terminated, and an empty Variant array.
    HostString sql = h.makeString(statement.text);
    const bool newer = rowSetHost();
    if (statement.execute) {
        if (newer && e.ExecuteSQL != nullptr) {
            outcome.via = "ExecuteSQL";
            HostObject params = h.makeArray(kObjectArrayElementType, -1);
            hooks.run("ExecuteSQL", [&] { e.ExecuteSQL(engine.data, sql, params); });
        } else if (e.directSQLExecute != nullptr) {
            outcome.via = "directSQLExecute";
            hooks.run("directSQLExecute", [&] { e.directSQLExecute(engine.data, sql); });
        } else {
            hooks.error("the engine sets no hook this host executes a statement with");
            return;
        }
        long code = 0;
        const std::string error = lastError(hooks, engine, &code, false);
        if (code != 0) {
            outcome.error = error;
        }
        return;
    }
    HostObject cursorObject = nullptr;
    if (newer && e.SelectSQL != nullptr) {
        outcome.via = "SelectSQL";
        HostObject params = h.makeArray(kObjectArrayElementType, -1);
        cursorObject =
            hooks.run("SelectSQL", [&] { return e.SelectSQL(engine.data, sql, params); });
    } else if (e.directSQLSelect != nullptr) {
        outcome.via = "directSQLSelect";
        cursorObject =
            hooks.run("directSQLSelect", [&] { return e.directSQLSelect(engine.data, sql); });
    } else {
        hooks.error("the engine sets no hook this host runs a query with");
        return;
    }
    if (cursorObject == nullptr) {
        long code = 0;
        outcome.error = lastError(hooks, engine, &code);
        if (code == 0 && !cursorMakersFaulted()) {
            hooks.error(outcome.via + " answered a nil cursor with error code 0");
        }
        return;
    }
    h.adopt(cursorObject);
    const auto& made = databaseRegistry().cursors;
    const auto found = made.find(cursorObject);
    if (found == made.end() || found->second.definition == nullptr) {
        hooks.error(outcome.via + " answered " + h.describe(cursorObject) +
                    (found == made.end()
                         ? ", which no cursor was made into"
                         : ", a cursor of a definition the plug-in did not register"));
        h.destroy(cursorObject);
        return;
    }
    const REALdbCursorDefinition& d = found->second.definition->copy;
    dbCursor* cursor = found->second.cursor;
    std::optional<Abandoned> abandoned;
    try {
        walk(hooks, d, cursor, outcome);
    } catch (const Abandoned& thrown) {
        abandoned = thrown;
    }
    // The cursor is closed once, before the database is, whatever the walk did.
    if (d.closeCursor != nullptr) {
        try {
            hooks.run("closeCursor", [&] { d.closeCursor(cursor); });
        } catch (const Abandoned& thrown) {
            abandoned = thrown;
        }
    }
    h.destroy(cursorObject);
    if (abandoned) {
        throw *abandoned;
    }
}

// The settings of --db-setting: through the class's own setter where it
// declares a property of the name, else on the database object.
void applySettings(Hooks& hooks, DatabaseSession& session, HostObject self) {
    for (const auto& [name, value] : host().config().databaseSettings) {
        const PropertySnapshot* property = declaredProperty(session.className, name);
        HostString text = host().makeString(value);
        if (property != nullptr && property->setter != nullptr &&
            property->setter != StandardAccessor) {
            using Setter = void (*)(HostObject, HostInteger, HostString);
            hooks.run("the " + name + " setter",
                      [&] { reinterpret_cast<Setter>(property->setter)(self, 0, text); });
            session.notes.push_back(name + " set through the class's own setter");
        } else if (property != nullptr && property->setter == StandardAccessor) {
            host().storeField(self, property->dataOffset, text);
            session.notes.push_back(name + " set in the class's stored property");
        } else {
            databaseRegistry().settings[self][name] = value;
            session.notes.push_back(name + " set on the database object");
        }
    }
}

void connectAndRun(Hooks& hooks, DatabaseSession& session, HostObject self,
                   const std::vector<SqlStatement>& statements, Engine& engine) {
    applySettings(hooks, session, self);
    const MethodSnapshot* connect = connectMethod(session.className);
    bool answered = true;
    if (connect != nullptr) {
        using Connect = HostBool (*)(HostObject);
        answered = hooks.run(
            "Connect", [&] { return reinterpret_cast<Connect>(connect->function)(self) != 0; });
    }
    const auto& bound = databaseRegistry().databases;
    const auto binding = bound.find(self);
    if (binding == bound.end() || !binding->second.bound) {
        session.connection = connect != nullptr
                                 ? "Connect answered " + std::string(answered ? "true" : "false") +
                                       ", but the object is bound to no engine"
                                 : "the object is bound to no engine and has no Connect method";
        if (answered) {
            hooks.error("the database object was never bound to an engine "
                        "(REALConstructDBDatabase)");
        }
        return;
    }
    if (binding->second.engine == nullptr) {
        session.connection = "bound to an engine the plug-in did not register";
        return;
    }
    engine = Engine{&binding->second.engine->copy, binding->second.data};
    if (!answered) {
        session.connection = "Connect answered false: " + lastError(hooks, engine);
        return;
    }
    session.connected = true;
    session.connection =
        connect != nullptr ? "Connect answered true" : "bound to its engine (no Connect method)";
    if (databaseRegistry().databases[self].connected) {
        session.connection += ", connected flag set";
    }
    for (const SqlStatement& statement : statements) {
        session.statements.emplace_back();
        session.statements.back().statement = statement;
        hooks.during(&session.statements.back());
        runStatement(hooks, engine, statement, session.statements.back());
        hooks.during(nullptr);
    }
}

} // namespace

DatabaseListing databaseListing(const std::vector<ClassSnapshot>& classes) {
    DatabaseListing listing;
    const DatabaseRegistry& registry = databaseRegistry();
    for (const auto& engine : registry.engines) {
        listing.engines.push_back(engine->copy);
    }
    for (const auto& definition : registry.cursorDefinitions) {
        listing.cursors.push_back(definition->copy);
    }
    listing.tables = registry.tables;
    for (const ClassSnapshot& snapshot : classes) {
        bool database = false;
        static_cast<void>(chainOf(snapshot.name, &database));
        if (snapshot.superclassName && sameName(*snapshot.superclassName, "Database")) {
            database = true;
        }
        if (database) {
            listing.classes.push_back({snapshot.name, connectMethod(snapshot.name) != nullptr});
        }
    }
    return listing;
}

DatabaseSession runDatabaseSession(const std::string& className,
                                   const std::vector<SqlStatement>& statements) {
    SubstituteHost& h = host();
    DatabaseSession session;
    session.className = className;
    const std::size_t taskLinesBefore = databaseRegistry().taskLines.size();
    CallWatch watch;
    Hooks hooks(session, watch);
    DiagnosticCapture quiet;
    HostObject self = nullptr;
    Engine engine;
    try {
        self = hooks.run("the constructor", [&] { return h.construct(className); });
        connectAndRun(hooks, session, self, statements, engine);
    } catch (const Abandoned&) {
        hooks.during(nullptr);
        if (session.connection.empty()) {
            session.connection = "not connected";
        }
    }
    // The database is closed once, then the host lets go of the object.
    try {
        if (engine.hooks != nullptr && engine.hooks->closeDatabase != nullptr) {
            hooks.run("closeDatabase", [&] { engine.hooks->closeDatabase(engine.data); });
        }
    } catch (const Abandoned&) {
    }
    try {
        if (self != nullptr) {
            hooks.run("the destructor", [&] { h.destroy(self); });
        }
    } catch (const Abandoned&) {
    }
    const auto& lines = databaseRegistry().taskLines;
    session.notes.insert(session.notes.end(),
                         lines.begin() + static_cast<std::ptrdiff_t>(taskLinesBefore), lines.end());
    session.record = watch.finish();
    return session;
}

namespace {

void sessionsFrom(const std::vector<DatabaseClass>& classes,
                  const std::vector<SqlStatement>& statements, std::size_t from, Channel channel,
                  int settleMilliseconds) {
    ContainedWriter writer(channel, settleMilliseconds);
    host().config().onLookup = writer.lookupHook();
    for (std::size_t i = from; i < classes.size(); ++i) {
        writer.begin(i);
        writer.call(i);
        writer.result(i, toJson(runDatabaseSession(classes[i].name, statements)));
    }
    host().config().onLookup = nullptr;
}

} // namespace

std::vector<DatabaseSession> runDatabaseSessions(const RunSetup& setup,
                                                 const std::vector<DatabaseClass>& classes,
                                                 const std::vector<SqlStatement>& statements) {
    ChildWork work;
    work.inChild = [&](std::size_t from, Channel channel) {
        runDatabaseWorker(setup, statements, from, channel);
    };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "database"});
    const std::vector<ContainedResult> results =
        runContained(work, classes.size(), setup.caseTimeout);
    std::vector<DatabaseSession> sessions;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        DatabaseSession session;
        if (results[i].ended()) {
            session.className = classes[i].name;
            session.ended = results[i].endText(setup.caseTimeout);
        } else {
            session = databaseSessionFromJson(results[i].result);
        }
        session.asked = results[i].askedFor;
        sessions.push_back(std::move(session));
    }
    return sessions;
}

int runDatabaseWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                      std::size_t from, Channel channel) {
    std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    sessionsFrom(databaseListing(recordsInHost().classes).classes, statements, from, channel,
                 setup.settleMilliseconds);
    keepLoaded(std::move(library));
    return 0;
}

} // namespace zqvhost
