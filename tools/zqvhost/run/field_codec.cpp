/*
 * Turns one column value, given as a pointer, a type number and a length, into text, or into a
 * fault when the three do not agree. decodeFieldValue first settles the types whose value may be a
 * string variable, then checks the length, and only then hands the bytes to a formatter for their
 * type. The formatters trust that check and test no length themselves. Strings are looked up in
 * the host's own records, so a handle the host did not make is never followed.
 */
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

// Indexed by the type number itself, so the order matters: entry 14 is Binary and entry 18 is
// REALstring. A name put in the middle would shift the ones after it.
constexpr const char* kFieldTypeNames[] = {
    "Null",   "Byte",     "Short",      "Long",      "Char",       "Text",    "Float",
    "Double", "Date",     "Time",       "TimeStamp", "Currency",   "Boolean", "Decimal",
    "Binary", "LongText", "LongBinary", "MacPICT",   "REALstring", "Int64",   "UInt64",
    "Int8",   "UInt16",   "Int32",      "UInt32"};

// The length must be 1 to 8, which decodeFieldValue has checked. The bytes land at the low end of
// a zeroed 64-bit word, as a little-endian machine stores them.
std::string integerText(const void* value, int length, bool isSigned) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, static_cast<std::size_t>(length));
    // Extends the sign by hand: the single byte FE has its bit 7 set, so the bits above it are
    // filled and the result is -2. Eight bytes need no filling, and a shift by 64 would be
    // undefined.
    if (isSigned && length < 8 && (bits >> (8 * length - 1)) != 0) {
        bits |= ~std::uint64_t{0} << (8 * length);
    }
    return isSigned ? std::to_string(static_cast<std::int64_t>(bits)) : std::to_string(bits);
}

// Formats in the value's own width, which gives the shortest text that reads back the same: a
// float of 0.1 gives 0.1, where widening it to double first would show its rounding error.
template <typename Float> std::string floatText(const void* value) {
    Float number;
    std::memcpy(&number, value, sizeof number);
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number);
    // to_chars writes no terminating zero, so the end it returns bounds the string.
    return std::string(text, end.ptr);
}

enum class DateShape { Date, Time, TimeStamp };

// A date or time: 16-bit fields, read big-endian as the framework does.
std::string dateText(const void* value, DateShape shape) {
    const int fields = shape == DateShape::TimeStamp ? kTimeStampFields : kDateFields;
    const auto* bytes = static_cast<const unsigned char*>(value);
    unsigned part[6] = {};
    for (int i = 0; i < fields; ++i) {
        // The high byte comes first: 07 E8 is 7 * 256 + 232, the year 2024.
        part[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    char text[64];
    if (shape == DateShape::Date) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", part[0], part[1], part[2]);
    } else if (shape == DateShape::TimeStamp) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", part[0], part[1], part[2],
                      part[3], part[4], part[5]);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", part[0], part[1], part[2]);
    }
    return text;
}

// Bytes as x'hex'.
std::string hexText(const std::string& bytes) {
    std::string text = "x'";
    // Taken as unsigned, or a byte from 80 up could be sign-extended and print as more than two
    // digits.
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text + "'";
}

// Raw bytes: as text when every byte prints, else as x'hex'.
std::string bytesText(const void* value, int length) {
    const std::string bytes(static_cast<const char*>(value), static_cast<std::size_t>(length));
    // Only bytes below 0x20 are turned away, so UTF-8 text stays readable, while a single tab or
    // line feed sends the whole value to hex. An empty value stays an empty text.
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= 0x20; })) {
        return bytes;
    }
    return hexText(bytes);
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

namespace {

// The string a variable the plug-in handed over holds, or null when it holds
// none the host made.
StringRecord* heldString(const void* variable) {
    HostString string = nullptr;
    std::memcpy(&string, variable, sizeof string);
    return string != nullptr ? host().findString(string) : nullptr;
}

// A string read from a variable: its bytes, and a fault when the plug-in had
// let go of it already.
std::string heldText(const StringRecord& string, const void* variable, DecodedValue& out) {
    if (string.released && string.pluginReferences == 0) {
        HostString handle = nullptr;
        std::memcpy(&handle, variable, sizeof handle);
        out.fault = host().describe(handle) + " after the plug-in released it";
    }
    return string.bytes;
}

} // namespace

