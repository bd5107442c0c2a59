#include "shell/platform.h"

#include <windows.h>

void* platformAllocateHeapBlock(std::size_t bytes) {
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes);
}

void platformFreeHeapBlock(void* block) {
    GlobalFree(block);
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

// libstdc++'s hook that frees its emergency exception pool; every Windows
// build links the C++ runtime in.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The library's load notification: per-thread notifications are not wanted.
// When the library is unloaded (a null `reserved`; at the end of the process
// it is not null and other threads may still run here), the C++ runtime
// linked in frees what it holds.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}
