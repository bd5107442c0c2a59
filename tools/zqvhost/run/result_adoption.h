// What a member's call gave back, in words: its result read as its declared
// type, a returned string or object handed to the host, which now owns it.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/raw_call.h"

#include <string>

namespace zqvhost {

// The text of a result of the type: "true", "-3", "string \"abc\"", "Foo
// object", "nil"; a string or object is handed to the host (an object let go
// of at once, as Xojo code that drops it does). A result of a type no one
// registered (`unknown`) is read only when it is nil or an object the host
// knows.
std::string resultText(Word value, const XojoType& type, bool unknown);

// The text of an argument of the type, as resultText gives it; the
// reference stays the caller's.
std::string argumentText(Word value, const XojoType& type);

} // namespace zqvhost
