// The notes file of `zqvhost --help-notes FILE`: what the plug-in's build
// says on its members and its installation, merged into the help page.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/read/registered.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// The file holds a line for each note:
// "KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE" on a member of a class,
// control or module (CLASS names it), KIND one of kNoteKinds and DECLARATION
// as the page shows it after the keyword (a property's "name as type");
// "install<TAB>SENTENCE" for a paragraph of the section on installing. Empty
// lines and lines that start with '#' say nothing.
struct HelpNotes {
    std::map<std::string, std::string> members; // memberKey(...) -> sentence
    std::vector<std::string> install;
};

// The kinds of member a note is on, in the order the page lists them.
inline constexpr const char* kNoteKinds[] = {"property",      "method", "shared property",
                                             "shared method", "event",  "constant"};
inline constexpr std::size_t kSharedPropertyNote = 2;
inline constexpr std::size_t kSharedMethodNote = 3;
inline constexpr std::size_t kEventNote = 4;

// "KIND<TAB>CLASS<TAB>DECLARATION", as HelpNotes keys a member's note.
std::string memberKey(std::string_view kind, std::string_view recordName,
                      std::string_view declaration);

// Calls visit(kind, declaration, member) for every member in the tables, kind
// by kind: its index in kNoteKinds, its declaration as a note names it, and
// its snapshot (an event's or constant's text).
template <typename Visit> void eachNotedMember(const MemberTables& tables, Visit visit) {
    for (const PropertySnapshot& property : tables.properties) {
        visit(0, propertyDeclaration(property), property);
    }
    for (const MethodSnapshot& method : tables.methods) {
        visit(1, methodDeclaration(method), method);
    }
    for (const PropertySnapshot& property : tables.sharedProperties) {
        visit(kSharedPropertyNote, propertyDeclaration(property), property);
    }
    for (const MethodSnapshot& method : tables.sharedMethods) {
        visit(kSharedMethodNote, methodDeclaration(method), method);
    }
    for (const std::string& event : tables.events) {
        visit(kEventNote, event, event);
    }
    for (const std::string& constant : tables.constants) {
        visit(5, constant, constant);
    }
}

// Reads the notes' text; on a fault returns its message, "line N: ...".
std::optional<std::string> parseHelpNotes(std::string_view text, HelpNotes& notes);

// Reads the notes file and checks that each note names a member of one of
// the registered classes, controls or modules; on a fault returns its
// one-line message.
std::optional<std::string> readHelpNotes(const std::string& path, const Registered& registered,
                                         HelpNotes& notes);

} // namespace zqvhost
