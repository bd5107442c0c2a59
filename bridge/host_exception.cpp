#include "bridge/host_exception.h"

#include "bridge/exception_guard.h"
#include "bridge/host_reference.h"
#include "bridge/host_string.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/platform.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {

constexpr const char kFallbackExceptionClass[] = "RuntimeException";
constexpr const char kUnnamedExceptionMessage[] = "Sorry, but there was an unnamed C++ Exception.";

// Raising a host exception builds its message with the string bridge, which is
// guarded in turn. While this thread translates a caught exception, a further
// exception caught by a guard is dropped: the message being built becomes nil
// and the exception already under way is raised with it. Without this a host
// builder that throws on every call would never let the translation finish.
// The thread's depth of translations is its per-thread value in the platform
// layer; where the platform has no slot for it, the rule cannot be kept and
// the exception is dropped instead.
struct TranslationScope {
    TranslationScope() noexcept : entered(platformSetThreadValue(platformThreadValue() + 1)) {}
    ~TranslationScope() {
        if (entered) {
            platformSetThreadValue(platformThreadValue() - 1);
        }
    }
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;
    const bool entered;
};

struct Translation {
    const char* head;
    const char* hostClass;
};

// The first matching test wins; allocation failures include
// std::bad_array_new_length, which derives from std::bad_alloc.
Translation classify(const std::exception& e) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return {"Failed to allocate memory", "OutOfMemoryException"};
    }
    if (dynamic_cast<const std::range_error*>(&e) != nullptr ||
        dynamic_cast<const std::out_of_range*>(&e) != nullptr) {
        return {"C++ reports range error", "OutOfBoundsException"};
    }
    if (dynamic_cast<const std::overflow_error*>(&e) != nullptr) {
        return {"C++ reports overflow error", "OutOfBoundsException"};
    }
    if (dynamic_cast<const std::underflow_error*>(&e) != nullptr) {
        return {"C++ reports underflow error", "OutOfBoundsException"};
    }
    if (dynamic_cast<const std::bad_cast*>(&e) != nullptr) {
        return {"C++ Illegal Cast Exception", "IllegalCastException"};
    }
    return {"C++ Exception", "RuntimeException"};
}

} // namespace

void raiseHostException(const char* className, HostString message,
                        HostInteger errorNumber) noexcept {
    // A host call that throws ends the raise: the error is dropped and the
    // object made so far is released.
    try {
        HeldHostObject exception(PluginNewInstance(className));
        if (!exception) {
            exception.reset(PluginNewInstance(kFallbackExceptionClass));
        }
        if (!exception) {
            return;
        }
        REALSetPropValueString(exception.get(), "Message", message);
        REALSetPropValueInteger(exception.get(), "ErrorNumber", errorNumber);
        RuntimeRaiseException(exception.get());
    } catch (...) {
    }
}

void raiseException(const char* className, const char* text) noexcept {
    try {
        HeldHostString message(CString2RB(text, kREALTextEncodingUTF8));
        raiseHostException(className, message.get(), 0);
    } catch (...) {
    }
}

void translateStandardException(const std::exception& e) noexcept {
    const TranslationScope scope;
    if (!scope.entered) {
        return;
    }
    const Translation translation = classify(e);
    const char* description = e.what();
    const bool described = description != nullptr && *description != '\0';
    const char* suffix = described ? ": " : ".";
    const std::size_t headLength = std::strlen(translation.head);
    const std::size_t suffixLength = std::strlen(suffix);
    const std::size_t descriptionLength = described ? std::strlen(description) : 0;
    const std::unique_ptr<char[]> message(
        new (std::nothrow) char[headLength + suffixLength + descriptionLength + 1]);
    if (!message) {
        // The message could not be put together (memory ran out): the
        // exception is raised with the head alone, which needs no memory.
        raiseException(translation.hostClass, translation.head);
        return;
    }
    char* end = message.get();
    std::memcpy(end, translation.head, headLength);
    end += headLength;
    std::memcpy(end, suffix, suffixLength);
    end += suffixLength;
    if (described) {
        std::memcpy(end, description, descriptionLength);
        end += descriptionLength;
    }
    *end = '\0';
    raiseException(translation.hostClass, message.get());
}

void handleGuardedException(const std::exception* caught) noexcept {
    if (platformThreadValue() > 0) {
        return;
    }
    if (caught != nullptr) {
        translateStandardException(*caught);
        return;
    }
    const TranslationScope scope;
    if (!scope.entered) {
        return;
    }
    if (isDebugEnabled() != 0) {
        reportDiagnosticMessage("Unnamed C++ Exception.");
    }
    raiseException(kFallbackExceptionClass, kUnnamedExceptionMessage);
}
