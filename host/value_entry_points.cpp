// The host's entry points of values: arrays and the element functions their
// procs hand out, property values by name (on the host's own objects, and on
// instances of registered classes and controls through their accessors and
// stored offsets), variants, and the class test.
#include "host/value_entry_points.h"

#include "host/control_widgets.h"

#include "host/records.h"
#include "platform/xojo_types.h"

#include "host/utf8_transcoder.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace zqvhost {

namespace {

using Kind = PropertyValue::Kind;

// The single host instance. The entry points below lock it first and then look up records and
// report misuse through it.
SubstituteHost& h() {
    return SubstituteHost::instance();
}

// The text a property entry point passes to enter: the object and the property's name, to which a
// setter adds the value it was given.
std::string argument(HostObject object, const char* name) {
    return h().describe(object) + ", " + nameText(name);
}

// Integer, Boolean, Color, Currency and Ptr values share the `integer` field and differ in `kind`,
// so the field means nothing without it. For Currency it counts 1/10000 units: 15000 is 1.5.
PropertyValue integerValue(std::int64_t integer, Kind kind = Kind::Integer) {
    PropertyValue value;
    value.kind = kind;
    value.integer = integer;
    return value;
}

// A number held as any of the numeric kinds, as an integer.
std::optional<std::int64_t> asInteger(const PropertyValue& value) {
    switch (value.kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Color:
    case Kind::Ptr:
        return value.integer;
    case Kind::Currency:
        // Drops the fraction toward zero: 19999, which is 1.9999, gives 1, and -19999 gives -1.
        // Readers that need the fraction handle Currency before they come here.
        return value.integer / 10000;
    case Kind::Double:
        // Converting a double outside the range of int64 is undefined, so NaN, the infinities and
        // anything from 9.2e18 up, a little below 2^63, give nullopt. 2.9 gives 2.
        return std::isfinite(value.real) && std::fabs(value.real) < 9.2e18
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.real))
                   : std::nullopt;
    // Strings are not parsed here, so a numeric read of a string element or stored property fails.
    // Only variantProperty turns text into numbers.
    case Kind::String:
    case Kind::Object:
    case Kind::Text:
    case Kind::Structure:
        break;
    }
    return std::nullopt;
}

// What each value type of the entry points is: the C++ type that crosses,
// the property types it reads and writes, the element type of an array of
// it, its VarType code, and how it is held as a value and read back from
// one. A string, Text or object read back is a new reference, which the
// caller releases.

// The element types of arrays, as RuntimeArrayCreateSingleDimBoundedArray
// takes them.
enum ElementType : std::int32_t {
    kInt32Elements = 0,
    kSingleElements = 1,
    kDoubleElements = 2,
    kStringElements = kStringArrayElementType,
    kObjectElements = kObjectArrayElementType,
    kUInt8Elements = 5,
    kInt8Elements = 6,
    kUInt16Elements = 7,
    kInt16Elements = 8,
    kUInt32Elements = 9,
    kUInt64Elements = 10,
    kInt64Elements = 11,
    // Has no Values type of its own: anyElementProc answers null for it, and
    // RuntimeDirectReadStructureArray copies elements of this kind out instead.
    kStructureElements = 12,
    kPtrElements = 13,
    kColorElements = 14,
    kCurrencyElements = 15,
    kBooleanElements = 16,
    kTextElements = 17,
};

// VarType's codes.
enum VarTypeCode : std::int32_t {
    // Also the answer of variantTypeCode for an unknown object and for a variant that holds a nil
    // object.
    kVarNil = 0,
    kVarInt32 = 2,
    kVarInt64 = 3,
    kVarSingle = 4,
    kVarDouble = 5,
    kVarCurrency = 6,
    kVarString = 8,
    kVarObject = 9,
    kVarBoolean = 11,
    kVarColor = 16,
    kVarCString = 18,
    kVarWString = 19,
    kVarPString = 20,
    kVarOSType = 23,
    kVarPtr = 26,
    kVarStructure = 36,
    kVarText = 37,
    // A base to which the code of the elements is added: an array of strings is 4096 + 8 = 4104.
    kVarArray = 4096,
};

// An integer type T of the property types `names`; Xojo's Integer and
// UInteger are those of a pointer's width. Signed says whether Xojo's type
// is signed: the glue passes Int8 as char, which is unsigned on ARM.
template <typename T, bool Signed = std::is_signed_v<T>> struct IntegerValuesOf {
    using Type = T;
    // The value as Xojo reads it.
    static std::int64_t widened(Type value) {
        // The cast to the type's signed or unsigned twin comes before the widening, so the sign is
        // extended as Xojo's type demands and not as T happens to. An unsigned 64-bit value of
        // 2^63 or more keeps its bits but turns negative here; `isUnsigned`, set in hold, tells it
        // apart.
        if constexpr (Signed) {
            return static_cast<std::int64_t>(static_cast<std::make_signed_t<T>>(value));
        } else {
            return static_cast<std::int64_t>(static_cast<std::make_unsigned_t<T>>(value));
        }
    }
    // Chosen by size and sign alone, so two Values types of the same width and sign share a code.
    // Where HostInteger is 64 bits wide, IntegerValues therefore works on arrays of Int64 elements
    // too.
    static constexpr std::int32_t elementType = Signed ? (sizeof(T) == 8   ? kInt64Elements
                                                          : sizeof(T) == 4 ? kInt32Elements
                                                          : sizeof(T) == 2 ? kInt16Elements
                                                                           : kInt8Elements)
                                                       : (sizeof(T) == 8   ? kUInt64Elements
                                                          : sizeof(T) == 4 ? kUInt32Elements
                                                          : sizeof(T) == 2 ? kUInt16Elements
                                                                           : kUInt8Elements);
    // Every size below eight bytes reports the Int32 code, so an Int8 and a UInt32 cannot be told
    // apart by VarType. elementVarType follows the same rule for arrays.
    static constexpr std::int32_t varType = sizeof(T) == 8 ? kVarInt64 : kVarInt32;
    static constexpr const char* sizedName() {
        return Signed ? (sizeof(T) == 8   ? "Int64"
                         : sizeof(T) == 4 ? "Int32"
                         : sizeof(T) == 2 ? "Int16"
                                          : "Int8")
                      : (sizeof(T) == 8   ? "UInt64"
                         : sizeof(T) == 4 ? "UInt32"
                         : sizeof(T) == 2 ? "UInt16"
                                          : "UInt8");
    }
    // The pointer-width names follow the build: with 8-byte pointers a property declared "Integer"
    // is taken by the 64-bit types and refused by Int32Values; with 4-byte pointers it is the
    // other way round.
    static bool accepts(std::string_view type) {
        return xojo_types::sameName(type, sizedName()) ||
               (sizeof(void*) == sizeof(T) &&
                xojo_types::sameName(type, Signed ? "Integer" : "UInteger")) ||
               (sizeof(T) == 1 && !Signed && xojo_types::sameName(type, "Byte"));
    }
    // Unsigned values are printed from their unsigned form, so the largest UInt64 reads
    // 18446744073709551615 and not -1.
    static std::string text(Type value) {
        return Signed ? std::to_string(widened(value))
                      : std::to_string(static_cast<std::uint64_t>(
                            static_cast<std::make_unsigned_t<T>>(value)));
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held = integerValue(widened(value));
        // numberText needs this mark to print a value whose top bit is set, because the held
        // integer is signed.
        held.isUnsigned = !Signed;
        return held;
    }
    // Any numeric kind is accepted and then cut to the width of T: 300 read as UInt8 gives 44. On
    // failure `out` is still written, with 0.
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = static_cast<Type>(integer.value_or(0));
        return integer.has_value();
    }
};

