// The entry points of a database plug-in: its engine, cursor and table
// records handed over, database objects bound to the plug-in's data, cursor
// objects made of its cursors, a database object's settings, and background
// tasks.
#include "host/database_host.h"

#include "host/substitute_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// Gives only whether a pointer is set, so the call log does not vary with addresses that change
// from run to run.
std::string pointerText(const void* pointer) {
    if (pointer == nullptr) {
        return "null";
    }
    return "set";
}

// Names the slots that are not null in a run of Count pointers starting `at` bytes into the
// record. The names must be in slot order: with 8-byte pointers, names[2] belongs to the slot at
// `at` + 16. Nothing here checks the range, so the whole run has to lie inside the record.
template <typename Record, std::size_t Count>
std::vector<std::string> slotsSet(const Record& record, std::size_t at,
                                  const std::string_view (&names)[Count]) {
    std::vector<std::string> set;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = 0; i < Count; ++i) {
        void* slot = nullptr;
        // Copying the bytes out reads the slot as a plain pointer whatever type the record
        // declares there, without breaking the aliasing rules.
        std::memcpy(&slot, bytes + at + i * sizeof(void*), sizeof slot);
        if (slot != nullptr) {
            set.emplace_back(names[i]);
        }
    }
    return set;
}

// A record handed over: null is misuse, else the host keeps a copy of it.
template <typename Snapshot, typename Record>
void registerDatabaseRecord(const char* entryPoint, Record* record,
                            std::vector<std::unique_ptr<Snapshot>>& into) {
    const auto held = h().lock();
    // The call is logged before the null test, so a refused call shows up in the log as well.
    h().enter(entryPoint, pointerText(record));
    if (record == nullptr) {
        h().fault(std::string(entryPoint) + " received a null record");
        return;
    }
    // Each snapshot is allocated on its own because bindings keep raw pointers to it; those stay
    // valid when the vector grows and moves its elements.
    auto snapshot = std::make_unique<Snapshot>();
    // The plug-in's own address is kept as the key by which later calls find this snapshot. The
    // copy beside it holds the bytes as they were at registration, so later changes to the
    // plug-in's record do not reach it.
    snapshot->record = record;
    std::memcpy(&snapshot->copy, record, sizeof snapshot->copy);
    into.push_back(std::move(snapshot));
}

// The object a database entry point was handed, checked as any handle is.
bool knownObject(const char* name, HostObject object) {
    // checkUse() runs for any handle, and the test after it adds the fault that tells nil from an
    // object the host does not know. Callers must stop using the object when this returns false.
    h().checkUse(name, object);
    if (object == nullptr || h().findObject(object) == nullptr) {
        h().fault(std::string(name) + " of " + (object == nullptr ? "nil" : "an unknown object"),
                  object == nullptr ? Misuse::Other : Misuse::UnknownHandle);
        return false;
    }
    return true;
}

// A new object the plug-in holds, made for one of its databases or cursors.
HostObject newHeldObject(const char* className) {
    HostObject object = h().newObject(className, 0);
    // The reference handed to the plug-in is counted as its own from the start. The object was
    // made a line earlier, so the lookup is used without a null test.
    h().findObject(object)->pluginReferences = 1;
    return object;
}

// Shared body of the four settings getters, which differ only in entry name and key. A key with no
// value gives an empty string, while a null string means a forced nil result or a database that
// did not pass the check.
HostString setting(const char* name, REALdbDatabase database, const char* key) {
    const auto held = h().lock();
    h().enter(name, h().describe(database));
    // The order matters: when nilResult() answers true, the object is not checked and no fault is
    // raised for it.
    if (h().nilResult(name) || !knownObject(name, database)) {
        return nullptr;
    }
    // Indexing creates an empty settings entry for a database that has none, so the lookup below
    // needs no separate case.
    const auto& settings = databaseRegistry().settings[database];
    const auto found = settings.find(key);
    return h().newString(found != settings.end() ? found->second : std::string(),
                         kREALTextEncodingUTF8);
}

// Shared body of the two cursor constructors. The entry point's name goes into the binding too, so
// it stays known which call made the object.
HostObject cursorObject(const char* name, const char* className, dbCursor* cursor,
                        REALdbCursorDefinition* definition) {
    const auto held = h().lock();
    h().enter(name, pointerText(cursor) + ", " + pointerText(definition));
    if (h().nilResult(name)) {
        return nullptr;
    }
    // An unregistered definition is a fault but does not end the call: the object is still made,
    // and its binding holds a null definition. Code that reads bindings must allow for that.
    const CursorDefinitionSnapshot* known = databaseRegistry().cursorDefinition(definition);
    if (known == nullptr) {
        h().fault(std::string(name) + " with a cursor definition the plug-in did not register",
                  Misuse::UnknownHandle);
    }
    HostObject object = newHeldObject(className);
    databaseRegistry().cursors[object] = CursorBinding{cursor, known, name};
    return object;
}

} // namespace

