// Scoped ownership of one reference obtained from the host: released on every
// path out of the scope, unwinding included.
#pragma once

#include "shell/host_binding.h"
#include "shell/host_interface.h"

template <typename Handle, void (*Release)(Handle)> class HostReference {
  public:
    HostReference() = default;
    explicit HostReference(Handle handle) noexcept : handle_(handle) {}
    ~HostReference() { reset(); }
    HostReference(const HostReference&) = delete;
    HostReference& operator=(const HostReference&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // Gives up ownership: the caller now holds the reference.
    Handle release() noexcept {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }

    // Releases what is held, then holds `handle`.
    void reset(Handle handle = nullptr) noexcept {
        Handle previous = handle_;
        handle_ = handle;
        if (previous != nullptr) {
            // A release runs from destructors as well, where nothing may be
            // thrown; a host whose release throws keeps the reference.
            try {
                Release(previous);
            } catch (...) {
            }
        }
    }

  private:
    Handle handle_ = nullptr;
};

using HeldHostString = HostReference<HostString, &REALUnlockString>;
using HeldHostObject = HostReference<HostObject, &REALUnlockObject>;