// Plain char differs in sign between platforms, so Signed is given explicitly: the byte 0xFF is
// held as -1 on each of them.
struct Int8Values : IntegerValuesOf<char, true> {
    static constexpr const char* name = "Int8";
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Int8"); }
};
struct UInt8Values : IntegerValuesOf<unsigned char> {
    static constexpr const char* name = "UInt8";
};
struct Int16Values : IntegerValuesOf<std::int16_t> {
    static constexpr const char* name = "Int16";
};
struct UInt16Values : IntegerValuesOf<std::uint16_t> {
    static constexpr const char* name = "UInt16";
};
struct Int32Values : IntegerValuesOf<std::int32_t> {
    static constexpr const char* name = "Int32";
};
struct UInt32Values : IntegerValuesOf<std::uint32_t> {
    static constexpr const char* name = "UInt32";
};
struct Int64Values : IntegerValuesOf<std::int64_t> {
    static constexpr const char* name = "Int64";
};
struct UInt64Values : IntegerValuesOf<std::uint64_t> {
    static constexpr const char* name = "UInt64";
};
struct IntegerValues : IntegerValuesOf<HostInteger> {
    // Differs from the sized type of the same width only in its name, which appears in the element
    // functions' names and in fault messages.
    static constexpr const char* name = "Integer";
};
struct UIntegerValues : IntegerValuesOf<HostUInteger> {
    static constexpr const char* name = "UInteger";
};

// OSType: four characters in an unsigned 32-bit code.
struct OSTypeValues : IntegerValuesOf<std::uint32_t> {
    static constexpr const char* name = "OSType";
    // Hides the code inherited from the template, so that OSTypeToVariant marks its variant as 23
    // and not as 2. The value itself is held like any UInt32.
    static constexpr std::int32_t varType = kVarOSType;
};

struct BooleanValues {
    using Type = HostBool;
    static constexpr const char* name = "Boolean";
    static constexpr std::int32_t elementType = kBooleanElements;
    static constexpr std::int32_t varType = kVarBoolean;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Boolean"); }
    // This lower-case form serves the call text passed to enter; the StringValue of a Boolean
    // variant comes from numberText and is "True" or "False".
    static std::string text(Type value) { return value != 0 ? "true" : "false"; }
    static std::optional<PropertyValue> hold(Type value) {
        // Any non-zero value is stored as 1, so later reads see 0 or 1 whatever the plug-in
        // passed.
        return integerValue(value != 0 ? 1 : 0, Kind::Boolean);
    }
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = integer.value_or(0) != 0 ? 1 : 0;
        return integer.has_value();
    }
};

struct ColorValues {
    using Type = HostColor;
    static constexpr const char* name = "Color";
    static constexpr std::int32_t elementType = kColorElements;
    static constexpr std::int32_t varType = kVarColor;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Color"); }
    static std::string text(Type value) {
        char out[16];
        // Always eight hexadecimal digits, as in &h00FF8000: ten characters and the terminator,
        // which fit the buffer. numberText uses the same form for a variant's StringValue.
        std::snprintf(out, sizeof out, "&h%08X", static_cast<unsigned>(value));
        return out;
    }
    static std::optional<PropertyValue> hold(Type value) {
        return integerValue(value, Kind::Color);
    }
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = static_cast<Type>(integer.value_or(0));
        return integer.has_value();
    }
};

// Currency: an Int64 of 1/10000 units.
struct CurrencyValues {
    using Type = HostCurrency;
    static constexpr const char* name = "Currency";
    static constexpr std::int32_t elementType = kCurrencyElements;
    static constexpr std::int32_t varType = kVarCurrency;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Currency"); }
    static std::string text(Type value) {
        char out[48];
        std::snprintf(out, sizeof out, "%lld.%04lld", static_cast<long long>(value / 10000),
                      static_cast<long long>(value < 0 ? -(value % 10000) : value % 10000));
        return out;
    }
    static std::optional<PropertyValue> hold(Type value) {
        return integerValue(value, Kind::Currency);
    }
    static bool read(const PropertyValue& value, Type& out) {
        // Currency and Double are handled before asInteger, which would drop their fractions: a
        // Double of 1.5 becomes 15000.
        if (value.kind == Kind::Currency) {
            out = value.integer;
            return true;
        }
        if (value.kind == Kind::Double) {
            out = static_cast<Type>(std::llround(value.real * 10000));
            return std::isfinite(value.real);
        }
        const std::optional<std::int64_t> integer = asInteger(value);
        // The remaining kinds count whole units, so 3 becomes 30000.
        out = integer.value_or(0) * 10000;
        return integer.has_value();
    }
};

template <typename T> struct RealValuesOf {
    using Type = T;
    static constexpr std::int32_t elementType = sizeof(T) == 4 ? kSingleElements : kDoubleElements;
    static constexpr std::int32_t varType = sizeof(T) == 4 ? kVarSingle : kVarDouble;
    static std::string text(Type value) {
        char out[40];
        // %g keeps six significant digits: 1234567 prints as 1.23457e+06. This is also what the
        // StringValue of a Double variant shows, as numberText calls it.
        std::snprintf(out, sizeof out, "%g", static_cast<double>(value));
        return out;
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::Double;
        held.real = value;
        // Both widths are held as a double; this records that the value came from a four-byte
        // float.
        held.isSingle = sizeof(T) == 4;
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        if (value.kind == Kind::Double) {
            out = static_cast<T>(value.real);
            return true;
        }
        // Divides as a double to keep the fraction: 12345 reads as 1.2345, where asInteger would
        // give 1.
        if (value.kind == Kind::Currency) {
            out = static_cast<T>(static_cast<double>(value.integer) / 10000);
            return true;
        }
        const std::optional<std::int64_t> integer = asInteger(value);
        out = static_cast<T>(integer.value_or(0));
        return integer.has_value();
    }
};

struct DoubleValues : RealValuesOf<double> {
    static constexpr const char* name = "Double";
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Double"); }
};
struct SingleValues : RealValuesOf<float> {
    static constexpr const char* name = "Single";
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Single"); }
};

struct StringValues {
    using Type = HostString;
    static constexpr const char* name = "String";
    static constexpr std::int32_t elementType = kStringElements;
    static constexpr std::int32_t varType = kVarString;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "String"); }
    static std::string text(Type value) { return h().describe(value); }
    // The host keeps the string's bytes; an unknown string is misuse.
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::String;
        // A nil string is held as a value in its own right, so reading it back gives null and
        // still succeeds. Only a handle the host does not know makes hold fail.
        held.isNil = value == nullptr;
        if (value != nullptr) {
            const StringRecord* record = h().findString(value);
            if (record == nullptr) {
                return std::nullopt;
            }
            // The bytes and their encoding are copied out of the record, so the value no longer
            // depends on the plug-in's handle.
            held.bytes = record->bytes;
            held.encoding = record->encoding;
        }
        return held;
    }
    // Returns false for a kind that is no text, but true with a null `out` for a nil string.
    // Otherwise each read makes a new string, so two reads of one element give two handles to
    // release.
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::String && value.kind != Kind::Text) {
            return false;
        }
        if (!value.isNil) {
            out = h().newString(value.bytes,
                                value.kind == Kind::Text ? kREALTextEncodingUTF8 : value.encoding);
        }
        return true;
    }
};

// Text: its own handles, held as UTF-8.
struct TextValues {
    using Type = HostText;
    static constexpr const char* name = "Text";
    static constexpr std::int32_t elementType = kTextElements;
    static constexpr std::int32_t varType = kVarText;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Text"); }
    static std::string text(Type value) { return h().describe(value); }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::Text;
        held.isNil = value == nullptr;
        held.encoding = kREALTextEncodingUTF8;
        if (value != nullptr) {
            // Text handles are looked up with findText, apart from strings; a string's handle is
            // not searched for here.
            const StringRecord* record = h().findText(value);
            if (record == nullptr) {
                return std::nullopt;
            }
            held.bytes = record->bytes;
        }
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::String && value.kind != Kind::Text) {
            return false;
        }
        // Text bytes are UTF-8 already, while a string is converted from its own encoding. Bytes
        // of an encoding the host does not know pass through unchanged.
        out = h().newText(value.kind == Kind::Text ? value.bytes
                                                   : convertToUTF8(value.bytes, value.encoding));
        return true;
    }
};

