/*
 * Builds the help page as one string, from the head through the navigation and a section for each
 * class, control and module to the installing section and footer. Each section function opens its
 * section, adds a summary of counts, then its member lists, and closes it. Item functions return
 * finished HTML and escape the names and declarations they are given; the functions that gather
 * items into lists append them unchanged, so text must be escaped exactly once, where an item is
 * made. Notes are joined to members by the key that memberKey builds.
 */
#include "tools/zqvhost/report/help_page.h"

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/report/help_notes.h"
#include "tools/zqvhost/report/plugin_report.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace zqvhost {

namespace {

// Goes into the style element unescaped, so it must stay free of '<' and '&' for the page to
// remain well-formed XML. The class names here have to match those the functions below write, such
// as "kw", "note" and "does".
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

// The space after the span parts the keyword from the declaration that callers append directly.
std::string keywordSpan(std::string_view keywords) {
    return "<span class=\"kw\">" + escapeHtml(keywords) + "</span> ";
}

// The items are HTML already and are not escaped here. An empty list writes nothing, not even its
// heading, so callers need not test for it.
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

// The argument shared is either empty or "Shared " with its trailing space, as it is joined
// straight to the keyword. A method without a parsed declaration gets the plain keyword "Method",
// because declarationKeyword is asked only when hasDeclaration is set.
std::string methodItem(const char* shared, const MethodSnapshot& method) {
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    std::string item = "<code>" + keywordSpan(std::string(shared) + keyword) +
                       escapeHtml(methodDeclaration(method)) + "</code>";
    if (method.assignFunction != nullptr) {
        item += "<span class=\"note\">also assignable</span>";
    }
    return item;
}

std::string propertyItem(const char* shared, const PropertySnapshot& property) {
    std::string item = "<code>" + keywordSpan(std::string(shared) + "Property") +
                       escapeHtml(propertyDeclaration(property)) + "</code>";
    // Only a null setter makes a property read-only; whatever else the setter points to counts as
    // writable.
    if (property.setter == nullptr) {
        item += "<span class=\"note\">read-only</span>";
    }
    return item;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // With three parts the separators are "", ", " and " and ", giving "a, b and c". With two,
        // the second part is also the last and gets " and ". The first part is tested first, so a
        // single part gets no separator.
        text += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
    }
    return text;
}

// Adds "2 methods" to the parts, nothing for none.
void addCount(std::vector<std::string>& parts, std::size_t count, const char* singular,
              const char* plural) {
    // Leaving out zero counts lets callers see from an empty list that there is nothing to tell.
    if (count != 0) {
        parts.push_back(std::to_string(count) + " " + (count == 1 ? singular : plural));
    }
}

// "1 property", "2 methods": a part for each table that holds any.
std::vector<std::string> memberCounts(const MemberTables& tables) {
    std::vector<std::string> parts;
    addCount(parts, tables.properties.size(), "property", "properties");
    addCount(parts, tables.methods.size(), "method", "methods");
    addCount(parts, tables.sharedProperties.size(), "shared property", "shared properties");
    addCount(parts, tables.sharedMethods.size(), "shared method", "shared methods");
    addCount(parts, tables.events.size(), "event", "events");
    addCount(parts, tables.constants.size(), "constant", "constants");
    return parts;
}

// The parts are counts and fixed words, so they need no escaping. Two methods and one event read
// "2 methods and 1 event."
std::string summary(const std::vector<std::string>& parts) {
    return "<p class=\"summary\">" + (parts.empty() ? std::string("No members") : listed(parts)) +
           ".</p>\n";
}

// The heading of each kind of member's list, in kNoteKinds' order.
constexpr const char* kKindHeadings[] = {"Properties",     "Methods", "Shared properties",
                                         "Shared methods", "Events",  "Constants"};
// memberSections indexes both arrays with the same kind, so a kind added without a heading stops
// the build instead of reading past the end of the headings.
static_assert(std::size(kKindHeadings) == std::size(kNoteKinds));

// A member's item on the page.
std::string memberItem(std::size_t kind, const PropertySnapshot& property) {
    // The type of the member picks the overload, since memberSections hands over whatever
    // eachNotedMember visits. The kind then only tells shared members from those of an instance.
    return propertyItem(kind == kSharedPropertyNote ? "Shared " : "", property);
}
std::string memberItem(std::size_t kind, const MethodSnapshot& method) {
    return methodItem(kind == kSharedMethodNote ? "Shared " : "", method);
}
// Takes every kind but kEventNote for a constant, which holds because eachNotedMember passes plain
// strings for events and constants alone. A new kind held as a string would need its own case
// here.
std::string memberItem(std::size_t kind, const std::string& eventOrConstant) {
    return "<code>" + keywordSpan(kind == kEventNote ? "Event" : "Const") +
           escapeHtml(eventOrConstant) + "</code>";
}

