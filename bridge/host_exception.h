// Host exceptions raised by class name, and the translation of C++ exceptions
// into them. Raising returns normally; the host raises the exception in the
// calling Xojo code once the member returns. None of these functions throws.
#pragma once

#include "shell/host_interface.h"

#include <cstdint>
#include <exception>

// Creates an object of the class (or a RuntimeException when the host lacks
// it), sets Message and ErrorNumber and raises it. A nil message is stored as
// a nil Message. When not even a RuntimeException can be created, nothing is
// raised.
void raiseHostException(const char* className, HostString message,
                        HostInteger errorNumber) noexcept;

// Raises a host exception whose message is the UTF-8 text; a null or empty
// text gives a nil message.
void raiseException(const char* className, const char* text) noexcept;

// Raises the host exception that matches a caught standard exception.
void translateStandardException(const std::exception& e) noexcept;
