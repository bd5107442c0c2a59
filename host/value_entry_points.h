// What the files of the host's entry points share: the references of the
// framework classes pluginObjectType answers and the class test reads, and
// how a name argument is written in the host's record of calls.
#pragma once

#include "host/substitute_host.h"

#include <cstddef>
#include <optional>

namespace zqvhost {

// The reference pluginObjectType answers for the framework class in row
// `row` of xojo_types::kFrameworkClasses, and the row of such a reference.
HostClassRef frameworkClassRef(std::size_t row);
std::optional<std::size_t> frameworkClassRow(HostClassRef classRef);

// The argument text of a name in the host's record of calls.
std::string nameText(const char* name);

} // namespace zqvhost
