#include "shell/platform.h"

#include <atomic>

namespace {
std::atomic<bool> refuseHeapBlocks{false};
std::atomic<std::size_t> heapRequests{0};
} // namespace

void* platformAllocateZeroed(std::size_t bytes) {
    heapRequests.fetch_add(1, std::memory_order_relaxed);
    if (refuseHeapBlocks.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    return platformAllocateHeapBlock(bytes);
}

void setPlatformHeapRefusal(bool refuse) {
    refuseHeapBlocks.store(refuse, std::memory_order_relaxed);
}

std::size_t platformHeapRequests() {
    return heapRequests.load(std::memory_order_relaxed);
}
