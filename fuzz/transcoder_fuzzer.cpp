// Fuzzes the UTF-32 to UTF-16 transcoder against a plain reference decoder
// that takes one code unit at a time: a unit of the basic plane outside the
// surrogates stays, a surrogate is dropped, a unit up to 0x10FFFF becomes a
// surrogate pair, anything above becomes 0xFFFD. The input's bytes are the
// units, in any order of ordinary text, surrogates and values past 0x10FFFF.
//
// Both forms are checked: the transcoder itself, writing into a buffer of
// exactly 2 * count + 1 units, and the whole UTF-32 build on a host before
// 2013.0, which hands the plug-in's UTF-16 to the host, from any byte length
// (a trailing partial unit is not read) at any address.
#include "fuzz_support.h"

#include "bridge/host_string.h"
#include "host/substitute_host.h"
#include "shell/plugin_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint16_t> referenceUTF16(const std::vector<std::uint32_t>& units) {
    std::vector<std::uint16_t> out;
    for (const std::uint32_t c : units) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (c <= 0xFFFF) {
            out.push_back(static_cast<std::uint16_t>(c));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(0xFFFD);
        }
    }
    return out;
}

// The input's bytes as units; a trailing partial unit is not one.
std::vector<std::uint32_t> unitsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> units(size / 4);
    if (!units.empty()) {
        std::memcpy(units.data(), data, units.size() * 4);
    }
    return units;
}

void checkTranscoder(const std::vector<std::uint32_t>& units,
                     const std::vector<std::uint16_t>& expected) {
    std::vector<std::uint16_t> out(2 * units.size() + 1, 0xABCD);
    const std::uint64_t written = convertUTF32ToUTF16(units.data(), units.size(), out.data());
    if (written != expected.size()) {
        fuzzFinding("wrote " + std::to_string(written) + " units, the reference " +
                    std::to_string(expected.size()));
    }
    if (!std::equal(expected.begin(), expected.end(), out.begin())) {
        fuzzFinding("the units differ from the reference");
    }
    if (out[written] != 0) {
        fuzzFinding("no terminator after the units");
    }
    for (std::size_t i = written + 1; i < out.size(); ++i) {
        if (out[i] != 0xABCD) {
            fuzzFinding("wrote past the terminator");
        }
    }
}

void checkBuild(const std::uint8_t* data, std::size_t size,
                const std::vector<std::uint16_t>& expected) {
    // One byte in front puts the units at an odd address.
    std::vector<std::uint8_t> block(size + 1);
    if (size > 0) {
        std::memcpy(block.data() + 1, data, size);
    }
    resetStartupState();
    zqvhost::HostConfig config;
    config.version = 2012.5;
    zqvhost::host().reset(config);
    REALPluginMain(&zqvhost::SubstituteHost::resolve);
    HostString built =
        REALBuildUnicodeStringUTF32(block.data() + 1, static_cast<std::int64_t>(size));
    zqvhost::SubstituteHost& host = zqvhost::host();
    // The first string the host made is the plug-in's UTF-16, built even
    // when it is empty.
    if (host.strings().empty() || host.strings()[0]->encoding != kREALTextEncodingUTF16) {
        fuzzFinding("no UTF-16 string reached the host");
    }
    const std::string reference(reinterpret_cast<const char*>(expected.data()),
                                expected.size() * 2);
    if (host.strings()[0]->bytes != reference) {
        fuzzFinding("the host got other UTF-16 than the reference");
    }
    host.adopt(built);
    if (!host.unreleased().empty() || !host.faults().empty()) {
        fuzzFinding("a reference is left or misused");
    }
    resetStartupState();
    host.reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("transcoder_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint32_t> units = unitsOf(data, size);
    const std::vector<std::uint16_t> expected = referenceUTF16(units);
    checkTranscoder(units, expected);
    checkBuild(data, size, expected);
    return 0;
}
