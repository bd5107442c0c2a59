/*
 * Puts a refusal switch and two relaxed counters in front of the platform's heap block calls, so
 * tests can make allocations fail and check what was freed.
 */
#include "shell/platform.h"

#include <atomic>

namespace {
std::atomic<bool> refuseHeapBlocks{false};
std::atomic<std::size_t> heapRequests{0};
std::atomic<std::size_t> heapBlocksInUse{0};
} // namespace

void* platformAllocateZeroed(std::size_t bytes) {
    // Counted before the refusal check, so a refused request counts too.
    heapRequests.fetch_add(1, std::memory_order_relaxed);
    if (refuseHeapBlocks.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    void* block = platformAllocateHeapBlock(bytes);
    if (block != nullptr) {
        // Only real blocks count, matching platformFree, which ignores null.
        heapBlocksInUse.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void platformFree(void* block) {
    if (block != nullptr) {
        heapBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
        platformFreeHeapBlock(block);
    }
}

void setPlatformHeapRefusal(bool refuse) {
    refuseHeapBlocks.store(refuse, std::memory_order_relaxed);
}

std::size_t platformHeapRequests() {
    return heapRequests.load(std::memory_order_relaxed);
}

std::size_t platformHeapBlocksInUse() {
    return heapBlocksInUse.load(std::memory_order_relaxed);
}
