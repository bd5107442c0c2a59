// Round trips: a property with a setter and a getter in code, set on a fresh
// instance with a value the host makes (a string, 1, True, an instance of its
// class) and read back twice, so that a getter that hands out what the setter
// stored without a reference of its own, or with two, is seen doing so (host
// misuse, a reference left unreleased once the instance ended).
#pragma once

#include "tools/zqvhost/run/member_catalogue.h"

#include <string>

namespace zqvhost {

// Runs the round trip of the property whose setter is `setter` and returns
// its note, "round trip: set to "é…", read back string "é…", then string
// "é…""; empty when the property has no getter in code or takes none of
// those values.
std::string roundTrip(const HostedMembers& hosted, const MemberRef& setter);

} // namespace zqvhost
