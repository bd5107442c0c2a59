// What a plug-in registered, as a listing for the developer: every class and
// member as a Xojo declaration with the flags the host received, made from the
// records' snapshots alone (tools/zqvhost/help_page.h shows them to Xojo users).
#pragma once

#include "host/substitute_host.h"

#include <string>

namespace zqvhost {

// "Handle as Integer"; a missing name or type shows as "<no name>", "<no type>".
std::string propertyDeclaration(const PropertySnapshot& property);

// A method's declaration text, or "<no declaration>".
std::string methodDeclaration(const MethodSnapshot& method);

// One member's line of a listing, indented two spaces, with its flags and how
// the host reaches it; `shared` is "" or "Shared ".
std::string methodLine(const char* shared, const MethodSnapshot& method);
std::string propertyLine(const char* shared, const PropertySnapshot& property);

// The class as Xojo-like text: "Class NAME  ' flags ..." ... "End Class",
// one member a line, each line ending in a newline.
std::string classListing(const ClassSnapshot& snapshot);

} // namespace zqvhost
