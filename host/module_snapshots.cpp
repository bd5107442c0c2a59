/*
 * Turns module records handed over by a plug-in into snapshots that own their text, along with the
 * structures, enums and interfaces such records describe. snapshotModule reads one record table by
 * table, adds fault lines for what it cannot follow and, when asked, keeps pointers to the held
 * classes, modules and controls. snapshotModuleTree works in two passes: readWithinLimit reads the
 * reachable modules breadth first to settle how deep they nest, then a depth-first walk puts them
 * in registration order and reports cycles and modules nested too deep. The kept pointers still
 * refer to the plug-in's records, which must stay valid throughout.
 */
#include "host/module_snapshots.h"

#include "host/record_walk.h"
#include "host/substitute_host.h"

#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace zqvhost {

namespace {

// Null becomes empty text, because a std::string cannot be built from a null pointer.
std::string textOf(const char* text) {
    return text != nullptr ? text : "";
}

// Used for messages alone; the snapshot itself keeps the empty name.
std::string ownerName(const std::string& name) {
    return name.empty() ? "<no name>" : name;
}

// The names of the records a table of record pointers holds, each record
// also handed to `each` with its place; a null entry is reported and skipped.
template <typename Record, typename Each>
std::vector<std::string> heldNames(Record* const* table, std::size_t count, const char* field,
                                   const char* countField, const std::string& owner,
                                   std::vector<std::string>& faults, Each&& each) {
    std::vector<std::string> names;
    if (!readable(table, count, field, countField, CheckLimit, owner, faults)) {
        return names;
    }
    // Skipping null entries can make names shorter than the table, which is why each is also given
    // i. For a table of null and B, names holds just B, while each is told place 1.
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i] == nullptr) {
            faults.push_back("Error: " + ownerName(owner) + "." + field + "[" + std::to_string(i) +
                             "] is null; it is skipped");
            continue;
        }
        // Asks nothing of Record but a name field, so classes, modules, controls and
        // ControlRecordName can share this code.
        names.push_back(textOf(table[i]->name));
        each(i, table[i]);
    }
    return names;
}

// The count's name is fixed in the call because both callers, for structures and for enums, read
// it from fieldCount.
std::vector<std::string> texts(const char* const* table, std::size_t count, const char* field,
                               const std::string& owner, std::vector<std::string>& faults) {
    std::vector<std::string> out;
    walkTable(table, count, field, "fieldCount", CheckLimit, owner, faults,
              [&](const char* text) { out.push_back(textOf(text)); });
    return out;
}

} // namespace

// Faults go to the caller's list, while the structure's own name is passed as the owner. A
// structure read by snapshotModule thus reports among the faults of its module.
StructureSnapshot snapshotStructure(const StructureDefinition& record,
                                    std::vector<std::string>& faults) {
    StructureSnapshot snapshot;
    snapshot.name = textOf(record.name);
    snapshot.fields = texts(record.fields, record.fieldCount, "fields", snapshot.name, faults);
    return snapshot;
}

EnumSnapshot snapshotEnum(const EnumDefinition& record, std::vector<std::string>& faults) {
    EnumSnapshot snapshot;
    snapshot.name = textOf(record.name);
    snapshot.type = textOf(record.type);
    snapshot.fields = texts(record.fields, record.fieldCount, "fields", snapshot.name, faults);
    return snapshot;
}

// Unlike a structure or an enum, an interface keeps faults in its own recordFaults. Of each method
// the declaration text alone is kept.
InterfaceSnapshot snapshotInterface(const InterfaceDefinition& record) {
    InterfaceSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = textOf(record.name);
    walkTable(record.methods, record.methodCount, "methods", "methodCount", CheckLimit,
              snapshot.name, snapshot.recordFaults, [&](const MethodDefinition& m) {
                  snapshot.methods.push_back(textOf(m.declaration));
              });
    return snapshot;
}

