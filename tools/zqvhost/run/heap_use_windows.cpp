/*
 * Sums the sizes of the allocated blocks in each heap of the process that can be locked.
 */
#include "tools/zqvhost/run/heap_use.h"

#include <windows.h>

#include <vector>

namespace zqvhost {

std::uint64_t heapInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // A count above the array's size means it was too small, so it grows and asks again.
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    std::uint64_t total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        // The lock keeps other threads from changing the heap during the walk.
        if (!HeapLock(heaps[i])) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        entry.lpData = nullptr;
        while (HeapWalk(heaps[i], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                total += entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}
} // namespace zqvhost