// The lists of a record's members, kind by kind, each member with its note.
void memberSections(std::string& page, const std::string& recordName, const MemberTables& tables,
                    const HelpNotes& notes) {
    // One list for each kind, indexed as kNoteKinds is, so the loop at the end can write the lists
    // in that order under their headings.
    std::vector<std::string> items[std::size(kNoteKinds)];
    eachNotedMember(tables, [&](std::size_t kind, const std::string& declaration,
                                const auto& member) {
        std::string item = memberItem(kind, member);
        // The record's name is part of the key, so members declared alike in two classes have
        // separate notes. A note that matches no member is left out silently here; readHelpNotes
        // is what reports it.
        const auto note = notes.members.find(memberKey(kNoteKinds[kind], recordName, declaration));
        if (note != notes.members.end()) {
            item += "<p class=\"does\">" + escapeHtml(note->second) + "</p>";
        }
        // The item is complete by now, with its note inside, and can be moved into its list.
        items[kind].push_back(std::move(item));
    });
    for (std::size_t kind = 0; kind < std::size(kNoteKinds); ++kind) {
        memberSection(page, kKindHeadings[kind], items[kind]);
    }
}

// Leaves the section open, so each caller must append the closing tag. The id is the escaped name,
// the same text that the navigation links in helpPage use as their target.
std::string sectionStart(const char* keyword, const std::string& name) {
    return "<section class=\"class\" id=\"" + escapeHtml(name) + "\">\n<h2><code>" +
           keywordSpan(keyword) + escapeHtml(name) + "</code></h2>\n";
}

std::string classSection(const ClassSnapshot& snapshot, const HelpNotes& notes) {
    std::string page = sectionStart("Class", snapshot.name);
    // The superclass is optional; without one the line is left out.
    if (snapshot.superclassName) {
        page += "<p class=\"summary\">Inherits <code>" + escapeHtml(*snapshot.superclassName) +
                "</code></p>\n";
    }
    page += summary(memberCounts(snapshot.members));
    memberSections(page, snapshot.name, snapshot.members, notes);
    return page + "</section>\n";
}

// Looks the flag up by name in kControlFlags. A name the table lacks gives false, just as a clear
// bit does, so a misspelt name goes unnoticed.
bool hasControlFlag(std::uint32_t flags, std::string_view name) {
    return std::any_of(
        std::begin(kControlFlags), std::end(kControlFlags),
        [&](const ControlFlag& flag) { return flag.name == name && (flags & flag.bit) != 0; });
}

// What a control is to a Xojo user: where it goes, its size when dropped on a
// window and whether it takes the keyboard focus. Its behaviour code is the
// host's business, not the user's.
std::string controlSection(const ControlSnapshot& snapshot, const HelpNotes& notes) {
    std::string page = sectionStart("Control", snapshot.name);
    std::string what = hasControlFlag(snapshot.flags, "desktopControl")
                           ? "A desktop control to put on a window."
                           : "A control to put on a window.";
    // One dimension other than 0 is enough, so a width of 0 and a height of 22 still show as a
    // size; only a pair of zeros is left out.
    if (snapshot.defaultWidth != 0 || snapshot.defaultHeight != 0) {
        // The multiplication sign is a numeric reference because XML predefines few named entities
        // and would not know the one HTML has. This text is therefore appended without escaping,
        // which would show the reference literally.
        what += " Default size " + std::to_string(snapshot.defaultWidth) + " &#215; " +
                std::to_string(snapshot.defaultHeight) + ".";
    }
    if (hasControlFlag(snapshot.flags, "AcceptFocus")) {
        what += " It can take the keyboard focus.";
    }
    page += "<p class=\"summary\">" + what + "</p>\n";
    page += summary(memberCounts(snapshot.members));
    memberSections(page, snapshot.name, snapshot.members, notes);
    return page + "</section>\n";
}

