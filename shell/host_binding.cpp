#include "shell/host_binding.h"

#include "shell/plugin_state.h"

#include <atomic>

namespace {

enum class BoundEntry : unsigned {
#define ZQV_ENUMERATE(name, R, params, args) name,
    ZQV_BOUND_ENTRY_POINTS(ZQV_ENUMERATE)
#undef ZQV_ENUMERATE
        count
};

// Slots are written without a lock; two threads racing on the first use store
// the same address, and relaxed atomics make that race well defined.
std::atomic<void*> slots[static_cast<unsigned>(BoundEntry::count)];

// Returns the slot's function, asking the resolver again while it is empty.
void* boundAddress(BoundEntry entry, const char* name) {
    std::atomic<void*>& slot = slots[static_cast<unsigned>(entry)];
    void* address = slot.load(std::memory_order_relaxed);
    if (address == nullptr) {
        EntryResolver resolver = currentResolver();
        if (resolver != nullptr) {
            address = resolver(name);
            slot.store(address, std::memory_order_relaxed);
        }
    }
    return address;
}

template <typename R> WrapperResult<R> fromHost(R value) {
    if constexpr (std::is_same_v<R, HostBool>) {
        return value != 0;
    } else {
        return value;
    }
}

// Calls through a bound slot, or gives the neutral result when it is empty.
template <typename R, typename Function, typename Call>
WrapperResult<R> callThrough(Function function, Call call) {
    if constexpr (std::is_void_v<R>) {
        if (function != nullptr) {
            call(function);
        }
    } else {
        return function != nullptr ? fromHost<R>(call(function)) : WrapperResult<R>{};
    }
}

} // namespace

#define ZQV_DEFINE_WRAPPER(name, R, params, args)                                                  \
    WrapperResult<R> name params {                                                                 \
        using Function = R(*) params;                                                              \
        return callThrough<R>(reinterpret_cast<Function>(boundAddress(BoundEntry::name, #name)),   \
                              [&](Function function) { return function args; });                   \
    }
ZQV_BOUND_ENTRY_POINTS(ZQV_DEFINE_WRAPPER)
#undef ZQV_DEFINE_WRAPPER

void resetHostBinding() {
    for (std::atomic<void*>& slot : slots) {
        slot.store(nullptr, std::memory_order_relaxed);
    }
}
