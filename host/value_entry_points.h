// The host's entry points of values, implemented in value_entry_points.cpp
// and answered by the resolver in entry_points.cpp, and what the two share.
#pragma once

#include "host/substitute_host.h"

#include <cstddef>
#include <optional>

namespace zqvhost {

namespace entry {
#define ZQV_DECLARE_ENTRY_POINT(name, R, params, ...) R name params;
ZQV_HOST_VALUE_ENTRY_POINTS(ZQV_DECLARE_ENTRY_POINT)
#undef ZQV_DECLARE_ENTRY_POINT
// The library binds these two setters; they are written with the others.
HostBool REALSetPropValueString(HostObject object, const char* propertyName, HostString value);
HostBool REALSetPropValueInteger(HostObject object, const char* propertyName, HostInteger value);
} // namespace entry

// The reference pluginObjectType answers for the framework class in row
// `row` of xojo_types::kFrameworkClasses, and the row of such a reference.
HostClassRef frameworkClassRef(std::size_t row);
std::optional<std::size_t> frameworkClassRow(HostClassRef classRef);

// The argument text of a name in the host's record of calls.
std::string nameText(const char* name);

} // namespace zqvhost
