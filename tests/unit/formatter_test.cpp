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
#include <cstdint>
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

// Must stay above kArgumentSets, whose initializer takes c_str() of it. Objects of one source file
// are initialized from top to bottom, so moving this below the table would hand out a pointer from
// a string not yet built. Being const, the text never moves afterwards, and the pointer stays
// valid for the whole run.
const std::string kLongText(5000, 'x');

// The value every %s, %d, %u and %f of a format gets.
struct ArgumentSet {
    // Goes into the test's name and the failure messages, never into the formatted text. Keep it
    // different in each row, or two cases could end up with the same name.
    const char* description;
    // May be null. withArguments passes the null on to formatDiagnostic but swaps in "(null)" for
    // snprintf, where a null %s is undefined.
    const char* text;
    int integer;
    unsigned natural;
    // A double, since %f reads a double from a variable argument list.
    double real;
};

// The rows aim at the places where a hand-written formatter slips. INT_MIN has no positive
// counterpart in an int, so negating it would overflow. DBL_MAX needs 309 digits before the point,
// 316 characters with ".000000". The value -0.0 keeps its sign and DBL_MIN / 8 comes out as
// 0.000000. The text "%s%d" has to be copied as it stands, not read as conversions.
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

// Turns a plain argument list into the va_list that formatDiagnostic takes, so that the tests can
// call it in the same shape as snprintf. The usual promotions apply on the way. The result is
// formatDiagnostic's own count, passed on unchanged.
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
    // Bounds the recursion at compile time. A step adds one of four argument types, so one visitor
    // leads to at most 1 + 4 + 16 + 64 + 256 = 341 instantiations; without a bound the compiler
    // would never finish. Four is also what the longest library formats need, such as "%s%s %s,
    // %s". A format with five conversions needs a higher bound here.
    constexpr std::size_t kMostArguments = 4;
    // Looked up outside the `if constexpr` because the final assertion needs it too, in the
    // instantiation that already holds four arguments.
    const std::size_t percent = format.find('%');
    if constexpr (sizeof...(Arguments) < kMostArguments) {
        if (percent != std::string_view::npos) {
            // Skips the '%' and the one letter after it. In "Error: %s.%s has editor" the first
            // '%' is at 7, so the rest starts at 9 with ".%s has editor". Flags, widths and "%%"
            // are therefore not understood here; bothWays covers those. A '%' must not be the last
            // character, as substr would then throw.
            const std::string_view rest = format.substr(percent + 2);
            // The type appended has to be the one that the conversion reads from the argument
            // list: const char*, int, unsigned or double. The arguments keep the order of the
            // conversions, as each is added at the end of the pack.
            switch (format[percent + 1]) {
            case 's':
                // Both branches of the conditional have type const char*, so a null text and its
                // replacement lead to the same instantiation.
                return withArguments(rest, set, theirs, visitor, arguments...,
                                     set.text == nullptr && theirs ? "(null)" : set.text);
            case 'd':
                return withArguments(rest, set, theirs, visitor, arguments..., set.integer);
            case 'u':
                return withArguments(rest, set, theirs, visitor, arguments..., set.natural);
            case 'f':
                return withArguments(rest, set, theirs, visitor, arguments..., set.real);
            default:
                // Records the failure and returns without calling the visitor. Because `format` is
                // the part still to be read at this depth, the message may show just the tail of
                // the format string.
                ADD_FAILURE() << "a conversion this test does not supply: " << format;
                return;
            }
        }
    }
    // Reached when no '%' is left or when four arguments are already collected; in the second case
    // a further '%' fails here. ASSERT_EQ leaves the function with a plain return, which is why
    // withArguments has to return void.
    ASSERT_EQ(percent, std::string_view::npos) << "more conversions than the test supplies";
    // Compiled for all the type sequences the recursion can build, not just those the formats use,
    // so a visitor must accept any mix. The tests pass generic lambdas for this reason.
    visitor(arguments...);
}

using FormatCase = std::tuple<const char*, ArgumentSet, std::size_t>;

// Has no state of its own. A case is a format, an argument set and a capacity; the set is copied
// into the tuple, but its texts are still pointers to storage that lives as long as the program.
class Formatter : public ::testing::TestWithParam<FormatCase> {};

