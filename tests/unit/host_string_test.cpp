// Host strings built from NUL-terminated and counted text on old and new hosts.
#include "allocation_counter.h"
#include "plugin_test.h"

#include "bridge/host_string.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// UTF-32 text in the byte order the plug-in reads it in.
std::string utf32(const std::vector<std::uint32_t>& units) {
    // Four bytes per unit, copied in the machine's own order. For {0x41, 0xE9} this gives 8 bytes,
    // and the expected call lines in the tables spell them low byte first, so those lines hold on
    // a little-endian machine.
    std::string bytes(units.size() * 4, '\0');
    // An empty vector may hand out a null pointer, and memcpy must not be given one even for zero
    // bytes.
    if (!units.empty()) {
        std::memcpy(bytes.data(), units.data(), bytes.size());
    }
    return bytes;
}

// What a build produced, taken before the result is released.
struct Outcome {
    // Copied before the result is released, so the release done by outcome() does not show up in
    // the expected lists.
    Lines calls;
    // The defaults describe a nil result. outcome() overwrites them when a string came back.
    bool isNil = true;
    std::string bytes;
    EncodingCode encoding = 0;
};

// Fixture for tests that watch the plug-in through the substitute host. A test with one scenario
// calls startAt(); a test that loops over versions or switches calls restartAt() at the start of
// each round and reads the log through newLines(), because the log itself runs on from round to
// round.
class HostStringTest : public PluginTest {
  protected:
    // Starts the plug-in in a host of `version` and forgets the start-up calls.
    void startAt(double version) {
        // The version has to be in place before the plug-in starts, so that start-up already sees
        // it. The calls are cleared last, which lets the tables list the calls of the build and
        // nothing else.
        host().config().version = version;
        startPlugin();
        host().clearCalls();
    }

    // Begins a further scenario inside one test: start-up state and host as at
    // load, the switch as given, and only the lines written from now on.
    void restartAt(double version, bool debug) {
        // Both checks come before the reset below, which would wipe the evidence of a leak or of
        // misuse in the previous round.
        EXPECT_EQ(host().unreleased(), Lines{}) << "references left by the scenario before";
        EXPECT_EQ(host().faults(), Lines{}) << "host misuse in the scenario before";
        resetStartupState();
        host().reset();
        startAt(version);
        setDebugEnabled(debug ? 1 : 0);
        // Counted after start-up and after the switch is set, so that lines written by either do
        // not count as the scenario's own.
        linesBefore_ = lines().size();
    }

    // Cuts off the lines that were there when restartAt() ran. With 3 lines logged before and 1
    // since, the result is the fourth line alone. Without a restartAt() the offset is 0 and the
    // whole log comes back.
    Lines newLines() {
        const Lines all = lines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore_), all.end());
    }

    // Takes over the reference that the build handed out: a string that is not nil is read and
    // then released here, so the caller must not use or release it again. Leaving the release out
    // would make the check for unreleased references in restartAt() fail.
    Outcome outcome(HostString result) {
        Outcome seen;
        // Taken first, since the REALUnlockString below would otherwise be recorded among the
        // calls under test.
        seen.calls = host().calls();
        if (result != nullptr) {
            const zqvhost::StringRecord* record = host().findString(result);
            seen.isNil = false;
            // A handle the host does not know gives a marker text instead of a null dereference,
            // so the test fails with a readable difference. The record is read before the release
            // because the string may be gone afterwards.
            seen.bytes = record != nullptr ? record->bytes : "<unknown string>";
            seen.encoding = record != nullptr ? record->encoding : 0;
            REALUnlockString(result);
        }
        return seen;
    }

    // The length comes from the std::string and not from a terminator, so zero bytes inside UTF-16
    // and UTF-32 input reach the plug-in.
    Outcome build(const std::string& bytes, EncodingCode encoding) {
        return outcome(REALBuildUnicodeString(bytes.data(), static_cast<std::int64_t>(bytes.size()),
                                              encoding));
    }

  private:
    std::size_t linesBefore_ = 0;
};

// Which host calls each encoding takes on either side of the version limits.
struct PathCase {
    const char* description;
    double version;
    std::string input;
    EncodingCode encoding;
    // The expected calls in order, written as the substitute host records them: text with escapes,
    // length, then the code in hex. string#1 is the first string made in the scenario, which is
    // the intermediate one where a conversion follows.
    Lines calls;
    std::string text;
    // Can differ from the code passed in: Mac Roman text without high bytes ends as ASCII, and
    // UTF-16 and UTF-32 end as UTF-8.
    EncodingCode resultEncoding;
};

class BuildPath : public HostStringTest, public ::testing::WithParamInterface<PathCase> {};

// Compares the call list as a whole, so an additional call, a missing one or a changed order fails
// the row. A REALUnlockString in a list is the plug-in releasing its intermediate string, not the
// test releasing the result.
TEST_P(BuildPath, TakesTheHostCallsForTheVersion) {
    const PathCase& row = GetParam();
    startAt(row.version);
    const Outcome seen = build(row.input, row.encoding);
    EXPECT_EQ(seen.calls, row.calls) << row.description;
    EXPECT_FALSE(seen.isNil) << row.description;
    EXPECT_EQ(seen.bytes, row.text) << row.description;
    EXPECT_EQ(seen.encoding, row.resultEncoding) << row.description;
}

// The s suffix keeps the zero bytes: the literal is 4 bytes long, two UTF-16 code units. Built
// from a plain char pointer, the string would end after "A".
const std::string kLatinUTF16 = "A\0\xE9\0"s;
const std::string kLatinUTF32 = utf32({0x41, 0xE9});

