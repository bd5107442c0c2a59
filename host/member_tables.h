// A record's members as the host read them when the record was handed over:
// one set of tables for every record that holds members, a class, a control
// or a module.
#pragma once

#include "host/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

struct MethodSnapshot {
    void* function = nullptr;
    void* assignFunction = nullptr;
    std::string declaration;
    bool hasDeclaration = false;
    std::uint32_t flags = 0;
};

struct PropertySnapshot {
    std::string name;
    std::string type;
    std::uint32_t flags = 0;
    void* getter = nullptr;
    void* setter = nullptr;
    std::size_t dataOffset = 0;
};

// Whether a property's getter or setter is code of the plug-in's (not
// absent, not the host's standard accessor at the stored offset).
inline bool accessorHasCode(const void* accessor) {
    return accessor != nullptr && accessor != StandardAccessor;
}

// The members of a class, a control or a module, table by table. A module's
// properties and methods take no instance; it has no shared members and no
// events.
struct MemberTables {
    std::vector<PropertySnapshot> properties;
    std::vector<MethodSnapshot> methods;
    std::vector<PropertySnapshot> sharedProperties;
    std::vector<MethodSnapshot> sharedMethods;
    std::vector<std::string> events;
    std::vector<std::string> constants;
    // Tables of the record the host did not follow (a count past the limit,
    // a null table with a count), one "Error: " line each naming the record
    // and field.
    std::vector<std::string> recordFaults;
};

} // namespace zqvhost
