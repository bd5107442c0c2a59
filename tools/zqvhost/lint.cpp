/*
 * Checks the declarations in class snapshots and lists what is wrong as findings, without calling
 * any of the members. Linter goes through the classes in order; for each it looks at the
 * superclass, then properties, methods and events, and every check reports through add. Parsing
 * comes first: a text that does not parse gives one error and takes no part in the checks that
 * need its types. Names are compared with sameName throughout, and a class is known when it is
 * among the given classes or in frameworkClasses.
 */
#include "tools/zqvhost/lint.h"

#include "tools/zqvhost/declaration.h"

#include <optional>

namespace zqvhost {

namespace {

// A member's name and parameter types, to find one declared twice.
struct Signature {
    // The result type is not kept, so two methods that differ only in what they return count as
    // the same.
    std::string name;
    // Written by typeText, so an array and a single value of one type differ: "Integer()" against
    // "Integer".
    std::vector<std::string> parameterTypes;
};

// Parameters are compared by position. The sizes are compared first, which lets the loop index
// both lists with one counter.
bool sameSignature(const Signature& a, const Signature& b) {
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
    // Gives a finding a member name even when the parser gave none: "  Foo(x" has start 2 and end
    // 5 and yields "Foo". Blank text, or text that begins with a parenthesis, yields an empty
    // name, and the finding then names the class alone.
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find_first_of(" \t(", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string typeText(const XojoType& type) {
    return type.name + (type.isArray ? "()" : "");
}

class Linter {
  public:
    // Keeps a reference, so the classes must outlive the linter.
    explicit Linter(const std::vector<ClassSnapshot>& classes) : classes_(classes) {}

    std::vector<LintFinding> run() {
        for (const ClassSnapshot& snapshot : classes_) {
            lintClass(snapshot);
        }
        // Moves the findings out of the member, so a Linter is good for one run.
        return std::move(findings_);
    }

  private:
    void add(Severity severity, const ClassSnapshot& snapshot, std::string member,
             std::string text) {
        findings_.push_back({severity, snapshot.name, std::move(member), std::move(text)});
    }

    // Looks through the library's own classes first, then the fixed list, so the order in which
    // classes refer to each other does not matter.
    bool known(const std::string& name) const {
        for (const ClassSnapshot& snapshot : classes_) {
            if (sameName(snapshot.name, name)) {
                return true;
            }
        }
        for (const std::string& framework : frameworkClasses()) {
            if (sameName(framework, name)) {
                return true;
            }
        }
        return false;
    }

    // Intrinsic types need no class. An unknown name is a warning and not an error, because the
    // list of framework classes is fixed in this file and the class may come from elsewhere.
    void checkType(const ClassSnapshot& snapshot, const std::string& member, const XojoType& type) {
        if (!type.isIntrinsic && !known(type.name)) {
            add(Severity::Warning, snapshot, member,
                "refers to " + type.name + ", which this library does not register");
        }
    }

    // Parses a method or event declaration and checks its types; returns its
    // signature when it parses.
    std::optional<Signature> declaration(const ClassSnapshot& snapshot, const char* what,
                                         bool hasText, const std::string& text) {
        // Events pass true for hasText, so for them only an empty text counts as missing. The
        // finding has no member name, as there is nothing to take one from.
        if (!hasText || text.empty()) {
            add(Severity::Error, snapshot, "", std::string(what) + " without a declaration");
            return std::nullopt;
        }
        std::string error;
        const std::optional<XojoDeclaration> parsed = parseDeclaration(text, error);
        if (!parsed) {
            add(Severity::Error, snapshot, leadingName(text),
                "declaration \"" + text + "\" does not parse: " + error);
            return std::nullopt;
        }
        Signature signature{parsed->name, {}};
        for (const XojoParameter& parameter : parsed->parameters) {
            checkType(snapshot, parsed->name, parameter.type);
            signature.parameterTypes.push_back(typeText(parameter.type));
        }
        // A declaration without a result has no result type to check.
        if (parsed->result) {
            checkType(snapshot, parsed->name, *parsed->result);
        }
        return signature;
    }

    // `names` collects the names seen so far in the class and is shared by the instance and the
    // shared properties, so one of each with the same name is reported as well.
    void property(const ClassSnapshot& snapshot, const PropertySnapshot& property, bool shared,
                  std::vector<std::string>& names) {
        const std::string name = property.name.empty() ? "<no name>" : property.name;
        if (property.name.empty()) {
            add(Severity::Error, snapshot, "", "a property without a name");
        }
        for (const std::string& seen : names) {
            // Unnamed properties have already been reported above and are not called duplicates of
            // each other.
            if (!property.name.empty() && sameName(seen, property.name)) {
                add(Severity::Error, snapshot, name, "is declared as a property twice");
            }
        }
        names.push_back(property.name);
        const std::optional<XojoType> type = parseTypeText(property.type);
        if (!type) {
            // Returns here because both checks below need a parsed type.
            add(Severity::Error, snapshot, name,
                "has the type \"" + property.type + "\", which does not parse");
            return;
        }
        checkType(snapshot, name, *type);
        const bool stored =
            property.getter == StandardAccessor || property.setter == StandardAccessor;
        // Only an instance property with a standard accessor, as getter or setter, is measured
        // against the data block. The end of the value counts, not its start: in a block of 16
        // bytes, 8 bytes at offset 8 end at 16 and fit, while 8 bytes at offset 12 end at 20 and
        // are an error.
        if (!shared && stored) {
            const std::size_t width = storageBytes(*type);
            if (property.dataOffset + width > snapshot.dataSize) {
                add(Severity::Error, snapshot, name,
                    "is stored at offset " + std::to_string(property.dataOffset) + " in " +
                        std::to_string(width) + " bytes (" + typeText(*type) +
                        "), past the data block of " + std::to_string(snapshot.dataSize) +
                        " bytes");
            }
        }
    }

    void methods(const ClassSnapshot& snapshot, const std::vector<MethodSnapshot>& table,
                 std::vector<Signature>& seen) {
        for (const MethodSnapshot& method : table) {
            const std::optional<Signature> signature =
                declaration(snapshot, "a method", method.hasDeclaration, method.declaration);
            // declaration has already reported why there is no signature.
            if (!signature) {
                continue;
            }
            // Methods of one name with different parameter types are overloads and pass. The break
            // keeps it to one finding per repeated method, since `seen` also holds the earlier
            // repeats.
            for (const Signature& other : seen) {
                if (sameSignature(other, *signature)) {
                    add(Severity::Error, snapshot, signature->name,
                        "is declared twice with the same parameter types (" + method.declaration +
                            ")");
                    break;
                }
            }
            seen.push_back(*signature);
        }
    }

    void lintClass(const ClassSnapshot& snapshot) {
        if (snapshot.superclassName && !known(*snapshot.superclassName)) {
            add(Severity::Warning, snapshot, "",
                "inherits " + *snapshot.superclassName + ", which this library does not register");
        }
        std::vector<std::string> propertyNames;
        for (const PropertySnapshot& p : snapshot.properties) {
            property(snapshot, p, false, propertyNames);
        }
        for (const PropertySnapshot& p : snapshot.sharedProperties) {
            property(snapshot, p, true, propertyNames);
        }
        // One list for both tables, so a shared method that repeats the signature of an instance
        // method is found too.
        std::vector<Signature> signatures;
        methods(snapshot, snapshot.methods, signatures);
        methods(snapshot, snapshot.sharedMethods, signatures);
        for (const std::string& event : snapshot.events) {
            // Called for its findings alone: the text is parsed and its types checked, and the
            // signature is dropped.
            declaration(snapshot, "an event", true, event);
        }
    }

    const std::vector<ClassSnapshot>& classes_;
    std::vector<LintFinding> findings_;
};

} // namespace

const char* severityName(Severity severity) {
    return severity == Severity::Error ? "Error" : "Warning";
}

// Puts the finding's text after its subject, as in "Warning: Foo.Bar refers to Baz, which this
// library does not register". Without a member the subject is the class alone.
std::string findingLine(const LintFinding& finding) {
    std::string subject = finding.className.empty() ? "<no name>" : finding.className;
    if (!finding.member.empty()) {
        subject += "." + finding.member;
    }
    return std::string(severityName(finding.severity)) + ": " + subject + " " + finding.text;
}

// Built once, on the first call, and kept until the program ends, so the reference stays valid. A
// class missing from the list makes the linter warn wherever a plug-in refers to it without
// registering it; adding its name here ends that.
const std::vector<std::string>& frameworkClasses() {
    static const std::vector<std::string> classes = {
        // Data and files
        "MemoryBlock", "FolderItem", "Dictionary", "Date", "DateTime", "DateInterval", "Pair",
        "Collection", "JSONItem", "XMLDocument", "XMLNode", "RegEx", "RegExMatch", "Random",
        "TextEncoding", "TextInputStream", "TextOutputStream", "BinaryStream", "Readable",
        "Writeable", "Timer", "Thread", "Semaphore", "CriticalSection", "Mutex", "Shell",
        "TCPSocket", "UDPSocket", "URLConnection", "Clipboard", "DragItem", "Application",
        // Graphics and windows
        "Picture", "Graphics", "Font", "Point", "Rect", "Size", "Group2D", "Object2D",
        "PDFDocument", "Window", "DesktopWindow", "Control", "RectControl", "DesktopControl",
        "DesktopUIControl", "Canvas", "DesktopCanvas", "MenuItem", "DesktopMenuItem",
        // Exceptions
        "RuntimeException", "NilObjectException", "OutOfBoundsException", "OutOfMemoryException",
        "IllegalCastException", "TypeMismatchException", "UnsupportedOperationException",
        "UnsupportedFormatException", "InvalidArgumentException", "KeyNotFoundException",
        "IOException", "StackOverflowException", "ThreadEndException", "EndException",
        "RegExException", "XMLException", "JSONException", "CryptoException",
        "InvalidParentException", "NamespaceException", "ServiceNotAvailableException",
        "SpotlightException", "ShellNotAvailableError", "ShellNotRunningException"};
    return classes;
}

std::vector<LintFinding> lintClasses(const std::vector<ClassSnapshot>& classes) {
    return Linter(classes).run();
}

} // namespace zqvhost
