/*
 * Gives fuzz targets a shared report stream and fuzzed host versions. startFuzzReports sets the
 * descriptor and prefix that the reporting functions use, so until it runs, findings carry no
 * target name.
 */
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace {
int reportFd = STDERR_FILENO;
std::string reportPrefix;
} // namespace

void startFuzzReports(const char* target) {
    reportPrefix = std::string(target) + ": ";
    // The duplicate still reaches the original stream after descriptor 2 is redirected or closed.
    reportFd = dup(STDERR_FILENO);
    if (reportFd >= 0) {
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reportFd)));
    } else {
        reportFd = STDERR_FILENO;
    }
}

void showFuzzLine(const std::string& line) {
    const std::string text = line + "\n";
    static_cast<void>(write(reportFd, text.data(), text.size()));
}

void fuzzFinding(const std::string& what) {
    showFuzzLine(reportPrefix + what);
    std::abort();
}

double fuzzedHostVersion(FuzzedDataProvider& input) {
    static constexpr double kKnown[] = {0.0,     2010.02, 2010.029, 2012.0, 2013.0,
                                        2013.04, 2019.0,  2020.02,  2024.03};
    if (input.ConsumeBool()) {
        return kKnown[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kKnown) - 1)];
    }
    // Any 64 bits form a double, so NaN, infinities and negative versions can occur too.
    return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
}
