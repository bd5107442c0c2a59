// The library file as given, checked before any process loads it: a
// directory, an empty file, an ELF or PE file cut short or with headers that
// contradict each other, and a library of another system or machine are
// refused with one line; anything else goes to the system's loader, whose
// own message says what it makes of it.
#pragma once

#include <optional>
#include <string>

namespace zqvhost {

// What is wrong with the file at `path` as a library for this zqvhost, as
// the one line to report ("LIB is an ARM64 library; this zqvhost loads
// x86-64 libraries"), or nothing.
std::optional<std::string> libraryFileFault(const std::string& path);

// The same for the file's bytes, `name` standing for it in the line.
std::optional<std::string> libraryBytesFault(const std::string& name, const std::string& bytes);

} // namespace zqvhost
