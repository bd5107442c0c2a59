#include "shell/platform.h"

#include <atomic>
#include <windows.h>

namespace {
// The TLS index behind platformThreadValue, taken on first use (the library's
// code also runs linked into test programs, where DllMain is never called)
// and given back when the library is unloaded.
std::atomic<DWORD> threadSlot{TLS_OUT_OF_INDEXES};

DWORD threadSlotIndex() {
    DWORD index = threadSlot.load(std::memory_order_acquire);
    if (index == TLS_OUT_OF_INDEXES) {
        const DWORD made = TlsAlloc();
        if (made == TLS_OUT_OF_INDEXES) {
            return made;
        }
        // Two threads may race here: one index is kept, the other returned.
        if (threadSlot.compare_exchange_strong(index, made, std::memory_order_acq_rel)) {
            index = made;
        } else {
            TlsFree(made);
        }
    }
    return index;
}
} // namespace

void* platformAllocateHeapBlock(std::size_t bytes) {
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes);
}

void platformFreeHeapBlock(void* block) {
    GlobalFree(block);
}

std::uintptr_t platformThreadValue() {
    const DWORD index = threadSlot.load(std::memory_order_acquire);
    if (index == TLS_OUT_OF_INDEXES) {
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(TlsGetValue(index));
}

bool platformSetThreadValue(std::uintptr_t value) {
    const DWORD index = threadSlotIndex();
    return index != TLS_OUT_OF_INDEXES &&
           TlsSetValue(index, reinterpret_cast<void*>(value)) != FALSE;
}

void platformDebugOutput(const char* text) {
    OutputDebugStringA(text != nullptr ? text : "");
}

bool platformReadEnvironment(const char* name, char* value, std::size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableA(name, value, static_cast<DWORD>(capacity));
    if (length == 0) {
        // An empty variable exists; a missing one sets ERROR_ENVVAR_NOT_FOUND.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return false;
        }
        value[0] = '\0';
        return true;
    }
    return length < capacity;
}

// The library's load notification: per-thread notifications are not wanted;
// an unload by FreeLibrary gives the TLS index back.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        const DWORD index = threadSlot.exchange(TLS_OUT_OF_INDEXES);
        if (index != TLS_OUT_OF_INDEXES) {
            TlsFree(index);
        }
    }
    return TRUE;
}