// Formats the same case twice, once with snprintf and once with formatDiagnostic, and compares
// text and count. withArguments is run separately for each side because the two may differ in how
// a null text is passed.
TEST_P(Formatter, WritesWhatSnprintfWrites) {
    const auto& [format, set, capacity] = GetParam();
    // Both buffers have the full line size whatever the capacity under test, and start out as
    // zeros. The formatters are told `capacity`, not the size of the buffer.
    std::string expected(kDiagnosticBufferSize, '\0');
    std::string written(kDiagnosticBufferSize, '\0');
    withArguments(format, set, true, [&](auto... arguments) {
        // The return value is not used, because snprintf reports the length the uncut text would
        // have had. For "Error: A class without name." and a capacity of 12 it returns 28 while 11
        // characters are stored.
        std::snprintf(expected.data(), capacity, format, arguments...);
    });
    std::size_t count = 0;
    withArguments(format, set, false, [&](auto... arguments) {
        count = ours(written.data(), capacity, format, arguments...);
    });
    // Drops the zeros behind the text. Otherwise `expected` would still be kDiagnosticBufferSize
    // characters long, and neither the comparison of the texts nor that of the sizes could match.
    expected.resize(std::char_traits<char>::length(expected.c_str()));
    EXPECT_EQ(written.c_str(), expected) << format << " with " << set.description;
    // The count is that of the characters stored, after cutting. In the example with a capacity of
    // 12 it is 11, not 28.
    EXPECT_EQ(count, expected.size()) << format << " with " << set.description;
    // One place is kept for the terminating zero. With a capacity of 1 the count must be 0 and the
    // text empty.
    EXPECT_LE(count, capacity - 1);
}

// Names a case by the characters that fit, not by the capacity: 12 becomes "cut at 11". The name
// needs all three parts, since GoogleTest wants different names within a suite and any two parts
// occur in several cases.
std::string formatCaseName(const ::testing::TestParamInfo<FormatCase>& info) {
    const auto& [format, set, capacity] = info.param;
    return caseName(std::string(format) + " with " + set.description + " cut at " +
                    std::to_string(capacity - 1));
}

// Runs the full product: 40 formats, 8 argument sets and 3 capacities make 960 cases. A new format
// is therefore tested with all the extremes and cuts as soon as it is in the table.
INSTANTIATE_TEST_SUITE_P(LibraryFormats, Formatter,
                         ::testing::Combine(::testing::ValuesIn(kLibraryFormats),
                                            ::testing::ValuesIn(kArgumentSets),
                                            ::testing::ValuesIn(kCapacities)),
                         formatCaseName);

// What a plug-in author adding a message reaches for: flags, widths,
// precisions (0 included), '*' values and length modifiers, each row written
// both ways.
struct BothWays {
    // Both texts are built from C strings, so they end at the first zero and can be compared
    // directly, without the resize that the Formatter test needs.
    std::string ours;
    std::string theirs;
    // What formatDiagnostic returned. The count from snprintf is not kept, as it would ignore the
    // cut.
    std::size_t count;
};

template <typename... Arguments>
BothWays bothWays(std::size_t capacity, const char* format, Arguments... arguments) {
    // Unlike in the Formatter test, the buffers are exactly `capacity` long here. "[%-6d]" with
    // -42 gives "[-42   ]" and a count of 8 on a whole line, but "[-4" and a count of 3 with a
    // capacity of 4.
    std::string expected(capacity, '\0');
    std::string written(capacity, '\0');
    // The same pack goes to both sides in the same order. A '*' takes an int that stands before
    // the value it applies to: "[%*d]" with 5 and 42 gives "[   42]".
    std::snprintf(expected.data(), capacity, format, arguments...);
    const std::size_t count = ours(written.data(), capacity, format, arguments...);
    return {written.c_str(), expected.c_str(), count};
}

struct AuthorFormat {
    const char* description;
    // A plain function pointer, so that rows with quite different argument types fit in one table.
    // It works because the lambdas capture nothing; format and arguments are written inside them
    // and the capacity is all that comes from outside.
    BothWays (*write)(std::size_t capacity);
};