// An object given to the host to keep is held by it from then on.
struct ObjectValues {
    using Type = HostObject;
    static constexpr const char* name = "Object";
    static constexpr std::int32_t elementType = kObjectElements;
    [[maybe_unused]] static constexpr std::int32_t varType = kVarObject;
    // Any type that is not a value type names objects.
    static bool accepts(std::string_view type) {
        // A name missing from the table of intrinsic types is taken for a class name and accepted;
        // a listed one such as "String" is accepted only if the table marks it as an object type.
        const std::size_t row = xojo_types::intrinsicIndex(type);
        return row == xojo_types::kNotFound ||
               xojo_types::kIntrinsics[row].valueClass == xojo_types::ValueClass::Object;
    }
    static std::string text(Type value) { return h().describe(value); }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::Object;
        held.isNil = value == nullptr;
        held.object = value;
        if (value != nullptr) {
            ObjectRecord* record = h().findObject(value);
            if (record == nullptr) {
                return std::nullopt;
            }
            // The host's hold is a flag and not a count: storing the same object twice sets it
            // once, and the plug-in's own references stay as they were.
            record->hostHolds = true;
        }
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::Object) {
            return false;
        }
        // The caller gets a reference of its own, and `released` is cleared because the plug-in
        // holds the object again. A nil object, or one whose record is not found, reads as null
        // with success.
        if (ObjectRecord* record = h().findObject(value.object)) {
            ++record->pluginReferences;
            record->released = false;
            out = value.object;
        }
        return true;
    }
};

struct PtrValues {
    using Type = void*;
    static constexpr const char* name = "Ptr";
    static constexpr std::int32_t elementType = kPtrElements;
    static constexpr std::int32_t varType = kVarPtr;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Ptr"); }
    static std::string text(Type value) { return value != nullptr ? "ptr" : "nil"; }
    static std::optional<PropertyValue> hold(Type value) {
        // The pointer goes through intptr_t into the 64-bit integer field, and read takes the same
        // way back, so its bits survive on 32-bit platforms too.
        return integerValue(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value)),
                            Kind::Ptr);
    }
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = reinterpret_cast<void*>(static_cast<std::intptr_t>(integer.value_or(0)));
        return integer.has_value();
    }
};

// The C, wide and Pascal strings: copied in as UTF-8 text; read back as a
// pointer into the bytes the host keeps with the value.
struct CStringValues {
    using Type = const char*;
    static constexpr const char* name = "CString";
    static constexpr std::int32_t varType = kVarCString;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "CString"); }
    static std::string text(Type value) {
        return value != nullptr ? zqvhost::quoted(value) : "nil";
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::String;
        held.encoding = kREALTextEncodingUTF8;
        held.isNil = value == nullptr;
        // A std::string must not be assigned from a null pointer, so nil is stored as empty bytes
        // with `isNil` set.
        held.bytes = value != nullptr ? value : "";
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        // The pointer refers to the bytes inside `value`, so it is good only while that value
        // exists unchanged. The bytes are handed out in whatever encoding they were stored, and a
        // C reader stops at the first zero byte among them.
        out =
            value.kind == Kind::String || value.kind == Kind::Text ? value.bytes.c_str() : nullptr;
        return out != nullptr;
    }
};

// The wide string must end in a zero character. A null pointer gives an empty string;
// WStringValues::hold records nil separately.
std::string fromWide(const wchar_t* value) {
    std::string out;
    if (value == nullptr) {
        return out;
    }
    std::u32string text;
    // A two-byte wchar_t holds UTF-16 units, so they are laid out low byte first, 0x20AC as AC 20,
    // and converted as little-endian UTF-16, which also joins surrogate pairs. A wider wchar_t is
    // taken as one code point per character.
    if constexpr (sizeof(wchar_t) == 2) {
        std::string bytes;
        for (const wchar_t* c = value; *c != 0; ++c) {
            bytes += static_cast<char>(static_cast<std::uint16_t>(*c) & 0xFF);
            bytes += static_cast<char>(static_cast<std::uint16_t>(*c) >> 8);
        }
        return convertToUTF8(bytes, kTextEncodingUTF16LE);
    } else {
        for (const wchar_t* c = value; *c != 0; ++c) {
            appendUTF8(out, static_cast<std::uint32_t>(*c));
        }
        return out;
    }
}

std::wstring toWide(const PropertyValue& value) {
    std::wstring out;
    const std::u32string text =
        decodeText(value.bytes, value.kind == Kind::Text ? kREALTextEncodingUTF8 : value.encoding);
    for (const char32_t c : text) {
        // A character beyond U+FFFF needs two units where wchar_t has 16 bits: 0x1F600 leaves v =
        // 0xF600 and becomes D83D DE00. Elsewhere it fits in a single wchar_t.
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            out += static_cast<wchar_t>(0xD800 + (v >> 10));
            out += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

struct WStringValues {
    using Type = const wchar_t*;
    static constexpr const char* name = "WString";
    static constexpr std::int32_t varType = kVarWString;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "WString"); }
    static std::string text(Type value) {
        return value != nullptr ? zqvhost::quoted(fromWide(value)) : "nil";
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::String;
        held.encoding = kREALTextEncodingUTF8;
        held.isNil = value == nullptr;
        held.bytes = fromWide(value);
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::String && value.kind != Kind::Text) {
            return false;
        }
        // The converted text is cached in the value itself, so the pointer returned lasts as long
        // as the value does and until the next wide read of it, which replaces the cache.
        value.wide = toWide(value);
        out = value.wide.c_str();
        return true;
    }
};

// A Pascal string starts with its length in one byte and has no terminator: "abc" is 03 61 62 63.
// It can therefore hold zero bytes but no more than 255 bytes of text.
struct PStringValues {
    using Type = const unsigned char*;
    static constexpr const char* name = "PString";
    static constexpr std::int32_t varType = kVarPString;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "PString"); }
    static std::string text(Type value) {
        return value != nullptr ? zqvhost::quoted(std::string_view(
                                      reinterpret_cast<const char*>(value + 1), value[0]))
                                : "nil";
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::String;
        // The bytes are stored unconverted under the Mac Roman code. decodeText reads bytes of
        // that code as UTF-8 when they are valid as such.
        held.encoding = kREALTextEncodingMacRoman;
        held.isNil = value == nullptr;
        if (value != nullptr) {
            held.bytes.assign(reinterpret_cast<const char*>(value + 1), value[0]);
        }
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::String && value.kind != Kind::Text) {
            return false;
        }
        // The length has to fit the single leading byte, so a 300-byte value is cut to its first
        // 255 bytes. The copy lives in the value, and the next Pascal read of it replaces the
        // copy.
        const std::size_t length = std::min<std::size_t>(value.bytes.size(), 255);
        value.pascalBytes.assign(1, static_cast<char>(length));
        value.pascalBytes.append(value.bytes, 0, length);
        out = reinterpret_cast<const unsigned char*>(value.pascalBytes.data());
        return true;
    }
};

// A reference a stored property's slot takes over or lets go of: the slot's
// reference is the plug-in's, as when Xojo code assigns the property.
void slotTakes(HostString string, int change) {
    // Nothing happens for a handle without a record, and a change that would take the count below
    // zero is skipped whole. Taking a reference clears `released`; letting go of the last one sets
    // it and leaves the record in place.
    if (StringRecord* record = h().findString(string);
        record != nullptr && record->pluginReferences + change >= 0) {
        record->pluginReferences += change;
        record->released = record->pluginReferences == 0;
    }
}

// The overloads let readAccessor and writeAccessor call slotTakes for any counted handle; the
// handle's type picks the table that is searched.
void slotTakes(HostObject object, int change) {
    if (ObjectRecord* record = h().findObject(object);
        record != nullptr && record->pluginReferences + change >= 0) {
        record->pluginReferences += change;
        record->released = record->pluginReferences == 0;
    }
}

