#include "tools/zqvhost/run/explore_values.h"

#include "host/substitute_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace zqvhost {

std::uint64_t Choices::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::size_t Choices::below(std::size_t count) {
    return static_cast<std::size_t>(next() % count);
}

std::uint64_t mixSeeds(std::uint64_t a, std::uint64_t b) {
    Choices mix(a * 0x2545F4914F6CDD1DULL + b);
    return mix.next();
}

namespace {

// What kind of value a declared type takes.
enum class ValueKind { Integer, Boolean, String, OwnClass, AnyObject, Variant, Array, NilOnly };

struct StringValue {
    std::string bytes;
    EncodingCode encoding;
};

// The strings the host makes, token sN for row N: simplest first.
const std::vector<StringValue>& stringValues() {
    static const std::vector<StringValue> values = {
        {"", kREALTextEncodingUTF8},
        {"abc", kREALTextEncodingUTF8},
        {"\xC3\xA9\xE2\x80\xA6", kREALTextEncodingUTF8}, // "é…"
        {"\xC3(\xFF\xFE", kREALTextEncodingUTF8},        // not UTF-8
        {std::string("a\0b", 3), kREALTextEncodingUTF8},
        {std::string(65536, 'x'), kREALTextEncodingUTF8},
        {std::string("\xE9\x00\x26\x20", 4), kREALTextEncodingUTF16}, // "é…" in UTF-16
        {"\xE9\x85", kREALTextEncodingWindowsLatin1},                 // "é…" in Windows-1252
    };
    return values;
}

// The variants the host makes, token vN for row N.
const std::vector<PropertyValue>& variantValues() {
    static const std::vector<PropertyValue> values = [] {
        std::vector<PropertyValue> out(7);
        out[0].integer = 1;
        out[1].integer = -1;
        out[2].kind = PropertyValue::Kind::Double;
        out[2].real = 1.5;
        out[3].kind = PropertyValue::Kind::Boolean;
        out[3].integer = 1;
        out[4].kind = PropertyValue::Kind::String;
        out[4].bytes = "abc";
        out[4].encoding = kREALTextEncodingUTF8;
        out[5].kind = PropertyValue::Kind::String;
        out[5].bytes = "\xC3\xA9\xE2\x80\xA6";
        out[5].encoding = kREALTextEncodingUTF8;
        out[6].kind = PropertyValue::Kind::Color;
        out[6].integer = 0xFF0000;
        return out;
    }();
    return values;
}

constexpr const char* kVariantLiterals[] = {
    "1", "-1", "1.5", "True", "\"abc\"", "\"\xC3\xA9\xE2\x80\xA6\"", "&cFF0000"};

const MemberHolder* registeredClassNamed(const std::string& name, const HostedMembers& hosted) {
    for (const MemberHolder& holder : hosted.holders) {
        if (holder.kind == HolderKind::Class && lowercase(holder.name) == lowercase(name)) {
            return &holder;
        }
    }
    return nullptr;
}

const MemberHolder* firstRegisteredClass(const HostedMembers& hosted) {
    for (const MemberHolder& holder : hosted.holders) {
        if (holder.kind == HolderKind::Class) {
            return &holder;
        }
    }
    return nullptr;
}

ValueKind kindOf(const XojoType& type, const HostedMembers& hosted) {
    if (type.isArray) {
        return ValueKind::Array;
    }
    switch (type.valueClass) {
    case ValueClass::Boolean:
        return ValueKind::Boolean;
    case ValueClass::Integer: {
        // An address (Ptr, CString, a handle) is passed as nil alone.
        const std::size_t intrinsic = xojo_types::intrinsicIndex(type.name);
        return intrinsic != xojo_types::kNotFound && xojo_types::kIntrinsics[intrinsic].isAddress
                   ? ValueKind::NilOnly
                   : ValueKind::Integer;
    }
    case ValueClass::String:
        return ValueKind::String;
    case ValueClass::Floating:
        return ValueKind::NilOnly;
    case ValueClass::Object:
        break;
    }
    if (xojo_types::sameName(type.name, "Variant")) {
        return ValueKind::Variant;
    }
    if (xojo_types::sameName(type.name, "Object")) {
        return firstRegisteredClass(hosted) != nullptr ? ValueKind::AnyObject : ValueKind::NilOnly;
    }
    // A class of the library's own; a control, an interface, Text or a
    // framework class takes nil alone.
    return registeredClassNamed(type.name, hosted) != nullptr ? ValueKind::OwnClass
                                                              : ValueKind::NilOnly;
}

struct IntegerRange {
    std::int64_t least;
    std::uint64_t most; // as unsigned: the largest value
    bool isSigned;
};

IntegerRange rangeOf(const XojoType& type) {
    const int bits = std::min(type.bits, 64);
    if (type.isSigned) {
        const std::uint64_t most = (std::uint64_t{1} << (bits - 1)) - 1;
        return {-static_cast<std::int64_t>(most) - 1, most, true};
    }
    const std::uint64_t most =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    return {0, most, false};
}

std::vector<std::string> integerTable(const XojoType& type) {
    const IntegerRange range = rangeOf(type);
    std::vector<std::string> out = {"0", "1"};
    if (range.isSigned) {
        out.push_back("-1");
        out.push_back(std::to_string(range.least));
    }
    out.push_back(std::to_string(range.most));
    return out;
}

std::string drawnInteger(const XojoType& type, Choices& choices) {
    const IntegerRange range = rangeOf(type);
    const std::uint64_t bits = choices.next() & range.most;
    if (!range.isSigned) {
        return std::to_string(bits);
    }
    // Half of them negative.
    const std::int64_t value = static_cast<std::int64_t>(bits);
    return std::to_string(choices.oneIn(2) ? -value - 1 : value);
}

// The integer a token names, when it is one of the type's.
bool integerOf(const std::string& token, const XojoType& type, std::uint64_t& bits) {
    if (token.empty() || token.find_first_not_of("-0123456789") != std::string::npos ||
        token.find('-', 1) != std::string::npos || token == "-") {
        return false;
    }
    const IntegerRange range = rangeOf(type);
    errno = 0;
    if (token[0] == '-') {
        const long long value = std::strtoll(token.c_str(), nullptr, 10);
        if (errno != 0 || !range.isSigned || value < range.least) {
            return false;
        }
        bits = static_cast<std::uint64_t>(value);
        return true;
    }
    const unsigned long long value = std::strtoull(token.c_str(), nullptr, 10);
    if (errno != 0 || value > range.most) {
        return false;
    }
    bits = value;
    return true;
}

// A row of a table named by its token: sN, vN.
bool rowOf(const std::string& token, char letter, std::size_t rows, std::size_t& row) {
    if (token.size() < 2 || token[0] != letter ||
        token.find_first_not_of("0123456789", 1) != std::string::npos) {
        return false;
    }
    row = static_cast<std::size_t>(std::strtoul(token.c_str() + 1, nullptr, 10));
    return row < rows;
}

XojoType elementOf(const XojoType& type) {
    XojoType element = classifyType(type.name, false);
    return element;
}

// The host's element type of an array of `element`.
std::int32_t elementTypeOf(const XojoType& element) {
    switch (element.valueClass) {
    case ValueClass::Boolean:
        return 16;
    case ValueClass::String:
        return kStringArrayElementType;
    case ValueClass::Floating:
        return element.bits == 32 ? 1 : 2;
    case ValueClass::Object:
        return xojo_types::sameName(element.name, "Text") ? 17 : kObjectArrayElementType;
    case ValueClass::Integer:
        break;
    }
    if (xojo_types::sameName(element.name, "Color")) {
        return 14;
    }
    if (xojo_types::sameName(element.name, "Currency")) {
        return 15;
    }
    const std::size_t intrinsic = xojo_types::intrinsicIndex(element.name);
    if (intrinsic != xojo_types::kNotFound && xojo_types::kIntrinsics[intrinsic].isAddress) {
        return 13;
    }
    switch (element.bits) {
    case 8:
        return element.isSigned ? 6 : 5;
    case 16:
        return element.isSigned ? 8 : 7;
    case 32:
        return element.isSigned ? 0 : 9;
    default:
        return element.isSigned ? 11 : 10;
    }
}

// The three elements of a filled array, as PropertyValues of its kind.
std::vector<PropertyValue> filledElements(const XojoType& element) {
    std::vector<PropertyValue> out(3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        PropertyValue& value = out[i];
        switch (element.valueClass) {
        case ValueClass::String:
            value.kind = PropertyValue::Kind::String;
            value.bytes = stringValues()[i == 0 ? 1 : i == 1 ? 2 : 0].bytes;
            value.encoding = kREALTextEncodingUTF8;
            break;
        case ValueClass::Boolean:
            value.kind = PropertyValue::Kind::Boolean;
            value.integer = i == 1 ? 0 : 1;
            break;
        case ValueClass::Floating:
            value.kind = PropertyValue::Kind::Double;
            value.real = i == 0 ? 1.5 : i == 1 ? -0.0 : std::numeric_limits<double>::infinity();
            break;
        case ValueClass::Object:
            value.kind = PropertyValue::Kind::Object;
            value.isNil = true;
            break;
        case ValueClass::Integer:
            value.integer = i == 0 ? 1 : i == 1 ? -1 : 0;
            break;
        }
    }
    return out;
}

constexpr const char* kFilledLiterals[][3] = {
    {"\"abc\"", "\"\xC3\xA9\xE2\x80\xA6\"", "\"\""}, // strings
    {"True", "False", "True"},                       // booleans
    {"1.5", "-0.0", "INF"},                          // floating
    {"Nil", "Nil", "Nil"},                           // objects
    {"1", "-1", "0"},                                // integers
};

const char* const* filledLiterals(const XojoType& element) {
    switch (element.valueClass) {
    case ValueClass::String:
        return kFilledLiterals[0];
    case ValueClass::Boolean:
        return kFilledLiterals[1];
    case ValueClass::Floating:
        return kFilledLiterals[2];
    case ValueClass::Object:
        return kFilledLiterals[3];
    case ValueClass::Integer:
        break;
    }
    return kFilledLiterals[4];
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2)) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Bytes as Xojo writes them: printable text in quotes, other bytes as
// ChrB(&hXX), joined with +; a long run of one character shortened.
std::string bytesLiteral(const std::string& bytes, bool& wellFormed) {
    wellFormed = true;
    if (bytes.size() > 64 && bytes.find_first_not_of(bytes[0]) == std::string::npos &&
        bytes[0] >= 0x20 && bytes[0] < 0x7F) {
        return "\"" + std::string(8, bytes[0]) + "\xE2\x80\xA6\" (" + std::to_string(bytes.size()) +
               " bytes of \"" + bytes[0] + "\")";
    }
    std::vector<std::string> parts;
    std::string run;
    bool inRun = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = utf8Length(bytes, i);
        if (length > 1 || (length == 1 && c >= 0x20 && c < 0x7F)) {
            run += c == '"' ? std::string("\"\"") : bytes.substr(i, length);
            inRun = true;
            i += length;
            continue;
        }
        if (length == 0) {
            wellFormed = false;
        }
        if (inRun) {
            parts.push_back("\"" + run + "\"");
            run.clear();
            inRun = false;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        parts.push_back(std::string("ChrB(&h") + kHex[c >> 4] + kHex[c & 0xF] + ")");
        ++i;
    }
    if (inRun || parts.empty()) {
        parts.push_back("\"" + run + "\"");
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : " + ") + parts[i];
    }
    return out;
}

