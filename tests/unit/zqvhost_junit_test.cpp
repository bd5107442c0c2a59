// zqvhost's JUnit report writes any text a plug-in hands it as well-formed
// XML: markup escaped, bytes that are not UTF-8 and characters XML does not
// allow replaced (each byte of a sequence that is not UTF-8), white space in
// attributes kept.
#include "tools/zqvhost/report/junit_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EscapeRow {
    const char* name;
    // A std::string and not a C string, because the row with a NUL byte needs text that goes on
    // after it.
    std::string text;
    bool attribute;
    std::string expected;
};

// Prints the name alone, since the texts may hold control characters or bytes that are not UTF-8.
void PrintTo(const EscapeRow& row, std::ostream* out) {
    *out << row.name;
}

class ZqvhostXmlEscape : public testing::TestWithParam<EscapeRow> {};

TEST_P(ZqvhostXmlEscape, GivesWellFormedText) {
    EXPECT_EQ(zqvhost::xmlEscaped(GetParam().text, GetParam().attribute), GetParam().expected);
}

// The UTF-8 form of U+FFFD, the replacement character.
const std::string kReplacement = "\xEF\xBF\xBD";

// The rows sit on both sides of UTF-8's limits: C2 80 is the least two-byte character, while C1 BF
// would encode 0x7F, which fits in one byte, so both its bytes are replaced. ED A0 80 would be the
// surrogate U+D800 and F4 90 80 80 would be U+110000, one past the last code point. EF BF BE is
// sound UTF-8 for U+FFFE, which XML forbids, so it gives one replacement and not three. A carriage
// return is escaped even in text, because an XML parser would otherwise read it as a newline.
INSTANTIATE_TEST_SUITE_P(
    JUnit, ZqvhostXmlEscape,
    testing::Values(
        EscapeRow{"PlainText", "Sub open -> 0", false, "Sub open -&gt; 0"},
        EscapeRow{"Markup", "a<b> & c", false, "a&lt;b&gt; &amp; c"},
        EscapeRow{"QuoteInText", "string \"x\"", false, "string \"x\""},
        EscapeRow{"QuoteInAttribute", "string \"x\"", true, "string &quot;x&quot;"},
        EscapeRow{"NewlineInText", "a\nb", false, "a\nb"},
        EscapeRow{"WhiteSpaceInAttribute", "a\nb\tc\rd", true, "a&#10;b&#9;c&#13;d"},
        EscapeRow{"CarriageReturnInText", "a\rb", false, "a&#13;b"},
        EscapeRow{"ControlCharacter", std::string("a\x01z"), false, "a" + kReplacement + "z"},
        EscapeRow{"Nul", std::string("a\0z", 3), false, "a" + kReplacement + "z"},
        EscapeRow{"TwoByteCharacter", "caf\xC3\xA9", false, "caf\xC3\xA9"},
        EscapeRow{"LeastTwoByteCharacter", "\xC2\x80", false, "\xC2\x80"},
        EscapeRow{"OverlongJustBelowIt", "\xC1\xBF", false, kReplacement + kReplacement},
        EscapeRow{"LeastThreeByteCharacter", "\xE0\xA0\x80", false, "\xE0\xA0\x80"},
        EscapeRow{"FourByteCharacter", "\xF0\x9F\x93\x8B", true, "\xF0\x9F\x93\x8B"},
        EscapeRow{"LoneContinuationByte", "a\x80z", false, "a" + kReplacement + "z"},
        EscapeRow{"Latin1Byte", "caf\xE9!", false, "caf" + kReplacement + "!"},
        EscapeRow{"OverlongSlash", "\xC0\xAF", false, kReplacement + kReplacement},
        EscapeRow{"Surrogate", "\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement},
        EscapeRow{"PastUnicode", "\xF4\x90\x80\x80z", false,
                  kReplacement + kReplacement + kReplacement + kReplacement + "z"},
        EscapeRow{"CutShort", "ab\xE2\x82", false, "ab" + kReplacement + kReplacement},
        EscapeRow{"NotACharacter", "\xEF\xBF\xBE", false, kReplacement}),
    [](const testing::TestParamInfo<EscapeRow>& row) { return std::string(row.param.name); });

} // namespace
