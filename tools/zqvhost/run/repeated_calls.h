// --repeat: a member called again and again on one instance, the plug-in's
// own heap measured around each call (its host entry points' work apart),
// and a member whose every call after the first few leaves the heap larger,
// with the instance's end not giving it back, named as one that leaks.
#pragma once

#include "tools/zqvhost/run/member_catalogue.h"

#include <cstddef>
#include <cstdint>

namespace zqvhost {

// The calls that warm a member up (a cache it fills once) before its
// growth counts.
inline constexpr std::size_t kWarmUpCalls = 3;

// About how many bytes of its own memory each of `times` calls of `member`
// on one instance (made, for a control opened, as the exercise makes one)
// keeps, with neutral arguments; 0 when the calls after the warm-up do not
// all grow the heap, or the instance's end gives it back, or the heap cannot
// be measured here.
std::uint64_t leakPerCall(const HostedMembers& hosted, const MemberRef& member, std::size_t times);

} // namespace zqvhost