std::string stringLiteral(const StringValue& value) {
    bool wellFormed = true;
    const std::string text = bytesLiteral(value.bytes, wellFormed);
    switch (value.encoding) {
    case kREALTextEncodingUTF16:
        return "DefineEncoding(" + text + ", Encodings.UTF16LE)";
    case kREALTextEncodingWindowsLatin1:
        return "DefineEncoding(" + text + ", Encodings.WindowsLatin1)";
    default:
        return wellFormed ? text : "DefineEncoding(" + text + ", Encodings.UTF8)";
    }
}

// "s3": appended rather than "s" + string, which GCC 12 warns of falsely
// (-Wrestrict).
std::string rowToken(char letter, std::size_t row) {
    std::string token(1, letter);
    token += std::to_string(row);
    return token;
}

} // namespace

std::vector<std::string> valueTable(const XojoType& type, const HostedMembers& hosted) {
    switch (kindOf(type, hosted)) {
    case ValueKind::Integer:
        return integerTable(type);
    case ValueKind::Boolean:
        return {"false", "true"};
    case ValueKind::String: {
        std::vector<std::string> out = {"nil"};
        for (std::size_t i = 0; i < stringValues().size(); ++i) {
            out.push_back(rowToken('s', i));
        }
        return out;
    }
    case ValueKind::OwnClass:
        return {"nil", "new"};
    case ValueKind::AnyObject:
        return {"nil", "new:" + firstRegisteredClass(hosted)->name};
    case ValueKind::Variant: {
        std::vector<std::string> out = {"nil"};
        for (std::size_t i = 0; i < variantValues().size(); ++i) {
            out.push_back(rowToken('v', i));
        }
        return out;
    }
    case ValueKind::Array:
        return {"nil", "[]", "[3]"};
    case ValueKind::NilOnly:
        break;
    }
    return {"nil"};
}

