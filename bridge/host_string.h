// Host strings built from NUL-terminated or counted text in a known encoding.
// Every string returned is a new reference the caller releases with
// REALUnlockString; nil means nothing was built.
#pragma once

#include "shell/host_interface.h"

#include <cstdint>

HostString CString2RB(const char* text, EncodingCode encoding);
HostString REALBuildUnicodeString(const char* bytes, std::int64_t length, EncodingCode encoding);
HostString REALBuildUnicodeStringUTF16(const void* bytes, std::int64_t byteLength);
HostString REALBuildUnicodeStringUTF32(const void* bytes, std::int64_t byteLength);

// Writes the UTF-16 form of `count` UTF-32 units and a terminator to `out`,
// which holds 2 * count + 1 units; returns the units written, terminator not
// counted.
std::uint64_t convertUTF32ToUTF16(const std::uint32_t* units, std::uint64_t count,
                                  std::uint16_t* out);
