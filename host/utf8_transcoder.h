// The host's own text conversion to UTF-8, for the encodings a plug-in
// converts between: UTF-16 and UTF-32 (little-endian), the Latin encodings;
// any other encoding's bytes are taken as they are.
#pragma once

#include "platform/interface.h"

#include <cstdint>
#include <string>

namespace zqvhost {

// Appends the code point `c` as UTF-8; one that is no Unicode scalar value
// becomes U+FFFD.
void appendUTF8(std::string& out, std::uint32_t c);

// `bytes` of the encoding `from`, as UTF-8.
std::string convertToUTF8(const std::string& bytes, EncodingCode from);

} // namespace zqvhost
