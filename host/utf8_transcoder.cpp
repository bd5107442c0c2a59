/*
 * Converts text between encodings by way of code points: decodeText turns bytes into UTF-32, and
 * encodeWith turns UTF-32 into the bytes of the target. formOf maps the encoding codes to the Form
 * on which both switch, so a code it does not map is unknown to the whole converter. Decoding
 * never fails: it puts U+FFFD in place of malformed sequences and drops a partial unit at the end
 * of UTF-16 or UTF-32 input. A character that a single-byte target cannot hold becomes '?' in
 * convertText but fails the call in encodeText. No state is kept between calls.
 */
#include "host/utf8_transcoder.h"

#include <cctype>
#include <iterator>

namespace zqvhost {

namespace {

// The code points of bytes 0x80 to 0xFF in Mac Roman.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The code points of bytes 0x80 to 0x9F in Windows-1252; the five bytes it
// leaves undefined stand for the C1 controls of the same value.
constexpr char16_t kWindows1252C1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class Form { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, ASCII, Latin1, Windows1252, MacRoman };

// Decides alone which codes are known: knownEncoding, decodeText, encodeText and convertText all
// ask it. A new encoding needs a case here, a branch in decodeText and one in encodeWith or
// singleByte; without the last, singleByte's default refuses everything from 0x80 up.
std::optional<Form> formOf(EncodingCode encoding) {
    switch (encoding) {
    case kREALTextEncodingUTF8:
        return Form::UTF8;
    case kREALTextEncodingUTF16: // the platform's UTF-16: little-endian, as every target is
    case kTextEncodingUTF16LE:
        return Form::UTF16LE;
    case kTextEncodingUTF16BE:
        return Form::UTF16BE;
    case kREALTextEncodingUTF32:
    case kTextEncodingUTF32LE:
        return Form::UTF32LE;
    case kTextEncodingUTF32BE:
        return Form::UTF32BE;
    case kREALTextEncodingASCII:
        return Form::ASCII;
    case kREALTextEncodingISOLatin1:
        return Form::Latin1;
    case kREALTextEncodingWindowsLatin1:
        return Form::Windows1252;
    case kREALTextEncodingMacRoman:
        return Form::MacRoman;
    default:
        return std::nullopt;
    }
}

// Reads one sequence per round: the lead byte gives the number of continuation bytes and the top
// bits, and each continuation byte adds six more. E2 82 AC starts with c = 0x02, which becomes
// 0x82 and then 0x20AC.
void decodeUTF8(std::string_view bytes, std::u32string& out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = data[i];
        std::size_t extra = 0;
        std::uint32_t c = lead;
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 would pass
        // U+10FFFF. Such leads, like a stray continuation byte, leave `extra` at 0 and so count as
        // bad.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
        }
        // The length is tested first, so that the loop below does not read past the end when a
        // sequence is cut short.
        bool good = lead < 0x80 || (extra != 0 && i + extra < size);
        for (std::size_t k = 1; good && k <= extra; ++k) {
            good = (data[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (data[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 AF would give 0x2F,
        // which has a one-byte form, and ED A0 80 would give the surrogate 0xD800.
        good = good && !(extra == 2 && c < 0x800) &&
               !(extra == 3 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
        out += good ? static_cast<char32_t>(c) : U'\xFFFD';
        // A bad sequence gives up only its first byte, and reading resumes at the next. E2 82 at
        // the end yields two U+FFFD, while in E2 41 the letter A survives.
        i += good ? extra + 1 : 1;
    }
}

// Takes the most significant byte first in either order: 34 12 read as little-endian visits index
// 1, then 0, and gives 0x1234. The caller makes sure that `width` bytes are there.
std::uint32_t unitAt(const unsigned char* data, std::size_t width, bool big) {
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const std::size_t at = big ? k : width - 1 - k;
        unit = (unit << 8) | data[at];
    }
    return unit;
}

// The inverse of unitAt: 0x1234 in two little-endian bytes is shifted by 0, then by 8, and comes
// out as 34 12.
void appendUnit(std::string& out, std::uint32_t unit, std::size_t width, bool big) {
    for (std::size_t k = 0; k < width; ++k) {
        const std::size_t shift = 8 * (big ? width - 1 - k : k);
        out += static_cast<char>((unit >> shift) & 0xFF);
    }
}

} // namespace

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
        // U+20AC splits into 0x2, 0x02 and 0x2C and is written as E2 82 AC.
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

bool knownEncoding(EncodingCode encoding) {
    return formOf(encoding).has_value();
}

std::u32string decodeText(std::string_view bytes, EncodingCode from) {
    std::u32string out;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Form form = formOf(from).value_or(Form::Latin1);
    // Code 0 is also what a string built with no encoding carries: its bytes
    // are read as UTF-8 when they are that.
    if (form == Form::MacRoman) {
        // The UTF-8 reading stands only if it holds no U+FFFD. C3 A9 comes back as the single
        // U+00E9, whereas a lone 8E is malformed UTF-8 and goes on to the Mac Roman table, which
        // also gives U+00E9.
        std::u32string probe;
        decodeUTF8(bytes, probe);
        if (probe.find(U'\xFFFD') == std::u32string::npos) {
            return probe;
        }
    }
    switch (form) {
    case Form::UTF8:
        decodeUTF8(bytes, out);
        break;
    case Form::UTF16LE:
    case Form::UTF16BE: {
        const bool big = form == Form::UTF16BE;
        // An odd last byte is no whole unit and gives no code point.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::uint32_t unit = unitAt(data + i, 2, big);
            // A high surrogate joins a low one only when the whole second unit is there. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a half without its partner becomes
            // U+FFFD below.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
                const std::uint32_t low = unitAt(data + i + 2, 2, big);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            out += static_cast<char32_t>(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
        break;
    }
    case Form::UTF32LE:
    case Form::UTF32BE:
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            const std::uint32_t unit = unitAt(data + i, 4, form == Form::UTF32BE);
            out += static_cast<char32_t>(
                unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
        }
        break;
    case Form::ASCII:
        for (unsigned char c : bytes) {
            out += static_cast<char32_t>(c < 0x80 ? c : 0xFFFD);
        }
        break;
    case Form::Latin1:
        for (unsigned char c : bytes) {
            out += static_cast<char32_t>(c);
        }
        break;
    case Form::Windows1252:
        for (unsigned char c : bytes) {
            // Only 0x80 to 0x9F differ from Latin-1: 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
            out += static_cast<char32_t>(c >= 0x80 && c < 0xA0 ? kWindows1252C1[c - 0x80] : c);
        }
        break;
    case Form::MacRoman:
        for (unsigned char c : bytes) {
            out += static_cast<char32_t>(c < 0x80 ? c : kMacRomanHigh[c - 0x80]);
        }
        break;
    }
    return out;
}

namespace {

// The byte of a single-byte encoding for `c`, or nullopt.
std::optional<unsigned char> singleByte(Form form, char32_t c) {
    // The lower half is ASCII in all the single-byte forms, so the tables cover the upper half
    // alone. For Form::ASCII nothing beyond this test can be held.
    if (c < 0x80) {
        return static_cast<unsigned char>(c);
    }
    switch (form) {
    case Form::Latin1:
        if (c <= 0xFF) {
            return static_cast<unsigned char>(c);
        }
        break;
    case Form::Windows1252:
        if (c >= 0xA0 && c <= 0xFF) {
            return static_cast<unsigned char>(c);
        }
        // The position in the table gives the byte back: U+2022 stands at index 21, hence 0x80 +
        // 21 = 0x95.
        for (std::size_t i = 0; i < std::size(kWindows1252C1); ++i) {
            if (kWindows1252C1[i] == c) {
                return static_cast<unsigned char>(0x80 + i);
            }
        }
        break;
    case Form::MacRoman:
        for (std::size_t i = 0; i < std::size(kMacRomanHigh); ++i) {
            if (kMacRomanHigh[i] == c) {
                return static_cast<unsigned char>(0x80 + i);
            }
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Gives nullopt only for a single-byte form with `substitute` off. The Unicode forms always yield
// a string, which convertToUTF8 relies on when it dereferences the result.
std::optional<std::string> encodeWith(std::u32string_view text, Form form, bool substitute) {
    std::string out;
    for (const char32_t c : text) {
        switch (form) {
        case Form::UTF8:
            appendUTF8(out, c);
            break;
        case Form::UTF16LE:
        case Form::UTF16BE: {
            const bool big = form == Form::UTF16BE;
            if (c >= 0x10000) {
                // 0x1F600 leaves v = 0xF600, whose upper ten bits give 0xD83D and lower ten
                // 0xDE00.
                const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
                appendUnit(out, 0xD800 + (v >> 10), 2, big);
                appendUnit(out, 0xDC00 + (v & 0x3FF), 2, big);
            } else {
                appendUnit(out, c, 2, big);
            }
            break;
        }
        case Form::UTF32LE:
        case Form::UTF32BE:
            appendUnit(out, c, 4, form == Form::UTF32BE);
            break;
        default: {
            const std::optional<unsigned char> byte = singleByte(form, c);
            if (!byte && !substitute) {
                return std::nullopt;
            }
            out += static_cast<char>(byte.value_or('?'));
            break;
        }
        }
    }
    return out;
}

} // namespace

std::optional<std::string> encodeText(std::u32string_view text, EncodingCode to) {
    const std::optional<Form> form = formOf(to);
    return form ? encodeWith(text, *form, false) : std::nullopt;
}

std::string convertToUTF8(const std::string& bytes, EncodingCode from) {
    // UTF-8 input is not decoded, so malformed bytes in it stay as they are. An unknown encoding
    // has to be caught here, since decodeText would read it as Latin-1.
    if (!knownEncoding(from) || from == kREALTextEncodingUTF8) {
        return bytes;
    }
    return *encodeWith(decodeText(bytes, from), Form::UTF8, true);
}

std::optional<std::string> convertText(std::string_view bytes, EncodingCode from, EncodingCode to) {
    const std::optional<Form> form = formOf(to);
    // Both codes are checked before any work, as decodeText alone would accept an unknown `from`.
    // Equal codes still go through code points, which replaces malformed sequences.
    if (!form || !knownEncoding(from)) {
        return std::nullopt;
    }
    return encodeWith(decodeText(bytes, from), *form, true);
}

std::optional<EncodingCode> encodingNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        EncodingCode code;
    };
    // The names are in lower case because the lookup lowers the name it is given and then compares
    // whole strings.
    static constexpr Named kNames[] = {
        {"utf-8", kREALTextEncodingUTF8},
        {"utf8", kREALTextEncodingUTF8},
        {"utf-16", kREALTextEncodingUTF16},
        {"utf-16le", kTextEncodingUTF16LE},
        {"utf-16be", kTextEncodingUTF16BE},
        {"utf-32", kREALTextEncodingUTF32},
        {"utf-32le", kTextEncodingUTF32LE},
        {"utf-32be", kTextEncodingUTF32BE},
        {"us-ascii", kREALTextEncodingASCII},
        {"ascii", kREALTextEncodingASCII},
        {"iso-8859-1", kREALTextEncodingISOLatin1},
        {"latin1", kREALTextEncodingISOLatin1},
        {"windows-1252", kREALTextEncodingWindowsLatin1},
        {"macintosh", kREALTextEncodingMacRoman},
        {"x-mac-roman", kREALTextEncodingMacRoman},
    };
    std::string lower;
    for (char c : name) {
        // std::tolower takes the value of an unsigned char; a negative char passed as it is would
        // be undefined behaviour.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const Named& each : kNames) {
        if (each.name == lower) {
            return each.code;
        }
    }
    return std::nullopt;
}

} // namespace zqvhost