void slotTakes(HostText text, int change) {
    if (StringRecord* record = h().findText(text);
        record != nullptr && record->pluginReferences + change >= 0) {
        record->pluginReferences += change;
        record->released = record->pluginReferences == 0;
    }
}

// The handles whose references the host counts.
template <typename T>
constexpr bool kIsReference =
    std::is_same_v<T, HostString> || std::is_same_v<T, HostObject> || std::is_same_v<T, HostText>;
// The handle types that go through checkUse before they are stored. Text is not among them, so an
// unknown Text is noticed only when hold finds no record for it.
template <typename T>
constexpr bool kIsChecked = std::is_same_v<T, HostString> || std::is_same_v<T, HostObject>;

// A property of a registered class or control read as the IDE reads it:
// through its getter in code, or from its stored offset.
template <typename Values>
bool readAccessor(HostObject object, const PropertySnapshot& property, typename Values::Type& out) {
    using T = typename Values::Type;
    // No conversion takes place for registered properties: the declared type must be one Values
    // stands for, so a Double getter does not read an Int32 property.
    if (!Values::accepts(property.type)) {
        return false;
    }
    if (accessorHasCode(property.getter)) {
        // The getter is called through a signature built from T, which is why the type check above
        // must come first: a mismatch would call it with the wrong return type. Any reference it
        // returns is passed on without being counted here.
        out = reinterpret_cast<T (*)(HostObject, HostInteger)>(property.getter)(object, 0);
        return true;
    }
    // No getter at all means the property cannot be read. A getter that is set but has no code
    // marks a stored property, whose value is loaded from `dataOffset` in the object.
    if (property.getter == nullptr) {
        return false;
    }
    out = h().loadField<T>(object, property.dataOffset);
    if constexpr (kIsReference<T>) {
        slotTakes(out, 1); // a new reference for the caller
    }
    return true;
}

template <typename Values>
bool writeAccessor(HostObject object, const PropertySnapshot& property,
                   typename Values::Type value) {
    using T = typename Values::Type;
    // The same rule as in readAccessor: the declared type has to match before the setter is cast
    // to a signature that takes T or the slot is written as T.
    if (!Values::accepts(property.type)) {
        return false;
    }
    if (accessorHasCode(property.setter)) {
        reinterpret_cast<void (*)(HostObject, HostInteger, T)>(property.setter)(object, 0, value);
        return true;
    }
    // A property without a setter is read-only, and the write is refused without a fault. A setter
    // that is set but has no code leads to the stored slot.
    if (property.setter == nullptr) {
        return false;
    }
    if constexpr (kIsReference<T>) {
        // The new value is counted before the old one is let go, so assigning a handle to the slot
        // that already holds it takes its count from 1 to 2 and back to 1, never through 0. The
        // old handle must be read before storeField overwrites it.
        slotTakes(value, 1);
        slotTakes(h().loadField<T>(object, property.dataOffset), -1);
    }
    h().storeField(object, property.dataOffset, value);
    return true;
}

// Supplies the StringValue and TextValue of a numeric variant. An integer of -1 prints as
// 18446744073709551615 if it is marked unsigned; kinds without a number give an empty string.
std::string numberText(const PropertyValue& value) {
    switch (value.kind) {
    case Kind::Integer:
    case Kind::Ptr:
        return value.isUnsigned ? std::to_string(static_cast<std::uint64_t>(value.integer))
                                : std::to_string(value.integer);
    case Kind::Boolean:
        return value.integer != 0 ? "True" : "False";
    case Kind::Color:
        return ColorValues::text(static_cast<HostColor>(value.integer));
    case Kind::Currency:
        return CurrencyValues::text(value.integer);
    case Kind::Double:
        return DoubleValues::text(value.real);
    default:
        return {};
    }
}

// A variant's value as one of the properties that read it.
std::optional<PropertyValue> variantProperty(const PropertyValue& value, std::string_view name) {
    const auto is = [&](const char* property) { return xojo_types::sameName(name, property); };
    const bool text = value.kind == Kind::String || value.kind == Kind::Text;
    // Text is parsed as far as it looks like a decimal number: "12abc" gives 12 and "abc" gives 0.
    // For text there is therefore always an integer, and numeric reads of it do not fail.
    const std::optional<std::int64_t> integer =
        text ? std::optional<std::int64_t>(std::strtoll(value.bytes.c_str(), nullptr, 10))
             : asInteger(value);
    double realValue = 0;
    bool hasReal = true;
    if (text) {
        realValue = std::strtod(value.bytes.c_str(), nullptr);
    } else if (value.kind == Kind::Double) {
        realValue = value.real;
    } else if (value.kind == Kind::Currency) {
        realValue = static_cast<double>(value.integer) / 10000;
    } else if (integer) {
        realValue = static_cast<double>(*integer);
    } else {
        // Reached only by objects and structures, which have no numeric reading.
        hasReal = false;
    }
    if (is("StringValue") || is("TextValue")) {
        PropertyValue out;
        out.kind = is("TextValue") ? Kind::Text : Kind::String;
        out.encoding = kREALTextEncodingUTF8;
        if (text) {
            // Bytes are copied as they are when the variant holds Text or a string is asked for,
            // and the result keeps the variant's encoding. Only TextValue of a String variant is
            // converted, because Text is always UTF-8.
            out.bytes = value.kind == Kind::Text || out.kind == Kind::String
                            ? value.bytes
                            : convertToUTF8(value.bytes, value.encoding);
            out.encoding = value.kind == Kind::Text ? kREALTextEncodingUTF8 : value.encoding;
            if (out.kind == Kind::Text) {
                out.encoding = kREALTextEncodingUTF8;
            }
            return out;
        }
        if (value.kind == Kind::Object || value.kind == Kind::Structure) {
            return std::nullopt;
        }
        out.bytes = numberText(value);
        return out;
    }
    if (is("DoubleValue") || is("SingleValue")) {
        // SingleValue is held as a double as well; SingleValues::read narrows it when the getter
        // takes it out.
        return hasReal ? DoubleValues::hold(realValue) : std::nullopt;
    }
    if (is("CurrencyValue")) {
        return hasReal ? CurrencyValues::hold(
                             static_cast<HostCurrency>(std::llround(realValue * 10000)))
                       : std::nullopt;
    }
    if (is("BooleanValue")) {
        if (text) {
            // Text counts as true only when it is the word True; "1" gives false.
            return BooleanValues::hold(xojo_types::sameName(value.bytes, "True") ? 1 : 0);
        }
        return integer ? BooleanValues::hold(*integer != 0 ? 1 : 0) : std::nullopt;
    }
    if (is("Int32Value") || is("IntegerValue") || is("Int64Value") || is("UInt32Value") ||
        is("UInt64Value") || is("UIntegerValue")) {
        // Text of digits alone is parsed as unsigned, so that 18446744073709551615 survives;
        // strtoll would have stopped at 9223372036854775807. Text with a sign or any other
        // character uses the signed integer from above.
        if (text && value.bytes.find_first_not_of("0123456789") == std::string::npos &&
            !value.bytes.empty()) {
            PropertyValue out = integerValue(
                static_cast<std::int64_t>(std::strtoull(value.bytes.c_str(), nullptr, 10)));
            out.isUnsigned = true;
            return out;
        }
        return integer ? std::optional<PropertyValue>(integerValue(*integer)) : std::nullopt;
    }
    if (is("ColorValue")) {
        // The number is kept and only its kind changes, so the matching Values type can read it
        // back.
        return integer ? std::optional<PropertyValue>(integerValue(*integer, Kind::Color))
                       : std::nullopt;
    }
    if (is("PtrValue")) {
        return integer ? std::optional<PropertyValue>(integerValue(*integer, Kind::Ptr))
                       : std::nullopt;
    }
    if (is("ObjectValue")) {
        return value.kind == Kind::Object ? std::optional<PropertyValue>(value) : std::nullopt;
    }
    return std::nullopt;
}