std::string drawValue(const XojoType& type, const HostedMembers& hosted, Choices& choices) {
    const std::vector<std::string> table = valueTable(type, hosted);
    if (kindOf(type, hosted) == ValueKind::Integer && choices.oneIn(3)) {
        return drawnInteger(type, choices);
    }
    return table[choices.below(table.size())];
}

std::vector<std::string> simplerValues(const std::string& token, const XojoType& type,
                                       const HostedMembers& hosted) {
    std::vector<std::string> table = valueTable(type, hosted);
    const auto found = std::find(table.begin(), table.end(), token);
    table.erase(found, table.end());
    return table;
}

bool isValueOf(const std::string& token, const XojoType& type, const HostedMembers& hosted) {
    const std::vector<std::string> table = valueTable(type, hosted);
    if (std::find(table.begin(), table.end(), token) != table.end()) {
        return true;
    }
    std::uint64_t bits = 0;
    return kindOf(type, hosted) == ValueKind::Integer && integerOf(token, type, bits);
}

std::string valueLiteral(const std::string& token, const XojoType& type) {
    std::size_t row = 0;
    if (token == "nil") {
        return "Nil";
    }
    if (token == "true" || token == "false") {
        return token == "true" ? "True" : "False";
    }
    if (token == "new") {
        return "New " + type.name;
    }
    if (token.rfind("new:", 0) == 0) {
        return "New " + token.substr(4);
    }
    if (rowOf(token, 's', stringValues().size(), row)) {
        return stringLiteral(stringValues()[row]);
    }
    if (rowOf(token, 'v', variantValues().size(), row)) {
        return kVariantLiterals[row];
    }
    if (token == "[]") {
        return "Array()";
    }
    if (token == "[3]") {
        const char* const* literals = filledLiterals(elementOf(type));
        return std::string("Array(") + literals[0] + ", " + literals[1] + ", " + literals[2] + ")";
    }
    if (xojo_types::sameName(type.name, "Color") && !token.empty() && token[0] != '-') {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::uint64_t value = std::strtoull(token.c_str(), nullptr, 10);
        std::string hex;
        for (int i = 0; i < 8; ++i, value >>= 4) {
            hex.insert(hex.begin(), kHex[value & 0xF]);
        }
        return "&c" + hex;
    }
    return token;
}

