// The shipped library's terminate handler, linked into the library alone.
//
// The C++ runtime linked into the library starts with its verbose terminate
// handler, which names the uncaught exception's type through the runtime's
// demangler, and so links the demangler in (about 45 KB of the DLL). The
// library lets no exception escape to the host, so std::terminate means a
// fault of its own, and a plain abort says as much. std::set_terminate cannot
// keep the demangler out of the link: the runtime refers to its default
// handler by this name, so the library defines it.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler();

[[noreturn]] void __verbose_terminate_handler() {
    std::abort();
}

} // namespace __gnu_cxx
