/*
 * Renders what a plug-in registered outside its classes and controls, as a text listing and as
 * JSON. The listings build on block, which frames a record's lines between a head and an End line;
 * the JSON functions turn each list into an array through each. Text shows a placeholder for an
 * empty name, while JSON keeps the name as it was read. Records the host could not read are
 * carried along as fault texts, which unreadTopLevelTables counts.
 */
#include "tools/zqvhost/report/module_report.h"

#include "tools/zqvhost/report/json_report.h"
#include "tools/zqvhost/report/plugin_report.h"

#include <cstdio>

namespace zqvhost {

namespace {

using nlohmann::json;

std::string named(const std::string& name) {
    return name.empty() ? std::string("<no name>") : name;
}

// Built by append: GCC 12 at -O3 takes operator+ chains here for overlapping
// copies (-Wrestrict).
std::string block(const char* indent, const char* kind, const std::string& head,
                  const std::vector<std::string>& lines, const char* lineIndent = "  ") {
    // With an empty indent, kind "Enum", head "Color As Integer" and one line "Red", this gives
    // "Enum Color As Integer", then "Red" indented by two spaces, then "End Enum". No lines leaves
    // just the head and the end.
    std::string text;
    text.append(indent).append(kind).append(" ").append(head).append("\n");
    for (const std::string& line : lines) {
        text.append(indent).append(lineIndent).append(line).append("\n");
    }
    text.append(indent).append("End ").append(kind).append("\n");
    return text;
}

std::string structureBlock(const char* indent, const StructureSnapshot& s) {
    return block(indent, "Structure", named(s.name), s.fields);
}

std::string enumBlock(const char* indent, const EnumSnapshot& e) {
    std::string head = named(e.name);
    // An enum without a recorded type is headed by its name alone, with no dangling "As".
    if (!e.type.empty()) {
        head.append(" As ").append(e.type);
    }
    return block(indent, "Enum", head, e.fields);
}

std::string interfaceBlock(const InterfaceSnapshot& i) {
    // Starts from a copy of the faults, so they stand above the methods inside the block and the
    // snapshot stays unchanged.
    std::vector<std::string> lines = i.recordFaults;
    for (const std::string& method : i.methods) {
        lines.push_back("Method " + method);
    }
    std::string head = named(i.name);
    head.append("  ' version ").append(std::to_string(i.version));
    return block("", "Interface", head, lines);
}

json structureJson(const StructureSnapshot& s) {
    // nlohmann-json reads a brace list of pairs that each start with a string as an object, so
    // adding an element of another shape here would turn the result into an array.
    return {{"name", s.name}, {"fields", s.fields}};
}

json enumJson(const EnumSnapshot& e) {
    return {{"name", e.name}, {"type", e.type}, {"fields", e.fields}};
}

template <typename T, typename F> json each(const std::vector<T>& items, F make) {
    // Starting from an explicit array makes an empty list come out as [] and not as null, which a
    // default json value would be.
    json out = json::array();
    for (const T& item : items) {
        out.push_back(make(item));
    }
    return out;
}

json moduleJson(const ModuleSnapshot& m) {
    // The member tables form the base object and update adds the module's own keys to it. A key
    // present in both would take the value given here, so new keys must not clash with the table
    // names.
    json out = toJson(m.members, HolderKind::Module);
    out.update({
        {"name", m.name},
        {"version", m.version},
        {"flags", m.flags},
        {"structures", each(m.structures, structureJson)},
        {"enums", each(m.enums, enumJson)},
        {"delegates", m.delegates},
        {"attributes", m.attributeCount},
        {"classes", m.classes},
        {"interfaces", m.interfaces},
        {"modules", m.modules},
        {"controls", m.controls},
        {"mobileControls", m.mobileControls},
    });
    return out;
}

} // namespace

std::string moduleListing(const ModuleSnapshot& m) {
    // Sixteen characters are ample: "0x", up to eight digits for a 32-bit unsigned and the
    // terminator make eleven. Flags of 31 print as 0x1f.
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(m.flags));
    std::string text =
        "Module " + named(m.name) + "  ' flags " + flags + ", version " +
        std::to_string(m.version) +
        (m.attributeCount != 0 ? ", " + std::to_string(m.attributeCount) +
                                     (m.attributeCount == 1 ? " attribute" : " attributes")
                               : std::string()) +
        "\n";
    text += memberLines(m.members);
    for (const StructureSnapshot& structure : m.structures) {
        text += structureBlock("  ", structure);
    }
    for (const EnumSnapshot& e : m.enums) {
        text += enumBlock("  ", e);
    }
    for (const std::string& delegate : m.delegates) {
        text += "  Delegate " + delegate + "\n";
    }
    // The lambda appends to `text` directly, so the order of the calls below is the order of the
    // lines in the listing.
    const auto held = [&](const char* kind, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            text.append("  Holds ").append(kind).append(" ").append(named(name)).append("\n");
        }
    };
    held("Class", m.classes);
    held("Interface", m.interfaces);
    held("Module", m.modules);
    held("Control", m.controls);
    held("Mobile control", m.mobileControls);
    return text + "End Module\n";
}

// Faults come first without a blank line, then each record is preceded by one. The modules in
// `top` are not written here; moduleListing gives the text of a single module.
std::string topLevelListing(const RegisteredTopLevel& top) {
    std::string text;
    for (const std::string& fault : top.recordFaults) {
        text += fault + "\n";
    }
    for (const InterfaceSnapshot& i : top.interfaces) {
        text.append("\n").append(interfaceBlock(i));
    }
    for (const StructureSnapshot& s : top.structures) {
        text.append("\n").append(structureBlock("", s));
    }
    for (const EnumSnapshot& e : top.enums) {
        text.append("\n").append(enumBlock("", e));
    }
    for (const ClassSnapshot& extension : top.extensions) {
        // Written out by hand because memberLines already returns finished text, whereas block
        // takes separate lines and would indent them itself.
        text.append("\nExtends ")
            .append(named(extension.name))
            .append("  ' version ")
            .append(std::to_string(extension.version))
            .append("\n")
            .append(memberLines(extension.members))
            .append("End Extends\n");
    }
    return text;
}

json topLevelJson(const RegisteredTopLevel& top) {
    return {{"modules", each(top.modules, moduleJson)},
            {"interfaces", each(top.interfaces,
                                [](const InterfaceSnapshot& i) {
                                    // The type is spelled out because a lambda cannot deduce its
                                    // return type from a bare brace list.
                                    return json{{"name", i.name},
                                                {"version", i.version},
                                                {"methods", i.methods},
                                                {"recordFaults", i.recordFaults}};
                                })},
            {"structures", each(top.structures, structureJson)},
            {"enums", each(top.enums, enumJson)},
            {"extensions", each(top.extensions,
                                [](const ClassSnapshot& c) {
                                    return json{{"extends", c.name}, {"version", c.version}};
                                })},
            {"recordFaults", top.recordFaults}};
}

// Adds the top level's own faults to those of its interfaces: one at the top and interfaces with
// two and none give 3. Faults in the member tables of modules or extensions are not included.
std::size_t unreadTopLevelTables(const RegisteredTopLevel& top) {
    std::size_t unread = top.recordFaults.size();
    for (const InterfaceSnapshot& i : top.interfaces) {
        unread += i.recordFaults.size();
    }
    return unread;
}

} // namespace zqvhost