namespace entry {

void PluginRegisterDBEngine(REALdbEngineDefinition* engine) {
    registerDatabaseRecord("PluginRegisterDBEngine", engine, databaseRegistry().engines);
}

void PluginRegisterDBCursor(REALdbCursorDefinition* definition) {
    registerDatabaseRecord("PluginRegisterDBCursor", definition,
                           databaseRegistry().cursorDefinitions);
}

// A table record's layout is not read here: the host counts it.
void PluginRegisterDBTable(REALdbTableDefinition* table) {
    const auto held = h().lock();
    h().enter("PluginRegisterDBTable", pointerText(table));
    if (table == nullptr) {
        h().fault("PluginRegisterDBTable received a null record");
        return;
    }
    ++databaseRegistry().tables;
}

// Binds an object that already exists to the plug-in's data, whereas
// REALdbDatabaseFromDBDatabase() makes a new object and binds that.
void REALConstructDBDatabase(REALdbDatabase database, dbDatabase* data,
                             REALdbEngineDefinition* engine) {
    const auto held = h().lock();
    h().enter("REALConstructDBDatabase",
              h().describe(database) + ", " + pointerText(data) + ", " + pointerText(engine));
    if (!knownObject("REALConstructDBDatabase", database)) {
        return;
    }
    // As with cursors, an unknown engine is reported and the binding is still made, with a null
    // engine.
    const EngineSnapshot* known = databaseRegistry().engine(engine);
    if (known == nullptr) {
        h().fault("REALConstructDBDatabase with an engine the plug-in did not register",
                  Misuse::UnknownHandle);
    }
    // The fields are set one at a time on the existing binding, so a connected state recorded by
    // an earlier REALSetDBIsConnected() call survives.
    DatabaseBinding& binding = databaseRegistry().databases[database];
    binding.data = data;
    binding.engine = known;
    binding.bound = true;
}

REALdbDatabase REALdbDatabaseFromDBDatabase(dbDatabase* data, REALdbEngineDefinition* engine) {
    const auto held = h().lock();
    h().enter("REALdbDatabaseFromDBDatabase", pointerText(data) + ", " + pointerText(engine));
    if (h().nilResult("REALdbDatabaseFromDBDatabase")) {
        return nullptr;
    }
    const EngineSnapshot* known = databaseRegistry().engine(engine);
    if (known == nullptr) {
        h().fault("REALdbDatabaseFromDBDatabase with an engine the plug-in did not register",
                  Misuse::UnknownHandle);
    }
    HostObject object = newHeldObject("Database");
    databaseRegistry().databases[object] = DatabaseBinding{data, known, true, false};
    return object;
}

dbDatabase* REALGetDBFromREALdbDatabase(REALdbDatabase database) {
    const auto held = h().lock();
    h().enter("REALGetDBFromREALdbDatabase", h().describe(database));
    if (!knownObject("REALGetDBFromREALdbDatabase", database)) {
        return nullptr;
    }
    // find() is used rather than indexing so that asking does not create a binding. A known object
    // that was never bound gives null without a fault, unlike the cursor lookup below, which
    // reports it.
    const auto& bound = databaseRegistry().databases;
    const auto found = bound.find(database);
    return found != bound.end() ? found->second.data : nullptr;
}

// Differs from NewRowSetFromDBCursor() only in the class of the object made and the entry name
// recorded.
REALdbCursor REALdbCursorFromDBCursor(dbCursor* cursor, REALdbCursorDefinition* definition) {
    return cursorObject("REALdbCursorFromDBCursor", "RecordSet", cursor, definition);
}

REALdbCursor NewRowSetFromDBCursor(dbCursor* cursor, REALdbCursorDefinition* definition) {
    return cursorObject("NewRowSetFromDBCursor", "RowSet", cursor, definition);
}

dbCursor* REALGetCursorFromREALdbCursor(REALdbCursor cursor) {
    const auto held = h().lock();
    h().enter("REALGetCursorFromREALdbCursor", h().describe(cursor));
    if (!knownObject("REALGetCursorFromREALdbCursor", cursor)) {
        return nullptr;
    }
    const auto& made = databaseRegistry().cursors;
    const auto found = made.find(cursor);
    // The handle passed the object check, so it is a live object of some other kind; that is
    // reported as an unknown handle.
    if (found == made.end()) {
        h().fault("REALGetCursorFromREALdbCursor of an object that is no cursor",
                  Misuse::UnknownHandle);
        return nullptr;
    }
    return found->second.cursor;
}

void REALSetDBIsConnected(REALdbDatabase database, HostBool connected) {
    const auto held = h().lock();
    h().enter("REALSetDBIsConnected",
              h().describe(database) + ", " + (connected != 0 ? "true" : "false"));
    if (knownObject("REALSetDBIsConnected", database)) {
        // Indexing adds a binding when the database has none, so the state can be recorded before
        // the data is bound.
        databaseRegistry().databases[database].connected = connected != 0;
    }
}

HostString REALGetDBHost(REALdbDatabase database) {
    return setting("REALGetDBHost", database, "Host");
}

HostString REALGetDBUserName(REALdbDatabase database) {
    return setting("REALGetDBUserName", database, "UserName");
}

HostString REALGetDBPassword(REALdbDatabase database) {
    return setting("REALGetDBPassword", database, "Password");
}

HostString REALGetDBDatabaseName(REALdbDatabase database) {
    return setting("REALGetDBDatabaseName", database, "DatabaseName");
}

// A task runs at its period while the host turns its event loop
// (REALYieldToRB) and after each member the host calls.
std::int32_t PluginRegisterBackgroundTask(BackgroundTaskProc task, std::uint32_t period,
                                          void* data) {
    const auto held = h().lock();
    h().enter("PluginRegisterBackgroundTask", std::string(task != nullptr ? "code" : "null") +
                                                  ", " + std::to_string(period) + ", " +
                                                  pointerText(data));
    if (task == nullptr) {
        h().fault("PluginRegisterBackgroundTask received no task");
        return 0;
    }
    const std::int32_t id = h().addBackgroundTask(task, period, data);
    databaseRegistry().taskLines.push_back("registered background task " + std::to_string(id) +
                                           " every " + std::to_string(period) + " ticks");
    return id;
}

void PluginUnregisterBackgroundTask(std::int32_t id) {
    const auto held = h().lock();
    h().enter("PluginUnregisterBackgroundTask", std::to_string(id));
    if (!h().removeBackgroundTask(id)) {
        h().fault("PluginUnregisterBackgroundTask of task " + std::to_string(id) +
                  ", which is not registered");
        return;
    }
    databaseRegistry().taskLines.push_back("unregistered background task " + std::to_string(id));
}

} // namespace entry

