#include "bridge/host_exception.h"

#include "bridge/exception_guard.h"
#include "bridge/host_reference.h"
#include "bridge/host_string.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"

#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

constexpr const char kFallbackExceptionClass[] = "RuntimeException";
constexpr const char kUnnamedExceptionMessage[] = "Sorry, but there was an unnamed C++ Exception.";

// Raising a host exception builds its message with the string bridge, which is
// guarded in turn. While this thread translates a caught exception, a further
// exception caught by a guard is dropped: the message being built becomes nil
// and the exception already under way is raised with it. Without this a host
// builder that throws on every call would never let the translation finish.
thread_local int translationDepth = 0;

struct TranslationScope {
    TranslationScope() noexcept { ++translationDepth; }
    ~TranslationScope() { --translationDepth; }
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;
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
                        std::int64_t errorNumber) noexcept {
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
    const Translation translation = classify(e);
    const char* description = e.what();
    std::string message;
    try {
        message = translation.head;
        if (description != nullptr && *description != '\0') {
            message += ": ";
            message += description;
        } else {
            message += ".";
        }
    } catch (...) {
        // The message could not be put together (memory ran out): the
        // exception is raised with the head alone, which needs no memory.
        raiseException(translation.hostClass, translation.head);
        return;
    }
    raiseException(translation.hostClass, message.c_str());
}

void handleGuardedException(const std::exception* caught) noexcept {
    if (translationDepth > 0) {
        return;
    }
    if (caught != nullptr) {
        translateStandardException(*caught);
        return;
    }
    const TranslationScope scope;
    if (isDebugEnabled() != 0) {
        reportDiagnosticMessage("Unnamed C++ Exception.");
    }
    raiseException(kFallbackExceptionClass, kUnnamedExceptionMessage);
}
