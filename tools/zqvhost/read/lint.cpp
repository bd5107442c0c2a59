/*
 * Checks the declarations of registered records and gathers the faults as findings, each naming
 * its class and member. Classes, controls and modules are first reduced to one borrowed view, so a
 * single pass serves them all. The linter collects the type names it may meet before it reads a
 * record, then takes each record's superclass, properties, methods, events and constants in turn.
 * Lists that live for one record remember what was declared or stored, so repeats and overlaps are
 * found within a record and not across records. The views point into the caller's snapshots, which
 * must stay in place until the run ends.
 */
#include "tools/zqvhost/read/lint.h"

#include "platform/xojo_types.h"
#include "tools/zqvhost/read/declaration.h"

#include <optional>
#include <utility>

namespace zqvhost {

namespace {

// A member's name and parameter types, to find one declared twice.
struct Signature {
    std::string name;
    // As typeText writes them, so an array parameter carries its "()" and differs from a plain one
    // of the same type.
    std::vector<std::string> parameterTypes;
};

// The result type takes no part: two methods that differ only in what they return count as the
// same. Parameter order matters, since types are compared place by place.
bool sameSignature(const Signature& a, const Signature& b) {
    // Equal counts are settled first, so that the loop below can index both lists with one i.
    if (!sameName(a.name, b.name) || a.parameterTypes.size() != b.parameterTypes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.parameterTypes.size(); ++i) {
        if (!sameName(a.parameterTypes[i], b.parameterTypes[i])) {
            return false;
        }
    }
    return true;
}

// The name a declaration that does not parse begins with, if any.
std::string leadingName(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t");
    // Empty or blank text has no name; the finding then stands against the record itself.
    if (start == std::string::npos) {
        return {};
    }
    // The name ends at a blank, "(" or "=": "Handle(x" has start 0 and end 6 and gives "Handle".
    // Text with none of these is taken to its end, and text that opens with "(" gives an empty
    // name.
    const std::size_t end = text.find_first_of(" \t(=", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string typeText(const XojoType& type) {
    return type.name + (type.isArray ? "()" : "");
}

// A stored property's place in the data block.
struct StoredValue {
    std::string name;
    // In bytes from the start of the data block.
    std::size_t offset = 0;
    // In bytes, as storageBytes gives it for the declared type.
    std::size_t width = 0;
    std::string type;
};

// Whether two stored values share a byte (offsets as the record gives them:
// no sum that could wrap).
bool overlap(const StoredValue& a, const StoredValue& b) {
    // The smaller offset is taken from the larger, so the unsigned difference stays true. With a
    // at 4 in 8 bytes and b at 8 in 4, 8 - 4 = 4 is below 8 and they overlap; with a at 0 in 4 and
    // b at 4, 4 is not below 4 and they only touch.
    return a.offset < b.offset ? b.offset - a.offset < a.width : a.offset - b.offset < b.width;
}

std::string placeText(const StoredValue& value) {
    return "offset " + std::to_string(value.offset) + " in " + std::to_string(value.width) +
           " bytes (" + value.type + ")";
}

// A record whose declarations are read: a class, a control or a module.
struct Linted {
    // Borrowed from the snapshot, as are the other pointers here; the view owns nothing.
    const std::string* name = nullptr;
    // Null for a record kind that has no superclass to check; a class without one points at an
    // empty optional instead.
    const std::optional<std::string>* superclassName = nullptr; // a class's
    std::size_t dataSize = 0;
    // Whether its members run on an instance: a module's do not, so none of
    // its properties is stored in a data block.
    bool instance = true;
    const MemberTables* members = nullptr;
};

// The values are matched to Linted's fields by position, here and in the two overloads below, so a
// change in the field order must be made in all three.
Linted linted(const ClassSnapshot& snapshot) {
    return {&snapshot.name, &snapshot.superclassName, snapshot.dataSize, true, &snapshot.members};
}

Linted linted(const ControlSnapshot& snapshot) {
    return {&snapshot.name, nullptr, snapshot.dataSize, true, &snapshot.members};
}

// The data size of 0 is never compared with anything: with instance false, every property is
// handled as shared and skips the storage check.
Linted linted(const ModuleSnapshot& snapshot) {
    return {&snapshot.name, nullptr, 0, false, &snapshot.members};
}

// Serves one run: the names are fixed in the constructor, the findings grow in report_, and run()
// hands them over.
class Linter {
  public:
    // `otherTypes`: the types registered beside the records.
    explicit Linter(std::vector<Linted> records, std::vector<std::string> otherTypes = {})
        : records_(std::move(records)), registered_(std::move(otherTypes)) {
        // Every type the library registers, by the name a declaration uses.
        for (const Linted& record : records_) {
            // Done for all records before any is read, so that a declaration may name a type
            // registered later in the list.
            registered_.push_back(*record.name);
        }
    }

    LintReport run() {
        for (const Linted& record : records_) {
            lintRecord(record);
        }
        // Moves the report out, which leaves the linter without its results; call run() once.
        return std::move(report_);
    }

  private:
    void add(Severity severity, const Linted& snapshot, std::string member, std::string text) {
        report_.findings.push_back({severity, *snapshot.name, std::move(member), std::move(text)});
    }

    bool known(const std::string& name) const {
        for (const std::string& type : registered_) {
            if (sameName(type, name)) {
                return true;
            }
        }
        // The framework is asked last, after the library's own names have failed to match.
        return xojo_types::isFrameworkClass(name);
    }

    void checkType(const Linted& snapshot, const std::string& member, const XojoType& type) {
        // Types of the language itself need no registration. For an array, the element type's name
        // is looked up, without the "()".
        if (!type.isIntrinsic && !known(type.name)) {
            add(Severity::Warning, snapshot, member,
                "refers to " + type.name + ", which this library does not register");
        }
    }

    // Parses a method or event declaration and checks its types; returns its
    // signature when it parses.
    std::optional<Signature> declaration(const Linted& snapshot, const char* what, bool hasText,
                                         const std::string& text) {
        // Counted before the checks, so the summary's total includes declarations that are missing
        // or do not parse.
        ++report_.declarations;
        if (!hasText || text.empty()) {
            add(Severity::Error, snapshot, "", std::string(what) + " without a declaration");
            return std::nullopt;
        }
        std::string error;
        const std::optional<XojoDeclaration> parsed = parseDeclaration(text, error);
        if (!parsed) {
            // With no parsed name to go by, the finding is filed under the word the text begins
            // with.
            add(Severity::Error, snapshot, leadingName(text),
                "declaration \"" + text + "\" does not parse: " + error);
            return std::nullopt;
        }
        // Built while the types are checked; an unknown type only warns, so the signature still
        // takes part in the search for duplicates.
        Signature signature{parsed->name, {}};
        for (const XojoParameter& parameter : parsed->parameters) {
            checkType(snapshot, parsed->name, parameter.type);
            signature.parameterTypes.push_back(typeText(parameter.type));
        }
        if (parsed->result) {
            checkType(snapshot, parsed->name, *parsed->result);
        }
        return signature;
    }

    // Where a stored value sits against the data block and the values stored
    // before it.
    void storage(const Linted& snapshot, const StoredValue& value,
                 std::vector<StoredValue>& stored) {
        // The width is tested first, so the subtraction cannot go below zero. In a block of 16
        // bytes, a value of 8 bytes fits at offset 8, since 8 > 16 - 8 is false, but not at 12;
        // one of 24 bytes is caught by the first test.
        if (value.width > snapshot.dataSize || value.offset > snapshot.dataSize - value.width) {
            add(Severity::Error, snapshot, value.name,
                "is stored at " + placeText(value) + ", past the data block of " +
                    std::to_string(snapshot.dataSize) + " bytes");
        }
        // The test for a width above 1 keeps a width of 0 out of the remainder, and a single byte
        // is aligned anywhere. A value of 4 bytes at offset 6 is reported, as 6 % 4 is 2.
        if (value.width > 1 && value.offset % value.width != 0) {
            add(Severity::Warning, snapshot, value.name,
                "is stored at " + placeText(value) + ", not aligned to its width");
        }
        // Only earlier values are compared, so an overlapping pair is reported once, against the
        // one declared later.
        for (const StoredValue& other : stored) {
            // A property declared twice is reported as that already.
            if (!sameName(other.name, value.name) && overlap(value, other)) {
                add(Severity::Error, snapshot, value.name,
                    "is stored at " + placeText(value) + ", overlapping " + other.name + " at " +
                        placeText(other));
            }
        }
        // Kept even after a finding, so that later values are still compared with it.
        stored.push_back(value);
    }

    // Checks the name, then the type, then the place in the data block. The caller passes the same
    // two lists for all of a record's properties, which is how one is compared with those before
    // it.
    void property(const Linted& snapshot, const PropertySnapshot& property, bool shared,
                  std::vector<std::string>& names, std::vector<StoredValue>& stored) {
        ++report_.declarations;
        // Stands in for a missing name in the findings; the duplicate search below uses the name
        // as registered.
        const std::string name = property.name.empty() ? "<no name>" : property.name;
        if (property.name.empty()) {
            add(Severity::Error, snapshot, "", "a property without a name");
        }
        for (const std::string& seen : names) {
            // Properties without a name are not taken for duplicates of each other. A third
            // declaration of one name matches both earlier ones and adds two findings.
            if (!property.name.empty() && sameName(seen, property.name)) {
                add(Severity::Error, snapshot, name, "is declared as a property twice");
            }
        }
        names.push_back(property.name);
        const std::optional<XojoType> type = parseTypeText(property.type);
        if (!type) {
            add(Severity::Error, snapshot, name,
                "has the type \"" + property.type + "\", which does not parse");
            // Without a type there is no width, so neither the type's name nor its storage can be
            // checked.
            return;
        }
        checkType(snapshot, name, *type);
        // One standard accessor, for reading or for writing, is enough to give the property a
        // place in the data block; with neither, its offset is not looked at.
        const bool isStored =
            property.getter == StandardAccessor || property.setter == StandardAccessor;
        if (!shared && isStored) {
            storage(snapshot, {name, property.dataOffset, storageBytes(*type), typeText(*type)},
                    stored);
        }
    }

    void methods(const Linted& snapshot, const std::vector<MethodSnapshot>& table,
                 std::vector<Signature>& seen) {
        // A declaration that failed comes back empty, already reported, and once() passes over it.
        for (const MethodSnapshot& method : table) {
            once(snapshot,
                 declaration(snapshot, "a method", method.hasDeclaration, method.declaration),
                 method.declaration, seen);
        }
    }

    // Adds a signature, or reports it as declared twice.
    void once(const Linted& snapshot, const std::optional<Signature>& signature,
              const std::string& text, std::vector<Signature>& seen) {
        if (!signature) {
            return;
        }
        for (const Signature& other : seen) {
            if (sameSignature(other, *signature)) {
                add(Severity::Error, snapshot, signature->name,
                    "is declared twice with the same parameter types (" + text + ")");
                // Leaves without adding the signature again, so a third copy yields one more
                // finding, not two.
                return;
            }
        }
        seen.push_back(*signature);
    }

    void constant(const Linted& snapshot, const std::string& text) {
        ++report_.declarations;
        if (text.empty()) {
            add(Severity::Error, snapshot, "", "a constant without a declaration");
            return;
        }
        std::string error;
        const std::optional<XojoConstant> parsed = parseConstant(text, error);
        if (!parsed) {
            add(Severity::Error, snapshot, leadingName(text),
                "constant \"" + text + "\" does not parse: " + error);
        } else if (parsed->type) {
            checkType(snapshot, parsed->name, *parsed->type);
        }
    }

    // The order here is the order of the record's findings.
    void lintRecord(const Linted& snapshot) {
        const std::optional<std::string>* superclass = snapshot.superclassName;
        // Two levels are tested before the name is read: whether this kind of record has a
        // superclass at all, then whether this one names it.
        if (superclass != nullptr && *superclass && !known(**superclass)) {
            add(Severity::Warning, snapshot, "",
                "inherits " + **superclass + ", which this library does not register");
        }
        const MemberTables& members = *snapshot.members;
        // One list for instance and shared properties, so a name used in both is reported.
        std::vector<std::string> propertyNames;
        std::vector<StoredValue> stored;
        for (const PropertySnapshot& p : members.properties) {
            // A module's properties are passed as shared, which keeps them out of the storage
            // check.
            property(snapshot, p, !snapshot.instance, propertyNames, stored);
        }
        for (const PropertySnapshot& p : members.sharedProperties) {
            property(snapshot, p, true, propertyNames, stored);
        }
        // Likewise shared between both method tables: a shared method clashes with an instance
        // method of the same name and parameter types.
        std::vector<Signature> signatures;
        methods(snapshot, members.methods, signatures);
        methods(snapshot, members.sharedMethods, signatures);
        // Events have a list of their own, so an event may match a method's signature without a
        // finding.
        std::vector<Signature> events;
        for (const std::string& event : members.events) {
            // An event is held as bare text with no flag beside it, so only empty text counts as
            // missing.
            once(snapshot, declaration(snapshot, "an event", true, event), event, events);
        }
        for (const std::string& text : members.constants) {
            constant(snapshot, text);
        }
    }

    std::vector<Linted> records_;
    std::vector<std::string> registered_;
    LintReport report_;
};

} // namespace

const char* severityName(Severity severity) {
    return severity == Severity::Error ? "Error" : "Warning";
}

// The finding's text reads on from the subject: class PadZQV, member Handle and the text "is
// declared as a property twice" give "Error: PadZQV.Handle is declared as a property twice".
std::string findingLine(const LintFinding& finding) {
    std::string subject = finding.className.empty() ? "<no name>" : finding.className;
    if (!finding.member.empty()) {
        subject += "." + finding.member;
    }
    return std::string(severityName(finding.severity)) + ": " + subject + " " + finding.text;
}

std::string lintSummary(const LintReport& report) {
    // Picks the singular for exactly 1, so 0 reads "0 declarations".
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "Lint: " + counted(report.declarations, "declaration", "declarations") + ", " +
           (report.findings.empty() ? std::string("no findings")
                                    : counted(report.findings.size(), "finding", "findings"));
}

// Knows only the classes given and the framework's; a type registered in another way draws a
// warning here, where lintLibrary would know it.
LintReport lintClasses(const std::vector<ClassSnapshot>& classes) {
    std::vector<Linted> records;
    for (const ClassSnapshot& snapshot : classes) {
        records.push_back(linted(snapshot));
    }
    return Linter(std::move(records)).run();
}

std::vector<std::string> typesBesideClasses(const RegisteredTopLevel& top) {
    std::vector<std::string> types;
    for (const InterfaceSnapshot& i : top.interfaces) {
        types.push_back(i.name);
    }
    for (const StructureSnapshot& s : top.structures) {
        types.push_back(s.name);
    }
    for (const EnumSnapshot& e : top.enums) {
        types.push_back(e.name);
    }
    for (const ModuleSnapshot& m : top.modules) {
        // A module's own types, by their own name within it and by the
        // dotted name elsewhere.
        const auto add = [&](const std::string& name) {
            // Both forms are added because a lookup does not know which module a declaration
            // stands in. Point in module GeometryZQV is thus found as "Point" and as
            // "GeometryZQV.Point", from any record.
            types.push_back(name);
            types.push_back(m.name + "." + name);
        };
        for (const StructureSnapshot& s : m.structures) {
            add(s.name);
        }
        for (const EnumSnapshot& e : m.enums) {
            add(e.name);
        }
        // Pointers in the list spare a copy of each vector.
        for (const std::vector<std::string>* held : {&m.classes, &m.interfaces, &m.controls}) {
            for (const std::string& name : *held) {
                add(name);
            }
        }
    }
    return types;
}

LintReport lintLibrary(const Registered& registered) {
    // A control's declarations are read as a class's are: its members, data
    // block and name as a type; a module's as members without an instance.
    std::vector<Linted> records;
    for (const ClassSnapshot& snapshot : registered.classes) {
        records.push_back(linted(snapshot));
    }
    for (const ControlSnapshot& snapshot : registered.controls) {
        records.push_back(linted(snapshot));
    }
    for (const ModuleSnapshot& snapshot : registered.topLevel.modules) {
        records.push_back(linted(snapshot));
    }
    // A framework class's extension: its members as a class's.
    for (const ClassSnapshot& snapshot : registered.topLevel.extensions) {
        records.push_back(linted(snapshot));
    }
    // Controls and modules need no entry among the types beside the classes: as records, their
    // names are added by the linter itself.
    return Linter(std::move(records), typesBesideClasses(registered.topLevel)).run();
}

} // namespace zqvhost
