// The help page for Xojo users: what a plug-in registered, as a self-contained
// HTML page made from the records' snapshots alone.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// A self-contained HTML page documenting the classes and naming the targets
// the plug-in is built for (none: no such line).
std::string helpPage(std::string_view title, const std::vector<ClassSnapshot>& classes,
                     const std::vector<std::string>& targets = {});

// Text made safe for HTML content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace zqvhost
