// What the host keeps of a database plug-in: the engines and cursor
// definitions it registered, as read when they were handed over, the
// database objects bound to an engine and their data, and the cursors made
// of the plug-in's own.
#pragma once

#include "platform/database_records.h"
#include "platform/interface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

// The host release that brought NewRowSetFromDBCursor (2019r2), and with it
// SelectSQL and ExecuteSQL; an older host runs directSQLSelect and
// directSQLExecute.
inline constexpr double kRowSetHostVersion = 2019.02;

// The settings a database object has, by the names --db-setting takes.
inline constexpr const char* kDatabaseSettingNames[] = {"Host", "UserName", "Password",
                                                        "DatabaseName"};

// An engine as the host read it when it was handed over: its record's
// bytes, which the host calls its hooks through from then on.
struct EngineSnapshot {
    const REALdbEngineDefinition* record = nullptr;
    REALdbEngineDefinition copy{};
};

struct CursorDefinitionSnapshot {
    const REALdbCursorDefinition* record = nullptr;
    REALdbCursorDefinition copy{};
};

// The hooks a record sets, by name, in slot order.
std::vector<std::string> engineHooksSet(const REALdbEngineDefinition& engine);
std::vector<std::string> cursorHooksSet(const REALdbCursorDefinition& definition);
// The names of flags1's bits, in bit order; others as one hexadecimal word.
std::vector<std::string> engineFlagNames(std::uint8_t flags);

// A database object bound to an engine and the plug-in's data for it.
struct DatabaseBinding {
    dbDatabase* data = nullptr;
    const EngineSnapshot* engine = nullptr;
    bool bound = false;
    bool connected = false;
};

// A cursor object made of the plug-in's cursor data.
struct CursorBinding {
    dbCursor* cursor = nullptr;
    const CursorDefinitionSnapshot* definition = nullptr;
    std::string madeBy; // the entry point that made it
};

struct DatabaseRegistry {
    std::vector<std::unique_ptr<EngineSnapshot>> engines;
    std::vector<std::unique_ptr<CursorDefinitionSnapshot>> cursorDefinitions;
    std::size_t tables = 0;
    std::map<HostObject, DatabaseBinding> databases;
    std::map<HostObject, CursorBinding> cursors;
    // Each object's settings, as REALGetDBHost and its kind answer them.
    std::map<HostObject, std::map<std::string, std::string>> settings;
    // What the plug-in did with background tasks, one line each.
    std::vector<std::string> taskLines;

    const EngineSnapshot* engine(const REALdbEngineDefinition* record) const;
    const CursorDefinitionSnapshot* cursorDefinition(const REALdbCursorDefinition* record) const;
};

// The process's registry, emptied with each host reset.
DatabaseRegistry& databaseRegistry();
void resetDatabaseRegistry();

} // namespace zqvhost
