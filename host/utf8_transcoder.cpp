/*
 * Turns text of a given encoding into UTF-8. convertToUTF8 picks the decoding by the encoding it
 * is told and passes each code point to appendUTF8, which adds one to four bytes at the end of the
 * result. Bytes of an encoding without a decoder here are copied through. Nothing is kept between
 * calls.
 */
#include "host/utf8_transcoder.h"

namespace zqvhost {

void appendUTF8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string convertToUTF8(const std::string& bytes, EncodingCode from) {
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (from == kREALTextEncodingUTF16) {
        // Adding to `i` rather than subtracting from the size keeps empty input from wrapping
        // round; an odd last byte is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::uint32_t unit = data[i] | (data[i + 1] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
                const std::uint32_t low = data[i + 2] | (data[i + 3] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate without its partner gets here unchanged and comes out as U+FFFD.
            appendUTF8(out, unit);
        }
    } else if (from == kREALTextEncodingUTF32) {
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            appendUTF8(out, static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8) |
                                                       (data[i + 2] << 16)) |
                                (static_cast<std::uint32_t>(data[i + 3]) << 24));
        }
    } else if (from == kREALTextEncodingISOLatin1 || from == kREALTextEncodingWindowsLatin1 ||
               from == kREALTextEncodingMacRoman) {
        for (unsigned char c : bytes) {
            appendUTF8(out, c);
        }
    } else {
        out = bytes;
    }
    return out;
}

} // namespace zqvhost
