// HostBinding: one lazily resolved slot per bound host entry point, and a thin
// wrapper for each with the host function's own arguments. A wrapper whose
// entry point the host lacks does nothing and returns nil, 0 or false.
#pragma once

#include "shell/host_interface.h"

#include <type_traits>

// What a wrapper returns for a host result type: booleans become bool.
template <typename R> struct WrapperResultOf { using type = R; };
template <> struct WrapperResultOf<HostBool> { using type = bool; };
template <typename R> using WrapperResult = typename WrapperResultOf<R>::type;

#define ZQV_DECLARE_WRAPPER(name, R, params, args) WrapperResult<R> name params;
ZQV_BOUND_ENTRY_POINTS(ZQV_DECLARE_WRAPPER)
#undef ZQV_DECLARE_WRAPPER

// Empties every slot, as at load.
void resetHostBinding();
