/*
 * Turns the records a library registered into one list of holders, and that list into references
 * to the members that can be called. hostedMembers() copies classes, controls, extended framework
 * classes and modules into holders, and collects the type names in lower case on the way.
 * callableMembers() then walks the holders and keeps the members that have code. A MemberRef holds
 * indexes, not pointers, so it is good only with the HostedMembers it was made from, its holders
 * in unchanged order.
 */
#include "tools/zqvhost/run/member_catalogue.h"

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/read/lint.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace zqvhost {

namespace {

// The keyword comes from the method's declaration, or is "Method" without one; for an assign
// function "Assign" takes its place. A shared method's assign function therefore starts "Shared
// Assign ".
std::string methodLabel(const MethodSnapshot& method, bool shared, bool assign) {
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    return std::string(shared ? "Shared " : "") + (assign ? "Assign" : keyword) + " " +
           methodDeclaration(method);
}

void addAccessors(std::vector<MemberRef>& out, std::size_t holder,
                  const std::vector<PropertySnapshot>& properties, bool shared) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const std::string name =
            std::string(shared ? "Shared " : "") + "Property " + propertyDeclaration(properties[i]);
        // An accessor without code gives no entry, so a property may add two members, one or none.
        // The index stays the property's place in its own table, whatever was left out before it.
        if (accessorHasCode(properties[i].getter)) {
            out.push_back({holder, MemberKind::Getter, shared, i, name + " getter"});
        }
        if (accessorHasCode(properties[i].setter)) {
            out.push_back({holder, MemberKind::Setter, shared, i, name + " setter"});
        }
    }
}

void addMethods(std::vector<MemberRef>& out, std::size_t holder,
                const std::vector<MethodSnapshot>& methods, bool shared) {
    for (std::size_t i = 0; i < methods.size(); ++i) {
        out.push_back(
            {holder, MemberKind::Method, shared, i, methodLabel(methods[i], shared, false)});
        // The assign function shares its method's index; only the kind tells the two entries
        // apart.
        if (methods[i].assignFunction != nullptr) {
            out.push_back(
                {holder, MemberKind::Assign, shared, i, methodLabel(methods[i], shared, true)});
        }
    }
}

// A control's slots that hold code: those the host calls, in the IDE's order,
// then the others in slot order.
void addBehaviour(std::vector<MemberRef>& out, std::size_t holder,
                  const std::vector<void*>& behaviour) {
    // The index of a behaviour member is the slot number itself, which also picks its name, so the
    // table may have no more slots than kBehaviourSlotNames has names.
    const auto add = [&](std::size_t slot) {
        out.push_back({holder, MemberKind::Behaviour, false, slot,
                       "Behaviour " + std::string(kBehaviourSlotNames[slot])});
    };
    // These slots are looked up without a check of the size: a table that is not empty must reach
    // each of them.
    for (BehaviourSlot slot : kInstanceOnlySlotsInOrder) {
        if (behaviour[static_cast<std::size_t>(slot)] != nullptr) {
            add(static_cast<std::size_t>(slot));
        }
    }
    for (std::size_t slot = 0; slot < behaviour.size(); ++slot) {
        // Slots the first loop dealt with are passed over here, so none is listed twice.
        if (behaviour[slot] != nullptr && !calledInOrder(slot)) {
            add(slot);
        }
    }
}

} // namespace

std::string lowercase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool calledInOrder(std::size_t slot) {
    return std::any_of(std::begin(kInstanceOnlySlotsInOrder), std::end(kInstanceOnlySlotsInOrder),
                       [slot](BehaviourSlot s) { return static_cast<std::size_t>(s) == slot; });
}

MemberHolder classHolder(const ClassSnapshot& s) {
    return {HolderKind::Class, s.name, s.members, s.constructor, s.destructor, {}};
}

