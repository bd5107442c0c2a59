// UTF-32 to UTF-16 transcoding of 1 MiB of input, measured against glibc's
// iconv (UTF-32LE to UTF-16LE) and against a memcpy of the same input, all
// three in every iteration of the same run. Counters:
//   of_memcpy     the transcoder's speed as a share of memcpy's (1 = as fast)
//   over_iconv    how many times faster than iconv the transcoder is
//   *_MiB/s       input throughput of each
#include "bridge/host_string.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kInputBytes = 1 << 20;
constexpr std::size_t kInputUnits = kInputBytes / sizeof(std::uint32_t);

enum class Text { bmp, mixed };

// Deterministic text: BMP-only is mostly Latin with some accented and CJK
// characters; mixed adds about one supplementary character in ten.
std::vector<std::uint32_t> makeText(Text kind) {
    std::vector<std::uint32_t> units(kInputUnits);
    std::uint32_t state = 12345;
    for (std::uint32_t& unit : units) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t pick = (state >> 16) % 100;
        const std::uint32_t offset = (state >> 8) & 0xFF;
        if (kind == Text::mixed && pick < 10) {
            unit = 0x1F300 + offset; // pictographs
        } else if (pick < 75) {
            unit = 0x20 + offset % 0x5F; // ASCII
        } else if (pick < 90) {
            unit = 0xC0 + offset % 0x40; // Latin-1 letters
        } else {
            unit = 0x4E00 + offset * 37; // CJK
        }
    }
    return units;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void transcodeUTF32(benchmark::State& state, Text kind) {
    const std::vector<std::uint32_t> input = makeText(kind);
    std::vector<std::uint16_t> out(2 * input.size() + 1);
    std::vector<std::uint32_t> copy(input.size());
    std::vector<char> iconvOut(out.size() * sizeof(std::uint16_t));
    iconv_t converter = iconv_open("UTF-16LE", "UTF-32LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    double transcoderTime = 0;
    double memcpyTime = 0;
    double iconvTime = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::uint64_t written = convertUTF32ToUTF16(input.data(), input.size(), out.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
        const Clock::time_point transcoded = Clock::now();

        std::memcpy(copy.data(), input.data(), kInputBytes);
        benchmark::ClobberMemory();
        const Clock::time_point copied = Clock::now();

        char* in = reinterpret_cast<char*>(const_cast<std::uint32_t*>(input.data()));
        std::size_t inLeft = kInputBytes;
        char* to = iconvOut.data();
        std::size_t toLeft = iconvOut.size();
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const std::size_t converted = iconv(converter, &in, &inLeft, &to, &toLeft);
        benchmark::DoNotOptimize(converted);
        benchmark::ClobberMemory();
        const Clock::time_point iconved = Clock::now();
        if (inLeft != 0) {
            state.SkipWithError("iconv did not convert the whole input");
            break;
        }

        const double own = seconds(start, transcoded);
        transcoderTime += own;
        memcpyTime += seconds(transcoded, copied);
        iconvTime += seconds(copied, iconved);
        state.SetIterationTime(own);
    }
    iconv_close(converter);
    const double mebibytes = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kInputBytes));
    if (transcoderTime > 0 && memcpyTime > 0 && iconvTime > 0) {
        state.counters["of_memcpy"] = memcpyTime / transcoderTime;
        state.counters["over_iconv"] = iconvTime / transcoderTime;
        state.counters["transcoder_MiB/s"] = mebibytes / transcoderTime;
        state.counters["memcpy_MiB/s"] = mebibytes / memcpyTime;
        state.counters["iconv_MiB/s"] = mebibytes / iconvTime;
    }
}

BENCHMARK_CAPTURE(transcodeUTF32, bmp_only, Text::bmp)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(transcodeUTF32, mixed, Text::mixed)->UseManualTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
