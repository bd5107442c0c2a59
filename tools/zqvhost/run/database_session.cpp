#include "tools/zqvhost/run/database_session.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/faults.h"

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

constexpr const char* kFieldTypeNames[] = {
    "Null",   "Byte",     "Short",      "Long",      "Char",       "Text",    "Float",
    "Double", "Date",     "Time",       "TimeStamp", "Currency",   "Boolean", "Decimal",
    "Binary", "LongText", "LongBinary", "MacPICT",   "REALstring", "Int64",   "UInt64",
    "Int8",   "UInt16",   "Int32",      "UInt32"};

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
    explicit Hooks(DatabaseSession& session) : session_(session) {}

    template <typename F> auto run(const std::string& hook, F&& work) {
        SubstituteHost& h = host();
        const std::size_t faults = h.faults().size();
        const std::size_t strings = h.strings().size();
        const std::size_t objects = h.objects().size();
        const auto after = [&] {
            for (std::size_t i = faults; i < h.faults().size(); ++i) {
                session_.misuse.push_back("in " + hook + ": " + h.faults()[i]);
                session_.misuseKinds.push_back(h.misuses()[i]);
            }
            for (std::size_t i = strings; i < h.strings().size(); ++i) {
                stringMakers_[h.strings()[i]->id] = hook;
            }
            for (std::size_t i = objects; i < h.objects().size(); ++i) {
                objectMakers_[h.objects()[i]->id] = hook;
            }
        };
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
            escaped(hook, "an exception of a type the host does not know");
        }
        throw Abandoned{};
    }

    void error(std::string text) {
        (statement_ != nullptr ? statement_->errors : session_.errors)
            .push_back("Error: " + std::move(text));
    }
    // The statement whose faults are judged from now on, or null.
    void during(StatementOutcome* statement) { statement_ = statement; }

    std::string maker(bool string, int id) const {
        const auto& makers = string ? stringMakers_ : objectMakers_;
        const auto found = makers.find(id);
        return found != makers.end() ? found->second : std::string();
    }

  private:
    void escaped(const std::string& hook, const std::string& what) {
        error(hook + " let an exception into the host: " + what);
    }

    DatabaseSession& session_;
    StatementOutcome* statement_ = nullptr;
    std::map<int, std::string> stringMakers_;
    std::map<int, std::string> objectMakers_;
};

std::string integerText(const void* value, int length, bool isSigned) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, static_cast<std::size_t>(length));
    if (isSigned && length < 8 && (bits >> (8 * length - 1)) != 0) {
        bits |= ~std::uint64_t{0} << (8 * length);
    }
    return isSigned ? std::to_string(static_cast<std::int64_t>(bits)) : std::to_string(bits);
}

template <typename Float> std::string floatText(const void* value) {
    Float number;
    std::memcpy(&number, value, sizeof number);
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number);
    return std::string(text, end.ptr);
}

// A date or time: 16-bit fields, read big-endian as the framework does.
std::string dateText(const void* value, int fields) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    unsigned part[6] = {};
    for (int i = 0; i < fields; ++i) {
        part[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    char text[48];
    if (fields == 3) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", part[0], part[1], part[2]);
    } else if (fields == 6) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", part[0], part[1], part[2],
                      part[3], part[4], part[5]);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", part[0], part[1], part[2]);
    }
    return text;
}

// Raw bytes: as text when every byte prints, else as x'hex'.
std::string bytesText(const void* value, int length) {
    const std::string bytes(static_cast<const char*>(value), static_cast<std::size_t>(length));
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= 0x20; })) {
        return bytes;
    }
    std::string text = "x'";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text + "'";
}

// The fixed length of a field type's value, 0 for types of any length, -1
// for a number that is no field type.
int fixedLength(int type) {
    switch (type) {
    case kFieldByte:
    case kFieldBoolean:
    case kFieldInt8:
        return 1;
    case kFieldShort:
    case kFieldUInt16:
        return 2;
    case kFieldLong:
    case kFieldFloat:
    case kFieldInt32:
    case kFieldUInt32:
        return 4;
    case kFieldDouble:
    case kFieldCurrency:
    case kFieldInt64:
    case kFieldUInt64:
        return 8;
    case kFieldDate:
    case kFieldTime:
        return 6;
    case kFieldTimeStamp:
        return 12;
    case kFieldNull:
    case kFieldChar:
    case kFieldText:
    case kFieldDecimal:
    case kFieldBinary:
    case kFieldLongText:
    case kFieldLongBinary:
    case kFieldMacPICT:
    case kFieldREALstring:
    case kFieldUnknown:
        return 0;
    default:
        return -1;
    }
}

} // namespace