// The brackets make padding visible at both ends: "[%5.1s]" of "abc" gives "[    a]" and "[%.0d]"
// of 0 gives "[]". The pair 2.5 and 3.5 tells rounding half to even, 2 and 4, from rounding half
// up, 3 and 4. The double nearest to 1.005 lies just below it, so two decimals give 1.00.
const AuthorFormat kAuthorFormats[] = {
    {"%-6d pads on the right", [](std::size_t c) { return bothWays(c, "[%-6d]", -42); }},
    {"%06d pads with zeros after the sign",
     [](std::size_t c) { return bothWays(c, "[%06d]", -42); }},
    {"%-06d pads on the right with spaces",
     [](std::size_t c) { return bothWays(c, "[%-06d]", 42); }},
    {"%08x pads hexadecimal with zeros",
     [](std::size_t c) { return bothWays(c, "[%08x]", 0xBEEFu); }},
    {"%-8s pads a text on the right", [](std::size_t c) { return bothWays(c, "[%-8s]", "abc"); }},
    {"%8s pads a text on the left", [](std::size_t c) { return bothWays(c, "[%8s]", "abc"); }},
    {"%2d is no narrower than its number",
     [](std::size_t c) { return bothWays(c, "[%2d]", 12345); }},
    {"%.0s writes nothing of the text", [](std::size_t c) { return bothWays(c, "[%.0s]", "abc"); }},
    {"%.2s writes two characters", [](std::size_t c) { return bothWays(c, "[%.2s]", "abc"); }},
    {"%.9s of a shorter text writes it whole",
     [](std::size_t c) { return bothWays(c, "[%.9s]", "abc"); }},
    {"%5.1s pads one character", [](std::size_t c) { return bothWays(c, "[%5.1s]", "abc"); }},
    {"%.s is a precision of 0", [](std::size_t c) { return bothWays(c, "[%.s]", "abc"); }},
    {"%.0d of 0 writes no digit", [](std::size_t c) { return bothWays(c, "[%.0d]", 0); }},
    {"%.0d of 5 writes the digit", [](std::size_t c) { return bothWays(c, "[%.0d]", 5); }},
    {"%5.0d of 0 writes the width only", [](std::size_t c) { return bothWays(c, "[%5.0d]", 0); }},
    {"%.0u of 0 writes no digit", [](std::size_t c) { return bothWays(c, "[%.0u]", 0u); }},
    {"%.0x of 0 writes no digit", [](std::size_t c) { return bothWays(c, "[%.0x]", 0u); }},
    {"%.4d pads the digits with zeros", [](std::size_t c) { return bothWays(c, "[%.4d]", -7); }},
    {"%.0f rounds 2.5", [](std::size_t c) { return bothWays(c, "[%.0f]", 2.5); }},
    {"%.0f rounds 3.5", [](std::size_t c) { return bothWays(c, "[%.0f]", 3.5); }},
    {"%.0f rounds -0.4 to a negative zero",
     [](std::size_t c) { return bothWays(c, "[%.0f]", -0.4); }},
    {"%.3f keeps three decimals", [](std::size_t c) { return bothWays(c, "[%.3f]", 2013.0456); }},
    {"%10.2f pads a real with two decimals on the left",
     [](std::size_t c) { return bothWays(c, "[%10.2f]", -3.14159); }},
    {"%-10.2f pads a real with two decimals on the right",
     [](std::size_t c) { return bothWays(c, "[%-10.2f]", 3.14159); }},
    {"%010.2f pads a real with zeros after the sign",
     [](std::size_t c) { return bothWays(c, "[%010.2f]", -3.14159); }},
    {"%*d with a width of 5", [](std::size_t c) { return bothWays(c, "[%*d]", 5, 42); }},
    {"%*d with a width of -5 is left-aligned",
     [](std::size_t c) { return bothWays(c, "[%*d]", -5, 42); }},
    {"%-*d with the minus flag and a width of -5 is left-aligned",
     [](std::size_t c) { return bothWays(c, "[%-*d]", -5, 42); }},
    {"%0*d with a width of 5", [](std::size_t c) { return bothWays(c, "[%0*d]", 5, 42); }},
    {"%*s with a width of 0", [](std::size_t c) { return bothWays(c, "[%*s]", 0, "abc"); }},
    {"%.*s with a precision of 0 writes nothing",
     [](std::size_t c) { return bothWays(c, "[%.*s]", 0, "abc"); }},
    {"%.*s with a precision of 2", [](std::size_t c) { return bothWays(c, "[%.*s]", 2, "abc"); }},
    {"%.*s with a precision of -1 writes the text whole",
     [](std::size_t c) { return bothWays(c, "[%.*s]", -1, "abc"); }},
    {"%.*d with a precision of 0 and 0", [](std::size_t c) { return bothWays(c, "[%.*d]", 0, 0); }},
    {"%.*f with a precision of 0", [](std::size_t c) { return bothWays(c, "[%.*f]", 0, 7.5); }},
    {"%*.*f with a width of 9 and a precision of 2",
     [](std::size_t c) { return bothWays(c, "[%*.*f]", 9, 2, 1.005); }},
    {"%*.*s with a width of 6 and a precision of 0",
     [](std::size_t c) { return bothWays(c, "[%*.*s]", 6, 0, "abc"); }},
    {"%ld of the smallest long", [](std::size_t c) { return bothWays(c, "[%ld]", LONG_MIN); }},
    {"%lu of the largest unsigned long",
     [](std::size_t c) { return bothWays(c, "[%lu]", ULONG_MAX); }},
    {"%lx of the largest unsigned long",
     [](std::size_t c) { return bothWays(c, "[%lx]", ULONG_MAX); }},
    {"%lld of the smallest long long",
     [](std::size_t c) { return bothWays(c, "[%lld]", LLONG_MIN); }},
    {"%llu of the largest unsigned long long",
     [](std::size_t c) { return bothWays(c, "[%llu]", ULLONG_MAX); }},
    {"%llx of the largest unsigned long long",
     [](std::size_t c) { return bothWays(c, "[%llx]", ULLONG_MAX); }},
    {"%-20lld pads a long long on the right",
     [](std::size_t c) { return bothWays(c, "[%-20lld]", -1234567890123LL); }},
    {"%zu of the largest size", [](std::size_t c) { return bothWays(c, "[%zu]", SIZE_MAX); }},
    {"%zx of the largest size", [](std::size_t c) { return bothWays(c, "[%zx]", SIZE_MAX); }},
    {"%zd of a size with every bit set is -1",
     [](std::size_t c) { return bothWays(c, "[%zd]", SIZE_MAX); }},
    {"%08zu pads a size with zeros",
     [](std::size_t c) { return bothWays(c, "[%08zu]", std::size_t{1234}); }},
    {"%lf is %f", [](std::size_t c) { return bothWays(c, "[%lf]", 0.125); }},
    {"%.2lf keeps two decimals", [](std::size_t c) { return bothWays(c, "[%.2lf]", 0.125); }},
    {"%x of an int with every bit set", [](std::size_t c) { return bothWays(c, "[%x]", ~0u); }},
    {"%d%% writes a per-cent sign after the number",
     [](std::size_t c) { return bothWays(c, "[%d%%]", 50); }},
};

