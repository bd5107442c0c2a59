#include "shell/platform.h"

#include <cstdlib>
#include <cstring>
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
