/*
 * Renders the class records a plug-in registered in two forms: a plain-text listing of one class
 * and a complete HTML page for a whole set. Both read the snapshots without changing them and take
 * member texts from propertyDeclaration and methodDeclaration, so a member reads the same in each.
 * The listing adds flags, storage and record faults, which the page leaves out. On the page, text
 * from a snapshot passes through escapeHtml once, when it is placed in markup; the finished items
 * are then inserted as they are.
 */
#include "tools/zqvhost/plugin_report.h"

#include "tools/zqvhost/declaration.h"

#include <cstdio>

namespace zqvhost {

namespace {

std::string hexFlags(std::uint32_t flags) {
    // The longest result, "0xffffffff", takes 11 characters with its terminator. Flags of 0 give
    // "0x0".
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(flags));
    return text;
}

std::string counted(std::size_t count, const char* singular, const char* plural) {
    // Only a count of exactly 1 takes the singular, so 0 reads as "0 methods".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// How the host reaches a property's value.
std::string accessorNote(const PropertySnapshot& property) {
    // Each accessor is in one of three states: StandardAccessor, when the value lies in the
    // object's data at dataOffset; null, when there is none; anything else is code. A standard
    // getter at offset 8 with a null setter gives "getter stored at offset 8, read-only".
    const bool storedGetter = property.getter == StandardAccessor;
    const bool storedSetter = property.setter == StandardAccessor;
    if (storedGetter && storedSetter) {
        return "stored at offset " + std::to_string(property.dataOffset);
    }
    // Made in one go: GCC 12 sees a false overlap in assigning a literal
    // here on 32-bit targets (-Wrestrict).
    std::string note =
        storedGetter ? "getter stored at offset " + std::to_string(property.dataOffset)
                     : std::string(property.getter != nullptr ? "getter in code" : "no getter");
    if (storedSetter) {
        note += ", setter stored at offset " + std::to_string(property.dataOffset);
    } else {
        note += property.setter != nullptr ? ", setter in code" : ", read-only";
    }
    return note;
}

std::string methodNote(const MethodSnapshot& method) {
    std::string note = "flags " + hexFlags(method.flags);
    if (method.function == nullptr) {
        note += ", no function";
    }
    if (method.assignFunction != nullptr) {
        note += ", assignable";
    }
    if (method.hasDeclaration) {
        std::string error;
        // Parsed only to learn whether it can be; the result is dropped and the reason goes into
        // the note. A declaration that fails is still listed as written.
        if (!parseDeclaration(method.declaration, error)) {
            note += ", does not parse: " + error;
        }
    }
    return note;
}

std::string methodLine(const char* shared, const MethodSnapshot& method) {
    // The keyword is derived from the declaration's own text, so a member without one is listed as
    // a plain Method.
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    // In Xojo an apostrophe starts a comment, so the note after it does not disturb the
    // declaration.
    return "  " + std::string(shared) + keyword + " " + methodDeclaration(method) + "  ' " +
           methodNote(method) + "\n";
}

std::string propertyLine(const char* shared, const PropertySnapshot& property) {
    // The shared argument is either empty or "Shared " with its blank. A property Count of type
    // Integer, stored at offset 8 with no flags, gives "Property Count as Integer  ' flags 0x0,
    // stored at offset 8".
    return "  " + std::string(shared) + "Property " + propertyDeclaration(property) + "  ' flags " +
           hexFlags(property.flags) + ", " + accessorNote(property) + "\n";
}

// The record's tables of host-defined layout, which a listing only counts.
std::string otherTables(const ClassSnapshot& snapshot) {
    std::string note;
    const auto add = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            // Each entry brings its own leading comma because classListing appends the result
            // straight after the version. If all counts are 0, nothing is added.
            note += ", " + counted(count, singular, plural);
        }
    };
    add(snapshot.attributeCount, "attribute", "attributes");
    add(snapshot.eventInstanceCount, "event instance", "event instances");
    add(snapshot.delegateCount, "delegate", "delegates");
    add(snapshot.enumCount, "enumeration", "enumerations");
    return note;
}

// Put into the page as it stands, since escaping would spoil the quoted font names; it must
// therefore never contain a closing style tag. It loads nothing from elsewhere, so the page works
// as a single file.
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
  section.class { background: #fff; border: 1px solid #d1d9e0; border-radius: 10px;
                  padding: 1.25rem 1.5rem 1.5rem; margin: 0 0 1.5rem; }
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
  footer { color: #8c959f; font-size: .85rem; margin-top: 2.5rem; }
)";

std::string keywordSpan(std::string_view keywords) {
    // The blank sits outside the span and parts the keyword from the name that follows.
    return "<span class=\"kw\">" + escapeHtml(keywords) + "</span> ";
}

// An empty group yields no heading at all. The items are inserted unescaped, so callers must pass
// finished markup with the plug-in's texts already escaped in it.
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

// The counterpart of methodLine for the page: the same keyword and declaration, but of the notes
// only the one on assignment.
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
    // A null setter is the one accessor detail a reader of the page is told; stored and coded
    // accessors look alike here.
    if (property.setter == nullptr) {
        item += "<span class=\"note\">read-only</span>";
    }
    return item;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The test for the first part comes before the one for the last, because a single part is
        // both and must get no "and" in front.
        text += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
    }
    return text;
}

