// The help page for Xojo users: what a plug-in registered, as a self-contained
// HTML page made from the records' snapshots alone.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/registered.h"
#include "tools/zqvhost/report/help_notes.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// A self-contained HTML page documenting the classes, controls and modules
// and the top-level interfaces, structures and enums, with the note on each
// member that has one, and a section on installing that names the targets the
// plug-in is built for (none: no such line). The page is well-formed XML as
// well as HTML.
std::string helpPage(std::string_view title, const Registered& registered,
                     const std::vector<std::string>& targets = {}, const HelpNotes& notes = {});

// Text made safe for HTML content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace zqvhost
