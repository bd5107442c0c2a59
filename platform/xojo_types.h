// The Xojo types a declaration may name, in one place: the language's own
// types with how each value crosses between host and plug-in, and the
// framework's classes by namespace. The compile-time declaration reader
// (member_signature.h) and zqvhost's parser and linter read the same tables.
// Everything here is constant data and works in constant expressions; the
// text is compared by index, never through the library's search routines.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace xojo_types {

// How a value of a declared type is passed.
enum class ValueClass {
    Boolean,  // one byte
    Integer,  // an integer register, `bits` wide (addresses included)
    String,   // a host string
    Object,   // a host object: instances, arrays, variants, memory blocks
    Floating, // Double or Single: floating-point registers
};

// Integer, UInteger, addresses and every reference are as wide as a pointer.
inline constexpr int kPointerBits = static_cast<int>(sizeof(void*) * 8);

struct Intrinsic {
    std::string_view name;
    ValueClass valueClass;
    int bits;
    bool isSigned;
    bool isAddress; // an address the plug-in receives as a pointer
};

// The language's own types. CString, WString, PString, Ptr and the platform
// handles are addresses; Color and OSType 32-bit words; Currency a 64-bit
// integer.
inline constexpr Intrinsic kIntrinsics[] = {
    {"Integer", ValueClass::Integer, kPointerBits, true, false},
    {"UInteger", ValueClass::Integer, kPointerBits, false, false},
    {"Int64", ValueClass::Integer, 64, true, false},
    {"UInt64", ValueClass::Integer, 64, false, false},
    {"Int32", ValueClass::Integer, 32, true, false},
    {"UInt32", ValueClass::Integer, 32, false, false},
    {"Int16", ValueClass::Integer, 16, true, false},
    {"UInt16", ValueClass::Integer, 16, false, false},
    {"Int8", ValueClass::Integer, 8, true, false},
    {"UInt8", ValueClass::Integer, 8, false, false},
    {"Byte", ValueClass::Integer, 8, false, false},
    {"Color", ValueClass::Integer, 32, false, false},
    {"OSType", ValueClass::Integer, 32, false, false},
    {"Currency", ValueClass::Integer, 64, true, false},
    {"Ptr", ValueClass::Integer, kPointerBits, false, true},
    {"CString", ValueClass::Integer, kPointerBits, false, true},
    {"WString", ValueClass::Integer, kPointerBits, false, true},
    {"PString", ValueClass::Integer, kPointerBits, false, true},
    {"CFStringRef", ValueClass::Integer, kPointerBits, false, true},
    {"WindowPtr", ValueClass::Integer, kPointerBits, false, true},
    {"Boolean", ValueClass::Boolean, 8, false, false},
    {"Single", ValueClass::Floating, 32, true, false},
    {"Double", ValueClass::Floating, 64, true, false},
    {"String", ValueClass::String, kPointerBits, false, false},
    {"Text", ValueClass::Object, kPointerBits, false, false},
    {"Variant", ValueClass::Object, kPointerBits, false, false},
    {"Object", ValueClass::Object, kPointerBits, false, false},
    {"Auto", ValueClass::Object, kPointerBits, false, false},
};

inline constexpr std::size_t kNotFound = ~std::size_t{0};

// Letter case does not matter in the language's names.
constexpr bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// The row of kIntrinsics named `name`, or kNotFound.
constexpr std::size_t intrinsicIndex(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kIntrinsics); ++i) {
        if (sameName(kIntrinsics[i].name, name)) {
            return i;
        }
    }
    return kNotFound;
}

// A framework class and the namespace it lives in. The global namespace ("")
// is also reached as REALbasic.Name and Xojo.Name (kGlobalAliases); a class
// that lives in two namespaces has a row in each.
struct FrameworkClass {
    std::string_view name;
    std::string_view space;
};

inline constexpr std::string_view kGlobalAliases[] = {"REALbasic", "Xojo"};

