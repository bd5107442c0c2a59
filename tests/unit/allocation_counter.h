// Test support: the unit tests replace the global operator new and delete
// (the plain and nothrow forms, scalar and array) so that a test can count the
// allocations made through them and make large ones fail.
#pragma once

#include <cstddef>

namespace zqvtest {

// Calls of the replaced operator new since the process started.
std::size_t operatorNewCalls();

// While non-zero, operator new refuses requests of at least this many bytes
// the way it does when memory runs out (std::bad_alloc, null for nothrow).
void refuseAllocationsFrom(std::size_t bytes);

} // namespace zqvtest