std::optional<std::string> decodeFieldValue(void* value, int type, int length, std::string& fault) {
    const int fixed = fixedLength(type);
    if (fixed < 0) {
        fault = "a value of type " + std::to_string(type) + ", which is no field type";
        return std::string("?");
    }
    if (type == kFieldNull || value == nullptr) {
        return std::nullopt;
    }
    // A string the plug-in holds: for type 18, and for the text and blob
    // types of plug-ins that hand those over as strings.
    if (StringRecord* string = host().findString(static_cast<HostString>(value))) {
        if (string->released && string->pluginReferences == 0) {
            fault = "handed over " + host().describe(static_cast<HostString>(value)) +
                    " after the plug-in released it";
        }
        if (fixed == 0) {
            return string->bytes;
        }
    }
    if (type == kFieldREALstring) {
        fault = "a value of type 18 that is no string the host made";
        return std::string("?");
    }
    if (fixed != 0 && length != fixed) {
        fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length) +
                ", which does not fit it (" + std::to_string(fixed) + ")";
        return std::string("?");
    }
    if (length < 0) {
        fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length);
        return std::string("?");
    }
    switch (type) {
    case kFieldByte:
    case kFieldUInt16:
    case kFieldUInt32:
    case kFieldUInt64:
        return integerText(value, length, false);
    case kFieldShort:
    case kFieldLong:
    case kFieldInt8:
    case kFieldInt32:
    case kFieldInt64:
        return integerText(value, length, true);
    case kFieldCurrency: {
        std::int64_t units = 0;
        std::memcpy(&units, value, sizeof units);
        char text[40];
        const std::uint64_t magnitude =
            units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                      static_cast<unsigned long long>(magnitude / 10000),
                      static_cast<unsigned long long>(magnitude % 10000));
        return std::string(text);
    }
    case kFieldFloat:
        return floatText<float>(value);
    case kFieldDouble:
        return floatText<double>(value);
    case kFieldBoolean:
        return std::string(*static_cast<const unsigned char*>(value) != 0 ? "true" : "false");
    case kFieldDate:
    case kFieldTime:
        return dateText(value, 3);
    case kFieldTimeStamp:
        return dateText(value, 6);
    case kFieldMacPICT:
    case kFieldUnknown:
        return "<" + std::to_string(length) + " bytes>";
    default:
        return bytesText(value, length);
    }
}

namespace {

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

std::string fieldTypeName(int type) {
    if (type >= 0 && static_cast<std::size_t>(type) < std::size(kFieldTypeNames)) {
        return kFieldTypeNames[type];
    }
    return type == kFieldUnknown ? "Unknown" : "type " + std::to_string(type);
}

std::vector<std::string> databaseProblems(const std::vector<DatabaseSession>& sessions) {
    std::size_t ended = 0;
    std::size_t errors = 0;
    std::size_t rejected = 0;
    std::size_t unconnected = 0;
    for (const DatabaseSession& s : sessions) {
        ended += s.ended.empty() ? 0 : 1;
        unconnected += s.ended.empty() && !s.connected ? 1 : 0;
        errors += s.errors.size();
        for (const StatementOutcome& o : s.statements) {
            errors += o.errors.size();
            rejected += o.error ? 1 : 0;
        }
    }
    std::vector<std::string> problems;
    const auto problem = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            problems.push_back(std::to_string(count) + " " + (count == 1 ? singular : plural));
        }
    };
    problem(ended, "database session ended early", "database sessions ended early");
    problem(unconnected, "database not connected", "databases not connected");
    problem(errors, "database fault", "database faults");
    problem(rejected, "statement rejected", "statements rejected");
    return problems;
}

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
    const std::vector<std::string> unreleasedBefore = h.unreleased();
    const std::size_t taskLinesBefore = databaseRegistry().taskLines.size();
    Hooks hooks(session);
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
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    // Each reference left, named by the hook it was made in: "string#12 ..."
    // and "object#3 ..." alike.
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            const std::string made = hooks.maker(
                line.rfind("string#", 0) == 0, std::atoi(line.c_str() + std::size("string#") - 1));
            session.unreleased.push_back(line + (made.empty() ? "" : ", made in " + made));
        }
    }
    return session;
}

