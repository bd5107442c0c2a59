// The field codec: a value as a database cursor's cursorColumnValue hands it
// over (a pointer, a field type, a length), read as text the way the
// framework reads it.
#pragma once

#include <optional>
#include <string>

namespace zqvhost {

// A value as cursorColumnValue handed it over: *value points at it, for type
// 18 at a variable holding a string (*(REALstring*)value), for type 14 at
// *length raw bytes or, with *length a pointer's size, at a variable holding
// a string. Dates and times are 16-bit big-endian fields.
struct DecodedValue {
    std::optional<std::string> text; // nullopt: nil
    // Set when the value cannot be read as its type says: no field type, a
    // length that does not fit, a string released.
    std::string fault;
    std::string form; // for the forms real plug-ins disagree on: which one
};
inline constexpr const char* kBinaryAsBytes = "Binary values as raw bytes";
inline constexpr const char* kBinaryAsString = "Binary values as a variable holding a string";
DecodedValue decodeFieldValue(void* value, int type, int length);

// The field type's name ("Text", "Int64"), or its number.
std::string fieldTypeName(int type);

} // namespace zqvhost
