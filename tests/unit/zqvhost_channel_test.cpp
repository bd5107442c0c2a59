// What a child writes on its channel comes back to the parent as it was
// written: a message of any size, texts that are not UTF-8, the record
// snapshots start-up hands back with their addresses; and only the child's
// messages, whatever else the channel carries.
#include "tools/zqvhost/run/child_process.h"
#include "tools/zqvhost/run/snapshot_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#endif

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

// A channel on a temporary file, read back whole.
struct FileChannel {
    std::FILE* file = std::tmpfile();
    ~FileChannel() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    // The channel is borrowed from the stream, which still owns it: it is valid as long as this
    // object lives and must not be closed by its user.
    zqvhost::Channel channel() const {
#ifdef _WIN32
        return static_cast<zqvhost::Channel>(_get_osfhandle(_fileno(file)));
#else
        return fileno(file);
#endif
    }
    std::string bytes() const {
        // The descriptor given to the writer shares its position with this stream, so after a
        // write it stands at the end; without going back to 0 nothing would be read.
        std::fseek(file, 0, SEEK_SET);
        std::string out;
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            out.append(buffer, count);
        }
        return out;
    }
};

// Gives the messages a reader for this pid accepts. The reader must keep an unfinished line from
// one feed to the next: 2500 bytes arrive as 1000, 1000 and 500. finish() is not called, so a tail
// without its newline adds no stray mark.
std::vector<nlohmann::json> readBack(const std::string& bytes, long long pid) {
    std::vector<nlohmann::json> messages;
    zqvhost::MessageReader reader(pid);
    // In pieces, as a pipe hands them over.
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
        const std::string piece = bytes.substr(at, 1000);
        reader.feed(piece.data(), piece.size(),
                    [&](const nlohmann::json& message) { messages.push_back(message); });
    }
    return messages;
}

TEST(ZqvhostChannel, MessagesComeBackWholeWithTheirBytes) {
    FileChannel out;
    ASSERT_NE(out.file, nullptr);
    zqvhost::ContainedWriter writer(out.channel(), 0);
    const std::string notUtf8 = "caf\xE9 \xFF\x01";
    // Frames carry their content as two hex digits a byte, so this text alone takes 40000
    // characters and reaches the reader in more than 40 pieces. It must still count as one message
    // of the three.
    const std::string large(20000, 'x');
    writer.begin(0);
    writer.lookup(notUtf8);
    writer.result(0, {{"text", large}});
    const std::vector<nlohmann::json> messages = readBack(out.bytes(), zqvhost::currentProcessId());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], nlohmann::json({{"begin", 0}}));
    EXPECT_EQ(messages[1]["lookup"].get<std::string>(), notUtf8) << "bytes unchanged";
    EXPECT_EQ(messages[2]["result"]["text"].get<std::string>(), large) << "across frames";
}

TEST(ZqvhostChannel, OnlyTheChildIsHeard) {
    FileChannel out;
    ASSERT_NE(out.file, nullptr);
    zqvhost::ContainedWriter writer(out.channel(), 0);
    writer.result(0, {{"from", "us"}});
    const std::string ours = out.bytes();
    // Another of zqvhost's processes (a copy the plug-in forked) is dropped
    // without a word.
    EXPECT_TRUE(readBack(ours, zqvhost::currentProcessId() + 1).empty());
    // The same bytes with the right pid give their message, so the pid alone made the reader drop
    // them above.
    const std::vector<nlohmann::json> back = readBack(ours, zqvhost::currentProcessId());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["result"]["from"], "us");
}

// Bytes that make no whole, valid frame are the plug-in's: each comes out as
// a stray mark, and the child's own messages around them come out unchanged,
// also when the bytes end with no newline right before a frame.
struct StrayRow {
    const char* name;
    // The plug-in's bytes, from the child's own frame as written.
    std::string (*bytes)(const std::string& frame);
};

class StrayBytes : public testing::TestWithParam<StrayRow> {};