// The rows sit on both sides of each limit: 2011.99 and 2012.0 for building with the encoding in
// one call, 2012.99 and 2013.0 for handing UTF-32 to the host. Before 2013.0 only whole code units
// count: 7 bytes are 7 / 4 = 1 unit, so 2 bytes of UTF-16 are built and the last 3 bytes are
// dropped; 3 bytes are 3 / 4 = 0 units. Input that is not empty but leaves no units still goes
// through build and conversion, and gives an empty string rather than nil.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildPath,
    ::testing::Values(
        PathCase{"UTF-8 on a host before 2012.0 is built plain, then tagged",
                 2011.99,
                 "abc",
                 kREALTextEncodingUTF8,
                 {R"(REALBuildString("abc", 3))", "REALSetStringEncoding(string#1, 0x8000100)"},
                 "abc",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-8 on a 2012.0 host is built with its encoding in one call",
                 2012.0,
                 "abc",
                 kREALTextEncodingUTF8,
                 {R"(REALBuildStringWithEncoding("abc", 3, 0x8000100))"},
                 "abc",
                 kREALTextEncodingUTF8},
        PathCase{"Mac Roman ASCII on an old host is tagged as ASCII",
                 2011.99,
                 "abc",
                 kREALTextEncodingMacRoman,
                 {R"(REALBuildString("abc", 3))", "REALSetStringEncoding(string#1, 0x600)"},
                 "abc",
                 kREALTextEncodingASCII},
        PathCase{"UTF-16 on a host before 2012.0 is built plain, tagged and converted",
                 2011.99,
                 kLatinUTF16,
                 kREALTextEncodingUTF16,
                 {R"(REALBuildString("A\x00\xE9\x00", 4))",
                  "REALSetStringEncoding(string#1, 0x100)",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-16 on a 2012.0 host is built as UTF-16 and converted",
                 2012.0,
                 kLatinUTF16,
                 kREALTextEncodingUTF16,
                 {R"(REALBuildStringWithEncoding("A\x00\xE9\x00", 4, 0x100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-32 on a host before 2012.0 is transcoded and takes the old UTF-16 build",
                 2011.99,
                 kLatinUTF32,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildString("A\x00\xE9\x00", 4))",
                  "REALSetStringEncoding(string#1, 0x100)",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-32 on a 2012.0 host goes through the transcoder",
                 2012.0,
                 kLatinUTF32,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("A\x00\xE9\x00", 4, 0x100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-32 just below 2013.0 still goes through the transcoder",
                 2012.99,
                 kLatinUTF32,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("A\x00\xE9\x00", 4, 0x100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-32 on a 2013.0 host goes to the host directly",
                 2013.0,
                 kLatinUTF32,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("A\x00\x00\x00\xE9\x00\x00\x00", 8, 0xC000100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A\xC3\xA9",
                 kREALTextEncodingUTF8},
        PathCase{"7 bytes of UTF-32 before 2013.0 are one code unit",
                 2012.5,
                 "A\0\0\0B\0\0"s,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("A\x00", 2, 0x100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A",
                 kREALTextEncodingUTF8},
        PathCase{"7 bytes of UTF-32 from 2013.0 are all handed to the host",
                 2013.0,
                 "A\0\0\0B\0\0"s,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("A\x00\x00\x00B\x00\x00", 7, 0xC000100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "A",
                 kREALTextEncodingUTF8},
        PathCase{"3 bytes of UTF-32 before 2013.0 are built from zero bytes",
                 2012.5,
                 "A\0\0"s,
                 kREALTextEncodingUTF32,
                 {R"(REALBuildStringWithEncoding("", 0, 0x100))",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "",
                 kREALTextEncodingUTF8},
        PathCase{"UTF-32 of surrogates only before 2012.0 is built from zero bytes",
                 2011.5,
                 utf32({0xD800, 0xDFFF}),
                 kREALTextEncodingUTF32,
                 {R"(REALBuildString("", 0))", "REALSetStringEncoding(string#1, 0x100)",
                  "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"},
                 "",
                 kREALTextEncodingUTF8}),
    rowName<PathCase>);

// A nil from the host passes on as nil, every intermediate released, silently.
struct NilCase {
    const char* description;
    double version;
    std::string input;
    EncodingCode encoding;
    // Name of the host function that is made to return nil. It is looked up as text, so it has to
    // be spelled exactly like the entry.
    const char* nilEntry;
    Lines calls;
};

class NilFromHost : public HostStringTest, public ::testing::WithParamInterface<NilCase> {};

// The switch is on so that the empty log proves something; with it off, a remark would be
// suppressed and the row would pass regardless.
TEST_P(NilFromHost, PassesOnAsNil) {
    const NilCase& row = GetParam();
    startAt(row.version);
    setDebugEnabled(1);
    host().config().nilResults.insert(row.nilEntry);
    const Outcome seen = build(row.input, row.encoding);
    EXPECT_TRUE(seen.isNil) << row.description;
    EXPECT_EQ(seen.calls, row.calls) << row.description;
    EXPECT_EQ(lines(), Lines{}) << row.description;
}

// The expected lists show how far each path runs after a nil. From 2012.0 on, the conversion is
// asked even with a nil string, but no release follows, as there is nothing to release. When the
// conversion itself gives nil, string#1 exists and must still be unlocked. The pre-2012.0 UTF-16
// build that gives nil is missing here because it writes a remark; it has a test of its own below.
INSTANTIATE_TEST_SUITE_P(
    Table, NilFromHost,
    ::testing::Values(
        NilCase{"a 2012.0 host builds nothing",
                2012.0,
                "abc",
                kREALTextEncodingUTF8,
                "REALBuildStringWithEncoding",
                {R"(REALBuildStringWithEncoding("abc", 3, 0x8000100))"}},
        NilCase{"an old host builds nothing and nothing is tagged",
                2011.5,
                "abc",
                kREALTextEncodingUTF8,
                "REALBuildString",
                {R"(REALBuildString("abc", 3))"}},
        NilCase{"the UTF-16 build gives nil and the conversion is still asked",
                2012.0,
                kLatinUTF16,
                kREALTextEncodingUTF16,
                "REALBuildStringWithEncoding",
                {R"(REALBuildStringWithEncoding("A\x00\xE9\x00", 4, 0x100))",
                 "REALConvertString(nil, 0x8000100)"}},
        NilCase{"the UTF-16 conversion gives nil",
                2012.0,
                kLatinUTF16,
                kREALTextEncodingUTF16,
                "REALConvertString",
                {R"(REALBuildStringWithEncoding("A\x00\xE9\x00", 4, 0x100))",
                 "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"}},
        NilCase{"the old-host UTF-16 conversion gives nil",
                2011.5,
                kLatinUTF16,
                kREALTextEncodingUTF16,
                "REALConvertString",
                {R"(REALBuildString("A\x00\xE9\x00", 4))", "REALSetStringEncoding(string#1, 0x100)",
                 "REALConvertString(string#1, 0x8000100)", "REALUnlockString(string#1)"}},
        NilCase{"the 2013.0 UTF-32 build gives nil and the conversion is still asked",
                2013.0,
                kLatinUTF32,
                kREALTextEncodingUTF32,
                "REALBuildStringWithEncoding",
                {R"(REALBuildStringWithEncoding("A\x00\x00\x00\xE9\x00\x00\x00", 8, 0xC000100))",
                 "REALConvertString(nil, 0x8000100)"}}),
    rowName<NilCase>);

// Cases that run with the debug switch off and on.
class HostStringWithSwitch : public HostStringTest, public ::testing::WithParamInterface<Debug> {
  protected:
    bool debug() const { return isOn(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Switch, HostStringWithSwitch, ::testing::ValuesIn(kDebugOffAndOn),
                         rowName<Debug>);

// The path before 2012.0 differs from the later one: a nil from the plain build ends it at once,
// with neither tagging nor conversion, and it leaves a remark. The one recorded call proves the
// early end.
TEST_P(HostStringWithSwitch, OldHostUTF16BuildThatGivesNilIsRemarkedWithDebugOn) {
    restartAt(2011.5, debug());
    host().config().nilResults.insert("REALBuildString");
    const Outcome seen = build("a\0"s, kREALTextEncodingUTF16);
    EXPECT_TRUE(seen.isNil);
    EXPECT_EQ(seen.calls, Lines{R"(REALBuildString("a\x00", 2))"});
    EXPECT_EQ(newLines(), debug()
                              ? Lines{"ZQV Debug: Out of memory in REALBuildUnicodeStringUTF16."}
                              : Lines{});
}

// The host's encoding codes, written out here rather than taken from the
// names the library and the substitute host share.
struct EncodingCodeCase {
    const char* description;
    EncodingCode named;
    EncodingCode code;
};

class EncodingCodes : public ::testing::TestWithParam<EncodingCodeCase> {};

// If a shared name were renumbered, plug-in and expectation would change together wherever a test
// compares by name. Comparing with a literal catches that.
TEST_P(EncodingCodes, AreTheHosts) {
    EXPECT_EQ(GetParam().named, GetParam().code) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodingCodes,
    ::testing::Values(EncodingCodeCase{"Mac Roman is 0x0000", kREALTextEncodingMacRoman, 0x0000},
                      EncodingCodeCase{"UTF-16 is 0x0100", kREALTextEncodingUTF16, 0x0100},
                      EncodingCodeCase{"ISO Latin-1 is 0x0201", kREALTextEncodingISOLatin1, 0x0201},
                      EncodingCodeCase{"Windows Latin-1 is 0x0500", kREALTextEncodingWindowsLatin1,
                                       0x0500},
                      EncodingCodeCase{"ASCII is 0x0600", kREALTextEncodingASCII, 0x0600},
                      EncodingCodeCase{"UTF-8 is 0x08000100", kREALTextEncodingUTF8, 0x08000100},
                      EncodingCodeCase{"UTF-32 is 0x0C000100", kREALTextEncodingUTF32, 0x0C000100},
                      EncodingCodeCase{"unknown is 0xFFFF", kREALTextEncodingUnknown, 0xFFFF}),
    rowName<EncodingCodeCase>);

// The encodings that are downgraded to ASCII when no byte is above 0x7F.
struct DowngradeCase {
    const char* description;
    EncodingCode encoding;
    std::string text;
    // The code the string should carry after the build: ASCII if the row is downgraded, otherwise
    // the code that was passed in.
    EncodingCode built;
};

class AsciiDowngrade : public HostStringTest,
                       public ::testing::WithParamInterface<DowngradeCase> {};

TEST_P(AsciiDowngrade, BuildsWithTheExpectedCode) {
    const DowngradeCase& row = GetParam();
    // A version past both limits, where these encodings take a single host call. The size check
    // below relies on that: a second call would mean tagging or conversion had crept in.
    startAt(2021.0);
    const Outcome seen = build(row.text, row.encoding);
    ASSERT_EQ(seen.calls.size(), 1u) << row.description;
    EXPECT_EQ(seen.bytes, row.text) << row.description;
    EXPECT_EQ(seen.encoding, row.built) << row.description;
}

// 0x7F is the highest byte that still counts as ASCII and 0x80 the lowest that does not, so
// "del\x7F" is downgraded while "\x80" keeps Mac Roman. The last two rows cover the codes that are
// not examined for a downgrade: ASCII stays ASCII even with 0xE9 in the text, and UTF-8 stays
// UTF-8 even for plain letters.
INSTANTIATE_TEST_SUITE_P(
    Table, AsciiDowngrade,
    ::testing::Values(
        DowngradeCase{"ASCII text in Mac Roman is built as ASCII", kREALTextEncodingMacRoman,
                      "plain text", kREALTextEncodingASCII},
        DowngradeCase{"ASCII text in ISO Latin-1 is built as ASCII", kREALTextEncodingISOLatin1,
                      "plain text", kREALTextEncodingASCII},
        DowngradeCase{"ASCII text in Windows Latin-1 is built as ASCII",
                      kREALTextEncodingWindowsLatin1, "plain", kREALTextEncodingASCII},
        DowngradeCase{"ASCII text of unknown encoding is built as ASCII", kREALTextEncodingUnknown,
                      "plain", kREALTextEncodingASCII},
        DowngradeCase{"a 0x7F byte is still ASCII", kREALTextEncodingWindowsLatin1, "del\x7F",
                      kREALTextEncodingASCII},
        DowngradeCase{"byte 0xE9 in Windows Latin-1 keeps its code", kREALTextEncodingWindowsLatin1,
                      "caf\xE9", kREALTextEncodingWindowsLatin1},
        DowngradeCase{"byte 0x80 in Mac Roman keeps its code", kREALTextEncodingMacRoman, "\x80",
                      kREALTextEncodingMacRoman},
        DowngradeCase{"byte 0xFF in ISO Latin-1 keeps its code", kREALTextEncodingISOLatin1, "\xFF",
                      kREALTextEncodingISOLatin1},
        DowngradeCase{"byte 0xE9 of unknown encoding keeps its code", kREALTextEncodingUnknown,
                      "\xE9", kREALTextEncodingUnknown},
        DowngradeCase{"ASCII is built unchanged, whatever it holds", kREALTextEncodingASCII,
                      "caf\xE9", kREALTextEncodingASCII},
        DowngradeCase{"UTF-8 is built unchanged, ASCII or not", kREALTextEncodingUTF8, "plain",
                      kREALTextEncodingUTF8}),
    rowName<DowngradeCase>);

struct EmptyCase {
    const char* description;
    // A plain function pointer, so that each row can choose its entry point and arguments. The
    // lambdas in the table must therefore capture nothing.
    HostString (*build)();
};

class EmptyText : public HostStringTest, public ::testing::WithParamInterface<EmptyCase> {};

// Checks three things at once: nil comes back, the host is not called, and no remark is written
// even though the switch is on.
TEST_P(EmptyText, GivesNilWithoutAnyHostCall) {
    startAt(2021.0);
    setDebugEnabled(1);
    EXPECT_EQ(GetParam().build(), nullptr) << GetParam().description;
    EXPECT_EQ(host().calls(), Lines{});
    EXPECT_EQ(lines(), Lines{});
}

// The null text for CString2RB is given as ASCII, since UTF-16 and UTF-32 write a warning even for
// null; that is tested further down. The negative length must be refused as it stands, before any
// conversion to an unsigned count of code units could turn it into a huge one.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyText,
    ::testing::Values(
        EmptyCase{"null bytes with a length",
                  [] { return REALBuildUnicodeString(nullptr, 3, kREALTextEncodingUTF8); }},
        EmptyCase{"length 0",
                  [] { return REALBuildUnicodeString("abc", 0, kREALTextEncodingUTF8); }},
        EmptyCase{"a negative length",
                  [] { return REALBuildUnicodeString("abc", -1, kREALTextEncodingUTF32); }},
        EmptyCase{"an empty text", [] { return CString2RB("", kREALTextEncodingUTF8); }},
        EmptyCase{"an empty UTF-32 text",
                  [] { return REALBuildUnicodeString("", 0, kREALTextEncodingUTF32); }},
        EmptyCase{"a null text", [] { return CString2RB(nullptr, kREALTextEncodingASCII); }}),
    rowName<EmptyCase>);

// The host takes a 32-bit length, so 2147483647 is the largest that fits and the first value tried
// is one above it. The limit applies to bytes, also for UTF-32: 2147483648 bytes would be just
// 536870912 code units, yet they are refused.
TEST_P(HostStringWithSwitch, LengthAbove2147483647GivesNilWithTheRemarkWhenDebugOn) {
    const std::int64_t lengths[] = {2147483648LL, std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t length : lengths) {
        for (const EncodingCode encoding : {kREALTextEncodingUTF8, kREALTextEncodingUTF32}) {
            restartAt(2021.0, debug());
            // The buffer really holds 4 bytes. The call is sound because the length is refused
            // before any of the text is read.
            EXPECT_EQ(REALBuildUnicodeString("abc", length, encoding), nullptr);
            EXPECT_EQ(host().calls(), Lines{});
            EXPECT_EQ(newLines(),
                      debug() ? Lines{"ZQV Debug: Count too big for REALBuildUnicodeString."}
                              : Lines{})
                << "length " << length << ", encoding " << encoding;
        }
    }
}

// The remark prints the code as an unsigned decimal: 0x1234 gives 4660 and 0xFFFFFFFF gives
// 4294967295, where a signed print would give -1. An unknown code is no reason to refuse; it is
// handed to the host as it is.
TEST_P(HostStringWithSwitch, UnknownCodeIsRemarkedWithItsNumberAndBuiltUnchanged) {
    restartAt(2021.0, debug());
    const Outcome first = build("abc", 0x1234);
    const Outcome second = outcome(REALBuildUnicodeString("x", 1, 0xFFFFFFFF));
    EXPECT_EQ(first.encoding, 0x1234u);
    EXPECT_EQ(second.encoding, 0xFFFFFFFFu);
    EXPECT_EQ(first.calls, Lines{R"(REALBuildStringWithEncoding("abc", 3, 0x1234))"});
    EXPECT_EQ(newLines(),
              debug() ? (Lines{"ZQV Debug: Unknown encoding in REALBuildUnicodeString 4660",
                               "ZQV Debug: Unknown encoding in REALBuildUnicodeString 4294967295"})
                      : Lines{});
}

// Three calls but one expected line: plain ASCII gives no remark, and neither do high bytes in
// text declared as UTF-8. The remark repeats the bytes as passed, including the two that are not
// ASCII.
TEST_P(HostStringWithSwitch, NonAsciiTextGivenAsAsciiIsRemarkedOncePerCallWithTheWholeText) {
    restartAt(2021.0, debug());
    const Outcome accented = outcome(CString2RB("na\xEFve caf\xE9", kREALTextEncodingASCII));
    const Outcome plain = outcome(CString2RB("plain", kREALTextEncodingASCII));
    const Outcome utf8 = outcome(CString2RB("caf\xC3\xA9", kREALTextEncodingUTF8));
    EXPECT_EQ(accented.bytes, "na\xEFve caf\xE9");
    EXPECT_EQ(accented.encoding, kREALTextEncodingASCII) << "the text is built all the same";
    EXPECT_FALSE(plain.isNil);
    EXPECT_FALSE(utf8.isNil);
    EXPECT_EQ(newLines(),
              debug() ? Lines{"ZQV Debug: Error: text is not ascii na\xEFve caf\xE9"} : Lines{});
}

struct WarningCase {
    const char* description;
    EncodingCode encoding;
    const char* text;
    const char* line;
    // Whether a string comes back despite the warning: false for a null text, true for a text with
    // content.
    bool built;
};

class CString2RBWarning : public HostStringTest,
                          public ::testing::WithParamInterface<std::tuple<WarningCase, Debug>> {};

// With the switch off the same result is expected, just without the line, so the switch must
// affect the log and not the outcome. The row's built flag is checked twice: by the result and by
// whether the host was called at all.
TEST_P(CString2RBWarning, WarnsWithDebugOnAndGoesOn) {
    const auto& [row, debug] = GetParam();
    restartAt(2021.0, isOn(debug));
    const Outcome seen = outcome(CString2RB(row.text, row.encoding));
    EXPECT_EQ(!seen.isNil, row.built) << row.description;
    EXPECT_EQ(seen.calls.empty(), !row.built) << row.description;
    EXPECT_EQ(newLines(), isOn(debug) ? Lines{row.line} : Lines{}) << row.description;
}

// CString2RB gets no length, so the text ends at the first zero byte. The rows that are built
// therefore use bytes without zeros: "ab" makes one whole UTF-16 code unit and "abcd" one whole
// UTF-32 code unit.
const WarningCase kWarningCases[] = {
    WarningCase{"a null text in UTF-16 gives nil and the warning", kREALTextEncodingUTF16, nullptr,
                "ZQV Debug: Error: kREALTextEncodingUTF16 not useful for CString2RB!", false},
    WarningCase{"a null text in UTF-32 gives nil and the warning", kREALTextEncodingUTF32, nullptr,
                "ZQV Debug: Error: kREALTextEncodingUTF32 not useful for CString2RB!", false},
    WarningCase{"a text in UTF-16 is still built", kREALTextEncodingUTF16, "ab",
                "ZQV Debug: Error: kREALTextEncodingUTF16 not useful for CString2RB!", true},
    WarningCase{"a text in UTF-32 is still built", kREALTextEncodingUTF32, "abcd",
                "ZQV Debug: Error: kREALTextEncodingUTF32 not useful for CString2RB!", true},
};

// Each of the 4 rows is combined with both switch positions, which makes 8 tests.
INSTANTIATE_TEST_SUITE_P(Table, CString2RBWarning,
                         ::testing::Combine(::testing::ValuesIn(kWarningCases),
                                            ::testing::ValuesIn(kDebugOffAndOn)),
                         rowAndDebugName<WarningCase>);

// The transcoder, unit by unit.
struct TranscodeCase {
    const char* description;
    std::vector<std::uint32_t> input;
    std::vector<std::uint16_t> output;
};

class Transcoder : public ::testing::TestWithParam<TranscodeCase> {};

// Fills the output with a marker value first, so that the test can tell what the transcoder wrote
// from what it left alone. The worked example has 4 inputs and thus 9 output slots: 4 units, the
// terminator at index 4, and the marker still in 5 to 8.
TEST_P(Transcoder, WritesTheUnitsAndATerminator) {
    const TranscodeCase& row = GetParam();
    // Must be a value that occurs in no expected output, or an overwritten slot could pass for an
    // untouched one.
    constexpr std::uint16_t kUntouched = 0xAAAA;
    // Room for the worst case, in which each input unit becomes a surrogate pair, plus the
    // terminator. A caller of the transcoder has to provide the same, since it is given no output
    // size.
    std::vector<std::uint16_t> out(2 * row.input.size() + 1, kUntouched);
    const std::uint64_t written =
        convertUTF32ToUTF16(row.input.data(), row.input.size(), out.data());
    // Stops the test on a wrong count, because the lines below index the buffer by the expected
    // size. The returned count leaves the terminator out.
    ASSERT_EQ(written, row.output.size()) << row.description;
    EXPECT_EQ(std::vector<std::uint16_t>(out.begin(), out.begin() + row.output.size()), row.output)
        << row.description;
    EXPECT_EQ(out[row.output.size()], 0) << row.description << ": terminator";
    // Code that writes in blocks could spill past the terminator and still return the right count.
    // When the input is all supplementary values the buffer is full and this loop has nothing to
    // check.
    for (std::size_t i = row.output.size() + 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i], kUntouched) << row.description << ": nothing written after it";
    }
}

std::vector<std::uint32_t> repeated(std::uint32_t unit, std::size_t count) {
    return std::vector<std::uint32_t>(count, unit);
}

std::vector<std::uint16_t> units16(std::uint16_t unit, std::size_t count) {
    return std::vector<std::uint16_t>(count, unit);
}

// Builds the expected output for a run of one supplementary value; a count of 2 gives high, low,
// high, low.
std::vector<std::uint16_t> repeatedPair(std::uint16_t high, std::uint16_t low, std::size_t count) {
    std::vector<std::uint16_t> pairs;
    for (std::size_t i = 0; i < count; ++i) {
        pairs.push_back(high);
        pairs.push_back(low);
    }
    return pairs;
}

// Strings runs together in the order given. T has to be named at the call because it cannot be
// deduced from nested braces. A part such as {0x10000} becomes a vector with that one element, not
// one of that size.
template <typename T> std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Pairs are worked out from the value less 0x10000: for 0x1F600 that is 0xF600, whose upper bits
// 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00. The long rows place special units
// around multiples of 32, where code that works in blocks would go wrong: 31 letters put the
// surrogate or the supplementary value at the 32nd place, and 40 + 1 + 23 = 64 units make the run
// of 0x4E2D begin on such a boundary.
INSTANTIATE_TEST_SUITE_P(
    Table, Transcoder,
    ::testing::Values(
        TranscodeCase{"the worked example",
                      {0x41, 0xD800, 0x10000, 0x110000},
                      {0x0041, 0xD800, 0xDC00, 0xFFFD}},
        TranscodeCase{"no input writes the terminator alone", {}, {}},
        TranscodeCase{"the basic plane around the surrogates is kept",
                      {0x0000, 0x7F, 0xE9, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF},
                      {0x0000, 0x7F, 0xE9, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF}},
        TranscodeCase{"every surrogate value is dropped", {0xD800, 0xDBFF, 0xDC00, 0xDFFF}, {}},
        TranscodeCase{"supplementary values become surrogate pairs",
                      {0x10000, 0x1F600, 0x10FFFF},
                      {0xD800, 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}},
        TranscodeCase{"values above 0x10FFFF become 0xFFFD",
                      {0x110000, 0x7FFFFFFF, 0xFFFFFFFF},
                      {0xFFFD, 0xFFFD, 0xFFFD}},
        TranscodeCase{"long runs of every kind keep their order",
                      joined<std::uint32_t>({repeated('A', 40),
                                             {0x10000},
                                             repeated('B', 23),
                                             repeated(0x4E2D, 32),
                                             {0xD800},
                                             {0x110000},
                                             {'C'}}),
                      joined<std::uint16_t>({units16('A', 40),
                                             {0xD800, 0xDC00},
                                             units16('B', 23),
                                             units16(0x4E2D, 32),
                                             {0xFFFD},
                                             {'C'}})},
        TranscodeCase{"a surrogate closing a run of 32 is still dropped",
                      joined<std::uint32_t>({repeated('A', 31), {0xDFFF}, repeated('x', 32)}),
                      joined<std::uint16_t>({units16('A', 31), units16('x', 32)})},
        TranscodeCase{"a value above the basic plane closing a run of 32 is still paired",
                      joined<std::uint32_t>({repeated('A', 31), {0x10400}}),
                      joined<std::uint16_t>({units16('A', 31), {0xD801, 0xDC00}})},
        TranscodeCase{"long runs of the upper basic plane are kept",
                      joined<std::uint32_t>({repeated(0xFFFF, 32), repeated(0xE000, 33)}),
                      joined<std::uint16_t>({units16(0xFFFF, 32), units16(0xE000, 33)})},
        TranscodeCase{"input made only of supplementary values fills the whole buffer",
                      repeated(0x1F600, 37), repeatedPair(0xD83D, 0xDE00, 37)}),
    rowName<TranscodeCase>);

// UTF-32 on a host before 2013.0: a local buffer below 200 code units, a heap
// block from 200 on.
struct BufferCase {
    const char* description;
    std::size_t codeUnits;
    std::uint32_t unit;
    // UTF-8 form of a single unit; the test repeats it once per code unit to get the expected
    // text.
    std::string utf8;
    // Requests to the platform heap expected for the build: 0 with the local buffer, 1 above it,
    // however long the text.
    std::size_t heapBlocks;
};

class UTF32Buffer : public HostStringTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(UTF32Buffer, TakesAHeapBlockFrom200CodeUnitsOn) {
    const BufferCase& row = GetParam();
    // Below 2013.0, so that UTF-32 goes through the transcoder and needs a buffer at all.
    startAt(2012.5);
    const std::string input = utf32(repeated(row.unit, row.codeUnits));
    // Both counters run on across tests, so starting values are kept and differences compared.
    // Requests show whether a block was taken; blocks in use show whether it was given back.
    const std::size_t requests = platformHeapRequests();
    const std::size_t inUse = platformHeapBlocksInUse();
    std::string expected;
    for (std::size_t i = 0; i < row.codeUnits; ++i) {
        expected += row.utf8;
    }
    const Outcome seen = build(input, kREALTextEncodingUTF32);
    EXPECT_EQ(seen.bytes, expected) << row.description;
    EXPECT_EQ(platformHeapRequests() - requests, row.heapBlocks) << row.description;
    EXPECT_EQ(platformHeapBlocksInUse(), inUse) << row.description << ": the block is freed";
}

// The limit counts input units, not output units. 199 supplementary values become 398 UTF-16
// units, 399 with the terminator, and must still fit the local buffer; 200 of them need 401 in the
// heap block. Changing the limit or the buffer size alone would break one of these rows.
INSTANTIATE_TEST_SUITE_P(
    Table, UTF32Buffer,
    ::testing::Values(BufferCase{"199 code units use the local buffer", 199, 'x', "x", 0},
                      BufferCase{"200 code units take a heap block", 200, 'x', "x", 1},
                      BufferCase{"199 supplementary values fill the local buffer", 199, 0x1F600,
                                 "\xF0\x9F\x98\x80", 0},
                      BufferCase{"200 supplementary values fill the heap block", 200, 0x1F600,
                                 "\xF0\x9F\x98\x80", 1},
                      BufferCase{"a long text takes one block", 5000, 0x4E2D, "\xE4\xB8\xAD", 1}),
    rowName<BufferCase>);

TEST_F(HostStringTest, UTF32AtAnOddAddressIsReadUnitByUnit) {
    startAt(2012.5);
    // One length on each side of 200, so that both the local buffer and the heap block are filled
    // from a shifted source.
    for (const std::size_t codeUnits : {3, 300}) {
        const std::string text =
            utf32(joined<std::uint32_t>({repeated(0xE9, codeUnits - 1), {0x1F600}}));
        // One extra byte in front moves the UTF-32 text off its 4-byte alignment. Reading it
        // through an aligned pointer would be undefined, so the units have to be copied out
        // bytewise.
        const std::string shifted = "-" + text;
        const Outcome seen = outcome(REALBuildUnicodeString(
            shifted.data() + 1, static_cast<std::int64_t>(text.size()), kREALTextEncodingUTF32));
        std::string expected;
        for (std::size_t i = 0; i + 1 < codeUnits; ++i) {
            expected += "\xC3\xA9";
        }
        // The last unit differs from the others, so the comparison also shows that the end of the
        // text is read at the right offset.
        EXPECT_EQ(seen.bytes, expected + "\xF0\x9F\x98\x80") << codeUnits << " code units";
    }
}

// 200 code units would take a heap block before 2013.0. From there on the bytes go to the host as
// they are and no buffer is needed.
TEST_F(HostStringTest, UTF32From2013OnTakesNoHeapBlock) {
    startAt(2013.0);
    const std::size_t requests = platformHeapRequests();
    const Outcome seen = build(utf32(repeated('x', 200)), kREALTextEncodingUTF32);
    EXPECT_EQ(seen.bytes, std::string(200, 'x'));
    EXPECT_EQ(platformHeapRequests(), requests);
}

TEST_P(HostStringWithSwitch, RefusedHeapBlockGivesNilAfterTheRemarkWhenDebugOn) {
    restartAt(2012.5, debug());
    // Refusal is lifted straight after the build, before any check, so that it cannot affect later
    // allocations or tests.
    setPlatformHeapRefusal(true);
    const Outcome seen = build(utf32(repeated('x', 200)), kREALTextEncodingUTF32);
    setPlatformHeapRefusal(false);
    EXPECT_TRUE(seen.isNil);
    // The block is requested before the host is involved, so a refusal leaves no call and no
    // string to release.
    EXPECT_EQ(seen.calls, Lines{});
    EXPECT_EQ(newLines(), debug()
                              ? Lines{"ZQV Debug: Out of memory in REALBuildUnicodeStringUTF32."}
                              : Lines{});
}

TEST_F(HostStringTest, HeapBlockIsFreedWhenTheBuildUnwinds) {
    startAt(2012.5);
    // Makes the hook throw on its first run alone, so that later calls of the same entry, such as
    // one for the error message, go through. The flag is shared because the stored function may be
    // copied and each copy must see the same state.
    auto thrown = std::make_shared<bool>(false);
    host().config().beforeCall["REALBuildStringWithEncoding"] = [thrown] {
        if (!*thrown) {
            *thrown = true;
            throw std::runtime_error("host failed");
        }
    };
    const std::size_t requests = platformHeapRequests();
    const std::size_t inUse = platformHeapBlocksInUse();
    const Outcome seen = build(utf32(repeated('x', 300)), kREALTextEncodingUTF32);
    EXPECT_TRUE(seen.isNil);
    EXPECT_EQ(platformHeapRequests() - requests, 1u);
    // 300 code units put the block on the heap, and the exception leaves the build while it is
    // held. An unchanged count proves that unwinding frees it.
    EXPECT_EQ(platformHeapBlocksInUse(), inUse);
    ASSERT_EQ(host().raised().size(), 1u) << "the guard raises what the build threw";
    EXPECT_EQ(host().raised()[0].message, "C++ Exception: host failed");
}

// The three versions take the three ways to an intermediate string: plain build with tagging,
// one-call UTF-16 build, and the direct UTF-32 build. Each holds string#1 when the conversion
// throws.
TEST_F(HostStringTest, IntermediateStringIsReleasedWhenTheConversionThrows) {
    for (const double version : {2011.5, 2012.0, 2013.0}) {
        restartAt(version, false);
        host().config().beforeCall["REALConvertString"] = [] { throw std::out_of_range("x"); };
        // From 2013.0 on UTF-32 is used to reach the direct path; the earlier versions use UTF-16,
        // which has the same intermediate string without the transcoder.
        const EncodingCode encoding =
            version >= 2013.0 ? kREALTextEncodingUTF32 : kREALTextEncodingUTF16;
        const Outcome seen = build(version >= 2013.0 ? kLatinUTF32 : kLatinUTF16, encoding);
        EXPECT_TRUE(seen.isNil) << "version " << version;
        EXPECT_EQ(host().callsNamed("REALUnlockString").size(), 2u)
            << "version " << version << ": the intermediate and the message";
        EXPECT_EQ(host().unreleased(), Lines{}) << "version " << version;
    }
}

// Before 2012.0 the string exists before it has its encoding. If the tagging throws, no caller has
// the handle yet, so the build itself has to release it while unwinding.
TEST_F(HostStringTest, PlainBuildIsReleasedWhenTaggingThrowsOnAnOldHost) {
    startAt(2011.5);
    host().config().beforeCall["REALSetStringEncoding"] = [] { throw std::runtime_error("tag"); };
    const Outcome seen = build("abc", kREALTextEncodingUTF8);
    EXPECT_TRUE(seen.isNil);
    EXPECT_EQ(host().unreleased(), Lines{}) << "the untagged string is released";
    ASSERT_EQ(host().raised().size(), 1u) << "the guard raises what the tagging threw";
    EXPECT_EQ(host().raised()[0].className, "RuntimeException");
}

// The release of the intermediate string comes after the conversion, so at the throw two strings
// exist. string#1 stays behind because its release failed; the converted string must still be
// released, although the caller gets nil.
TEST_F(HostStringTest, ReleaseThatThrowsReachesTheGuard) {
    for (const double version : {2011.5, 2012.0}) {
        restartAt(version, false);
        auto thrown = std::make_shared<bool>(false);
        // Throws for the first release, which is the intermediate string's. Later releases must
        // work, or the converted string would be reported as left over too.
        host().config().beforeCall["REALUnlockString"] = [thrown] {
            if (!*thrown) {
                *thrown = true;
                throw std::runtime_error("release failed");
            }
        };
        const Outcome seen = build(kLatinUTF16, kREALTextEncodingUTF16);
        EXPECT_TRUE(seen.isNil) << "version " << version;
        ASSERT_EQ(host().raised().size(), 1u) << "version " << version;
        EXPECT_EQ(host().raised()[0].message, "C++ Exception: release failed")
            << "version " << version;
        EXPECT_EQ(host().unreleased(),
                  Lines{"string#1 \"A\\x00\\xE9\\x00\" holds 1 unreleased reference(s)"})
            << "version " << version << ": only the string whose release failed";
        // Drops the reference that is left over on purpose; otherwise restartAt() in the next
        // round would report it as a leak.
        host().reset();
    }
}

// Host functions that allocate nothing, so that a test sees the plug-in's own
// allocations alone.
namespace quiet {

// Two distinct addresses that serve as string handles: the first for the built string, the second
// for the converted one. These functions do not look behind them, so no string needs to be
// allocated.
char handles[2];
std::int32_t builtLength = -1;
EncodingCode builtEncoding = 0;

// Between the two limits: UTF-32 is transcoded, and the result is built with its encoding in one
// call.
double version() {
    return 2012.5;
}

// Stores the arguments in globals rather than in a call list, which would allocate and spoil the
// count. The test reads them after counting.
HostString buildWithEncoding(const char*, std::int32_t length, EncodingCode encoding) {
    builtLength = length;
    builtEncoding = encoding;
    return reinterpret_cast<HostString>(&handles[0]);
}

// Returning the other handle lets the test see that the caller receives the converted string and
// not the intermediate one.
HostString convert(HostString, EncodingCode) {
    return reinterpret_cast<HostString>(&handles[1]);
}

void unlock(HostString) {}

// Offers these four entries and null for the rest, so the build under test has to manage with
// them.
void* resolve(const char* name) {
    if (std::strcmp(name, "REALGetRBVersion") == 0) {
        return reinterpret_cast<void*>(&version);
    }
    if (std::strcmp(name, "REALBuildStringWithEncoding") == 0) {
        return reinterpret_cast<void*>(&buildWithEncoding);
    }
    if (std::strcmp(name, "REALConvertString") == 0) {
        return reinterpret_cast<void*>(&convert);
    }
    if (std::strcmp(name, "REALUnlockString") == 0) {
        return reinterpret_cast<void*>(&unlock);
    }
    return nullptr;
}

} // namespace quiet

struct ShortUTF32Case {
    std::size_t codeUnits;
    std::size_t heapBlocks;
};

// Text for failure messages. It allocates, so it must not run between the two readings of the
// counter.
std::string describe(const ShortUTF32Case& row) {
    return std::to_string(row.codeUnits) + " code units take " + std::to_string(row.heapBlocks) +
           " heap blocks and nothing from new";
}

class ShortUTF32 : public PluginTest, public ::testing::WithParamInterface<ShortUTF32Case> {};

// Counts two kinds of allocation separately: operator new, which must stay unused at each length,
// and the platform heap, which may give one block from 200 code units on.
TEST_P(ShortUTF32, OnAnOldHostAllocatesNothing) {
    const ShortUTF32Case& row = GetParam();
    // Called directly with the resolver above, so that the plug-in is bound to the quiet functions
    // instead of those of host(), whose recording would allocate.
    REALPluginMain(&quiet::resolve);
    const std::size_t probe = operatorNewCalls();
    host().makeString("probe");
    // Shows first that the counter works. With a counter that does not move, the expectation of
    // zero further down would hold without proving anything.
    ASSERT_GT(operatorNewCalls(), probe) << "the counter sees allocations";
    // Built before the counters are read, since this string and its vector come from operator new
    // themselves.
    const std::string input = utf32(repeated(0x1F600, row.codeUnits));
    const std::size_t newCalls = operatorNewCalls();
    const std::size_t requests = platformHeapRequests();
    const HostString built = REALBuildUnicodeString(
        input.data(), static_cast<std::int64_t>(input.size()), kREALTextEncodingUTF32);
    // Read right after the build, before any check or message can allocate.
    const std::size_t madeByNew = operatorNewCalls() - newCalls;
    EXPECT_EQ(built, reinterpret_cast<HostString>(&quiet::handles[1]));
    EXPECT_EQ(madeByNew, 0u) << describe(row);
    EXPECT_EQ(platformHeapRequests() - requests, row.heapBlocks) << describe(row);
    // Each input value becomes a surrogate pair of 4 bytes, so 199 values give 796. The length is
    // in bytes and leaves out the terminator.
    EXPECT_EQ(quiet::builtLength, static_cast<std::int32_t>(4 * row.codeUnits));
    EXPECT_EQ(quiet::builtEncoding, kREALTextEncodingUTF16);
}

INSTANTIATE_TEST_SUITE_P(Table, ShortUTF32,
                         ::testing::Values(ShortUTF32Case{1, 0}, ShortUTF32Case{199, 0},
                                           ShortUTF32Case{200, 1}),
                         rowName<ShortUTF32Case>);

} // namespace
} // namespace zqvtest
