// What a plug-in registered, shown two ways: a listing for the developer (every
// class and member as a Xojo declaration with the flags the host received) and
// a help page for Xojo users, both made from the records' snapshots alone.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// "Handle as Integer"; a missing name or type shows as "<no name>", "<no type>".
std::string propertyDeclaration(const PropertySnapshot& property);

// A method's declaration text, or "<no declaration>".
std::string methodDeclaration(const MethodSnapshot& method);

// The class as Xojo-like text: "Class NAME  ' flags ..." ... "End Class",
// one member a line, each line ending in a newline.
std::string classListing(const ClassSnapshot& snapshot);

// A self-contained HTML page documenting the classes and naming the targets
// the plug-in is built for (none: no such line).
std::string helpPage(std::string_view title, const std::vector<ClassSnapshot>& classes,
                     const std::vector<std::string>& targets = {});

// Text made safe for HTML content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace zqvhost
