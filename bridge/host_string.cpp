#include "bridge/host_string.h"

#include "bridge/exception_guard.h"
#include "bridge/host_reference.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <cstddef>
#include <cstring>

namespace {

// Hosts from this version build a string together with its encoding.
constexpr double kEncodedBuildVersion = 2012.0;
// Hosts from this version convert UTF-32 themselves.
constexpr double kUTF32HostVersion = 2013.0;

constexpr std::int64_t kLargestLength = 2147483647;

// UTF-32 input shorter than this many code units is converted in a buffer on
// the stack; two 16-bit units per code unit at most, plus the terminator.
constexpr std::size_t kLocalUTF32Units = 200;
constexpr std::size_t kLocalUTF16Units = 2 * (kLocalUTF32Units - 1) + 1;

bool debugging() {
    return isDebugEnabled() != 0;
}

bool hasByteAbove7F(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0x80) != 0) {
            return true;
        }
    }
    return false;
}

// The host's length and code parameters are 32-bit; every caller here keeps
// lengths within kLargestLength.
std::int32_t hostLength(std::int64_t length) {
    return static_cast<std::int32_t>(length);
}

// Builds on the host plain, tagging the string with its encoding on hosts
// that cannot build both in one call.
HostString buildPlain(const char* bytes, std::int64_t length, EncodingCode encoding) {
    if (hostVersion >= kEncodedBuildVersion) {
        return REALBuildStringWithEncoding(bytes, hostLength(length), encoding);
    }
    HostString built = REALBuildString(bytes, hostLength(length));
    if (built != nullptr) {
        REALSetStringEncoding(built, encoding);
    }
    return built;
}

// Builds a string in `encoding` and gives the host's UTF-8 conversion of it;
// the conversion is asked for even when the build gave nil.
HostString buildConvertedToUTF8(const char* bytes, std::int64_t length, EncodingCode encoding) {
    const HeldHostString built(REALBuildStringWithEncoding(bytes, hostLength(length), encoding));
    return REALConvertString(built.get(), kREALTextEncodingUTF8);
}

// A zero-filled block from the platform heap, freed on every path.
struct HeapBlock {
    explicit HeapBlock(std::size_t bytes) : address(platformAllocateZeroed(bytes)) {}
    ~HeapBlock() { platformFree(address); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    void* address;
};

std::uint32_t loadUnit(const unsigned char* bytes) {
    std::uint32_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    return unit;
}

// A code unit that is written unchanged as one 16-bit unit: below the
// surrogates, or above them within the basic plane.
bool isPlainBMP(std::uint32_t c) {
    return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF);
}

// The transcoder over UTF-32 input in native byte order at any alignment.
std::uint64_t transcodeUTF32(const unsigned char* input, std::uint64_t count, std::uint16_t* out) {
    constexpr std::uint64_t kBlock = 16;
    std::uint64_t written = 0;
    std::uint64_t i = 0;
    while (i < count) {
        // Fast path: a block of plain BMP units is narrowed as it stands.
        if (count - i >= kBlock) {
            std::uint32_t units[kBlock];
            std::memcpy(units, input + 4 * i, sizeof units);
            bool plain = true;
            for (std::uint32_t c : units) {
                plain &= isPlainBMP(c);
            }
            if (plain) {
                for (std::uint64_t k = 0; k < kBlock; ++k) {
                    out[written + k] = static_cast<std::uint16_t>(units[k]);
                }
                written += kBlock;
                i += kBlock;
                continue;
            }
        }
        const std::uint64_t end = count - i >= kBlock ? i + kBlock : count;
        for (; i < end; ++i) {
            const std::uint32_t c = loadUnit(input + 4 * i);
            if (c <= 0xFFFF) {
                if (c < 0xD800 || c > 0xDFFF) {
                    out[written++] = static_cast<std::uint16_t>(c);
                }
            } else if (c <= 0x10FFFF) {
                const std::uint32_t offset = c - 0x10000;
                out[written++] = static_cast<std::uint16_t>(0xD800 + (offset >> 10));
                out[written++] = static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF));
            } else {
                out[written++] = 0xFFFD;
            }
        }
    }
    out[written] = 0;
    return written;
}