PropertyValue* hostProperty(ObjectRecord& record, std::string_view name) {
    // A scan, and not a lookup by key, because names are matched with sameName. The pointer leads
    // into the record's own map, so setPropValue can overwrite the value through it.
    for (auto& [key, value] : record.properties) {
        if (xojo_types::sameName(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Looks for the property in a fixed order: a registered class's own, then a variant's conversions,
// a control's widget handle, and last the values set on the host's object earlier. Each getter
// entry point is one instance of this, differing in its Values type and the name it reports.
template <typename Values>
HostBool getPropValue(const char* entryPoint, HostObject object, const char* propertyName,
                      typename Values::Type* out) {
    const auto held = h().lock();
    h().enter(entryPoint, argument(object, propertyName));
    h().checkUse(entryPoint, object);
    if (out == nullptr) {
        h().fault(std::string(entryPoint) + " received nowhere to put the value");
        return 0;
    }
    // A nil object or name simply answers 0, while an object the host has no record of is reported
    // as misuse below.
    if (object == nullptr || propertyName == nullptr) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr) {
        h().fault(std::string(entryPoint) + " on an unknown object", Misuse::UnknownHandle);
        return 0;
    }
    // Once a registered property is found its answer is final: a type mismatch or a missing getter
    // gives 0 and does not fall through to the other sources.
    if (const PropertySnapshot* property = h().findProperty(record->className, propertyName)) {
        return readAccessor<Values>(object, *property, *out) ? 1 : 0;
    }
    if (record->variant) {
        std::optional<PropertyValue> value = variantProperty(*record->variant, propertyName);
        if (!value) {
            return 0;
        }
        // Kept with the variant, so that a pointer read from it lives as long.
        PropertyValue& kept = record->properties[std::string("\x01") + propertyName];
        // The leading 0x01 byte sets the cached conversion apart from names that setters store.
        // Each read replaces the previous conversion, so a C string read from a variant lasts
        // until the same property is read again.
        kept = std::move(*value);
        return Values::read(kept, *out) ? 1 : 0;
    }
    // A widget handle is as wide as a pointer, so only integer types at least that wide are
    // offered it; a narrower one would lose its upper part. A property the widget lookup does not
    // know falls through to the stored values.
    if constexpr (std::is_integral_v<typename Values::Type> &&
                  sizeof(typename Values::Type) >= sizeof(std::intptr_t)) {
        if (const std::optional<std::intptr_t> widget = controlWidgetHandle(object, propertyName)) {
            *out = static_cast<typename Values::Type>(*widget);
            return 1;
        }
    }
    const PropertyValue* value = hostProperty(*record, propertyName);
    // A name that was never set, or a value of a kind Values cannot read, gives 0 without a fault.
    return value != nullptr && Values::read(*value, *out) ? 1 : 0;
}

// Follows the order of getPropValue as far as writing goes: a registered property goes through its
// accessor, and anything else is kept in the host's record under its name.
template <typename Values>
HostBool setPropValue(const char* entryPoint, HostObject object, const char* propertyName,
                      typename Values::Type value) {
    const auto held = h().lock();
    h().enter(entryPoint, argument(object, propertyName) + ", " + Values::text(value));
    h().checkUse(entryPoint, object);
    if constexpr (kIsChecked<typename Values::Type>) {
        h().checkUse(entryPoint, value);
    }
    // When nilResult says yes, the call ends as a refusal before anything has been changed.
    if (h().nilResult(entryPoint)) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr || propertyName == nullptr) {
        h().fault(std::string(entryPoint) + " on an unknown object or property",
                  Misuse::UnknownHandle);
        return 0;
    }
    if (const PropertySnapshot* property = h().findProperty(record->className, propertyName)) {
        return writeAccessor<Values>(object, *property, value) ? 1 : 0;
    }
    // Variants and arrays take no named properties; the call is refused without being reported.
    if (record->variant || record->isArray) {
        return 0;
    }
    // Held before the record is touched, so an unknown handle leaves the earlier value in place.
    // For an object, hold also marks it as kept by the host.
    std::optional<PropertyValue> kept = Values::hold(value);
    if (!kept) {
        h().fault(std::string(entryPoint) + " with an unknown " + Values::name,
                  Misuse::UnknownHandle);
        return 0;
    }
    // An existing entry is overwritten under the spelling it was first stored with. A plain
    // insertion could leave two entries whose names sameName treats as one.
    if (PropertyValue* existing = hostProperty(*record, propertyName)) {
        *existing = std::move(*kept);
    } else {
        record->properties[propertyName] = std::move(*kept);
    }
    return 1;
}

// The array an element function works on, or null (misuse noted) when it is
// not one of element type `Values`.
template <typename Values> ObjectRecord* arrayOf(const char* what, HostObject array) {
    // The two failures are reported differently: a handle without a record as an unknown handle,
    // and a known object that is no array, or one of another element type, with its description
    // and the type expected.
    ObjectRecord* record = h().findObject(array);
    if (record == nullptr) {
        h().fault(std::string(what) + " of an unknown array", Misuse::UnknownHandle);
        return nullptr;
    }
    if (!record->isArray || record->elementType != Values::elementType) {
        h().fault(std::string(what) + " of " + h().describe(array) + ", which is no " +
                  Values::name + " array");
        return nullptr;
    }
    return record;
}

// An index past the array's bound is the plug-in's mistake: noted, and the
// element function does nothing.
bool inBounds(const char* what, const ObjectRecord& record, HostInteger index, bool insert) {
    const auto size = static_cast<HostInteger>(record.elements.size());
    // Inserting may also name the place just past the end, which appends. With three elements a
    // get or set takes 0 to 2 and an insert 0 to 3; an empty array, of upper bound -1, accepts
    // only an insert at 0.
    if (index < 0 || index > size || (index == size && !insert)) {
        h().fault(std::string(what) + " at index " + std::to_string(index) +
                  " of an array of upper bound " + std::to_string(size - 1));
        return false;
    }
    return true;
}

template <typename Values> std::string elementName(const char* operation) {
    // Gives names such as StringArrayGet, under which calls to an element function are entered and
    // reported, since a plug-in reaches these functions by pointer and not by an exported name.
    return std::string(Values::name) + "Array" + operation;
}

template <typename Values> typename Values::Type elementGet(HostObject array, HostInteger index) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Get");
    h().enter(what.c_str(), h().describe(array) + ", " + std::to_string(index));
    // Zero or null to begin with, so a refused array or index, or an element that cannot be read,
    // still gives a defined result.
    typename Values::Type out{};
    ObjectRecord* record = arrayOf<Values>(what.c_str(), array);
    if (record != nullptr && inBounds(what.c_str(), *record, index, false)) {
        Values::read(record->elements[static_cast<std::size_t>(index)], out);
    }
    return out;
}

// The common part of elementSet and elementInsert, which hold the host's lock when they call it.
template <typename Values>
void elementPut(const std::string& what, HostObject array, HostInteger index,
                typename Values::Type value, bool insert) {
    if constexpr (kIsChecked<typename Values::Type>) {
        h().checkUse(what.c_str(), value);
    }
    ObjectRecord* record = arrayOf<Values>(what.c_str(), array);
    if (record == nullptr || !inBounds(what.c_str(), *record, index, insert)) {
        return;
    }
    // Comes after the array and index checks because holding an object marks it as kept by the
    // host; a refused call must not leave that mark behind.
    std::optional<PropertyValue> kept = Values::hold(value);
    if (!kept) {
        h().fault(what + " of an unknown value", Misuse::UnknownHandle);
        return;
    }
    const auto at = record->elements.begin() + static_cast<std::ptrdiff_t>(index);
    if (insert) {
        record->elements.insert(at, std::move(*kept));
    } else {
        *at = std::move(*kept);
    }
    // Keeps `upperBound` equal to the element count minus one. RuntimeUBound reads that field and
    // not the vector, so a change of size that skipped this would leave it stale.
    record->upperBound = static_cast<std::int64_t>(record->elements.size()) - 1;
}

// The value comes before the index here, but after it in elementInsert. Plug-ins call both through
// untyped pointers, so no compiler checks the order, and changing either signature would break
// callers silently.
template <typename Values>
void elementSet(HostObject array, typename Values::Type value, HostInteger index) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Set");
    h().enter(what.c_str(),
              h().describe(array) + ", " + Values::text(value) + ", " + std::to_string(index));
    elementPut<Values>(what, array, index, value, false);
}

