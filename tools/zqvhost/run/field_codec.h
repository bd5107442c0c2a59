// The field codec: a value as a database cursor's cursorColumnValue hands it
// over (a pointer, a field type, a length), read as text the way the
// framework reads it.
#pragma once

#include <optional>
#include <string>

namespace zqvhost {

// A value as cursorColumnValue handed it over, as text; nullopt for nil. A
// string the host made is read as one for any type of text or bytes; a blob
// may also be raw bytes. `fault` is set when the value cannot be read as its
// type says: no field type, a length that does not fit, a string released.
std::optional<std::string> decodeFieldValue(void* value, int type, int length, std::string& fault);

// The field type's name ("Text", "Int64"), or its number.
std::string fieldTypeName(int type);

} // namespace zqvhost