inline constexpr FrameworkClass kFrameworkClasses[] = {
    {"Object", ""},
    {"Variant", ""},
    // Data, files, text, threads, networking
    {"MemoryBlock", ""},
    {"FolderItem", ""},
    {"Dictionary", ""},
    {"Date", ""},
    {"DateTime", ""},
    {"DateInterval", ""},
    {"TimeZone", ""},
    {"Locale", ""},
    {"Pair", ""},
    {"Collection", ""},
    {"JSONItem", ""},
    {"XMLDocument", ""},
    {"XMLNode", ""},
    {"XMLElement", ""},
    {"RegEx", ""},
    {"RegExMatch", ""},
    {"RegExOptions", ""},
    {"Random", ""},
    {"TextEncoding", ""},
    {"TextInputStream", ""},
    {"TextOutputStream", ""},
    {"BinaryStream", ""},
    {"Readable", ""},
    {"Writeable", ""},
    {"Timer", ""},
    {"Thread", ""},
    {"Semaphore", ""},
    {"CriticalSection", ""},
    {"Mutex", ""},
    {"Shell", ""},
    {"TCPSocket", ""},
    {"UDPSocket", ""},
    {"URLConnection", ""},
    {"Clipboard", ""},
    {"DragItem", ""},
    {"Application", ""},
    {"Introspection", ""},
    // Databases
    {"Database", ""},
    {"SQLiteDatabase", ""},
    {"RecordSet", ""},
    {"RowSet", ""},
    {"DatabaseRecord", ""},
    {"DatabaseRow", ""},
    {"DatabaseField", ""},
    {"DatabaseColumn", ""},
    {"PreparedSQLStatement", ""},
    // Graphics, windows and controls
    {"Picture", ""},
    {"Graphics", ""},
    {"Font", ""},
    {"Point", ""},
    {"Rect", ""},
    {"Size", ""},
    {"Group2D", ""},
    {"Object2D", ""},
    {"PDFDocument", ""},
    {"Window", ""},
    {"DesktopWindow", ""},
    {"ContainerControl", ""},
    {"DesktopContainer", ""},
    {"Control", ""},
    {"RectControl", ""},
    {"DesktopControl", ""},
    {"DesktopUIControl", ""},
    {"Canvas", ""},
    {"DesktopCanvas", ""},
    {"MenuItem", ""},
    {"DesktopMenuItem", ""},
    {"MouseCursor", ""},
    // Exceptions
    {"RuntimeException", ""},
    {"NilObjectException", ""},
    {"OutOfBoundsException", ""},
    {"OutOfMemoryException", ""},
    {"IllegalCastException", ""},
    {"TypeMismatchException", ""},
    {"UnsupportedOperationException", ""},
    {"UnsupportedFormatException", ""},
    {"InvalidArgumentException", ""},
    {"KeyNotFoundException", ""},
    {"IOException", ""},
    {"DatabaseException", ""},
    {"StackOverflowException", ""},
    {"ThreadEndException", ""},
    {"EndException", ""},
    {"RegExException", ""},
    {"XMLException", ""},
    {"JSONException", ""},
    {"CryptoException", ""},
    {"InvalidParentException", ""},
    {"NamespaceException", ""},
    {"ServiceNotAvailableException", ""},
    {"SpotlightException", ""},
    {"ShellNotAvailableError", ""},
    {"ShellNotRunningException", ""},
    // The Xojo.Core, Xojo.IO and Xojo.Net namespaces
    {"Date", "Xojo.Core"},
    {"DateInterval", "Xojo.Core"},
    {"Dictionary", "Xojo.Core"},
    {"DictionaryEntry", "Xojo.Core"},
    {"Locale", "Xojo.Core"},
    {"MemoryBlock", "Xojo.Core"},
    {"MutableMemoryBlock", "Xojo.Core"},
    {"Point", "Xojo.Core"},
    {"Rect", "Xojo.Core"},
    {"Size", "Xojo.Core"},
    {"TextEncoding", "Xojo.Core"},
    {"Timer", "Xojo.Core"},
    {"TimeZone", "Xojo.Core"},
    {"ErrorException", "Xojo.Core"},
    {"BadDataException", "Xojo.Core"},
    {"InvalidArgumentException", "Xojo.Core"},
    {"KeyNotFoundException", "Xojo.Core"},
    {"OutOfBoundsException", "Xojo.Core"},
    {"UnsupportedOperationException", "Xojo.Core"},
    {"FolderItem", "Xojo.IO"},
    {"BinaryStream", "Xojo.IO"},
    {"TextInputStream", "Xojo.IO"},
    {"TextOutputStream", "Xojo.IO"},
    {"IOException", "Xojo.IO"},
    {"HTTPSocket", "Xojo.Net"},
    {"TCPSocket", "Xojo.Net"},
};