// The start offset and the name table have to describe the same record type, since slotsSet()
// works on raw bytes and cannot notice a mismatch.
std::vector<std::string> engineHooksSet(const REALdbEngineDefinition& engine) {
    return slotsSet(engine, kEngineSlotsAt, kEngineSlotNames);
}

std::vector<std::string> cursorHooksSet(const REALdbCursorDefinition& definition) {
    return slotsSet(definition, kCursorSlotsAt, kCursorSlotNames);
}

// Lists known flags by name in table order, then whatever bits are left as one hex number. If the
// table named only bit 0x01, flags of 0x81 would give that name followed by "0x80". Flags of zero
// give an empty list.
std::vector<std::string> engineFlagNames(std::uint8_t flags) {
    std::vector<std::string> names;
    unsigned rest = flags;
    for (const EngineFlag& flag : kEngineFlags) {
        if ((rest & flag.bit) != 0) {
            names.emplace_back(flag.name);
            // Clearing the bit leaves only unnamed bits for the hex entry, and a second table
            // entry for the same bit would not be listed.
            rest &= ~static_cast<unsigned>(flag.bit);
        }
    }
    if (rest != 0) {
        // At most eight bits can remain, so the longest text is "0xff" and fits easily.
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", rest);
        names.emplace_back(text);
    }
    return names;
}

// Matches by address, not by content, so the plug-in must pass the very record it registered. If
// one record was registered twice, the first snapshot is returned. A null record matches nothing,
// as null is refused at registration.
const EngineSnapshot* DatabaseRegistry::engine(const REALdbEngineDefinition* record) const {
    for (const auto& each : engines) {
        if (each->record == record) {
            return each.get();
        }
    }
    return nullptr;
}

// Follows the same address rule as engine(). The result points into the registry and is valid
// until the registry is reset.
const CursorDefinitionSnapshot*
DatabaseRegistry::cursorDefinition(const REALdbCursorDefinition* record) const {
    for (const auto& each : cursorDefinitions) {
        if (each->record == record) {
            return each.get();
        }
    }
    return nullptr;
}

// One registry serves the whole process and is built on first use.
DatabaseRegistry& databaseRegistry() {
    static DatabaseRegistry registry;
    return registry;
}

void resetDatabaseRegistry() {
    // Replacing the registry frees the snapshots together with the bindings that point to them, so
    // a snapshot pointer obtained earlier must not be used after this.
    databaseRegistry() = DatabaseRegistry{};
}

} // namespace zqvhost