TEST_P(StrayBytes, AreMarkedAndChangeNothing) {
    FileChannel out;
    ASSERT_NE(out.file, nullptr);
    zqvhost::ContainedWriter writer(out.channel(), 0);
    writer.result(0, {{"from", "us"}});
    const std::string frame = out.bytes();
    // Three good frames with the bad bytes between them twice: first closed by a newline, then
    // running straight into the next frame, so the reader has to find a frame that does not start
    // its line.
    const std::string bytes =
        frame + GetParam().bytes(frame) + "\n" + frame + GetParam().bytes(frame) + frame;
    std::vector<nlohmann::json> messages = readBack(bytes, zqvhost::currentProcessId());
    const std::size_t strays = static_cast<std::size_t>(
        std::count(messages.begin(), messages.end(), nlohmann::json{{"stray", true}}));
    // At least one, because the number of marks depends on the row: for AnEmptyLine the bad bytes
    // are empty, so the lone newline after the first frame is the one thing out of place.
    EXPECT_GE(strays, 1u) << "the plug-in's bytes went unnoticed";
    std::erase(messages, nlohmann::json{{"stray", true}});
    ASSERT_EQ(messages.size(), 3u) << "the child's own messages around them";
    for (const nlohmann::json& message : messages) {
        EXPECT_EQ(message["result"]["from"], "us");
    }
}

// Changes one character and drops the closing newline, which the test adds itself where it wants
// one. fromEnd counts that newline as 1, so 2 is the last checksum digit: "abc7" with its newline,
// 2 and '0' give "abc0". It must be from 1 to the frame's size.
std::string withByte(std::string frame, std::size_t fromEnd, char byte) {
    frame[frame.size() - fromEnd] = byte;
    return frame.substr(0, frame.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Channel, StrayBytes,
    testing::Values(
        StrayRow{"PlainText", [](const std::string&) { return std::string("GARBAGE"); }},
        StrayRow{"AFrameWithAWrongChecksum",
                 [](const std::string& frame) {
                     const char last = frame[frame.size() - 2];
                     return withByte(frame, 2, last == '0' ? '1' : '0');
                 }},
        StrayRow{"AFrameWithAChangedDigit",
                 [](const std::string& frame) {
                     // Counted from the end come the newline, eight checksum digits and a space,
                     // so 12 is the first hex digit of the last content byte. The new digit is
                     // valid hex and the length is unchanged, which leaves the checksum to tell.
                     const char digit = frame[frame.size() - 12];
                     return withByte(frame, 12, digit == '0' ? '1' : '0');
                 }},
        StrayRow{"AFrameWithAnotherToken",
                 [](const std::string& frame) {
                     std::string other = frame.substr(0, frame.size() - 1);
                     other[2] = other[2] == 'a' ? 'b' : 'a';
                     return other;
                 }},
        StrayRow{"AFrameCutShort",
                 [](const std::string& frame) { return frame.substr(0, frame.size() / 2); }},
        // A frame of twice the size a frame may have, valid in every other
        // way: a whole message, its digits and checksum right.
        StrayRow{"AFrameTwiceTheSizeLimit",
                 [](const std::string& frame) {
                     // The head is copied from a real frame up to and including " e ", so it is as
                     // this process writes it; the frame passed in must contain that mark.
                     const std::string head = frame.substr(0, frame.find(" e ") + 3);
                     // The text alone has kFrameBytes bytes, and each becomes two digits, so the
                     // digits come to more than twice the limit.
                     const std::vector<std::uint8_t> cbor = nlohmann::json::to_cbor(
                         {{"result", {{"from", std::string(zqvhost::kFrameBytes, 'x')}}}});
                     std::string digits;
                     for (const std::uint8_t byte : cbor) {
                         char pair[3];
                         std::snprintf(pair, sizeof pair, "%02x", byte);
                         digits += pair;
                     }
                     const std::string body = head + std::to_string(digits.size()) + " " + digits;
                     // This is 32-bit FNV-1a: exclusive-or first, then multiply, wrapping at 32
                     // bits. It runs over the head, the digit count and the digits, and must agree
                     // with the writer's sum, or the row would be refused for its checksum and no
                     // longer test the size.
                     std::uint32_t hash = 2166136261u;
                     for (const char c : body) {
                         hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
                     }
                     char sum[9];
                     std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(hash));
                     return body + " " + sum;
                 }},
        StrayRow{"AnEmptyLine", [](const std::string&) { return std::string(); }}),
    [](const testing::TestParamInfo<StrayRow>& row) { return std::string(row.param.name); });