template <typename Values>
void elementInsert(HostObject array, HostInteger index, typename Values::Type value) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Insert");
    h().enter(what.c_str(),
              h().describe(array) + ", " + std::to_string(index) + ", " + Values::text(value));
    elementPut<Values>(what, array, index, value, true);
}

// A proc hands out the element function for an array of its type.
template <typename Values>
void* elementProc(const char* entryPoint, HostObject array, void* function) {
    // The array serves only to check the element type. The function handed out is not bound to it
    // and takes the array as an argument again, checking it anew on each call.
    const auto held = h().lock();
    h().enter(entryPoint, h().describe(array));
    h().checkUse(entryPoint, array);
    // A nil array gives null without a report of its own, while arrayOf reports an unknown handle
    // or an array of another type.
    if (array == nullptr || arrayOf<Values>(entryPoint, array) == nullptr) {
        return nullptr;
    }
    return function;
}

template <typename Values>
HostObject toVariant(const char* entryPoint, typename Values::Type value,
                     std::int32_t code = Values::varType) {
    const auto held = h().lock();
    h().enter(entryPoint, Values::text(value));
    if constexpr (kIsChecked<typename Values::Type>) {
        h().checkUse(entryPoint, value);
    }
    if (h().nilResult(entryPoint)) {
        return nullptr;
    }
    // Held before the object is made, so an unknown handle does not leave an empty variant behind.
    std::optional<PropertyValue> kept = Values::hold(value);
    if (!kept) {
        h().fault(std::string(entryPoint) + " of an unknown " + Values::name,
                  Misuse::UnknownHandle);
        return nullptr;
    }
    HostObject variant = h().newObject("Variant", 0);
    ObjectRecord* record = h().findObject(variant);
    if ((kept->kind == Kind::String || kept->kind == Kind::Text) && kept->isNil) {
        kept->isNil = false; // a nil string is the empty string
    }
    record->variant = std::move(*kept);
    // VarType reports this code and not one derived from the held kind: a CString, a WString and a
    // String are all held as Kind::String but keep 18, 19 and 8.
    record->variantType = code;
    // The caller owns the one reference to the new variant.
    record->pluginReferences = 1;
    return variant;
}

std::string classText(HostClassRef classRef) {
    if (classRef == nullptr) {
        return "nil";
    }
    // A framework class is named from its table. A registered class or control is found by
    // comparing the address of its record, and a reference that matches none reads "class?".
    if (const std::optional<std::size_t> row = frameworkClassRow(classRef)) {
        return std::string(xojo_types::kFrameworkClasses[*row].name);
    }
    for (const RegisteredClass& each : h().registered()) {
        if (each.record == static_cast<const void*>(classRef)) {
            return each.snapshot.name;
        }
    }
    for (const RegisteredControl& each : h().registeredControls()) {
        if (each.record == static_cast<const void*>(classRef)) {
            return each.snapshot.name;
        }
    }
    return "class?";
}

// The VarType code of an array's elements.
std::int32_t elementVarType(std::int32_t elementType) {
    switch (elementType) {
    case kSingleElements:
        return kVarSingle;
    case kDoubleElements:
        return kVarDouble;
    case kStringElements:
        return kVarString;
    case kObjectElements:
        return kVarObject;
    case kUInt64Elements:
    case kInt64Elements:
        return kVarInt64;
    case kStructureElements:
        return kVarStructure;
    case kPtrElements:
        return kVarPtr;
    case kColorElements:
        return kVarColor;
    case kCurrencyElements:
        return kVarCurrency;
    case kBooleanElements:
        return kVarBoolean;
    case kTextElements:
        return kVarText;
    // Covers Int32 and the narrower integers of either sign, in line with the codes
    // IntegerValuesOf gives single values.
    default:
        return kVarInt32;
    }
}

// The element proc of any array, by its element type: `Proc` picks the
// getter, setter or inserter of a Values type.
template <template <typename> class Proc>
void* anyElementProc(const char* entryPoint, HostObject array) {
    // Unlike elementProc, this has no type expected by the caller: the array's own element type
    // picks the function, and the caller must already know which signature goes with it.
    const auto held = h().lock();
    h().enter(entryPoint, h().describe(array));
    h().checkUse(entryPoint, array);
    const ObjectRecord* record = array != nullptr ? h().findObject(array) : nullptr;
    // Nil gives null quietly; an object that is unknown or no array is reported first.
    if (record == nullptr || !record->isArray) {
        if (array != nullptr) {
            h().fault(std::string(entryPoint) + " of " + h().describe(array) +
                      ", which is no array");
        }
        return nullptr;
    }
    switch (record->elementType) {
    case kInt32Elements:
        return Proc<Int32Values>::address();
    case kSingleElements:
        return Proc<SingleValues>::address();
    case kDoubleElements:
        return Proc<DoubleValues>::address();
    case kStringElements:
        return Proc<StringValues>::address();
    case kObjectElements:
        return Proc<ObjectValues>::address();
    case kUInt8Elements:
        return Proc<UInt8Values>::address();
    case kInt8Elements:
        return Proc<Int8Values>::address();
    case kUInt16Elements:
        return Proc<UInt16Values>::address();
    case kInt16Elements:
        return Proc<Int16Values>::address();
    case kUInt32Elements:
        return Proc<UInt32Values>::address();
    case kUInt64Elements:
        return Proc<UInt64Values>::address();
    case kInt64Elements:
        return Proc<Int64Values>::address();
    case kPtrElements:
        return Proc<PtrValues>::address();
    case kColorElements:
        return Proc<ColorValues>::address();
    case kCurrencyElements:
        return Proc<CurrencyValues>::address();
    case kBooleanElements:
        return Proc<BooleanValues>::address();
    case kTextElements:
        return Proc<TextValues>::address();
    // Structure arrays end up here, having no element function.
    default:
        return nullptr;
    }
}

// A function template cannot be passed as a template argument, so this and the two structs after
// it wrap one each for anyElementProc to choose from.
template <typename Values> struct GetterOf {
    static void* address() { return reinterpret_cast<void*>(&elementGet<Values>); }
};
template <typename Values> struct SetterOf {
    static void* address() { return reinterpret_cast<void*>(&elementSet<Values>); }
};
template <typename Values> struct InserterOf {
    static void* address() { return reinterpret_cast<void*>(&elementInsert<Values>); }
};

// An element of an array read directly: nullopt (misuse noted) past its
// bound or when it is no array.
const PropertyValue* directElement(const char* entryPoint, HostObject array, HostInteger index) {
    // The pointer leads into the array's own vector, so it is good only until the array changes;
    // the callers read from it at once, under the lock they hold. Nil counts as misuse here,
    // unlike in anyElementProc.
    h().checkUse(entryPoint, array);
    ObjectRecord* record = array != nullptr ? h().findObject(array) : nullptr;
    if (record == nullptr || !record->isArray) {
        h().fault(std::string(entryPoint) + " of " + h().describe(array) + ", which is no array");
        return nullptr;
    }
    if (!inBounds(entryPoint, *record, index, false)) {
        return nullptr;
    }
    return &record->elements[static_cast<std::size_t>(index)];
}

} // namespace