ModuleSnapshot snapshotModule(const ModuleDefinition& handed, HeldRecords* held) {
    // Only the fields the record's version has are read; the rest stay empty.
    ModuleDefinition record{};
    // The record handed over may be shorter than ModuleDefinition, so copying the whole struct
    // could read past its end. Fields it lacks stay zero from the initializer above, which makes
    // their tables null with a count of 0.
    std::memcpy(static_cast<void*>(&record), &handed, moduleRecordExtent(handed.version));
    ModuleSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = textOf(record.name);
    const std::string& owner = snapshot.name;
    MemberTables& members = snapshot.members;
    // A reference into the snapshot being built, as owner is, so that the lines added by the walks
    // below are returned with it.
    std::vector<std::string>& faults = members.recordFaults;
    walkTable(record.methods, record.methodCount, "methods", "methodCount", CheckLimit, owner,
              faults,
              [&](const MethodDefinition& m) { members.methods.push_back(methodSnapshot(m)); });
    walkTable(record.constants, record.constantCount, "constants", "constantCount",
              kConstantCheckLimit, owner, faults, [&](const ConstantDefinition& c) {
                  members.constants.push_back(textOf(c.declaration));
              });
    walkTable(record.properties, record.propertyCount, "properties", "propertyCount", CheckLimit,
              owner, faults, [&](const PropertyDefinition& p) {
                  members.properties.push_back(propertySnapshot(p));
              });
    walkTable(record.structures, record.structureCount, "structures", "structureCount", CheckLimit,
              owner, faults, [&](const StructureDefinition& s) {
                  snapshot.structures.push_back(snapshotStructure(s, faults));
              });
    walkTable(record.enums, record.enumCount, "enums", "enumCount", CheckLimit, owner, faults,
              [&](const EnumDefinition& e) { snapshot.enums.push_back(snapshotEnum(e, faults)); });
    // Attributes are counted and not copied; a table that fails the check leaves attributeCount at
    // its initial value.
    if (readable(record.attributes, record.attributeCount, "attributes", "attributeCount",
                 CheckLimit, owner, faults)) {
        snapshot.attributeCount = record.attributeCount;
    }
    walkTable(record.delegates, record.delegateCount, "delegates", "delegateCount", CheckLimit,
              owner, faults, [&](const DelegateDefinition& d) {
                  snapshot.delegates.push_back(textOf(d.declaration));
              });
    // Gives the callbacks below somewhere to write when the caller passed no held; what lands
    // there is dropped on return.
    HeldRecords unkept;
    HeldRecords& keep = held != nullptr ? *held : unkept;
    snapshot.classes =
        heldNames(record.classes, record.classesCount, "classes", "classesCount", owner, faults,
                  [&](std::size_t, ClassDefinition* c) { keep.classes.push_back(c); });
    walkTable(record.interfaces, record.interfaceCount, "interfaces", "interfaceCount", CheckLimit,
              owner, faults,
              [&](const InterfaceDefinition& i) { snapshot.interfaces.push_back(textOf(i.name)); });
    snapshot.modules = heldNames(record.modules, record.moduleCount, "modules", "moduleCount",
                                 owner, faults, [&](std::size_t i, ModuleDefinition* m) {
                                     // Keeps the place in the record's own table, null entries
                                     // counted, so that later messages name the right entry.
                                     keep.modules.push_back({i, m});
                                 });
    snapshot.controls =
        heldNames(record.controls, record.controlCount, "controls", "controlCount", owner, faults,
                  [&](std::size_t, ControlDefinition* c) { keep.controls.push_back(c); });
    snapshot.flags = record.flags;
    // Mobile controls are listed, not hosted, on desktop targets.
    snapshot.mobileControls = heldNames(record.mobileControls, record.mobileControlCount,
                                        "mobileControls", "mobileControlCount", owner, faults,
                                        [](std::size_t, const ControlRecordName*) {});
    return snapshot;
}

