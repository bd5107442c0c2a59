/*
 * Turns snapshots of registered classes and modules into one HTML page, and reads the notes that
 * add a sentence to a class member on it. parseHelpNotes files each member's sentence under a key
 * of kind, class and declaration, and readHelpNotes then refuses a key that no class produces.
 * helpPage looks up the same keys while it writes the class sections. Both walk the members with
 * eachMemberItem, so kind numbers and declaration texts are settled there. The item builders
 * return finished HTML with the plug-in's texts already escaped, and the code that joins them
 * escapes nothing again.
 */
#include "tools/zqvhost/help_page.h"

#include "tools/zqvhost/declaration.h"
#include "tools/zqvhost/plugin_report.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace zqvhost {

namespace {

// Goes into the page's style element as it stands, so the page needs no other file for its look.
// The class names here, such as lead, summary, members, kw, note and does, are the ones the markup
// below writes: rename one in both places or its rule stops applying.
constexpr const char* kStyle = R"(
  :root { color-scheme: light; }
  body { margin: 0; background: #f6f7f9; color: #1f2328;
         font: 16px/1.55 system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; }
  main { max-width: 58rem; margin: 0 auto; padding: 2.5rem 1.5rem 4rem; }
  h1 { font-size: 2rem; margin: 0 0 .25rem; }
  .lead { color: #59636e; margin: 0 0 1.5rem; }
  nav ul { list-style: none; padding: 0; margin: 0 0 2rem; display: flex; flex-wrap: wrap; gap: .5rem; }
  nav a { display: inline-block; padding: .3rem .75rem; border-radius: 999px; background: #fff;
          border: 1px solid #d1d9e0; color: #0b5cad; text-decoration: none; font-weight: 600; }
  nav a:hover { border-color: #0b5cad; }
  section.class, section.install { background: #fff; border: 1px solid #d1d9e0;
                                   border-radius: 10px; padding: 1.25rem 1.5rem 1.5rem;
                                   margin: 0 0 1.5rem; }
  h2 { margin: 0; }
  h2 code { font-size: 1.3rem; }
  .summary { color: #59636e; margin: .2rem 0 0; font-size: .95rem; }
  h3 { font-size: .8rem; text-transform: uppercase; letter-spacing: .08em; color: #59636e;
       margin: 1.4rem 0 .5rem; }
  ul.members { list-style: none; margin: 0; padding: 0; }
  ul.members li { margin: .3rem 0; padding: .35rem .7rem; background: #f6f8fa;
                  border-left: 3px solid #9ec5f0; border-radius: 4px; overflow-wrap: anywhere; }
  code { font: .92rem/1.45 ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace; }
  .kw { color: #8250df; font-weight: 600; }
  .note { color: #59636e; font-size: .85rem; margin-left: .5rem; }
  .does { margin: .25rem 0 .1rem; font-size: .93rem; }
  section.install p { margin: .6rem 0 0; }
  footer { color: #8c959f; font-size: .85rem; margin-top: 2.5rem; }
)";

// The space after the span belongs to the result, so callers append the declaration directly.
std::string keywordSpan(std::string_view keywords) {
    return "<span class=\"kw\">" + escapeHtml(keywords) + "</span> ";
}

// Heading and items are written as they are, so a text from the plug-in must have gone through
// escapeHtml before it gets here. An empty list writes nothing, not even its heading: a class
// without events shows no Events list.
void memberSection(std::string& page, const char* heading, const std::vector<std::string>& items) {
    if (items.empty()) {
        return;
    }
    page += "<h3>" + std::string(heading) + "</h3>\n<ul class=\"members\">\n";
    for (const std::string& item : items) {
        page += "<li>" + item + "</li>\n";
    }
    page += "</ul>\n";
}

// The prefix `shared` is either empty or "Shared " with its space, because the keyword is joined
// straight onto it.
std::string methodItem(const char* shared, const MethodSnapshot& method) {
    // Without a declaration there is no text to pick the keyword from, so the general word Method
    // is used.
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    std::string item = "<code>" + keywordSpan(std::string(shared) + keyword) +
                       escapeHtml(methodDeclaration(method)) + "</code>";
    if (method.assignFunction != nullptr) {
        item += "<span class=\"note\">also assignable</span>";
    }
    return item;
}

// A property counts as read-only when its setter is null; the getter plays no part in the note.
std::string propertyItem(const char* shared, const PropertySnapshot& property) {
    std::string item = "<code>" + keywordSpan(std::string(shared) + "Property") +
                       escapeHtml(propertyDeclaration(property)) + "</code>";
    if (property.setter == nullptr) {
        item += "<span class=\"note\">read-only</span>";
    }
    return item;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part is joined with " and ", those between with a comma: of three parts, i = 1
        // adds ", b" and i = 2, where i + 1 is 3, adds " and c". A single part is at i = 0 and
        // gets no separator.
        text += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
    }
    return text;
}

// Kinds with a count of zero are left out of the sentence: one property and two methods give "1
// property and 2 methods.", and a class with nothing at all gives "No members."
std::string classSummary(const ClassSnapshot& snapshot) {
    std::vector<std::string> parts;
    const auto add = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            parts.push_back(std::to_string(count) + " " + (count == 1 ? singular : plural));
        }
    };
    add(snapshot.properties.size(), "property", "properties");
    add(snapshot.methods.size(), "method", "methods");
    add(snapshot.sharedProperties.size(), "shared property", "shared properties");
    add(snapshot.sharedMethods.size(), "shared method", "shared methods");
    add(snapshot.events.size(), "event", "events");
    add(snapshot.constants.size(), "constant", "constants");
    if (parts.empty()) {
        return "No members.";
    }
    return listed(parts) + ".";
}

// The kinds of member, in the order the page lists them: the name a note
// gives the kind, and the heading of its list.
struct MemberKind {
    // Also the first field of a member's note and the first part of its key, so it is compared
    // exactly, case included.
    const char* name;
    const char* heading;
};

// The order is fixed by eachMemberItem, which passes these positions as literal numbers 0 to 5. A
// new kind needs its entry here, its loop there, and its name in the message of parseHelpNotes
// that lists the kinds.
constexpr MemberKind kMemberKinds[] = {
    {"property", "Properties"},
    {"method", "Methods"},
    {"shared property", "Shared properties"},
    {"shared method", "Shared methods"},
    {"event", "Events"},
    {"constant", "Constants"},
};

// Calls visit(kind, declaration, item) for every member of the class, kind
// by kind: its index in kMemberKinds, its declaration as a note names it and
// its item on the page.
template <typename Visit> void eachMemberItem(const ClassSnapshot& snapshot, Visit visit) {
    // Instance and shared members get their declarations from the same functions, so the two can
    // have the same text; only the kind keeps their notes apart.
    for (const PropertySnapshot& property : snapshot.properties) {
        visit(0, propertyDeclaration(property), propertyItem("", property));
    }
    for (const MethodSnapshot& method : snapshot.methods) {
        visit(1, methodDeclaration(method), methodItem("", method));
    }
    for (const PropertySnapshot& property : snapshot.sharedProperties) {
        visit(2, propertyDeclaration(property), propertyItem("Shared ", property));
    }
    for (const MethodSnapshot& method : snapshot.sharedMethods) {
        visit(3, methodDeclaration(method), methodItem("Shared ", method));
    }
    // Events and constants are plain strings: the raw text is the declaration a note must match,
    // and only the copy inside the item is escaped.
    for (const std::string& event : snapshot.events) {
        visit(4, event, "<code>" + keywordSpan("Event") + escapeHtml(event) + "</code>");
    }
    for (const std::string& constant : snapshot.constants) {
        visit(5, constant, "<code>" + keywordSpan("Const") + escapeHtml(constant) + "</code>");
    }
}

// A module's section: its members, structures and enums, without an instance.
std::string moduleSection(const ModuleSnapshot& module) {
    // The name becomes the section's id, which the navigation links of helpPage point to. No notes
    // are looked up for a module's members, and readHelpNotes checks notes against classes alone.
    std::string page = "<section class=\"class\" id=\"" + escapeHtml(module.name) + "\">\n";
    page += "<h2><code>" + keywordSpan("Module") + escapeHtml(module.name) + "</code></h2>\n";
    std::vector<std::string> properties;
    for (const PropertySnapshot& property : module.properties) {
        properties.push_back(propertyItem("", property));
    }
    std::vector<std::string> methods;
    for (const MethodSnapshot& method : module.methods) {
        methods.push_back(methodItem("", method));
    }
    std::vector<std::string> constants;
    for (const std::string& constant : module.constants) {
        constants.push_back("<code>" + keywordSpan("Const") + escapeHtml(constant) + "</code>");
    }
    // Structures and enums share one list and are named with their module in front, as in
    // "Module.Name".
    std::vector<std::string> types;
    for (const StructureSnapshot& structure : module.structures) {
        types.push_back("<code>" + keywordSpan("Structure") +
                        escapeHtml(module.name + "." + structure.name) + "</code>");
    }
    for (const EnumSnapshot& e : module.enums) {
        types.push_back("<code>" + keywordSpan("Enum") + escapeHtml(module.name + "." + e.name) +
                        "</code>");
    }
    memberSection(page, "Properties", properties);
    memberSection(page, "Methods", methods);
    memberSection(page, "Constants", constants);
    memberSection(page, "Structures and enums", types);
    return page + "</section>\n";
}

// Tabs can separate the parts because parseHelpNotes splits its lines at tabs, so no part of a
// note's key holds one. Both the check in readHelpNotes and the lookup in helpPage must build
// their keys here, or notes would no longer be found.
std::string memberKey(std::string_view kind, std::string_view className,
                      std::string_view declaration) {
    return std::string(kind) + '\t' + std::string(className) + '\t' + std::string(declaration);
}

} // namespace

// Returns the first fault as text, or nullopt when every line was taken. Notes are added to what
// `notes` already holds, and the lines before a faulty one stay in it, so after a fault the notes
// are incomplete.
std::optional<std::string> parseHelpNotes(std::string_view text, HelpNotes& notes) {
    std::size_t number = 0;
    while (!text.empty()) {
        // Counts blank and comment lines too, so the number in a message is the one an editor
        // shows.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline has end at npos: substr took all that was left, and here
        // the rest is dropped. Without this case end + 1 would wrap round to 0, nothing would be
        // removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines ending in CR LF keep their CR after the split at LF. It is removed before the test
        // for an empty line, so blank lines of such a file are skipped and no sentence ends in a
        // CR.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Only a # in the very first column starts a comment; after a space it is read as part of
        // the kind and refused.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::vector<std::string_view> fields;
        // The loop leaves from the middle so that the piece after the last tab is kept even when
        // it is empty: "install" and a tab give two fields, the second empty, which the check
        // below refuses. There is always at least one field, so front() is valid.
        for (std::size_t tab = line.find('\t');; tab = line.find('\t')) {
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) {
                break;
            }
            line.remove_prefix(tab + 1);
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        if (fields.front() == "install") {
            // Exactly two fields also means that the sentence itself cannot contain a tab.
            if (fields.size() != 2 || fields[1].empty()) {
                return where + "an install note is \"install<TAB>SENTENCE\"";
            }
            notes.install.emplace_back(fields[1]);
            continue;
        }
        // The kind is checked before the number of fields, so a misspelt kind is reported as such
        // and not as a line of the wrong shape.
        if (std::none_of(std::begin(kMemberKinds), std::end(kMemberKinds),
                         [&](const MemberKind& kind) { return fields.front() == kind.name; })) {
            return where + "\"" + std::string(fields.front()) +
                   "\" is no kind of note (property, method, shared property, shared method, "
                   "event, constant or install)";
        }
        if (fields.size() != 4 || fields[1].empty() || fields[2].empty() || fields[3].empty()) {
            return where + "a member's note is \"KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE\"";
        }
        // emplace leaves an existing entry alone and reports it through second, so a repeated note
        // is a fault and does not silently replace the first one.
        if (!notes.members.emplace(memberKey(fields[0], fields[1], fields[2]), fields[3]).second) {
            return where + "a second note on " + std::string(fields[1]) + " " +
                   std::string(fields[0]) + " \"" + std::string(fields[2]) + "\"";
        }
    }
    return std::nullopt;
}

// Returns a message for the command line, or nullopt when the file could be read, parsed, and
// matched to members of `classes`.
std::optional<std::string> readHelpNotes(const std::string& path,
                                         const std::vector<ClassSnapshot>& classes,
                                         HelpNotes& notes) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The test is on the file and not on `text`: inserting an empty buffer sets the fail bit of
    // the stream written to, so an empty file still passes as a file without notes.
    if (!file) {
        return "--help-notes: cannot read " + path;
    }
    if (std::optional<std::string> fault = parseHelpNotes(text.str(), notes)) {
        return "--help-notes " + path + ", " + *fault;
    }
    // Holds the key of every member of every class. The HTML item that eachMemberItem also builds
    // is ignored here.
    std::set<std::string> members;
    for (const ClassSnapshot& snapshot : classes) {
        eachMemberItem(
            snapshot, [&](std::size_t kind, const std::string& declaration, const std::string&) {
                members.insert(memberKey(kMemberKinds[kind].name, snapshot.name, declaration));
            });
    }
    // A note must repeat the declaration exactly as the page's code forms it. One that matches
    // nothing would never appear on the page, so it stops here with a message.
    for (const auto& [key, sentence] : notes.members) {
        if (members.count(key) == 0) {
            // Takes the key apart again at its two tabs. For kind "event", class "Foo" and
            // declaration "Bar", first is 5 and second is 9, so the class is the 3 characters from
            // position 6.
            const std::size_t first = key.find('\t');
            const std::size_t second = key.find('\t', first + 1);
            return "--help-notes " + path + ": a note on " +
                   key.substr(first + 1, second - first - 1) + " " + key.substr(0, first) + " \"" +
                   key.substr(second + 1) + "\", which the library does not register";
        }
    }
    return std::nullopt;
}

// Puts the page together from top to bottom: head, navigation, classes, modules, installing.
// `notes` should have passed readHelpNotes with the same classes, since a note without a member is
// simply not shown.
std::string helpPage(std::string_view title, const std::vector<ClassSnapshot>& classes,
                     const std::vector<std::string>& targets, const HelpNotes& notes,
                     const std::vector<ModuleSnapshot>& modules) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
        "<title>" +
        escapeHtml(title) + " plug-in</title>\n<style>" + kStyle +
        "</style>\n</head>\n<body>\n<main>\n";
    page += "<h1>" + escapeHtml(title) + "</h1>\n";
    // The std::string is needed because the conditional yields a plain character pointer, and two
    // of those cannot be added. The lead mentions what members do only when there are notes on
    // members; install notes do not count.
    page += std::string("<p class=\"lead\">The classes this plug-in adds to Xojo, with the "
                        "declarations of their members") +
            (notes.members.empty() ? "" : " and what each of them does") + ".</p>\n";
    page += "<nav>\n<ul>\n";
    // Each link must carry the same escaped name as the id of its section, and "installing" must
    // match the id written further down.
    for (const ClassSnapshot& snapshot : classes) {
        page += "<li><a href=\"#" + escapeHtml(snapshot.name) + "\">" + escapeHtml(snapshot.name) +
                "</a></li>\n";
    }
    for (const ModuleSnapshot& module : modules) {
        page += "<li><a href=\"#" + escapeHtml(module.name) + "\">" + escapeHtml(module.name) +
                "</a></li>\n";
    }
    page += "<li><a href=\"#installing\">Installing</a></li>\n</ul>\n</nav>\n";
    if (classes.empty()) {
        page += "<p>This plug-in registers no classes.</p>\n";
    }
    for (const ClassSnapshot& snapshot : classes) {
        page += "<section class=\"class\" id=\"" + escapeHtml(snapshot.name) + "\">\n";
        page += "<h2><code>" + keywordSpan("Class") + escapeHtml(snapshot.name) + "</code></h2>\n";
        if (snapshot.superclassName) {
            page += "<p class=\"summary\">Inherits <code>" + escapeHtml(*snapshot.superclassName) +
                    "</code></p>\n";
        }
        page += "<p class=\"summary\">" + classSummary(snapshot) + "</p>\n";
        // One list for each kind, indexed by the kind number that eachMemberItem passes.
        std::vector<std::string> items[std::size(kMemberKinds)];
        // The item is taken by value so that the sentence can be appended to it and the result
        // moved into its list.
        eachMemberItem(snapshot, [&](std::size_t kind, const std::string& declaration,
                                     std::string item) {
            const auto note =
                notes.members.find(memberKey(kMemberKinds[kind].name, snapshot.name, declaration));
            if (note != notes.members.end()) {
                // The sentence comes from the notes file as plain text, so it is escaped; markup
                // in a note shows up as typed.
                item += "<p class=\"does\">" + escapeHtml(note->second) + "</p>";
            }
            items[kind].push_back(std::move(item));
        });
        for (std::size_t kind = 0; kind < std::size(kMemberKinds); ++kind) {
            memberSection(page, kMemberKinds[kind].heading, items[kind]);
        }
        page += "</section>\n";
    }
    for (const ModuleSnapshot& module : modules) {
        page += moduleSection(module);
    }
    page += "<section class=\"install\" id=\"installing\">\n<h2>Installing</h2>\n";
    page += "<p>Quit Xojo, put <code>" + escapeHtml(title) +
            ".xojo_plugin</code> in the <code>Plugins</code> folder beside the Xojo application "
            "and start Xojo again: the classes are then there for every project, and this page "
            "is in Xojo's Help menu.</p>\n";
    if (!targets.empty()) {
        // listed joins its parts without escaping, so each target is escaped first.
        std::vector<std::string> escaped;
        for (const std::string& target : targets) {
            escaped.push_back(escapeHtml(target));
        }
        page += "<p>Builds for " + listed(escaped) +
                ". The package holds the plug-in's library for each of them.</p>\n";
    }
    // The install sentences follow in the order of the notes file, one paragraph each.
    for (const std::string& install : notes.install) {
        page += "<p>" + escapeHtml(install) + "</p>\n";
    }
    page += "</section>\n";
    page += "<footer>Made by zqvhost from the class records the plug-in registers.</footer>\n"
            "</main>\n</body>\n</html>\n";
    return page;
}

// Works in a single pass, so the & of an entity it has just written is not escaped again. Calling
// it twice on a text does escape twice: "<" becomes "&lt;" and then "&amp;lt;". Other bytes are
// copied unchanged, which keeps UTF-8 sequences whole.
std::string escapeHtml(std::string_view text) {
    std::string out;
    // Only a lower bound: each escaped character makes the result longer, and the string grows as
    // needed.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace zqvhost