// The order of the checks matters: a bad type number is a fault even with a null pointer, while a
// null pointer of a real type is simply nil, with no text and no fault.
DecodedValue decodeFieldValue(void* value, int type, int length) {
    DecodedValue out;
    const int fixed = fixedLength(type);
    if (fixed < 0) {
        out.fault = "a value of type " + std::to_string(type) + ", which is no field type";
        out.text = "?";
        return out;
    }
    if (type == kFieldNull || value == nullptr) {
        return out;
    }
    // *(REALstring*)value is the string; *length says nothing.
    if (type == kFieldREALstring) {
        const StringRecord* string = heldString(value);
        HostString handle = nullptr;
        std::memcpy(&handle, value, sizeof handle);
        // An empty variable is a nil string, not a fault; only a handle the host does not know is
        // one.
        if (handle == nullptr) {
            return out;
        }
        if (string == nullptr) {
            out.fault = "a value of type 18 whose variable holds no string the host made";
            out.text = "?";
            return out;
        }
        out.text = heldText(*string, value, out);
        return out;
    }
    // Binary: *length bytes at value, or a variable holding a string when
    // *length is a pointer's size and it holds one.
    if (type == kFieldBinary || type == kFieldLongBinary) {
        // Raw bytes can happen to be as long as a pointer. They count as a string variable only
        // when the host knows the handle they spell; otherwise they fall through and are read as
        // bytes.
        if (length == static_cast<int>(sizeof(HostString))) {
            if (const StringRecord* string = heldString(value)) {
                out.form = kBinaryAsString;
                out.text = hexText(heldText(*string, value, out));
                return out;
            }
        }
        // Must come before the cast to size_t below, which would turn -1 into an enormous length.
        if (length < 0) {
            out.fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length);
            out.text = "?";
            return out;
        }
        out.form = kBinaryAsBytes;
        out.text =
            hexText(std::string(static_cast<const char*>(value), static_cast<std::size_t>(length)));
        return out;
    }
    // Catches a string handle passed where a pointer to characters belongs. Reading on would show
    // the string object's memory, so the text is taken from the host's record instead.
    if (fixed == 0 && host().findString(static_cast<HostString>(value)) != nullptr) {
        out.fault =
            "a " + fieldTypeName(type) + " value that is a string itself, where its bytes are read";
        out.text = host().findString(static_cast<HostString>(value))->bytes;
        return out;
    }
    // Types of any length fail only when it is negative; the others need their exact size, so an
    // Int64 of length 4 is reported as not fitting 8. The formatters below rely on this.
    if ((fixed != 0 && length != fixed) || length < 0) {
        out.fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length) +
                    (fixed != 0 ? ", which does not fit it (" + std::to_string(fixed) + ")" : "");
        out.text = "?";
        return out;
    }
    switch (type) {
    case kFieldByte:
    case kFieldUInt16:
    case kFieldUInt32:
    case kFieldUInt64:
        out.text = integerText(value, length, false);
        return out;
    case kFieldShort:
    case kFieldLong:
    case kFieldInt8:
    case kFieldInt32:
    case kFieldInt64:
        out.text = integerText(value, length, true);
        return out;
    // Currency counts ten-thousandths: -12345 units give -1.2345, and 5 units give 0.0005. The
    // magnitude is formed in unsigned arithmetic because the lowest 64-bit value has no positive
    // counterpart.
    case kFieldCurrency: {
        std::int64_t units = 0;
        std::memcpy(&units, value, sizeof units);
        char text[40];
        const std::uint64_t magnitude =
            units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                      static_cast<unsigned long long>(magnitude / 10000),
                      static_cast<unsigned long long>(magnitude % 10000));
        out.text = text;
        return out;
    }
    case kFieldFloat:
        out.text = floatText<float>(value);
        return out;
    case kFieldDouble:
        out.text = floatText<double>(value);
        return out;
    case kFieldBoolean:
        out.text = *static_cast<const unsigned char*>(value) != 0 ? "true" : "false";
        return out;
    case kFieldDate:
        out.text = dateText(value, DateShape::Date);
        return out;
    case kFieldTime:
        out.text = dateText(value, DateShape::Time);
        return out;
    case kFieldTimeStamp:
        out.text = dateText(value, DateShape::TimeStamp);
        return out;
    // These are not interpreted; only their size is shown.
    case kFieldDecimal:
    case kFieldMacPICT:
    case kFieldUnknown:
        out.text = "<" + std::to_string(length) + " bytes>";
        return out;
    // Char, Text and LongText end here.
    default:
        out.text = bytesText(value, length);
        return out;
    }
}

// kFieldUnknown lies outside the table and is named apart; a number that is no type, such as 99,
// gives "type 99".
std::string fieldTypeName(int type) {
    if (type >= 0 && static_cast<std::size_t>(type) < std::size(kFieldTypeNames)) {
        return kFieldTypeNames[type];
    }
    return type == kFieldUnknown ? "Unknown" : "type " + std::to_string(type);
}

} // namespace zqvhost
