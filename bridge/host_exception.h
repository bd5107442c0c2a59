// Host exceptions raised by class name, and the guard that keeps C++
// exceptions from crossing into the host.
#pragma once

#include "shell/host_interface.h"

#include <cstdint>
#include <exception>

// Creates an object of the class (or a RuntimeException when the host lacks
// it), sets Message and ErrorNumber and raises it; returns normally.
void raiseHostException(const char* className, HostString message, std::int64_t errorNumber);

// Raises a host exception whose message is the UTF-8 text.
void raiseException(const char* className, const char* text);

// Raises the host exception that matches a caught standard exception.
void translateStandardException(const std::exception& e);
