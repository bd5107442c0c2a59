// Each host entry point as a type of its own, named and typed from the one
// entry-point table (platform/entry_points.h): entry<entry_point::NAME>(resolve)
// is the function the resolver hands out for NAME, with the table's signature.
// A test of the substitute host resolves through it; a fixture plug-in passes
// the resolver its REALPluginMain was given.
#pragma once

#include "platform/entry_points.h"

namespace entry_point {

#define ZQV_ENTRY_POINT_TYPE(entry_name, result, parameters, ...)                                  \
    struct entry_name {                                                                            \
        using Function = result(*) parameters;                                                     \
        static constexpr const char* name = #entry_name;                                           \
    };
ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_TYPE)
#undef ZQV_ENTRY_POINT_TYPE

} // namespace entry_point

template <typename EntryPoint, typename Resolve>
typename EntryPoint::Function entry(Resolve resolve) {
    return reinterpret_cast<typename EntryPoint::Function>(resolve(EntryPoint::name));
}

// The entry point called with `arguments`, for a call whose result goes unused.
template <typename EntryPoint, typename Resolve, typename... Arguments>
void callEntry(Resolve resolve, Arguments... arguments) {
    entry<EntryPoint>(resolve)(arguments...);
}