using AuthorFormatCase = std::tuple<AuthorFormat, std::size_t>;

class AuthorFormats : public ::testing::TestWithParam<AuthorFormatCase> {};

TEST_P(AuthorFormats, WriteWhatSnprintfWrites) {
    const auto& [row, capacity] = GetParam();
    // A single call formats both ways with the same capacity, so the two texts are cut at the same
    // place.
    const BothWays written = row.write(capacity);
    EXPECT_EQ(written.ours, written.theirs) << row.description;
    // The size of the text that snprintf stored, already cut, and so the number the formatter has
    // to return.
    EXPECT_EQ(written.count, written.theirs.size()) << row.description;
}

std::string authorFormatCaseName(const ::testing::TestParamInfo<AuthorFormatCase>& info) {
    const auto& [row, capacity] = info.param;
    return caseName(std::string(row.description) + " cut at " + std::to_string(capacity - 1));
}

// A whole line, and a cut inside the first conversion.
const std::size_t kAuthorCapacities[] = {kDiagnosticBufferSize, 4};

// With a capacity of 4, three characters are left: the opening bracket and two more. Short results
// such as "[]" still fit whole, so those rows check that nothing is cut without need.
INSTANTIATE_TEST_SUITE_P(Table, AuthorFormats,
                         ::testing::Combine(::testing::ValuesIn(kAuthorFormats),
                                            ::testing::ValuesIn(kAuthorCapacities)),
                         authorFormatCaseName);

} // namespace
} // namespace zqvtest
