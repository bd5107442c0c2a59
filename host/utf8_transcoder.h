// The host's own text conversion, with tables of its own (no platform
// library), for the encodings a plug-in converts between: UTF-8, UTF-16 and
// UTF-32 in either byte order, ASCII, ISO Latin-1, Windows-1252 and Mac
// Roman. The bytes of any other encoding are taken as they are.
#pragma once

#include "platform/interface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zqvhost {

// Encoding codes beside the platform's named ones: UTF-16 and UTF-32 in a
// stated byte order.
inline constexpr EncodingCode kTextEncodingUTF16BE = 0x10000100;
inline constexpr EncodingCode kTextEncodingUTF16LE = 0x14000100;
inline constexpr EncodingCode kTextEncodingUTF32BE = 0x18000100;
inline constexpr EncodingCode kTextEncodingUTF32LE = 0x1C000100;

// Appends the code point `c` as UTF-8; one that is no Unicode scalar value
// becomes U+FFFD.
void appendUTF8(std::string& out, std::uint32_t c);

// Whether the host can convert to and from `encoding`.
bool knownEncoding(EncodingCode encoding);

// `bytes` of the encoding `from` as code points; an encoding the host does
// not know is read as Latin-1. Malformed sequences read as U+FFFD.
std::u32string decodeText(std::string_view bytes, EncodingCode from);

// Code points in the encoding `to`; nullopt when `to` is unknown or cannot
// hold one of them.
std::optional<std::string> encodeText(std::u32string_view text, EncodingCode to);

// `bytes` of the encoding `from`, as UTF-8 (the bytes as they are for an
// encoding the host does not know).
std::string convertToUTF8(const std::string& bytes, EncodingCode from);

// `bytes` of `from` in `to`, characters `to` cannot hold as '?'; nullopt
// when either encoding is unknown.
std::optional<std::string> convertText(std::string_view bytes, EncodingCode from, EncodingCode to);

// The encoding an IANA name ("UTF-8", "utf-16le", "ISO-8859-1",
// "windows-1252", "macintosh", "US-ASCII") stands for, in any case.
std::optional<EncodingCode> encodingNamed(std::string_view name);

} // namespace zqvhost
