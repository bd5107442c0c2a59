// What a plug-in registered, as a listing for the developer: every class and
// member as a Xojo declaration with the flags the host received, made from the
// records' snapshots alone (tools/zqvhost/help_page.h shows them to Xojo users).
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/members.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

// One member's line of a listing, indented two spaces, with its flags and how
// the host reaches it; `shared` is "" or "Shared ".
std::string methodLine(const char* shared, const MethodSnapshot& method);
std::string propertyLine(const char* shared, const PropertySnapshot& property);

// A record's faults, then its members, one a line each ending in a newline:
// properties, methods, shared properties and methods, events, constants.
std::string memberLines(const MemberTables& members);

// The class as Xojo-like text: "Class NAME  ' flags ..." ... "End Class",
// one member a line, each line ending in a newline.
std::string classListing(const ClassSnapshot& snapshot);

// The names of a control's flags, in bit order; bits without a name as one
// hexadecimal word at the end.
std::vector<std::string> controlFlagNames(std::uint32_t flags);

// The names of the behaviour slots that hold code, in slot order.
std::vector<std::string> behaviourSlotsSet(const ControlSnapshot& snapshot);

// The control as Xojo-like text: "Control NAME  ' flags ..." with its flags
// named, its default size and the behaviour slots set, then its members and
// "End Control", each line ending in a newline.
std::string controlListing(const ControlSnapshot& snapshot);

} // namespace zqvhost