// Groups with no members are left out: 2 properties, 1 method and 3 events give "2 properties, 1
// method and 3 events." The result holds only numbers and fixed words, so helpPage inserts it
// without escaping.
std::string classSummary(const ClassSnapshot& snapshot) {
    std::vector<std::string> parts;
    const auto add = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            parts.push_back(counted(count, singular, plural));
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

} // namespace

std::string propertyDeclaration(const PropertySnapshot& property) {
    return (property.name.empty() ? std::string("<no name>") : property.name) + " as " +
           (property.type.empty() ? std::string("<no type>") : property.type);
}

std::string methodDeclaration(const MethodSnapshot& method) {
    // Decided by hasDeclaration and not by the text, so a declaration that is present but empty
    // shows as empty.
    return method.hasDeclaration ? method.declaration : "<no declaration>";
}

// Gives the class line, its superclass and record faults, then instance members, shared members,
// events and constants. Within a group the snapshot's order is kept.
std::string classListing(const ClassSnapshot& snapshot) {
    std::string text = "Class " +
                       (snapshot.name.empty() ? std::string("<no name>") : snapshot.name) +
                       "  ' flags " + hexFlags(snapshot.flags) + ", data size " +
                       std::to_string(snapshot.dataSize) + ", version " +
                       std::to_string(snapshot.version) + otherTables(snapshot) + "\n";
    if (snapshot.superclassName) {
        text += "  Inherits " + *snapshot.superclassName + "\n";
    }
    for (const std::string& fault : snapshot.recordFaults) {
        text += "  " + fault + "\n";
    }
    for (const PropertySnapshot& property : snapshot.properties) {
        text += propertyLine("", property);
    }
    for (const MethodSnapshot& method : snapshot.methods) {
        text += methodLine("", method);
    }
    for (const PropertySnapshot& property : snapshot.sharedProperties) {
        text += propertyLine("Shared ", property);
    }
    for (const MethodSnapshot& method : snapshot.sharedMethods) {
        text += methodLine("Shared ", method);
    }
    for (const std::string& event : snapshot.events) {
        text += "  Event " + event + "\n";
    }
    for (const std::string& constant : snapshot.constants) {
        text += "  Const " + constant + "\n";
    }
    return text + "End Class\n";
}

std::string helpPage(std::string_view title, const std::vector<ClassSnapshot>& classes,
                     const std::vector<std::string>& targets) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" +
                       escapeHtml(title) + " plug-in</title>\n<style>" + kStyle +
                       "</style>\n</head>\n<body>\n<main>\n";
    page += "<h1>" + escapeHtml(title) + "</h1>\n";
    page += "<p class=\"lead\">The classes this plug-in adds to Xojo, with the declarations of "
            "their members.</p>\n";
    if (!targets.empty()) {
        std::vector<std::string> escaped;
        for (const std::string& target : targets) {
            // Escaped one by one before listed joins them, as its result goes into the page
            // unchanged.
            escaped.push_back(escapeHtml(target));
        }
        page += "<p class=\"summary\">Builds for " + listed(escaped) + ".</p>\n";
    }
    if (!classes.empty()) {
        page += "<nav>\n<ul>\n";
        for (const ClassSnapshot& snapshot : classes) {
            // This link works because the section further down uses the same escaped name as its
            // id; the two must change together.
            page += "<li><a href=\"#" + escapeHtml(snapshot.name) + "\">" +
                    escapeHtml(snapshot.name) + "</a></li>\n";
        }
        page += "</ul>\n</nav>\n";
    } else {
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
        // One list serves all six groups. memberSection copies the items into the page, so it must
        // be cleared before the next group or earlier members would appear again.
        std::vector<std::string> items;
        for (const PropertySnapshot& property : snapshot.properties) {
            items.push_back(propertyItem("", property));
        }
        memberSection(page, "Properties", items);
        items.clear();
        for (const MethodSnapshot& method : snapshot.methods) {
            items.push_back(methodItem("", method));
        }
        memberSection(page, "Methods", items);
        items.clear();
        for (const PropertySnapshot& property : snapshot.sharedProperties) {
            items.push_back(propertyItem("Shared ", property));
        }
        memberSection(page, "Shared properties", items);
        items.clear();
        for (const MethodSnapshot& method : snapshot.sharedMethods) {
            items.push_back(methodItem("Shared ", method));
        }
        memberSection(page, "Shared methods", items);
        items.clear();
        for (const std::string& event : snapshot.events) {
            items.push_back("<code>" + keywordSpan("Event") + escapeHtml(event) + "</code>");
        }
        memberSection(page, "Events", items);
        items.clear();
        for (const std::string& constant : snapshot.constants) {
            items.push_back("<code>" + keywordSpan("Const") + escapeHtml(constant) + "</code>");
        }
        memberSection(page, "Constants", items);
        page += "</section>\n";
    }
    page += "<footer>Made by zqvhost from the class records the plug-in registers.</footer>\n"
            "</main>\n</body>\n</html>\n";
    return page;
}

// Covers element text and quoted attribute values, as the class name is used in both. Each input
// character is looked at once, so the ampersand of an entity just written is not escaped again.
std::string escapeHtml(std::string_view text) {
    std::string out;
    // Enough when nothing needs escaping; each replacement is longer than its character, so the
    // string may still grow.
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
            // Bytes of multi-byte UTF-8 characters pass through unchanged: none of them can equal
            // the five ASCII characters above, and the page declares itself as UTF-8.
            out += c;
        }
    }
    return out;
}

} // namespace zqvhost
