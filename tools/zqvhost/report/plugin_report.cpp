/*
 * Writes classes, controls and their members as declaration-like text, with a note after each on
 * what the host received. The class and control listings each build a head line, hand their member
 * tables to memberLines and add an End line; memberLines in turn goes through propertyLine and
 * methodLine, and module listings reuse it. The notes are worked out from the snapshot's pointers,
 * offsets and flags without calling the plug-in. The flag and slot names are also offered as plain
 * lists, apart from the text.
 */
#include "tools/zqvhost/report/plugin_report.h"

#include "tools/zqvhost/read/declaration.h"

#include <cstdio>

namespace zqvhost {

namespace {

std::string hexFlags(std::uint32_t flags) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(flags));
    return text;
}

// Zero takes the plural, as in "0 classes"; only exactly 1 takes the singular.
std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// How the host reaches a property's value.
std::string accessorNote(const PropertySnapshot& property) {
    // StandardAccessor is a marker for a value kept in the object's data, so it is tested before a
    // pointer is judged as code or null. The data offset is shown only where the marker is
    // present.
    const bool storedGetter = property.getter == StandardAccessor;
    const bool storedSetter = property.setter == StandardAccessor;
    if (storedGetter && storedSetter) {
        return "stored at offset " + std::to_string(property.dataOffset);
    }
    // Appended piece by piece: GCC 12 at -O3 on 32-bit targets takes the
    // operator+ forms here for overlapping copies (-Wrestrict).
    const std::string offset = std::to_string(property.dataOffset);
    std::string note;
    // Getter and setter are judged apart here. A marker getter at offset 8 with a null setter
    // gives "getter stored at offset 8, read-only"; a null getter with a setter function gives "no
    // getter, setter in code".
    if (storedGetter) {
        note.append("getter stored at offset ").append(offset);
    } else {
        note.append(property.getter != nullptr ? "getter in code" : "no getter");
    }
    if (storedSetter) {
        note.append(", setter stored at offset ").append(offset);
    } else {
        note.append(property.setter != nullptr ? ", setter in code" : ", read-only");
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
        // Parsed only to learn whether it can be: the parser's error joins the note, and the
        // method's line is still written.
        if (!parseDeclaration(method.declaration, error)) {
            note += ", does not parse: " + error;
        }
    }
    return note;
}

// The record's tables of host-defined layout, which a listing only counts.
template <typename Snapshot> std::string otherTables(const Snapshot& snapshot) {
    // Works for class and control snapshots alike, as both have these four counts. Each part
    // begins with a comma so that the result can follow the head line directly: 2 attributes and 1
    // delegate give ", 2 attributes, 1 delegate", and all zeros give nothing.
    std::string note;
    const auto add = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            note += ", " + counted(count, singular, plural);
        }
    };
    add(snapshot.attributeCount, "attribute", "attributes");
    add(snapshot.eventInstanceCount, "event instance", "event instances");
    add(snapshot.delegateCount, "delegate", "delegates");
    add(snapshot.enumCount, "enumeration", "enumerations");
    return note;
}

} // namespace

std::string methodLine(const char* shared, const MethodSnapshot& method) {
    // The keyword is taken from the declaration, so a method that has none falls back to "Method".
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    return "  " + std::string(shared) + keyword + " " + methodDeclaration(method) + "  ' " +
           methodNote(method) + "\n";
}

std::string propertyLine(const char* shared, const PropertySnapshot& property) {
    return "  " + std::string(shared) + "Property " + propertyDeclaration(property) + "  ' flags " +
           hexFlags(property.flags) + ", " + accessorNote(property) + "\n";
}

// The order is fixed: faults lead, so a reader sees what could not be read before the members that
// could, and shared members follow the instance ones.
std::string memberLines(const MemberTables& members) {
    std::string text;
    for (const std::string& fault : members.recordFaults) {
        text += "  " + fault + "\n";
    }
    for (const PropertySnapshot& property : members.properties) {
        text += propertyLine("", property);
    }
    for (const MethodSnapshot& method : members.methods) {
        text += methodLine("", method);
    }
    for (const PropertySnapshot& property : members.sharedProperties) {
        text += propertyLine("Shared ", property);
    }
    for (const MethodSnapshot& method : members.sharedMethods) {
        text += methodLine("Shared ", method);
    }
    for (const std::string& event : members.events) {
        text += "  Event " + event + "\n";
    }
    for (const std::string& constant : members.constants) {
        text += "  Const " + constant + "\n";
    }
    return text;
}

std::string classListing(const ClassSnapshot& snapshot) {
    std::string text = "Class " +
                       (snapshot.name.empty() ? std::string("<no name>") : snapshot.name) +
                       "  ' flags " + hexFlags(snapshot.flags) + ", data size " +
                       std::to_string(snapshot.dataSize) + ", version " +
                       std::to_string(snapshot.version) + otherTables(snapshot) + "\n";
    // The superclass is optional: without one the line is left out altogether.
    if (snapshot.superclassName) {
        text += "  Inherits " + *snapshot.superclassName + "\n";
    }
    return text + memberLines(snapshot.members) + "End Class\n";
}

std::vector<std::string> controlFlagNames(std::uint32_t flags) {
    std::vector<std::string> names;
    for (const ControlFlag& flag : kControlFlags) {
        // An entry matches when one of its bits is set and then takes all its bits out of the
        // local copy, so what is left after the loop has no name. If bits 0x1 and 0x4 have names,
        // flags of 0x105 give those two names and "0x100".
        if ((flags & flag.bit) != 0) {
            names.emplace_back(flag.name);
            flags &= ~flag.bit;
        }
    }
    if (flags != 0) {
        names.push_back(hexFlags(flags));
    }
    return names;
}

std::vector<std::string> behaviourSlotsSet(const ControlSnapshot& snapshot) {
    std::vector<std::string> names;
    // The slot number indexes the snapshot's pointers and the name table together, so the two must
    // keep the same order and length; otherwise a slot would be shown under another's name.
    for (std::size_t slot = 0; slot < kBehaviourSlotCount; ++slot) {
        if (snapshot.behaviour[slot] != nullptr) {
            names.emplace_back(kBehaviourSlotNames[slot]);
        }
    }
    return names;
}

std::string controlListing(const ControlSnapshot& snapshot) {
    std::string flags;
    for (const std::string& name : controlFlagNames(snapshot.flags)) {
        // The first name opens the bracket and later ones add a comma, so two flags give " (A,
        // B)". With no flag the text stays empty and gets no closing bracket either.
        flags += (flags.empty() ? " (" : ", ") + name;
    }
    if (!flags.empty()) {
        flags += ")";
    }
    std::string text =
        "Control " + (snapshot.name.empty() ? std::string("<no name>") : snapshot.name) +
        "  ' flags " + hexFlags(snapshot.flags) + flags + ", data size " +
        std::to_string(snapshot.dataSize) + ", version " + std::to_string(snapshot.version) +
        ", default size " + std::to_string(snapshot.defaultWidth) + " x " +
        std::to_string(snapshot.defaultHeight) + otherTables(snapshot) + "\n";
    std::string slots;
    for (const std::string& name : behaviourSlotsSet(snapshot)) {
        slots += (slots.empty() ? "" : ", ") + name;
    }
    // The missing table is tested first, which keeps a control without a behaviour table apart
    // from one whose table has only null slots.
    text += "  ' behaviour: " +
            (!snapshot.hasBehaviour ? std::string("no table")
             : slots.empty()        ? std::string("no slot set")
                                    : slots) +
            "\n";
    return text + memberLines(snapshot.members) + "End Control\n";
}

} // namespace zqvhost