// The framework classes' parents, for the class test: each class of the
// left column is a subclass of the one on the right (and every class is an
// Object).
struct FrameworkParent {
    std::string_view name;
    std::string_view parent;
};

inline constexpr FrameworkParent kFrameworkParents[] = {
    {"RectControl", "Control"},
    {"Canvas", "RectControl"},
    {"ContainerControl", "RectControl"},
    {"DesktopUIControl", "DesktopControl"},
    {"DesktopCanvas", "DesktopUIControl"},
    {"DesktopContainer", "DesktopUIControl"},
    {"SQLiteDatabase", "Database"},
    {"NilObjectException", "RuntimeException"},
    {"OutOfBoundsException", "RuntimeException"},
    {"OutOfMemoryException", "RuntimeException"},
    {"IllegalCastException", "RuntimeException"},
    {"TypeMismatchException", "RuntimeException"},
    {"UnsupportedOperationException", "RuntimeException"},
    {"UnsupportedFormatException", "RuntimeException"},
    {"InvalidArgumentException", "RuntimeException"},
    {"KeyNotFoundException", "RuntimeException"},
    {"IOException", "RuntimeException"},
    {"DatabaseException", "RuntimeException"},
    {"StackOverflowException", "RuntimeException"},
    {"ThreadEndException", "RuntimeException"},
    {"EndException", "RuntimeException"},
    {"RegExException", "RuntimeException"},
    {"XMLException", "RuntimeException"},
    {"JSONException", "RuntimeException"},
    {"CryptoException", "RuntimeException"},
    {"InvalidParentException", "RuntimeException"},
    {"NamespaceException", "RuntimeException"},
    {"ServiceNotAvailableException", "RuntimeException"},
    {"SpotlightException", "RuntimeException"},
    {"ShellNotAvailableError", "RuntimeException"},
    {"ShellNotRunningException", "RuntimeException"},
};

// The parent of the framework class `name`, or empty for one below Object.
constexpr std::string_view frameworkParent(std::string_view name) {
    for (const FrameworkParent& row : kFrameworkParents) {
        if (sameName(row.name, name)) {
            return row.parent;
        }
    }
    return {};
}

// The row of kFrameworkClasses that `name`, plain or dotted
// ("Xojo.Core.Dictionary", "REALbasic.Rect"), names, or kNotFound.
constexpr std::size_t frameworkClassIndex(std::string_view name) {
    std::size_t dot = name.size();
    while (dot > 0 && name[dot - 1] != '.') {
        --dot;
    }
    const std::string_view leaf = name.substr(dot);
    const std::string_view space = dot == 0 ? std::string_view() : name.substr(0, dot - 1);
    bool global = space.empty();
    for (std::string_view alias : kGlobalAliases) {
        global = global || sameName(space, alias);
    }
    for (std::size_t i = 0; i < std::size(kFrameworkClasses); ++i) {
        const FrameworkClass& row = kFrameworkClasses[i];
        if (sameName(row.name, leaf) &&
            (sameName(row.space, space) || (global && row.space.empty()))) {
            return i;
        }
    }
    return kNotFound;
}

// Whether `name`, plain or dotted, names a framework class.
constexpr bool isFrameworkClass(std::string_view name) {
    return frameworkClassIndex(name) != kNotFound;
}

} // namespace xojo_types
