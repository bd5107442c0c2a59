// The platform layer: everything that differs between Windows and POSIX. One
// implementation per platform; nothing else in the library is platform-specific.
#pragma once

#include <cstddef>
#include <cstdint>

// Hands one finished line to the debugger output (OutputDebugStringA on
// Windows; one write of the text and a newline to standard error elsewhere).
void platformDebugOutput(const char* text);

// Copies the environment variable into `value` and returns true when it exists
// and fits, terminator included, in `capacity` bytes.
bool platformReadEnvironment(const char* name, char* value, std::size_t capacity);

// A zero-filled block from the process heap (GlobalAlloc on Windows), or null.
void* platformAllocateZeroed(std::size_t bytes);
void platformFree(void* block);

// The platform's own allocation and release behind platformAllocateZeroed and
// platformFree; the release is never given null.
void* platformAllocateHeapBlock(std::size_t bytes);
void platformFreeHeapBlock(void* block);

// The library's one per-thread value: 0 in every thread until the thread sets
// it. Setting returns false, and the value stays 0, when the platform has no
// per-thread slot to give (Windows: no TLS index left).
std::uintptr_t platformThreadValue();
bool platformSetThreadValue(std::uintptr_t value);

// Test seams for the heap block: refuse every block while set, and count the
// blocks asked for since load and the blocks handed out and not yet freed.
void setPlatformHeapRefusal(bool refuse);
std::size_t platformHeapRequests();
std::size_t platformHeapBlocksInUse();
