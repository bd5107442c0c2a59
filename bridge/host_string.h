// Host strings built from NUL-terminated or counted text in a known encoding.
// Every string returned is a new reference the caller releases with
// REALUnlockString; nil means nothing was built.
#pragma once

#include "shell/host_interface.h"

#include <cstdint>

inline constexpr EncodingCode kREALTextEncodingMacRoman = 0x0000;
inline constexpr EncodingCode kREALTextEncodingUTF16 = 0x0100;
inline constexpr EncodingCode kREALTextEncodingISOLatin1 = 0x0201;
inline constexpr EncodingCode kREALTextEncodingWindowsLatin1 = 0x0500;
inline constexpr EncodingCode kREALTextEncodingASCII = 0x0600;
inline constexpr EncodingCode kREALTextEncodingUTF8 = 0x08000100;
inline constexpr EncodingCode kREALTextEncodingUTF32 = 0x0C000100;
inline constexpr EncodingCode kREALTextEncodingUnknown = 0xFFFF;

HostString CString2RB(const char* text, EncodingCode encoding);
HostString REALBuildUnicodeString(const char* bytes, std::int64_t length, EncodingCode encoding);
HostString REALBuildUnicodeStringUTF16(const void* bytes, std::int64_t byteLength);
HostString REALBuildUnicodeStringUTF32(const void* bytes, std::int64_t byteLength);

// Writes the UTF-16 form of `count` UTF-32 units and a terminator to `out`,
// which holds 2 * count + 1 units; returns the units written, terminator not
// counted.
std::uint64_t convertUTF32ToUTF16(const std::uint32_t* units, std::uint64_t count,
                                  std::uint16_t* out);
