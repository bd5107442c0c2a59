#include "shell/platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

void* platformAllocateHeapBlock(std::size_t bytes) {
    return std::calloc(bytes, 1);
}

void platformFreeHeapBlock(void* block) {
    std::free(block);
}

namespace {
// Constant-initialised, so no guard or constructor: the dynamic linker's TLS
// look-up serves it, as it serves the C++ runtime's own exception state.
thread_local std::uintptr_t threadValue = 0;
} // namespace

std::uintptr_t platformThreadValue() {
    return threadValue;
}

bool platformSetThreadValue(std::uintptr_t value) {
    threadValue = value;
    return true;
}

void platformDebugOutput(const char* text) {
    // Text and newline leave in one write, so lines from threads never mix.
    char line[4097];
    const std::size_t length = text != nullptr ? strnlen(text, sizeof line - 1) : 0;
    if (length > 0) {
        std::memcpy(line, text, length);
    }
    line[length] = '\n';
    const ssize_t written = write(STDERR_FILENO, line, length + 1);
    static_cast<void>(written);
}

bool platformReadEnvironment(const char* name, char* value, std::size_t capacity) {
    const char* found = std::getenv(name);
    if (found == nullptr || capacity == 0) {
        return false;
    }
    const std::size_t length = std::strlen(found);
    if (length >= capacity) {
        return false;
    }
    std::memcpy(value, found, length + 1);
    return true;
}

// A C++ runtime linked into this library keeps its emergency exception pool
// until told to free it; __gnu_cxx::__freeres (libstdc++'s hook for leak
// checkers) does that. It runs when the library is unloaded, and never at
// process exit, where other threads may still be inside the library; and
// only when the runtime is this library's own copy, not the process's shared
// one (builds for the sanitizers and the test fixtures link that).
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// Set by the destructor of a static object, which exit() runs among its
// handlers before the libraries' destructors; dlclose runs this library's
// destructors first and its static objects' destructors after them. So the
// flag is set first only on the way out of the process. The object is made at
// start-up (a function-local static, tied to this library like any of its
// statics), so nothing runs when the library loads.
std::atomic<bool> processExiting{false};

struct ProcessExitWatch {
    ProcessExitWatch() = default;
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;
    ~ProcessExitWatch() { processExiting.store(true, std::memory_order_relaxed); }
};

} // namespace

void platformStartUp() {
    static const ProcessExitWatch watch;
    static_cast<void>(watch);
}

namespace {

bool sameModule(const void* first, const void* second) {
    Dl_info a{};
    Dl_info b{};
    return dladdr(first, &a) != 0 && dladdr(second, &b) != 0 && a.dli_fbase == b.dli_fbase;
}

[[gnu::destructor]] void releaseRuntimeOnUnload() {
    if (!processExiting.load(std::memory_order_relaxed) &&
        sameModule(reinterpret_cast<const void*>(&__gnu_cxx::__freeres),
                   reinterpret_cast<const void*>(&platformDebugOutput))) {
        __gnu_cxx::__freeres();
    }
}

} // namespace
