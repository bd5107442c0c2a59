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

} // namespace zqvhost