HostString buildUnicodeString(const char* bytes, std::int64_t length, EncodingCode encoding) {
    if (bytes == nullptr || length <= 0) {
        return nullptr;
    }
    if (length > kLargestLength) {
        if (debugging()) {
            reportDiagnosticMessage("Count too big for REALBuildUnicodeString.");
        }
        return nullptr;
    }
    switch (encoding) {
    case kREALTextEncodingMacRoman:
    case kREALTextEncodingISOLatin1:
    case kREALTextEncodingWindowsLatin1:
    case kREALTextEncodingUnknown:
        if (!hasByteAbove7F(bytes, static_cast<std::size_t>(length))) {
            encoding = kREALTextEncodingASCII;
        }
        break;
    case kREALTextEncodingUTF16:
        return REALBuildUnicodeStringUTF16(bytes, length);
    case kREALTextEncodingUTF32:
        return REALBuildUnicodeStringUTF32(bytes, length);
    case kREALTextEncodingASCII:
    case kREALTextEncodingUTF8:
        break;
    default:
        if (debugging()) {
            reportDiagnosticWithNumber("Unknown encoding in REALBuildUnicodeString", encoding);
        }
        break;
    }
    return buildPlain(bytes, length, encoding);
}

} // namespace

HostString CString2RB(const char* text, EncodingCode encoding) {
    if (debugging()) {
        if (encoding == kREALTextEncodingUTF16) {
            reportDiagnosticMessage("Error: kREALTextEncodingUTF16 not useful for CString2RB!");
        } else if (encoding == kREALTextEncodingUTF32) {
            reportDiagnosticMessage("Error: kREALTextEncodingUTF32 not useful for CString2RB!");
        }
    }
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    if (debugging() && encoding == kREALTextEncodingASCII && hasByteAbove7F(text, length)) {
        reportDiagnosticWithText("Error: text is not ascii", text);
    }
    return REALBuildUnicodeString(text, static_cast<std::int64_t>(length), encoding);
}

HostString REALBuildUnicodeString(const char* bytes, std::int64_t length, EncodingCode encoding) {
    return guardedHostCall([&] { return buildUnicodeString(bytes, length, encoding); },
                           HostString{});
}

HostString REALBuildUnicodeStringUTF16(const void* bytes, std::int64_t byteLength) {
    const char* text = static_cast<const char*>(bytes);
    if (hostVersion >= kEncodedBuildVersion) {
        return buildConvertedToUTF8(text, byteLength, kREALTextEncodingUTF16);
    }
    const HeldHostString built(REALBuildString(text, hostLength(byteLength)));
    if (!built) {
        if (debugging()) {
            reportDiagnosticMessage("Out of memory in REALBuildUnicodeStringUTF16.");
        }
        return nullptr;
    }
    REALSetStringEncoding(built.get(), kREALTextEncodingUTF16);
    return REALConvertString(built.get(), kREALTextEncodingUTF8);
}

HostString REALBuildUnicodeStringUTF32(const void* bytes, std::int64_t byteLength) {
    if (hostVersion >= kUTF32HostVersion) {
        return buildConvertedToUTF8(static_cast<const char*>(bytes), byteLength,
                                    kREALTextEncodingUTF32);
    }
    const auto* input = static_cast<const unsigned char*>(bytes);
    const auto count = static_cast<std::uint64_t>(byteLength / 4);
    if (count < kLocalUTF32Units) {
        std::uint16_t buffer[kLocalUTF16Units];
        const std::uint64_t written = transcodeUTF32(input, count, buffer);
        return REALBuildUnicodeStringUTF16(buffer, static_cast<std::int64_t>(written * 2));
    }
    const HeapBlock block((2 * count + 1) * sizeof(std::uint16_t));
    if (block.address == nullptr) {
        if (debugging()) {
            reportDiagnosticMessage("Out of memory in REALBuildUnicodeStringUTF32.");
        }
        return nullptr;
    }
    auto* units = static_cast<std::uint16_t*>(block.address);
    const std::uint64_t written = transcodeUTF32(input, count, units);
    return REALBuildUnicodeStringUTF16(units, static_cast<std::int64_t>(written * 2));
}

std::uint64_t convertUTF32ToUTF16(const std::uint32_t* units, std::uint64_t count,
                                  std::uint16_t* out) {
    return transcodeUTF32(reinterpret_cast<const unsigned char*>(units), count, out);
}
