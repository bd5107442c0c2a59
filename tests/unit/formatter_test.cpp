// The diagnostic formatter against the C library's snprintf: every format the
// library writes, with representative and extreme arguments, cut where a line
// is cut. The one intended difference: a null text prints "(null)" here, so
// snprintf is given that text.
#include "rows.h"
#include "shell/diagnostics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

namespace zqvtest {
namespace {

// Every format string of the library's own messages.
const char* const kLibraryFormats[] = {
    "Loading %s in Xojo %f and plugin SDK version %d...",
    "Error: A class registered is nil.",
    "Error: gpartname is nil!? %s",
    "Error: %s.%s has an attribute without name! Index: %d",
    "Error: %s.%s has an attribute without value! Name: %s Index: %d",
    "Error: The class %s has the wrong kCurrentREALControlVersion: %d vs. %d",
    "Error: A class without name.",
    "Error: The class %s has the wrong forSystemUse value: %d",
    "Error: The class %s has the wrong propertyCount value: %d",
    "Error: The class %s has the wrong methodCount value: %d",
    "Error: The class %s has the wrong eventCount value: %d",
    "Error: The class %s has the wrong eventInstanceCount value: %d",
    "Error: The class %s has the wrong constantCount value: %d",
    "Error: The class %s has the wrong sharedPropertyCounttionCount value: %d",
    "Error: The class %s has the wrong sharedMethodCount value: %d",
    "Error: The class %s has the wrong attributeCount value: %d",
    "Error: The class %s has the wrong delegateCount value: %d",
    "Error: The class %s has the wrong enumCount value: %d",
    "Error: The class extension %s has wrong attributes: %d",
    "Warning: The subclass %s of %s has data size: %d",
    "Error: method %s.%d is NULL.",
    "Error: The method %s.%d has nil declaration.",
    "Error: The method %s.%s has nil function.",
    "Error: The method %s.%s has the wrong attributeCount value: %d",
    "Error: The property %s.%d has nil name.",
    "Error: The property %s.%s has nil getter.",
    "Error: The property %s.%d has nil type.",
    "Error: The property %s.%s has editor.",
    "Error: The property %s.%s has wrong enumCount: %d",
    "Error: The property %s.%s has attributes: %d",
    "Error: Constant %s.%d is NULL.",
    "Error: The constant %s.%d has nil declaration.",
    "Error: The constant %s.%s has the wrong attributeCount value: %d",
    "Error: The event %s.%d has nil declaration.",
    "Error: The event %s.%s has the wrong attributeCount value: %d",
    "Error: Offset for variable too big: %s.%s %d %d",
    // the prefixed forms
    "%s%s",
    "%s%s %s",
    "%s%s %s, %s",
    "%s%s %u",
};

const std::string kLongText(5000, 'x');

// The value every %s, %d, %u and %f of a format gets.
struct ArgumentSet {
    const char* description;
    const char* text;
    int integer;
    unsigned natural;
    double real;
};

const ArgumentSet kArgumentSets[] = {
    {"typical values", "NSPasteboardZQV", 3, 7u, 2013.04},
    {"the smallest int and the largest unsigned", "", INT_MIN, UINT_MAX, -0.0},
    {"the largest int and zero", "a", INT_MAX, 0u, 0.0},
    {"a text longer than a line", kLongText.c_str(), -1, 1u, 1e300},
    {"a null text", nullptr, 0, 4294967294u, DBL_MAX},
    {"a text like a format and an infinite real", "%s%d", 1, 2u,
     std::numeric_limits<double>::infinity()},
    {"the smallest real", "text", -2, 3u, -DBL_MAX},
    {"a denormal real", "text", 0, 0u, DBL_MIN / 8},
};

// Capacities: a diagnostic line, and a small one that cuts inside a
// conversion.
const std::size_t kCapacities[] = {kDiagnosticBufferSize, 12, 1};

std::size_t ours(char* buffer, std::size_t capacity, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t written = formatDiagnostic(buffer, capacity, format, arguments);
    va_end(arguments);
    return written;
}

// Calls visitor(arguments...) with one argument per conversion of `format`,
// taken from `set`; `theirs` gives snprintf's form of a null text.
template <typename Visitor, typename... Arguments>
void withArguments(std::string_view format, const ArgumentSet& set, bool theirs, Visitor&& visitor,
                   Arguments... arguments) {
    constexpr std::size_t kMostArguments = 4;
    const std::size_t percent = format.find('%');
    if constexpr (sizeof...(Arguments) < kMostArguments) {
        if (percent != std::string_view::npos) {
            const std::string_view rest = format.substr(percent + 2);
            switch (format[percent + 1]) {
            case 's':
                return withArguments(rest, set, theirs, visitor, arguments...,
                                     set.text == nullptr && theirs ? "(null)" : set.text);
            case 'd':
                return withArguments(rest, set, theirs, visitor, arguments..., set.integer);
            case 'u':
                return withArguments(rest, set, theirs, visitor, arguments..., set.natural);
            case 'f':
                return withArguments(rest, set, theirs, visitor, arguments..., set.real);
            default:
                ADD_FAILURE() << "a conversion this test does not supply: " << format;
                return;
            }
        }
    }
    ASSERT_EQ(percent, std::string_view::npos) << "more conversions than the test supplies";
    visitor(arguments...);
}

using FormatCase = std::tuple<const char*, ArgumentSet, std::size_t>;

class Formatter : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatter, WritesWhatSnprintfWrites) {
    const auto& [format, set, capacity] = GetParam();
    std::string expected(kDiagnosticBufferSize, '\0');
    std::string written(kDiagnosticBufferSize, '\0');
    withArguments(format, set, true, [&](auto... arguments) {
        std::snprintf(expected.data(), capacity, format, arguments...);
    });
    std::size_t count = 0;
    withArguments(format, set, false, [&](auto... arguments) {
        count = ours(written.data(), capacity, format, arguments...);
    });
    expected.resize(std::char_traits<char>::length(expected.c_str()));
    EXPECT_EQ(written.c_str(), expected) << format << " with " << set.description;
    EXPECT_EQ(count, expected.size()) << format << " with " << set.description;
    EXPECT_LE(count, capacity - 1);
}

std::string formatCaseName(const ::testing::TestParamInfo<FormatCase>& info) {
    const auto& [format, set, capacity] = info.param;
    return caseName(std::string(format) + " with " + set.description + " cut at " +
                    std::to_string(capacity - 1));
}

INSTANTIATE_TEST_SUITE_P(LibraryFormats, Formatter,
                         ::testing::Combine(::testing::ValuesIn(kLibraryFormats),
                                            ::testing::ValuesIn(kArgumentSets),
                                            ::testing::ValuesIn(kCapacities)),
                         formatCaseName);

} // namespace
} // namespace zqvtest
