// What a plug-in registered, as start-up's snapshot holds it: one value that
// lint, the member catalogue, the help page and every report take whole.
//
// A new kind of record touches three places: a field here (with the host's
// snapshot of it), its channel form (run/snapshot_json.cpp), and the reports
// that show it (report/). Whatever walks the holders of members walks them
// through eachHolder below.
#pragma once

#include "host/database_host.h"
#include "host/substitute_host.h"
#include "tools/zqvhost/read/members.h"

#include <cstddef>
#include <cstdint>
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

struct Registered {
    std::vector<std::int32_t> levels = {}; // interface levels announced
    std::vector<ClassSnapshot> classes = {};
    std::vector<ControlSnapshot> controls = {};
    RegisteredTopLevel topLevel = {}; // modules, and top-level interfaces, structures, enums
    DatabaseListing database = {};    // engines, cursor definitions, database classes
};

// Calls visit(kind, name, members) for every record that holds members: the
// classes, then the controls, then the modules, each in registration order.
template <typename Visit> void eachHolder(const Registered& registered, Visit&& visit) {
    for (const ClassSnapshot& snapshot : registered.classes) {
        visit(HolderKind::Class, snapshot.name, snapshot.members);
    }
    for (const ControlSnapshot& snapshot : registered.controls) {
        visit(HolderKind::Control, snapshot.name, snapshot.members);
    }
    for (const ModuleSnapshot& snapshot : registered.topLevel.modules) {
        visit(HolderKind::Module, snapshot.name, snapshot.members);
    }
}

} // namespace zqvhost
