// Type resolution: a declared type as the library registered it, and whether
// a value of it passes as one neutral word.
#pragma once

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/member_catalogue.h"

#include <string>

namespace zqvhost {

// Why a value of the type cannot pass as one neutral word, or empty. An enum
// passes as its integer type (`type` becomes that type); a structure is
// passed in memory, which the neutral call cannot do, and neither can a
// floating-point value or one wider than a word, nor a value of a type no one
// registered, which may be either. Where `unknown` is given, a type no one
// registered is no problem: it is marked so, for a result read with care.
std::string valueProblem(XojoType& type, const HostedMembers& hosted, bool* unknown = nullptr);

} // namespace zqvhost
