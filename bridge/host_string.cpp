#include "bridge/host_string.h"

#include "bridge/exception_guard.h"
#include "bridge/host_reference.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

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
    if (hostVersion >= kEncodedBuildHostVersion) {
        return REALBuildStringWithEncoding(bytes, hostLength(length), encoding);
    }
    HeldHostString built(REALBuildString(bytes, hostLength(length)));
    if (built) {
        REALSetStringEncoding(built.get(), encoding);
    }
    return built.release();
}

// Converts an intermediate string to UTF-8 and releases the intermediate. The
// release on the normal path is made here rather than by the holder, so that
// a host whose release throws reaches the guard like any other failure.
HostString convertToUTF8AndRelease(HeldHostString& intermediate) {
    HeldHostString converted(REALConvertString(intermediate.get(), kREALTextEncodingUTF8));
    if (intermediate) {
        REALUnlockString(intermediate.release());
    }
    return converted.release();
}

// Builds a string in `encoding` and gives the host's UTF-8 conversion of it;
// the conversion is asked for even when the build gave nil.
HostString buildConvertedToUTF8(const char* bytes, std::int64_t length, EncodingCode encoding) {
    HeldHostString built(REALBuildStringWithEncoding(bytes, hostLength(length), encoding));
    return convertToUTF8AndRelease(built);
}

// A zero-filled block from the platform heap, freed on every path.
struct HeapBlock {
    // A size beyond the address space (on 32-bit targets) is out of memory.
    explicit HeapBlock(std::uint64_t bytes)
        : address(bytes <= SIZE_MAX ? platformAllocateZeroed(static_cast<std::size_t>(bytes))
                                    : nullptr) {}
    ~HeapBlock() { platformFree(address); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    void* address;
};

// Non-zero for a code unit that is not written unchanged as one 16-bit unit,
// that is one outside the basic plane or among the surrogates.
std::uint32_t outsidePlainBMP(std::uint32_t c) {
    return (c >> 16) | ((c & 0xF800) == 0xD800 ? 1u : 0u);
}

// Writes the UTF-16 form of one code unit at `written`; returns the new count.
std::uint64_t appendUTF16(std::uint32_t c, std::uint16_t* out, std::uint64_t written) {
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
    return written;
}

// UTF-32 input handed over as bytes may sit at any address: it is copied in
// chunks into a local array of units before it is converted.
std::uint64_t convertUTF32BytesToUTF16(const unsigned char* bytes, std::uint64_t count,
                                       std::uint16_t* out) {
    constexpr std::uint64_t kChunk = 256;
    std::uint32_t chunk[kChunk];
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < count; i += kChunk) {
        const std::uint64_t taken = count - i < kChunk ? count - i : kChunk;
        std::memcpy(chunk, bytes + 4 * i, static_cast<std::size_t>(taken) * sizeof chunk[0]);
        written += convertUTF32ToUTF16(chunk, taken, out + written);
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
    if (hostVersion >= kEncodedBuildHostVersion) {
        return buildConvertedToUTF8(text, byteLength, kREALTextEncodingUTF16);
    }
    HeldHostString built(REALBuildString(text, hostLength(byteLength)));
    if (!built) {
        if (debugging()) {
            reportDiagnosticMessage("Out of memory in REALBuildUnicodeStringUTF16.");
        }
        return nullptr;
    }
    REALSetStringEncoding(built.get(), kREALTextEncodingUTF16);
    return convertToUTF8AndRelease(built);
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
        const std::uint64_t written = convertUTF32BytesToUTF16(input, count, buffer);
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
    const std::uint64_t written = convertUTF32BytesToUTF16(input, count, units);
    return REALBuildUnicodeStringUTF16(units, static_cast<std::int64_t>(written * 2));
}

std::uint64_t convertUTF32ToUTF16(const std::uint32_t* units, std::uint64_t count,
                                  std::uint16_t* out) {
    // Text is mostly in the basic plane: a block made only of units that pass
    // unchanged is narrowed as it stands, in loops the compiler turns into
    // vector code; any other block takes the rules unit by unit.
    constexpr std::uint64_t kBlock = 32;
    std::uint64_t written = 0;
    std::uint64_t i = 0;
    for (; count - i >= kBlock; i += kBlock) {
        std::uint32_t outside = 0;
        for (std::uint64_t k = 0; k < kBlock; ++k) {
            outside |= outsidePlainBMP(units[i + k]);
        }
        if (outside == 0) {
            for (std::uint64_t k = 0; k < kBlock; ++k) {
                out[written + k] = static_cast<std::uint16_t>(units[i + k]);
            }
            written += kBlock;
        } else {
            for (std::uint64_t k = 0; k < kBlock; ++k) {
                written = appendUTF16(units[i + k], out, written);
            }
        }
    }
    for (; i < count; ++i) {
        written = appendUTF16(units[i], out, written);
    }
    out[written] = 0;
    return written;
}