// The array test comes before the variant test, and an object that is neither reports the object
// code 9. It takes no lock itself.
HostInteger variantTypeCode(HostObject value) {
    if (value == nullptr) {
        return kVarNil;
    }
    const ObjectRecord* record = h().findObject(value);
    if (record == nullptr) {
        h().fault("VarType of an unknown object", Misuse::UnknownHandle);
        return kVarNil;
    }
    if (record->isArray) {
        return kVarArray + elementVarType(record->elementType);
    }
    if (record->variant) {
        // A nil object held in a variant is Nil to Xojo code, so its stored code of 9 is not
        // reported.
        return record->variant->kind == Kind::Object && record->variant->isNil
                   ? kVarNil
                   : record->variantType;
    }
    return kVarObject;
}

namespace entry {

// -1 stands both for an empty array and for every failure, so the caller cannot tell them apart by
// the result; except for nil, the failures here are reported as faults.
HostInteger RuntimeUBound(HostObject array) {
    const auto held = h().lock();
    h().enter("RuntimeUBound", h().describe(array));
    h().checkUse("RuntimeUBound", array);
    if (array == nullptr) {
        return -1;
    }
    const ObjectRecord* record = h().findObject(array);
    if (record == nullptr) {
        h().fault("RuntimeUBound of an unknown array", Misuse::UnknownHandle);
        return -1;
    }
    if (!record->isArray) {
        h().fault("RuntimeUBound of " + h().describe(array) + ", which is no array");
        return -1;
    }
    return static_cast<HostInteger>(record->upperBound);
}

// Makes the get, set and insert procs of one element type. T is pasted into the exported names and
// into the names reported, while Values decides the type check and the functions handed out.
#define ZQV_ARRAY_PROCS_OF(T, Values)                                                              \
    void* Plugin##T##ArrayGetProc(HostObject array) {                                              \
        return elementProc<Values>("Plugin" #T "ArrayGetProc", array,                              \
                                   reinterpret_cast<void*>(&elementGet<Values>));                  \
    }                                                                                              \
    void* Plugin##T##ArraySetProc(HostObject array) {                                              \
        return elementProc<Values>("Plugin" #T "ArraySetProc", array,                              \
                                   reinterpret_cast<void*>(&elementSet<Values>));                  \
    }                                                                                              \
    void* Plugin##T##ArrayInsertProc(HostObject array) {                                           \
        return elementProc<Values>("Plugin" #T "ArrayInsertProc", array,                           \
                                   reinterpret_cast<void*>(&elementInsert<Values>));               \
    }
// Ptr arrays have no procs in this list; their element functions are reached through the
// RuntimeArrayDirectGet procs below, which go by the array's own type.
ZQV_ARRAY_PROCS_OF(String, StringValues)
ZQV_ARRAY_PROCS_OF(Text, TextValues)
ZQV_ARRAY_PROCS_OF(Integer, IntegerValues)
ZQV_ARRAY_PROCS_OF(UInteger, UIntegerValues)
ZQV_ARRAY_PROCS_OF(Int8, Int8Values)
ZQV_ARRAY_PROCS_OF(Int16, Int16Values)
ZQV_ARRAY_PROCS_OF(Int32, Int32Values)
ZQV_ARRAY_PROCS_OF(Int64, Int64Values)
ZQV_ARRAY_PROCS_OF(UInt8, UInt8Values)
ZQV_ARRAY_PROCS_OF(UInt16, UInt16Values)
ZQV_ARRAY_PROCS_OF(UInt32, UInt32Values)
ZQV_ARRAY_PROCS_OF(UInt64, UInt64Values)
ZQV_ARRAY_PROCS_OF(Single, SingleValues)
ZQV_ARRAY_PROCS_OF(Double, DoubleValues)
ZQV_ARRAY_PROCS_OF(Boolean, BooleanValues)
ZQV_ARRAY_PROCS_OF(Color, ColorValues)
ZQV_ARRAY_PROCS_OF(Currency, CurrencyValues)
ZQV_ARRAY_PROCS_OF(Object, ObjectValues)
#undef ZQV_ARRAY_PROCS_OF

void* RuntimeArrayDirectGetGetProc(HostObject array) {
    return anyElementProc<GetterOf>("RuntimeArrayDirectGetGetProc", array);
}
void* RuntimeArrayDirectGetSetProc(HostObject array) {
    return anyElementProc<SetterOf>("RuntimeArrayDirectGetSetProc", array);
}
void* RuntimeArrayDirectGetInsertProc(HostObject array) {
    return anyElementProc<InserterOf>("RuntimeArrayDirectGetInsertProc", array);
}

std::int32_t RuntimeDirectReadIntArray(HostObject array, HostInteger index) {
    const auto held = h().lock();
    h().enter("RuntimeDirectReadIntArray", h().describe(array) + ", " + std::to_string(index));
    std::int32_t out = 0;
    // The element type of the array is not compared with Int32: any numeric element is converted,
    // so a Double of 2.9 gives 2. A string or object element leaves the result at 0.
    if (const PropertyValue* element = directElement("RuntimeDirectReadIntArray", array, index)) {
        Int32Values::read(*element, out);
    }
    return out;
}

HostString RuntimeDirectReadStringArray(HostObject array, HostInteger index) {
    const auto held = h().lock();
    h().enter("RuntimeDirectReadStringArray", h().describe(array) + ", " + std::to_string(index));
    HostString out = nullptr;
    // When nilResult says yes, null is returned before the array or the index has been looked at.
    if (h().nilResult("RuntimeDirectReadStringArray")) {
        return nullptr;
    }
    if (const PropertyValue* element =
            directElement("RuntimeDirectReadStringArray", array, index)) {
        // Works on any element that holds text, Text included, and makes a new string that the
        // caller releases.
        StringValues::read(*element, out);
    }
    return out;
}

HostObject RuntimeDirectReadObjectArray(HostObject array, HostInteger index) {
    const auto held = h().lock();
    h().enter("RuntimeDirectReadObjectArray", h().describe(array) + ", " + std::to_string(index));
    HostObject out = nullptr;
    if (h().nilResult("RuntimeDirectReadObjectArray")) {
        return nullptr;
    }
    if (const PropertyValue* element =
            directElement("RuntimeDirectReadObjectArray", array, index)) {
        // Adds one to the plug-in's references of the element, which the caller releases. An
        // element that is no object leaves the result null.
        ObjectValues::read(*element, out);
    }
    return out;
}

void RuntimeDirectReadStructureArray(HostObject array, HostInteger index, void* buffer) {
    const auto held = h().lock();
    h().enter("RuntimeDirectReadStructureArray",
              h().describe(array) + ", " + std::to_string(index));
    if (buffer == nullptr) {
        h().fault("RuntimeDirectReadStructureArray received nowhere to copy the element");
        return;
    }
    // The whole element is copied and no size is passed in, so the caller's buffer must be at
    // least as large as the structure stored. An element of another kind leaves the buffer
    // untouched.
    if (const PropertyValue* element =
            directElement("RuntimeDirectReadStructureArray", array, index);
        element != nullptr && element->kind == Kind::Structure) {
        std::memcpy(buffer, element->bytes.data(), element->bytes.size());
    }
}

