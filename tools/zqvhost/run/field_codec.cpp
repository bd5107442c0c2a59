#include "tools/zqvhost/run/field_codec.h"

#include "host/database_host.h"
#include "host/substitute_host.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zqvhost {

namespace {

constexpr const char* kFieldTypeNames[] = {
    "Null",   "Byte",     "Short",      "Long",      "Char",       "Text",    "Float",
    "Double", "Date",     "Time",       "TimeStamp", "Currency",   "Boolean", "Decimal",
    "Binary", "LongText", "LongBinary", "MacPICT",   "REALstring", "Int64",   "UInt64",
    "Int8",   "UInt16",   "Int32",      "UInt32"};

std::string integerText(const void* value, int length, bool isSigned) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, static_cast<std::size_t>(length));
    if (isSigned && length < 8 && (bits >> (8 * length - 1)) != 0) {
        bits |= ~std::uint64_t{0} << (8 * length);
    }
    return isSigned ? std::to_string(static_cast<std::int64_t>(bits)) : std::to_string(bits);
}

template <typename Float> std::string floatText(const void* value) {
    Float number;
    std::memcpy(&number, value, sizeof number);
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number);
    return std::string(text, end.ptr);
}

// A date or time: 16-bit fields, read big-endian as the framework does.
std::string dateText(const void* value, int fields) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    unsigned part[6] = {};
    for (int i = 0; i < fields; ++i) {
        part[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    char text[48];
    if (fields == 3) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", part[0], part[1], part[2]);
    } else if (fields == 6) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", part[0], part[1], part[2],
                      part[3], part[4], part[5]);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", part[0], part[1], part[2]);
    }
    return text;
}

// Raw bytes: as text when every byte prints, else as x'hex'.
std::string bytesText(const void* value, int length) {
    const std::string bytes(static_cast<const char*>(value), static_cast<std::size_t>(length));
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= 0x20; })) {
        return bytes;
    }
    std::string text = "x'";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text + "'";
}

// The fixed length of a field type's value, 0 for types of any length, -1
// for a number that is no field type.
int fixedLength(int type) {
    switch (type) {
    case kFieldByte:
    case kFieldBoolean:
    case kFieldInt8:
        return 1;
    case kFieldShort:
    case kFieldUInt16:
        return 2;
    case kFieldLong:
    case kFieldFloat:
    case kFieldInt32:
    case kFieldUInt32:
        return 4;
    case kFieldDouble:
    case kFieldCurrency:
    case kFieldInt64:
    case kFieldUInt64:
        return 8;
    case kFieldDate:
    case kFieldTime:
        return 6;
    case kFieldTimeStamp:
        return 12;
    case kFieldNull:
    case kFieldChar:
    case kFieldText:
    case kFieldDecimal:
    case kFieldBinary:
    case kFieldLongText:
    case kFieldLongBinary:
    case kFieldMacPICT:
    case kFieldREALstring:
    case kFieldUnknown:
        return 0;
    default:
        return -1;
    }
}

} // namespace

std::optional<std::string> decodeFieldValue(void* value, int type, int length, std::string& fault) {
    const int fixed = fixedLength(type);
    if (fixed < 0) {
        fault = "a value of type " + std::to_string(type) + ", which is no field type";
        return std::string("?");
    }
    if (type == kFieldNull || value == nullptr) {
        return std::nullopt;
    }
    // A string the plug-in holds: for type 18, and for the text and blob
    // types of plug-ins that hand those over as strings.
    if (StringRecord* string = host().findString(static_cast<HostString>(value))) {
        if (string->released && string->pluginReferences == 0) {
            fault = "handed over " + host().describe(static_cast<HostString>(value)) +
                    " after the plug-in released it";
        }
        if (fixed == 0) {
            return string->bytes;
        }
    }
    if (type == kFieldREALstring) {
        fault = "a value of type 18 that is no string the host made";
        return std::string("?");
    }
    if (fixed != 0 && length != fixed) {
        fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length) +
                ", which does not fit it (" + std::to_string(fixed) + ")";
        return std::string("?");
    }
    if (length < 0) {
        fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length);
        return std::string("?");
    }
    switch (type) {
    case kFieldByte:
    case kFieldUInt16:
    case kFieldUInt32:
    case kFieldUInt64:
        return integerText(value, length, false);
    case kFieldShort:
    case kFieldLong:
    case kFieldInt8:
    case kFieldInt32:
    case kFieldInt64:
        return integerText(value, length, true);
    case kFieldCurrency: {
        std::int64_t units = 0;
        std::memcpy(&units, value, sizeof units);
        char text[40];
        const std::uint64_t magnitude =
            units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                      static_cast<unsigned long long>(magnitude / 10000),
                      static_cast<unsigned long long>(magnitude % 10000));
        return std::string(text);
    }
    case kFieldFloat:
        return floatText<float>(value);
    case kFieldDouble:
        return floatText<double>(value);
    case kFieldBoolean:
        return std::string(*static_cast<const unsigned char*>(value) != 0 ? "true" : "false");
    case kFieldDate:
    case kFieldTime:
        return dateText(value, 3);
    case kFieldTimeStamp:
        return dateText(value, 6);
    case kFieldMacPICT:
    case kFieldUnknown:
        return std::string("<").append(std::to_string(length)).append(" bytes>");
    default:
        return bytesText(value, length);
    }
}

std::string fieldTypeName(int type) {
    if (type >= 0 && static_cast<std::size_t>(type) < std::size(kFieldTypeNames)) {
        return kFieldTypeNames[type];
    }
    return type == kFieldUnknown ? "Unknown" : "type " + std::to_string(type);
}

} // namespace zqvhost
