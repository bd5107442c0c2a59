// What the host reads of module, interface, structure and enum records when
// they are handed over, read as class records are: no table past the host's
// limits, none through a null pointer, no field the record's version lacks.
#pragma once

#include "host/member_tables.h"
#include "host/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

struct StructureSnapshot {
    std::string name;
    std::vector<std::string> fields;
};

struct EnumSnapshot {
    std::string name;
    std::string type;
    std::vector<std::string> fields;
};

struct InterfaceSnapshot {
    std::uint32_t version = 0;
    std::string name;
    std::vector<std::string> methods; // declarations
    std::vector<std::string> recordFaults;
};

struct ModuleSnapshot {
    std::uint32_t version = 0;
    std::string name;
    // Its properties, methods and constants; the record faults name every
    // table of the module the host did not follow, and the modules it holds
    // that are not registered.
    MemberTables members;
    std::vector<StructureSnapshot> structures;
    std::vector<EnumSnapshot> enums;
    std::vector<std::string> delegates;
    std::size_t attributeCount = 0;
    // What the module holds, by name.
    std::vector<std::string> classes;
    std::vector<std::string> interfaces;
    std::vector<std::string> modules;
    std::vector<std::string> controls;
    std::vector<std::string> mobileControls;
    std::uint32_t flags = 0;
};

// The records a module holds that a host registers in turn, in table order;
// null entries and tables not read are left out. A module keeps its place in
// its holder's table, for the lines that name it.
struct HeldModule {
    std::size_t index = 0;
    ModuleDefinition* record = nullptr;
};

struct HeldRecords {
    std::vector<ClassDefinition*> classes;
    std::vector<HeldModule> modules;
    std::vector<ControlDefinition*> controls;
};

// `held`, when given, receives the records the module holds.
ModuleSnapshot snapshotModule(const ModuleDefinition& record, HeldRecords* held = nullptr);

// How deep modules may nest below the one handed over.
inline constexpr std::size_t kModuleNestingLimit = 16;

// A module handed over and each module it holds, read in the order a host
// registers them: the module, then what it holds, depth first. Each record
// is read once: a module that leads back to one that holds it, or that no
// way of holders reaches within kModuleNestingLimit levels of the module
// handed over, is an "Error: " line of its holder and not followed.
// Classes and controls the modules hold are in `held` of each; its modules
// are the ones that follow in the list.
struct ReadModule {
    ModuleSnapshot snapshot;
    HeldRecords held;
};
std::vector<ReadModule> snapshotModuleTree(const ModuleDefinition& record);
InterfaceSnapshot snapshotInterface(const InterfaceDefinition& record);
// Faults go to `faults`, naming the record.
StructureSnapshot snapshotStructure(const StructureDefinition& record,
                                    std::vector<std::string>& faults);
EnumSnapshot snapshotEnum(const EnumDefinition& record, std::vector<std::string>& faults);

} // namespace zqvhost