// Defines a getter and setter pair for one type; #getter and #setter turn the function names into
// the text under which each call is entered and reported.
#define ZQV_PROPERTY_VALUE(getter, setter, T, Values)                                              \
    HostBool getter(HostObject object, const char* propertyName, T* value) {                       \
        return getPropValue<Values>(#getter, object, propertyName, value);                         \
    }                                                                                              \
    HostBool setter(HostObject object, const char* propertyName, T value) {                        \
        return setPropValue<Values>(#setter, object, propertyName, value);                         \
    }
// Adding a type takes one line here and a Values struct above. The type in the third column has to
// equal the struct's own Type, or the call to the template will not compile.
ZQV_PROPERTY_VALUE(REALGetPropValueInteger, REALSetPropValueInteger, HostInteger, IntegerValues)
ZQV_PROPERTY_VALUE(REALGetPropValueUInteger, REALSetPropValueUInteger, HostUInteger, UIntegerValues)
ZQV_PROPERTY_VALUE(REALGetPropValueInt64, REALSetPropValueInt64, std::int64_t, Int64Values)
ZQV_PROPERTY_VALUE(REALGetPropValueUInt64, REALSetPropValueUInt64, std::uint64_t, UInt64Values)
ZQV_PROPERTY_VALUE(REALGetPropValueUInt32, REALSetPropValueUInt32, std::uint32_t, UInt32Values)
ZQV_PROPERTY_VALUE(REALGetPropValueInt16, REALSetPropValueInt16, std::int16_t, Int16Values)
ZQV_PROPERTY_VALUE(REALGetPropValueUInt16, REALSetPropValueUInt16, std::uint16_t, UInt16Values)
ZQV_PROPERTY_VALUE(REALGetPropValueInt8, REALSetPropValueInt8, char, Int8Values)
ZQV_PROPERTY_VALUE(REALGetPropValueBool, REALSetPropValueBoolean, HostBool, BooleanValues)
ZQV_PROPERTY_VALUE(REALGetPropValueSingle, REALSetPropValueSingle, float, SingleValues)
ZQV_PROPERTY_VALUE(REALGetPropValueColor, REALSetPropValueColor, HostColor, ColorValues)
ZQV_PROPERTY_VALUE(REALGetPropValueCurrency, REALSetPropValueCurrency, HostCurrency, CurrencyValues)
ZQV_PROPERTY_VALUE(PluginGetPropValueText, PluginSetPropValueText, HostText, TextValues)
#undef ZQV_PROPERTY_VALUE

// The UInt8 getter has a name of its own; the glue's UInt8 setter is the
// Boolean one.
HostBool REALGetPropValueUInt8(HostObject object, const char* propertyName, unsigned char* value) {
    return getPropValue<UInt8Values>("REALGetPropValueUInt8", object, propertyName, value);
}

// These getters answer in a full-width integer.
#define ZQV_WIDE_PROPERTY_VALUE(getter, setter, T, Values)                                         \
    HostInteger getter(HostObject object, const char* propertyName, T* value) {                    \
        return getPropValue<Values>(#getter, object, propertyName, value);                         \
    }                                                                                              \
    HostBool setter(HostObject object, const char* propertyName, T value) {                        \
        return setPropValue<Values>(#setter, object, propertyName, value);                         \
    }
// The wider result is still just 0 or 1; the value itself goes out through the pointer, as with
// the other getters.
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueInt, REALSetPropValueInt, std::int32_t, Int32Values)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueDouble, REALSetPropValueDouble, double, DoubleValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueString, REALSetPropValueString, HostString, StringValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueObject, REALSetPropValueObject, HostObject, ObjectValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValuePtr, REALSetPropValuePtr, void*, PtrValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueCString, REALSetPropValueCString, const char*,
                        CStringValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueWString, REALSetPropValueWString, const wchar_t*,
                        WStringValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValuePString, REALSetPropValuePString, const unsigned char*,
                        PStringValues)
#undef ZQV_WIDE_PROPERTY_VALUE

#define ZQV_TO_VARIANT(name, T, Values)                                                            \
    HostObject name(T value) {                                                                     \
        return toVariant<Values>(#name, value);                                                    \
    }
ZQV_TO_VARIANT(StringToVariant, HostString, StringValues)
ZQV_TO_VARIANT(PluginNewVariantText, HostText, TextValues)
ZQV_TO_VARIANT(Int32ToVariant, std::int32_t, Int32Values)
ZQV_TO_VARIANT(UInt32ToVariant, std::uint32_t, UInt32Values)
ZQV_TO_VARIANT(IntegerToVariant, HostInteger, IntegerValues)
ZQV_TO_VARIANT(Int64ToVariant, std::int64_t, Int64Values)
ZQV_TO_VARIANT(UInt64ToVariant, std::uint64_t, UInt64Values)
ZQV_TO_VARIANT(SingleToVariant, float, SingleValues)
ZQV_TO_VARIANT(DoubleToVariant, double, DoubleValues)
ZQV_TO_VARIANT(CurrencyToVariant, HostCurrency, CurrencyValues)
ZQV_TO_VARIANT(BooleanToVariant, HostBool, BooleanValues)
ZQV_TO_VARIANT(ColorToVariant, HostColor, ColorValues)
ZQV_TO_VARIANT(PtrToVariant, void*, PtrValues)
ZQV_TO_VARIANT(CStringToVariant, const char*, CStringValues)
ZQV_TO_VARIANT(WStringToVariant, const wchar_t*, WStringValues)
ZQV_TO_VARIANT(PStringToVariant, const unsigned char*, PStringValues)
ZQV_TO_VARIANT(OSTypeToVariant, std::uint32_t, OSTypeValues)
#undef ZQV_TO_VARIANT

// A structure's bytes, copied into a variant and out of one of the same size.
HostObject PluginStructureToVariant(const void* structure, std::size_t size) {
    const auto held = h().lock();
    h().enter("PluginStructureToVariant", std::to_string(size));
    if (h().nilResult("PluginStructureToVariant")) {
        return nullptr;
    }
    // A null pointer is allowed for a size of 0 and makes a variant with an empty structure; with
    // any other size there would be nothing to copy from.
    if (structure == nullptr && size > 0) {
        h().fault("PluginStructureToVariant received no structure of " + std::to_string(size) +
                  " bytes");
        return nullptr;
    }
    HostObject variant = h().newObject("Variant", 0);
    ObjectRecord* record = h().findObject(variant);
    PropertyValue value;
    value.kind = Kind::Structure;
    // The bytes are copied, so the plug-in may reuse or free its structure as soon as the call
    // returns.
    value.bytes.assign(static_cast<const char*>(structure), structure != nullptr ? size : 0);
    record->variant = std::move(value);
    // Set by hand, because structures have no Values type from which toVariant could take the
    // code. The single reference set next belongs to the caller.
    record->variantType = kVarStructure;
    record->pluginReferences = 1;
    return variant;
}

HostBool PluginStructureFromVariant(HostObject variant, void* buffer, std::size_t size) {
    const auto held = h().lock();
    h().enter("PluginStructureFromVariant", h().describe(variant) + ", " + std::to_string(size));
    h().checkUse("PluginStructureFromVariant", variant);
    const ObjectRecord* record = variant != nullptr ? h().findObject(variant) : nullptr;
    // The size must match exactly, so a variant made from 16 bytes is not copied into a request
    // for 12 or 20. A mismatch, a nil variant or another kind gives 0 and leaves the buffer alone.
    if (record == nullptr || buffer == nullptr || !record->variant ||
        record->variant->kind != Kind::Structure || record->variant->bytes.size() != size) {
        return 0;
    }
    std::memcpy(buffer, record->variant->bytes.data(), size);
    return 1;
}

// An object is of a class it was made as, a registered superclass of it, or
// a framework class above them.
HostBool RuntimeObjectIsa(HostObject object, HostClassRef classRef) {
    const auto held = h().lock();
    h().enter("RuntimeObjectIsa", h().describe(object) + ", " + classText(classRef));
    h().checkUse("RuntimeObjectIsa", object);
    // Nil is of no class, and nothing is of a nil class: both answer 0 without a fault.
    if (object == nullptr || classRef == nullptr) {
        return 0;
    }
    const ObjectRecord* record = h().findObject(object);
    if (record == nullptr) {
        h().fault("RuntimeObjectIsa of an unknown object", Misuse::UnknownHandle);
        return 0;
    }
    // A framework class is compared by its name, taken from the table row. Any other reference
    // stands for a registered record and is compared as such, starting in both cases from the
    // class name the object was made with.
    if (const std::optional<std::size_t> row = frameworkClassRow(classRef)) {
        return isOfClassNamed(record->className, xojo_types::kFrameworkClasses[*row].name) ? 1 : 0;
    }
    return h().isOfRecord(record->className, classRef) ? 1 : 0;
}

} // namespace entry

} // namespace zqvhost
