// The members of the records a plug-in registers, as every part of zqvhost
// names and walks them: what kind of record holds them, and how a member's
// declaration reads.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <vector>

namespace zqvhost {

// What holds members the host calls into.
enum class HolderKind { Class, Control, Module };

// "class", "control", "module".
const char* holderKindName(HolderKind kind);

// "NSPasteboardZQV", "Control PadZQV", "Module GeometryZQV".
std::string holderTitle(HolderKind kind, const std::string& name);

// "Handle as Integer"; a missing name or type shows as "<no name>", "<no type>".
std::string propertyDeclaration(const PropertySnapshot& property);

// A method's declaration text, or "<no declaration>".
std::string methodDeclaration(const MethodSnapshot& method);

// Calls visit(kind, name, members) for every record that holds members: the
// classes, then the controls, then the modules, each in registration order.
template <typename Visit>
void eachHolder(const std::vector<ClassSnapshot>& classes,
                const std::vector<ControlSnapshot>& controls,
                const std::vector<ModuleSnapshot>& modules, Visit&& visit) {
    for (const ClassSnapshot& snapshot : classes) {
        visit(HolderKind::Class, snapshot.name, snapshot.members);
    }
    for (const ControlSnapshot& snapshot : controls) {
        visit(HolderKind::Control, snapshot.name, snapshot.members);
    }
    for (const ModuleSnapshot& snapshot : modules) {
        visit(HolderKind::Module, snapshot.name, snapshot.members);
    }
}

} // namespace zqvhost
