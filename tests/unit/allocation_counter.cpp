/*
 * Counts the program's plain and nothrow operator new calls and can refuse large ones, with malloc
 * and free doing the real work. All four replaced forms of new go through allocate; the throwing
 * ones turn its null into std::bad_alloc. The count and the threshold are shared by the whole
 * process.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zqvtest {
namespace {

// Constant-initialised, so both values are ready for allocations made while other files' static
// objects are being constructed.
std::atomic<std::size_t> newCalls{0};
std::atomic<std::size_t> refusalThreshold{0};

// Nothing in here may use operator new, or it would call itself without end.
void* allocate(std::size_t bytes) noexcept {
    // Counted before the threshold is checked, so refused requests are included.
    newCalls.fetch_add(1, std::memory_order_relaxed);
    const std::size_t threshold = refusalThreshold.load(std::memory_order_relaxed);
    // With a threshold of 1024, a request for 1024 bytes is refused and one for 1023 is served; 0
    // refuses nothing.
    if (threshold != 0 && bytes >= threshold) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like exhausted memory.
    return std::malloc(bytes != 0 ? bytes : 1);
}

void* allocateOrThrow(std::size_t bytes) {
    void* block = allocate(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

std::size_t operatorNewCalls() {
    return newCalls.load(std::memory_order_relaxed);
}

// Stays in force for all threads until it is called with 0.
void refuseAllocationsFrom(std::size_t bytes) {
    refusalThreshold.store(bytes, std::memory_order_relaxed);
}

} // namespace zqvtest

// Every non-aligned form is replaced, so that each block is released by the
// same allocator that made it; the aligned forms keep the library's own pair.
void* operator new(std::size_t bytes) {
    return zqvtest::allocateOrThrow(bytes);
}
void* operator new[](std::size_t bytes) {
    return zqvtest::allocateOrThrow(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return zqvtest::allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return zqvtest::allocate(bytes);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