// Copies the host's records, so the result can be read on its own after the host's lists change.
Registered recordsInHost() {
    Registered registered;
    registered.levels = host().pluginVersions();
    for (const RegisteredClass& each : host().registered()) {
        registered.classes.push_back(each.snapshot);
    }
    for (const RegisteredControl& each : host().registeredControls()) {
        registered.controls.push_back(each.snapshot);
    }
    registered.topLevel = host().topLevel();
    return registered;
}

HostedMembers hostedMembers() {
    return hostedMembers(recordsInHost());
}

HostedMembers hostedMembers(const Registered& registered) {
    const std::vector<ClassSnapshot>& classes = registered.classes;
    const std::vector<ControlSnapshot>& controls = registered.controls;
    const RegisteredTopLevel& top = registered.topLevel;
    HostedMembers hosted;
    for (const ClassSnapshot& s : classes) {
        hosted.holders.push_back(classHolder(s));
    }
    for (const ControlSnapshot& s : controls) {
        // A control has no class hooks here: its constructor and destructor are among the
        // behaviour slots.
        hosted.holders.push_back(
            {HolderKind::Control, s.name, s.members, nullptr, nullptr, s.behaviour});
    }
    for (const StructureSnapshot& s : top.structures) {
        hosted.structures.insert(lowercase(s.name));
    }
    for (const EnumSnapshot& e : top.enums) {
        // emplace keeps the first entry of a key. Top-level enums go in before those of modules,
        // so a module's enum of the same name does not replace one under the plain key.
        hosted.enums.emplace(lowercase(e.name), e.type);
    }
    // A framework class's extension methods run on an instance of that class.
    for (const ClassSnapshot& s : top.extensions) {
        hosted.holders.push_back({HolderKind::Class, s.name, s.members, nullptr, nullptr, {}});
    }
    for (const ModuleSnapshot& m : top.modules) {
        hosted.holders.push_back({HolderKind::Module, m.name, m.members, nullptr, nullptr, {}});
        for (const StructureSnapshot& s : m.structures) {
            hosted.structures.insert(lowercase(s.name));
            hosted.structures.insert(lowercase(m.name + "." + s.name));
        }
        for (const EnumSnapshot& e : m.enums) {
            // If modules A and B both declare Mode, "mode" keeps A's type, the first registered,
            // while "a.mode" and "b.mode" each find their own.
            hosted.enums.emplace(lowercase(e.name), e.type);
            hosted.enums.emplace(lowercase(m.name + "." + e.name), e.type);
        }
    }
    // Every other type a declaration may name: those the linter knows.
    for (const MemberHolder& holder : hosted.holders) {
        // A module is no type a value can have, so its name stays out; an extended framework
        // class's name goes in.
        if (holder.kind != HolderKind::Module) {
            hosted.objectTypes.insert(lowercase(holder.name));
        }
    }
    for (const std::string& name : typesBesideClasses(top)) {
        hosted.objectTypes.insert(lowercase(name));
    }
    return hosted;
}

std::vector<MemberRef> callableMembers(const HostedMembers& hosted, bool everything) {
    std::vector<MemberRef> members;
    for (std::size_t h = 0; h < hosted.holders.size(); ++h) {
        const MemberHolder& holder = hosted.holders[h];
        // Hooks are listed only on request, the constructor before the other members of its class
        // and the destructor after them, so that the listing follows an instance's life.
        if (everything && holder.constructor != nullptr) {
            members.push_back({h, MemberKind::Constructor, false, 0, "Class constructor hook"});
        }
        const MemberTables& tables = holder.members;
        // The shared flag also says which table an index belongs to: index 0 with shared false and
        // index 0 with shared true are different members.
        addAccessors(members, h, tables.properties, false);
        addMethods(members, h, tables.methods, false);
        addAccessors(members, h, tables.sharedProperties, true);
        addMethods(members, h, tables.sharedMethods, true);
        if (everything && holder.destructor != nullptr) {
            members.push_back({h, MemberKind::Destructor, false, 0, "Class destructor hook"});
        }
        if (!holder.behaviour.empty()) {
            addBehaviour(members, h, holder.behaviour);
        }
    }
    return members;
}

} // namespace zqvhost