// Parts of an item, in a line below its name: a structure's or enum's fields,
// an interface's methods.
std::string partsLine(const std::vector<std::string>& parts) {
    std::string line;
    for (const std::string& part : parts) {
        line += (line.empty() ? "" : ", ") + ("<code>" + escapeHtml(part) + "</code>");
    }
    // An empty result adds nothing to the item, so a structure without fields gets no empty
    // paragraph.
    return line.empty() ? line : "<p class=\"does\">" + line + "</p>";
}

// The items of structures and enums, each named with the prefix before it
// ("Module." inside a module) and with its fields.
std::vector<std::string> typeItems(const std::string& prefix,
                                   const std::vector<StructureSnapshot>& structures,
                                   const std::vector<EnumSnapshot>& enums) {
    std::vector<std::string> items;
    for (const StructureSnapshot& structure : structures) {
        // Prefix and name are joined before escaping, so a structure S in module M shows as "M.S",
        // while one at the top level, with an empty prefix, shows as "S".
        items.push_back("<code>" + keywordSpan("Structure") + escapeHtml(prefix + structure.name) +
                        "</code>" + partsLine(structure.fields));
    }
    for (const EnumSnapshot& e : enums) {
        // An enum without a type gets no "As" clause.
        items.push_back("<code>" + keywordSpan("Enum") + escapeHtml(prefix + e.name) +
                        (e.type.empty() ? std::string() : " As " + escapeHtml(e.type)) + "</code>" +
                        partsLine(e.fields));
    }
    return items;
}

// A module's section: its members, without an instance, then its structures,
// enums and delegates and what else it holds.
std::string moduleSection(const ModuleSnapshot& module, const HelpNotes& notes) {
    std::string page = sectionStart("Module", module.name);
    // The counts of structures, enums and delegates extend the member counts before the summary is
    // made, so a module that holds just one enum reads "1 enum." and not "No members."
    std::vector<std::string> parts = memberCounts(module.members);
    addCount(parts, module.structures.size(), "structure", "structures");
    addCount(parts, module.enums.size(), "enum", "enums");
    addCount(parts, module.delegates.size(), "delegate", "delegates");
    page += summary(parts);
    memberSections(page, module.name, module.members, notes);
    memberSection(page, "Structures and enums",
                  typeItems(module.name + ".", module.structures, module.enums));
    std::vector<std::string> delegates;
    for (const std::string& delegate : module.delegates) {
        delegates.push_back("<code>" + keywordSpan("Delegate") + escapeHtml(delegate) + "</code>");
    }
    memberSection(page, "Delegates", delegates);
    std::vector<std::string> held;
    // Collects what the module contains by qualified name alone, without members. The calls below
    // all append to one list, so their order is the order on the page.
    const auto hold = [&](const char* keyword, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            held.push_back("<code>" + keywordSpan(keyword) + escapeHtml(module.name + "." + name) +
                           "</code>");
        }
    };
    hold("Class", module.classes);
    hold("Interface", module.interfaces);
    hold("Module", module.modules);
    hold("Control", module.controls);
    hold("Mobile control", module.mobileControls);
    memberSection(page, "Also in the module", held);
    return page + "</section>\n";
}

// The interfaces, structures and enums registered outside any class or
// module, in a section of their own when there are any.
std::string typesSection(const RegisteredTopLevel& top) {
    // An empty string tells helpPage that there is neither a section nor a navigation link to
    // write. It also means that the list of counts below has at least one part.
    if (top.interfaces.empty() && top.structures.empty() && top.enums.empty()) {
        return "";
    }
    std::string page = "<section class=\"class\" id=\"types\">\n<h2>Types</h2>\n";
    std::vector<std::string> parts;
    addCount(parts, top.interfaces.size(), "interface", "interfaces");
    addCount(parts, top.structures.size(), "structure", "structures");
    addCount(parts, top.enums.size(), "enum", "enums");
    page += "<p class=\"summary\">" + listed(parts) + ", outside any class or module.</p>\n";
    std::vector<std::string> interfaces;
    for (const InterfaceSnapshot& i : top.interfaces) {
        interfaces.push_back("<code>" + keywordSpan("Interface") + escapeHtml(i.name) + "</code>" +
                             partsLine(i.methods));
    }
    memberSection(page, "Interfaces", interfaces);
    // The empty prefix marks these types as belonging to no module.
    memberSection(page, "Structures and enums", typeItems("", top.structures, top.enums));
    return page + "</section>\n";
}

} // namespace

