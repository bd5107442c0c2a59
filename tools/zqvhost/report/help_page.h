// The help page for Xojo users: what a plug-in registered, as a self-contained
// HTML page made from the records' snapshots alone.
#pragma once

#include "host/substitute_host.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// What the plug-in's build says on its members and its installation, merged
// into the page (zqvhost --help-notes FILE). The file holds a line for each
// note: "KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE" on a member of a class,
// control or module (CLASS names it), KIND one of property, method, shared
// property, shared method, event and constant and DECLARATION as the page
// shows it after the keyword (a property's "name as type");
// "install<TAB>SENTENCE" for a paragraph of the section on installing. Empty
// lines and lines that start with '#' say nothing.
struct HelpNotes {
    std::map<std::string, std::string> members; // "KIND<TAB>CLASS<TAB>DECLARATION" -> sentence
    std::vector<std::string> install;
};

// Reads the notes' text; on a fault returns its message, "line N: ...".
std::optional<std::string> parseHelpNotes(std::string_view text, HelpNotes& notes);

// Reads the notes file and checks that each note names a member of one of
// the classes, controls or modules; on a fault returns its one-line message.
std::optional<std::string> readHelpNotes(const std::string& path,
                                         const std::vector<ClassSnapshot>& classes,
                                         const std::vector<ControlSnapshot>& controls,
                                         const std::vector<ModuleSnapshot>& modules,
                                         HelpNotes& notes);

// A self-contained HTML page documenting the classes, controls and modules
// and the top-level interfaces, structures and enums, with the note on each
// member that has one, and a section on installing that names the targets the
// plug-in is built for (none: no such line). The page is well-formed XML as
// well as HTML.
std::string helpPage(std::string_view title, const std::vector<ClassSnapshot>& classes,
                     const std::vector<std::string>& targets = {}, const HelpNotes& notes = {},
                     const RegisteredTopLevel& topLevel = {},
                     const std::vector<ControlSnapshot>& controls = {});

// Text made safe for HTML content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace zqvhost
