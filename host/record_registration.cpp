// The entry points of start-up and of registration: the host's version and
// kind, the interface level the plug-in announces, and every record it hands
// over (classes, controls, modules and what they hold, interfaces, structures
// and enums), which the host reads as it gets them and keeps.
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include <cstring>
#include <map>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

std::map<HostInteger, RegisteredEvent>& events() {
    static std::map<HostInteger, RegisteredEvent> held;
    return held;
}

// Numbers each event of a record for GetEventInstance: the host's header
// size, then the events' places in the order registered, so that no two
// events of any records are alike.
void numberEvents(const void* record, const char* holder, EventDefinition* table,
                  std::size_t count) {
    const std::size_t systemUse = h().config().systemUse;
    if (systemUse == 0 || table == nullptr || count > CheckLimit) {
        return;
    }
    static std::size_t numbered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = static_cast<HostInteger>(systemUse + numbered++);
        std::memcpy(&table[i].reserved, &id, sizeof id);
        events()[id] = RegisteredEvent{record, i, holder != nullptr ? holder : "",
                                       table[i].declaration != nullptr ? table[i].declaration : ""};
    }
}

// The host keeps what it read of a class record, handed over on its own or
// held by a module.
void registerClassRecord(ClassDefinition& definition) {
    h().record(RegisteredClass{&definition, snapshotClass(definition)});
    // A host that places instance data after a header of its own says where.
    if (h().config().systemUse != 0) {
        definition.forSystemUse = h().config().systemUse;
        numberEvents(&definition, definition.name, definition.events, definition.eventCount);
    }
}

// A control is registered as a class is: the host keeps what it read and
// says where instance data and each event's slot are.
void registerControlRecord(ControlDefinition& control) {
    RegisteredControl registration{&control, snapshotControl(control)};
    if (const std::size_t systemUse = h().config().systemUse; systemUse != 0) {
        control.forSystemUse = static_cast<HostInteger>(systemUse);
        registration.snapshot.forSystemUse = control.forSystemUse;
        numberEvents(&control, control.name, control.events, control.eventCount);
    }
    h().record(std::move(registration));
}

// A module, and each class, control and module it holds, registered as if
// each had been handed over on its own.
void registerModuleRecord(const ModuleDefinition& definition, RegisteredTopLevel& top) {
    for (ReadModule& read : snapshotModuleTree(definition)) {
        top.modules.push_back(std::move(read.snapshot));
        for (ClassDefinition* held : read.held.classes) {
            registerClassRecord(*held);
        }
        for (ControlDefinition* held : read.held.controls) {
            registerControlRecord(*held);
        }
    }
}

// A module, interface, structure or enum record handed over: null is misuse,
// else the host keeps what it reads of it.
template <typename Record, typename Keep>
void registerRecord(const char* entryPoint, Record* definition, Keep&& keep) {
    const auto held = h().lock();
    h().enter(entryPoint, definition != nullptr ? nameText(definition->name) : std::string("null"));
    if (definition == nullptr) {
        h().fault(std::string(entryPoint) + " received a null record");
        return;
    }
    keep(*definition, h().topLevel());
}

} // namespace

const RegisteredEvent* registeredEvent(HostInteger id) {
    const auto held = h().lock();
    const auto found = events().find(id);
    return found != events().end() ? &found->second : nullptr;
}

namespace entry {

double REALGetRBVersion() {
    const auto held = h().lock();
    h().enter("REALGetRBVersion", "");
    return h().config().version;
}

void RegisterPluginVersion(std::int32_t level) {
    const auto held = h().lock();
    h().enter("RegisterPluginVersion", std::to_string(level));
    h().recordPluginVersion(level);
}

HostBool REALinRuntime() {
    const auto held = h().lock();
    h().enter("REALinRuntime", "");
    return h().config().inRuntime ? 1 : 0;
}

void PluginRegisterClass(ClassDefinition* definition) {
    const auto held = h().lock();
    h().enter("PluginRegisterClass",
              definition != nullptr ? nameText(definition->name) : std::string("null"));
    if (definition == nullptr) {
        h().fault("PluginRegisterClass received a null record");
        return;
    }
    registerClassRecord(*definition);
}

void PluginRegisterModule(ModuleDefinition* definition) {
    registerRecord("PluginRegisterModule", definition, registerModuleRecord);
}

void PluginRegisterInterface(InterfaceDefinition* definition) {
    registerRecord("PluginRegisterInterface", definition,
                   [](const InterfaceDefinition& record, RegisteredTopLevel& top) {
                       top.interfaces.push_back(snapshotInterface(record));
                   });
}

void PluginRegisterStructure(StructureDefinition* definition) {
    registerRecord("PluginRegisterStructure", definition,
                   [](const StructureDefinition& record, RegisteredTopLevel& top) {
                       top.structures.push_back(snapshotStructure(record, top.recordFaults));
                   });
}

void PluginRegisterEnum(EnumDefinition* definition) {
    registerRecord("PluginRegisterEnum", definition,
                   [](const EnumDefinition& record, RegisteredTopLevel& top) {
                       top.enums.push_back(snapshotEnum(record, top.recordFaults));
                   });
}

void PluginRegisterControl(ControlDefinition* control) {
    const auto held = h().lock();
    h().enter("PluginRegisterControl",
              control != nullptr ? nameText(control->name) : std::string("null"));
    if (control == nullptr) {
        h().fault("PluginRegisterControl received a null record");
        return;
    }
    registerControlRecord(*control);
}
} // namespace entry

} // namespace zqvhost
