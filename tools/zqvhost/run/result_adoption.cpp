#include "tools/zqvhost/run/result_adoption.h"

#include <cstdint>
#include <optional>

namespace zqvhost {

namespace {

std::string integerText(Word value, const XojoType& type) {
    if (type.bits >= 64) {
        return type.isSigned ? std::to_string(value)
                             : std::to_string(static_cast<std::uint64_t>(value));
    }
    const std::uint64_t mask = (std::uint64_t{1} << type.bits) - 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
    if (type.isSigned && (bits >> (type.bits - 1)) != 0) {
        return std::to_string(-static_cast<std::int64_t>(mask - bits) - 1);
    }
    return std::to_string(bits);
}

// Describes a reference; a returned one (`take`) is handed to the host,
// which now owns it.
std::string stringText(HostString string, bool take) {
    if (string == nullptr) {
        return "nil";
    }
    const std::optional<std::string> bytes = stringBytes(string);
    if (take) {
        host().adopt(string);
    }
    return bytes ? "string " + zqvhost::quoted(*bytes) : "unknown string";
}

std::string objectText(HostObject object, bool take) {
    if (object == nullptr) {
        return "nil";
    }
    std::string text = "unknown object";
    if (const ObjectRecord* record = host().findObject(object)) {
        text = record->isArray
                   ? record->className + " array, upper bound " + std::to_string(record->upperBound)
                   : record->className + " object";
    }
    if (take) {
        // Xojo code takes the object and, here, lets go of it at once.
        host().adopt(object);
        host().destroy(object);
    }
    return text;
}

std::string valueText(Word value, const XojoType& type, bool take) {
    switch (type.valueClass) {
    case ValueClass::Boolean:
        return (value & 0xFF) != 0 ? "true" : "false";
    case ValueClass::Integer:
        return integerText(value, type);
    case ValueClass::String:
        return stringText(reinterpret_cast<HostString>(value), take);
    case ValueClass::Object:
        return objectText(reinterpret_cast<HostObject>(value), take);
    case ValueClass::Floating:
        break;
    }
    return "?";
}

} // namespace

std::string resultText(Word value, const XojoType& type, bool unknown) {
    // A type no one registered may be a reference or not: only a nil or an
    // object the host knows is read as one.
    if (unknown && value != 0 &&
        host().findObject(reinterpret_cast<HostObject>(value)) == nullptr) {
        return "a value of " + type.name + ", a type this host does not know (not read)";
    }
    if (unknown) {
        return objectText(reinterpret_cast<HostObject>(value), true);
    }
    return valueText(value, type, true);
}

std::string argumentText(Word value, const XojoType& type) {
    return valueText(value, type, false);
}

} // namespace zqvhost
