// Fuzzes host-string building: each input picks a host (version, builders that
// give nil, entry points that throw, a refused heap block, the debug switch),
// one entry point of the string paths, any bytes, length and encoding code.
// The rules checked after every build: the result is nil or a string the host
// made, holding the caller's one reference; every intermediate string is
// released; no host misuse is seen; no heap block is left.
//
// Run with -close_fd_mask=2; the plug-in's debug lines go to standard error.
#include "fuzz_support.h"

#include "bridge/host_string.h"
#include "host/substitute_host.h"
#include "shell/diagnostics.h"
#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr EncodingCode kEncodings[] = {
    kREALTextEncodingMacRoman,      kREALTextEncodingUTF16,   kREALTextEncodingISOLatin1,
    kREALTextEncodingWindowsLatin1, kREALTextEncodingASCII,   kREALTextEncodingUTF8,
    kREALTextEncodingUTF32,         kREALTextEncodingUnknown,
};

// The host entry points the string paths reach, for nil results and throws.
// Releases never throw here: a host whose release throws keeps the reference.
const char* const kBuilders[] = {"REALBuildString", "REALBuildStringWithEncoding",
                                 "REALConvertString"};
const char* const kThrowing[] = {"REALBuildString",         "REALBuildStringWithEncoding",
                                 "REALConvertString",       "REALSetStringEncoding",
                                 "PluginNewInstance",       "REALSetPropValueString",
                                 "REALSetPropValueInteger", "RuntimeRaiseException"};

enum class Path { CString, Unicode, UTF16, UTF32, count };

EncodingCode fuzzedEncoding(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) {
        return kEncodings[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kEncodings) - 1)];
    }
    return input.ConsumeIntegral<EncodingCode>();
}

// A length for `available` bytes: all of them, fewer, or (where the path
// takes any length) a negative one or one too big to be read.
std::int64_t chosenLength(int kind, std::int64_t value, std::size_t available, bool anyLength) {
    const auto all = static_cast<std::int64_t>(available);
    if (kind == 1) {
        return value % (all + 1);
    }
    if (anyLength && kind == 2) {
        return value | std::numeric_limits<std::int64_t>::min();
    }
    if (anyLength && kind == 3) {
        return (value & std::numeric_limits<std::int64_t>::max()) | (std::int64_t{1} << 31);
    }
    return all;
}

// Runs the entry point of `path` on the bytes.
template <typename Length>
HostString build(Path path, char* bytes, std::size_t size, EncodingCode encoding, bool nullBytes,
                 Length length) {
    switch (path) {
    case Path::CString: {
        const std::string text(bytes, size); // up to the first NUL
        return CString2RB(text.c_str(), encoding);
    }
    case Path::Unicode:
        return REALBuildUnicodeString(nullBytes ? nullptr : bytes, length(true), encoding);
    case Path::UTF16:
        return REALBuildUnicodeStringUTF16(bytes, length(false));
    case Path::UTF32:
        return REALBuildUnicodeStringUTF32(bytes, length(false));
    case Path::count:
        break;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("host_strings_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    zqvhost::HostConfig config;
    config.version = fuzzedHostVersion(input);
    for (const char* builder : kBuilders) {
        if (input.ConsumeBool()) {
            config.nilResults.insert(builder);
        }
    }
    const auto throwing = input.ConsumeIntegral<std::uint8_t>();
    for (std::size_t i = 0; i < std::size(kThrowing); ++i) {
        if ((throwing >> i & 1u) != 0) {
            config.beforeCall[kThrowing[i]] = [] { throw std::runtime_error("host failed"); };
        }
    }
    const bool debug = input.ConsumeBool();
    const bool refuseHeap = input.ConsumeBool();
    const auto path =
        static_cast<Path>(input.ConsumeIntegralInRange<int>(0, static_cast<int>(Path::count) - 1));
    const EncodingCode encoding = fuzzedEncoding(input);
    const bool misaligned = input.ConsumeBool();
    const int lengthKind = input.ConsumeIntegralInRange<int>(0, 3);
    const std::int64_t lengthValue =
        input.ConsumeIntegralInRange<std::int64_t>(0, std::numeric_limits<std::int64_t>::max());
    const bool nullBytes = input.ConsumeBool();
    const std::vector<std::uint8_t> rest = input.ConsumeRemainingBytes<std::uint8_t>();
    // The bytes sit in a block of exactly their size (one byte later when
    // misaligned), so the sanitizers see any read past them.
    std::vector<char> block(rest.size() + (misaligned ? 1 : 0));
    char* bytes = block.data() + (misaligned ? 1 : 0);
    if (!rest.empty()) {
        std::memcpy(bytes, rest.data(), rest.size());
    }

    resetStartupState();
    zqvhost::host().reset(config);
    REALPluginMain(&zqvhost::SubstituteHost::resolve);
    setDebugEnabled(debug ? 1 : 0);
    const std::size_t blocksBefore = platformHeapBlocksInUse();
    setPlatformHeapRefusal(refuseHeap);

    HostString built = nullptr;
    bool escaped = false;
    try {
        built = build(path, bytes, rest.size(), encoding, nullBytes, [&](bool anyLength) {
            return chosenLength(lengthKind, lengthValue, rest.size(), anyLength);
        });
    } catch (...) {
        escaped = true;
    }
    setPlatformHeapRefusal(false);

    // The guarded entry points let nothing out; the UTF-16 and UTF-32 ones are
    // not guarded (plug-in code calls them), so what the host throws reaches
    // their caller, after every reference and block was given up.
    if (escaped && (path == Path::CString || path == Path::Unicode)) {
        fuzzFinding("an exception left a guarded build");
    }
    zqvhost::SubstituteHost& host = zqvhost::host();
    if (built != nullptr) {
        const zqvhost::StringRecord* record = host.findString(built);
        if (record == nullptr) {
            fuzzFinding("the result is not a string the host made");
        }
        if (record->pluginReferences != 1) {
            fuzzFinding("the result holds " + std::to_string(record->pluginReferences) +
                        " references, not the caller's one");
        }
        host.adopt(built);
    }
    for (const std::string& line : host.unreleased()) {
        fuzzFinding("an intermediate is not released: " + line);
    }
    for (const std::string& fault : host.faults()) {
        fuzzFinding("host misuse: " + fault);
    }
    if (platformHeapBlocksInUse() != blocksBefore) {
        fuzzFinding("a heap block is left");
    }
    resetStartupState();
    host.reset();
    return 0;
}
