// The exception guard: runs plug-in code that the host calls into and keeps
// every C++ exception it throws from reaching the host. A standard exception
// becomes the matching host exception, any other thrown value a
// RuntimeException; the guarded call then gives its neutral result.
#pragma once

#include <exception>
#include <utility>

// Raises the host exception for an exception the guard caught: `caught` is the
// standard exception, or null for any other thrown value. Never throws.
void handleGuardedException(const std::exception* caught) noexcept;

template <typename Result, typename Body>
Result guardedHostCall(Body&& body, Result neutral) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        handleGuardedException(&e);
    } catch (...) {
        handleGuardedException(nullptr);
    }
    return neutral;
}
