#include "tools/zqvhost/run/heap_use.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zqvhost {

std::uint64_t heapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    // Chunks in use in every arena, and blocks mapped on their own.
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#else
    return 0;
#endif
}
} // namespace zqvhost
