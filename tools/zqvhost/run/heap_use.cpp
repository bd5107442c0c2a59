#include "tools/zqvhost/run/heap_use.h"

#include "host/substitute_host.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace zqvhost {

namespace {

std::atomic<bool> watching{false};
std::atomic<std::int64_t> hostGrowth{0};
thread_local int depth = 0;

// An entry point's work, from its outermost call on this thread to its end.
class HostWork {
  public:
    HostWork() {
        if (depth++ == 0 && watching) {
            before_ = static_cast<std::int64_t>(heapInUse());
            counted_ = true;
        }
    }
    ~HostWork() {
        if (--depth == 0 && counted_) {
            hostGrowth += static_cast<std::int64_t>(heapInUse()) - before_;
        }
    }
    HostWork(const HostWork&) = delete;
    HostWork& operator=(const HostWork&) = delete;

  private:
    std::int64_t before_ = 0;
    bool counted_ = false;
};

template <auto Function> struct Watched;
template <typename R, typename... A, R (*Function)(A...)> struct Watched<Function> {
    static R call(A... arguments) {
        const HostWork work;
        return Function(arguments...);
    }
};

struct WatchedEntry {
    const char* name;
    void* address;
};

#define ZQV_WATCHED_ROW(name, R, params, kind, release, offered)                                   \
    ZQV_IF_OFFERED(offered, {#name, reinterpret_cast<void*>(&Watched<&entry::name>::call)}, )
const WatchedEntry kWatched[] = {ZQV_PLATFORM_ENTRY_POINTS(ZQV_WATCHED_ROW)};
#undef ZQV_WATCHED_ROW

} // namespace

bool heapMeasured() {
    static const bool measured = [] {
        // A sanitizer's allocator answers with zeros.
        const std::uint64_t before = heapInUse();
        auto block = std::make_unique<volatile char[]>(4096);
        block[0] = 1;
        return heapInUse() > before;
    }();
    return measured;
}

void* watchedResolve(const char* name) {
    // Asked of the host as ever (counted, told, left out), then wrapped;
    // what the asking keeps is the host's too.
    const HostWork work;
    if (SubstituteHost::resolve(name) == nullptr) {
        return nullptr;
    }
    for (const WatchedEntry& each : kWatched) {
        if (std::strcmp(each.name, name) == 0) {
            return each.address;
        }
    }
    return nullptr;
}

void watchHostHeap(bool on) {
    watching = on;
}

std::int64_t hostHeapGrowth() {
    return hostGrowth;
}

} // namespace zqvhost
