// What the files of the host's entry points share: the references of the
// framework classes pluginObjectType answers and the class test reads, and
// how a name argument is written in the host's record of calls.
#pragma once

#include "host/substitute_host.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// The reference pluginObjectType answers for the framework class in row
// `row` of xojo_types::kFrameworkClasses, and the row of such a reference.
HostClassRef frameworkClassRef(std::size_t row);
std::optional<std::size_t> frameworkClassRow(HostClassRef classRef);

// The argument text of a name in the host's record of calls.
std::string nameText(const char* name);

// The framework function a declaration names, matched ignoring case, spaces
// and parameter names, or null (and, with `noteUnknown`, the declaration
// noted) for one this host does not offer; the declarations it offers, as
// the platform writes them; a declaration's key for matching.
void* frameworkFunction(const char* declaration, bool noteUnknown);
std::vector<std::string> frameworkFunctionDeclarations();
std::string declarationKey(std::string_view declaration);

// VarType's code for a value: 0 for nil, a variant's value's type, 9 for
// another object, 4096 plus the element's code for an array.
HostInteger variantTypeCode(HostObject value);

// Whether an object of class `className` is one of the class named
// `ancestor`: the class itself, a registered superclass, or a framework
// class above them (a registered control is a DesktopUIControl).
bool isOfClassNamed(const std::string& className, std::string_view ancestor);

} // namespace zqvhost
