// The plug-in's own heap: the bytes in use in this process's heap (glibc's
// mallinfo2 on Linux, a walk of the process's heaps on Windows), and the
// part of their growth the host's own entry points made, so that what a
// member's call grew the heap by is the plug-in's alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zqvhost {

// The bytes in use in this process's heap now, or 0 where they cannot be
// read (a sanitizer's allocator).
std::uint64_t heapInUse();

// Whether heapInUse() measures here.
bool heapMeasured();

// The resolver to start a plug-in with: the host's own, its entry points
// wrapped so that, while watching() is on, the heap they grow is counted in
// hostHeapGrowth() rather than the plug-in's.
void* watchedResolve(const char* name);

// Turns the counting of the host's heap growth on or off (off by default).
void watchHostHeap(bool on);

// The heap the host's entry points grew since the process began counting,
// in bytes (negative when they freed more).
std::int64_t hostHeapGrowth();

} // namespace zqvhost
