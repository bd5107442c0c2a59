// The substitute host's string and object calls as the tests of the host
// make them: through its resolver, typed from the entry-point table.
#pragma once

#include "host/substitute_host.h"
#include "tests/entry_point.h"

#include <cstdint>
#include <string>

namespace host_calls {

inline HostString buildString(const char* text) {
    return entry<entry_point::REALBuildString>(&zqvhost::SubstituteHost::resolve)(
        text, static_cast<std::int32_t>(std::char_traits<char>::length(text)));
}

inline void unlockString(HostString string) {
    callEntry<entry_point::REALUnlockString>(&zqvhost::SubstituteHost::resolve, string);
}

inline void unlockObject(HostObject object) {
    callEntry<entry_point::REALUnlockObject>(&zqvhost::SubstituteHost::resolve, object);
}

} // namespace host_calls