nlohmann::json toJson(const DatabaseSession& s) {
    nlohmann::json statements = nlohmann::json::array();
    for (const StatementOutcome& o : s.statements) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : o.rows) {
            nlohmann::json values = nlohmann::json::array();
            for (const auto& value : row) {
                values.push_back(value ? nlohmann::json(*value) : nlohmann::json());
            }
            rows.push_back(values);
        }
        nlohmann::json columns = nlohmann::json::array();
        for (std::size_t i = 0; i < o.columnNames.size(); ++i) {
            columns.push_back({{"name", o.columnNames[i]},
                               {"type", i < o.columnTypes.size() ? o.columnTypes[i] : "?"}});
        }
        nlohmann::json out = {{"sql", o.statement.text},
                              {"execute", o.statement.execute},
                              {"via", o.via},
                              {"walked", o.walked},
                              {"columns", columns},
                              {"rows", rows},
                              {"rowsNotKept", o.rowsNotKept},
                              {"errors", o.errors}};
        out["error"] = o.error ? nlohmann::json(*o.error) : nlohmann::json();
        statements.push_back(out);
    }
    return {
        {"class", s.className},       {"connection", s.connection}, {"connected", s.connected},
        {"notes", s.notes},           {"statements", statements},   {"errors", s.errors},
        {"unreleased", s.unreleased}, {"misuse", s.misuse},         {"misuseKinds", s.misuseKinds},
        {"ended", s.ended},           {"passedBack", s.passedBack}};
}

DatabaseSession databaseSessionFromJson(const nlohmann::json& json) {
    DatabaseSession s;
    const auto strings = [&](const char* key) {
        return json.contains(key) ? json[key].get<std::vector<std::string>>()
                                  : std::vector<std::string>{};
    };
    s.className = json.value("class", "");
    s.connection = json.value("connection", "");
    s.connected = json.value("connected", false);
    s.notes = strings("notes");
    s.errors = strings("errors");
    s.unreleased = strings("unreleased");
    s.misuse = strings("misuse");
    s.misuseKinds = json.value("misuseKinds", std::vector<Misuse>{});
    s.ended = json.value("ended", "");
    s.passedBack = json.value("passedBack", "");
    if (json.contains("statements")) {
        for (const nlohmann::json& item : json["statements"]) {
            StatementOutcome o;
            o.statement.text = item.value("sql", "");
            o.statement.execute = item.value("execute", false);
            o.via = item.value("via", "");
            o.walked = item.value("walked", false);
            o.rowsNotKept = item.value("rowsNotKept", std::size_t{0});
            o.errors = item.value("errors", std::vector<std::string>{});
            for (const nlohmann::json& column : item["columns"]) {
                o.columnNames.push_back(column.value("name", ""));
                o.columnTypes.push_back(column.value("type", "?"));
            }
            for (const nlohmann::json& row : item["rows"]) {
                std::vector<std::optional<std::string>> values;
                for (const nlohmann::json& value : row) {
                    values.push_back(value.is_null() ? std::nullopt
                                                     : std::optional(value.get<std::string>()));
                }
                o.rows.push_back(std::move(values));
            }
            if (item.contains("error") && item["error"].is_string()) {
                o.error = item["error"].get<std::string>();
            }
            s.statements.push_back(std::move(o));
        }
    }
    return s;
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
    const std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    std::vector<ClassSnapshot> classes;
    for (const RegisteredClass& registered : host().registered()) {
        classes.push_back(registered.snapshot);
    }
    sessionsFrom(databaseListing(classes).classes, statements, from, channel,
                 setup.settleMilliseconds);
    return 0;
}

} // namespace zqvhost