PassedValues::~PassedValues() {
    for (HostObject object : objects_) {
        host().destroy(object);
    }
}

Word PassedValues::make(const std::string& token, const XojoType& type,
                        const HostedMembers& hosted) {
    std::size_t row = 0;
    std::uint64_t bits = 0;
    if (token == "nil" || token == "false") {
        return 0;
    }
    if (token == "true") {
        return 1;
    }
    if (rowOf(token, 's', stringValues().size(), row)) {
        const StringValue& value = stringValues()[row];
        return reinterpret_cast<Word>(host().makeString(value.bytes, value.encoding));
    }
    if (token == "new" || token.rfind("new:", 0) == 0) {
        const MemberHolder* holder =
            registeredClassNamed(token == "new" ? type.name : token.substr(4), hosted);
        if (holder == nullptr) {
            return 0;
        }
        HostObject object = host().construct(holder->name);
        objects_.push_back(object);
        return reinterpret_cast<Word>(object);
    }
    if (rowOf(token, 'v', variantValues().size(), row)) {
        HostObject variant = host().makeObject("Variant");
        host().findObject(variant)->variant = variantValues()[row];
        return reinterpret_cast<Word>(variant);
    }
    if (token == "[]" || token == "[3]") {
        const XojoType element = elementOf(type);
        const bool filled = token == "[3]";
        HostObject array = host().makeArray(elementTypeOf(element), filled ? 2 : -1);
        if (filled) {
            host().findObject(array)->elements = filledElements(element);
        }
        return reinterpret_cast<Word>(array);
    }
    if (integerOf(token, type, bits)) {
        return static_cast<Word>(bits);
    }
    return 0;
}

} // namespace zqvhost