TEST(ZqvhostChannel, BytesLeftAtTheChannelsEndAreStray) {
    zqvhost::MessageReader reader(zqvhost::currentProcessId());
    std::vector<nlohmann::json> messages;
    const auto keep = [&](const nlohmann::json& message) { messages.push_back(message); };
    // The 11 bytes have no newline, so the reader holds them back; finish() is what turns them
    // into a stray mark.
    reader.feed("half a line", 11, keep);
    EXPECT_TRUE(messages.empty());
    reader.finish(keep);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], nlohmann::json({{"stray", true}}));
}

TEST(ZqvhostChannel, StartUpSnapshotsComeBackAsTheHostReadThem) {
    zqvhost::HostSnapshot snapshot;
    zqvhost::ClassSnapshot record;
    record.name = "Caf\xE9ZQV";
    record.superclassName = "Parent";
    // Any distinct address will do, as it is compared and not followed.
    record.constructor = &snapshot;
    zqvhost::PropertySnapshot stored;
    stored.name = "Count";
    stored.getter = static_cast<void*>(StandardAccessor);
    record.members.properties.push_back(stored);
    record.members.recordFaults.push_back("Error: Caf\xE9ZQV.methods: not read");
    // push_back copies the record, so its properties and faults have to be filled in before this
    // line.
    snapshot.registered.classes.push_back(record);
    zqvhost::ControlSnapshot control;
    control.name = "PadZQV";
    // One slot in the middle is set, so comparing the whole array also shows that the position is
    // kept.
    control.behaviour[3] = &record;
    snapshot.registered.controls.push_back(control);
    snapshot.registered.topLevel.modules.push_back({});
    snapshot.registered.topLevel.modules[0].name = "GeometryZQV";
    snapshot.lookups["REALBuildString"] = 2;
    snapshot.registered.levels = {13};
    snapshot.unreleased = {{zqvhost::ReferenceKind::String, 1, "kept\xE9", 0, 1, {}}};
    // An engine record of patterned bytes, every digit of both places among them.
    REALdbEngineDefinition engine;
    auto* pattern = reinterpret_cast<unsigned char*>(&engine);
    for (std::size_t i = 0; i < sizeof engine; ++i) {
        // The sum is cut to its low byte: F1, 2C, 67 and so on. As 0x3B is odd, no value repeats
        // within 256 bytes, so a byte that moved nearby would show. The slots hold no real code
        // and must not be called.
        pattern[i] = static_cast<unsigned char>(i * 0x3B + 0xF1);
    }
    snapshot.registered.database.engines.push_back(engine);

    const zqvhost::HostSnapshot back = zqvhost::hostSnapshotFromJson(
        nlohmann::json::from_cbor(nlohmann::json::to_cbor(zqvhost::toJson(snapshot))));
    ASSERT_EQ(back.registered.classes.size(), 1u);
    EXPECT_EQ(back.registered.classes[0].name, record.name);
    EXPECT_EQ(back.registered.classes[0].superclassName, record.superclassName);
    EXPECT_EQ(back.registered.classes[0].constructor, record.constructor)
        << "the address as a value";
    EXPECT_EQ(back.registered.classes[0].members.properties[0].getter,
              static_cast<void*>(StandardAccessor));
    EXPECT_EQ(back.registered.classes[0].members.recordFaults, record.members.recordFaults);
    ASSERT_EQ(back.registered.controls.size(), 1u);
    EXPECT_EQ(back.registered.controls[0].behaviour, control.behaviour);
    ASSERT_EQ(back.registered.topLevel.modules.size(), 1u);
    EXPECT_EQ(back.registered.topLevel.modules[0].name, "GeometryZQV");
    EXPECT_EQ(back.lookups, snapshot.lookups);
    EXPECT_EQ(back.registered.levels, snapshot.registered.levels);
    EXPECT_EQ(back.unreleased, snapshot.unreleased);
    ASSERT_EQ(back.registered.database.engines.size(), 1u);
    EXPECT_EQ(std::memcmp(&back.registered.database.engines[0], &engine, sizeof engine), 0)
        << "the engine record comes back byte for byte";
}

} // namespace