std::string helpPage(std::string_view title, const Registered& registered,
                     const std::vector<std::string>& targets, const HelpNotes& notes) {
    const std::vector<ClassSnapshot>& classes = registered.classes;
    const std::vector<ControlSnapshot>& controls = registered.controls;
    const RegisteredTopLevel& topLevel = registered.topLevel;
    const std::vector<ModuleSnapshot>& modules = topLevel.modules;
    // What the plug-in adds, kind by kind: "classes", "control", "class and modules".
    std::vector<std::string> kinds;
    // Adds the word without its number: two classes and one control become "classes and control".
    const auto kind = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            kinds.emplace_back(count == 1 ? singular : plural);
        }
    };
    kind(classes.size(), "class", "classes");
    kind(controls.size(), "control", "controls");
    kind(modules.size(), "module", "modules");
    // Counts across the three kinds, so one class together with one control is not one, and the
    // sentences below say "their" and "are".
    const bool one = classes.size() + controls.size() + modules.size() == 1;
    // With none of the three kinds registered, the sentences fall back to naming all of them, so
    // they still read as sentences.
    const std::string adds =
        kinds.empty() ? std::string("classes, controls and modules") : listed(kinds);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
        "<title>" +
        escapeHtml(title) + " plug-in</title>\n<style>" + kStyle +
        "</style>\n</head>\n<body>\n<main>\n";
    page += "<h1>" + escapeHtml(title) + "</h1>\n";
    page += "<p class=\"lead\">The " + adds +
            " this plug-in adds to Xojo, with the declarations of " + (one ? "its" : "their") +
            " members" + (notes.members.empty() ? "" : " and what each of them does") + ".</p>\n";
    page += "<nav>\n<ul>\n";
    const auto link = [&](const std::string& name) {
        page += "<li><a href=\"#" + escapeHtml(name) + "\">" + escapeHtml(name) + "</a></li>\n";
    };
    eachHolder(registered,
               [&](HolderKind, const std::string& name, const MemberTables&) { link(name); });
    // Built before its place on the page because the navigation has to know whether the section
    // exists; the finished text is appended after the modules.
    const std::string types = typesSection(topLevel);
    if (!types.empty()) {
        page += "<li><a href=\"#types\">Types</a></li>\n";
    }
    page += "<li><a href=\"#installing\">Installing</a></li>\n</ul>\n</nav>\n";
    // kinds leaves top-level interfaces, structures and enums out of account, so this sentence can
    // stand on a page that also has a Types section.
    if (kinds.empty()) {
        page += "<p>This plug-in registers no classes, controls or modules.</p>\n";
    }
    for (const ClassSnapshot& snapshot : classes) {
        page += classSection(snapshot, notes);
    }
    for (const ControlSnapshot& snapshot : controls) {
        page += controlSection(snapshot, notes);
    }
    for (const ModuleSnapshot& module : modules) {
        page += moduleSection(module, notes);
    }
    page += types;
    page += "<section class=\"install\" id=\"installing\">\n<h2>Installing</h2>\n";
    page += "<p>Quit Xojo, put <code>" + escapeHtml(title) +
            ".xojo_plugin</code> in the <code>Plugins</code> folder beside the Xojo application "
            "and start Xojo again: the " +
            adds + (one ? " is" : " are") +
            " then there for every project, and this page is in Xojo's Help menu.</p>\n";
    // The default for targets is an empty list, which leaves the whole paragraph out.
    if (!targets.empty()) {
        std::vector<std::string> escaped;
        for (const std::string& target : targets) {
            // Escaped before joining, since listed adds its separators to the text as it stands.
            escaped.push_back(escapeHtml(target));
        }
        page += "<p>Builds for " + listed(escaped) +
                ". The package holds the plug-in's library for each of them.</p>\n";
    }
    // Each installation note becomes its own paragraph after the general ones, in the order of the
    // notes file.
    for (const std::string& install : notes.install) {
        page += "<p>" + escapeHtml(install) + "</p>\n";
    }
    page += "</section>\n";
    page += "<footer>Made by zqvhost from the records the plug-in registers.</footer>\n"
            "</main>\n</body>\n</html>\n";
    return page;
}

// Works on one character at a time, so the '&' of a replacement is never escaped again within a
// call: "a<b" becomes "a&lt;b". A second call on the result would turn that '&' into "&amp;", so
// text must pass through here once. Both kinds of quote are replaced, which lets the result stand
// in an attribute value.
std::string escapeHtml(std::string_view text) {
    std::string out;
    // The size of the input is the least the result can need; replacements may still make the
    // string grow.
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