namespace {

// A module read, and the fewest levels it nests below the one handed over.
struct Reached {
    // Moved from once the module is registered; from then on the entry serves for its registered
    // flag.
    ReadModule read;
    std::size_t depth = 0;
    bool registered = false;
};

// Reads the module handed over and each module it holds, breadth first, so
// that each is read once and knows its nearest holder: one met deep in a chain
// and held nearer up as well nests as deep as the nearer holder makes it.
// Modules past the limit are not read.
std::map<const ModuleDefinition*, Reached> readWithinLimit(const ModuleDefinition& record) {
    std::map<const ModuleDefinition*, Reached> reached;
    Reached& first = reached[&record];
    first.read.snapshot = snapshotModule(record, &first.read.held);
    std::deque<const ModuleDefinition*> next{&record};
    while (!next.empty()) {
        // Stays valid while entries are added below, since inserting into a std::map does not move
        // the others.
        const Reached& holder = reached.at(next.front());
        next.pop_front();
        // A module at the limit is read but not looked into. With a limit of 2, modules at depth 2
        // are read, and those they hold are not, unless a nearer holder has brought them in.
        if (holder.depth == kModuleNestingLimit) {
            continue;
        }
        for (const HeldModule& held : holder.read.held.modules) {
            // The queue runs level by level, so the first meeting is the shallowest and depth
            // needs no later correction. The same test ends cycles.
            if (reached.count(held.record) == 0) {
                Reached& inner = reached[held.record];
                inner.depth = holder.depth + 1;
                inner.read.snapshot = snapshotModule(*held.record, &inner.read.held);
                next.push_back(held.record);
            }
        }
    }
    return reached;
}

} // namespace

// Puts a module after the holder it is first met under. With A holding B and C, and B holding C,
// the result is A, B, C: C is registered during the walk of B, and A's own entry for it is passed
// over.
std::vector<ReadModule> snapshotModuleTree(const ModuleDefinition& record) {
    std::map<const ModuleDefinition*, Reached> reached = readWithinLimit(record);
    // Registered depth first, each module with its first holder. The walk
    // keeps its own stack: a long chain of modules does not run out the
    // host's.
    struct Step {
        const ModuleDefinition* record = nullptr;
        std::size_t at = 0;   // its place in `out`
        std::size_t next = 0; // the next of its held modules to look at
    };
    std::vector<ReadModule> out;
    std::set<const ModuleDefinition*> path; // the modules holding the one looked at
    std::vector<Step> steps;
    // Moves the read data into out, so it must run once per module, which the registered flag
    // ensures. Adding to out and steps may move their elements, so a reference into either must
    // not be used after this call.
    const auto enter = [&](const ModuleDefinition* module) {
        Reached& entry = reached.at(module);
        entry.registered = true;
        out.push_back(std::move(entry.read));
        path.insert(module);
        steps.push_back({module, out.size() - 1, 0});
    };
    enter(&record);
    while (!steps.empty()) {
        Step& step = steps.back();
        if (step.next == out[step.at].held.modules.size()) {
            // A finished module leaves the path, so that meeting it again under another holder is
            // not taken for a cycle.
            path.erase(step.record);
            steps.pop_back();
            continue;
        }
        const std::size_t at = step.at;
        // Copied, as enter may move the elements of out. The record is not null, since heldNames
        // skips such entries, and advancing next here means each entry is looked at once.
        const HeldModule held = out[at].held.modules[step.next++];
        const ModuleDefinition& inner = *held.record;
        const std::string where = "Error: " + ownerName(out[at].snapshot.name) + ".modules[" +
                                  std::to_string(held.index) + "]";
        // Has to come before the other tests: a module on the path is already read and registered,
        // so they would pass over the cycle without a word. If A holds B and B holds A, the line
        // goes to B.
        if (path.count(&inner) != 0) {
            out[at].snapshot.members.recordFaults.push_back(
                where + " is " + ownerName(textOf(inner.name)) +
                ", which holds it; it is registered once and not followed again");
        } else if (reached.count(&inner) == 0) {
            // Missing from reached means that the shortest way to this module is longer than the
            // limit, so its holder gets the fault line and the module does not enter out.
            out[at].snapshot.members.recordFaults.push_back(
                where + ": modules nest deeper than the host's limit of " +
                std::to_string(kModuleNestingLimit) + "; " + ownerName(textOf(inner.name)) +
                " is not registered");
        } else if (!reached.at(&inner).registered) {
            enter(&inner);
        }
        // Else held twice: registered with its first holder.
    }
    return out;
}

} // namespace zqvhost
