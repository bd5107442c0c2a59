// What a plug-in registered beside its classes, as a listing for the
// developer: each module with its members, structures and enums and what it
// holds by name, and the interfaces, structures and enums of the top level.
#pragma once

#include "host/substitute_host.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zqvhost {

// "Module NAME  ' flags ..." ... "End Module", one member a line.
std::string moduleListing(const ModuleSnapshot& snapshot);

// The top-level interfaces, structures and enums, each as a block; empty
// when there are none.
std::string topLevelListing(const RegisteredTopLevel& top);

// The same as JSON: {"modules": [...], "interfaces": [...], ...}.
nlohmann::json topLevelJson(const RegisteredTopLevel& top);

// The record tables the host did not read of the interfaces and the
// top-level structures and enums (a module's are with its members).
std::size_t unreadTopLevelTables(const RegisteredTopLevel& top);

} // namespace zqvhost
