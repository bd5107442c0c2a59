// The call watcher tells what a call did to the host as data: each reference
// taken and released by kind and id, each misuse by kind and the hook it
// happened in, each look-up (passed on to the hook that was set).
#include "tests/unit/host_calls.h"
#include "tools/zqvhost/report/call_report.h"
#include "tools/zqvhost/run/call_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host_calls::buildString;
using host_calls::unlockString;
using zqvhost::host;
using zqvhost::Misuse;
using zqvhost::ReferenceKind;
using zqvhost::SubstituteHost;

TEST(ZqvhostCallWatch, TellsEachReferenceTakenAndReleasedByKindAndId) {
    host().reset();
    HostString kept = buildString("kept");
    HostString dropped = buildString("dropped");
    // The watch starts after two strings are already built, so "kept" and "dropped" enter the
    // record with a before count of 1, while "made", built later, starts from 0.
    zqvhost::CallWatch watch;
    unlockString(dropped);
    HostString made = buildString("made");
    // finish() fixes the after counts, so it has to come before the unlocks at the end of the
    // test; otherwise "kept" and "made" would read 0.
    const zqvhost::CallRecord record = watch.finish();

    ASSERT_EQ(record.references.size(), 3u);
    EXPECT_EQ(
        record.references[0],
        (zqvhost::ReferenceCount{ReferenceKind::String, record.references[0].id, "kept", 1, 1, {}}))
        << "held before and after: no change, but held";
    EXPECT_EQ(record.references[1].what, "dropped");
    EXPECT_EQ(record.references[1].before, 1);
    EXPECT_EQ(record.references[1].after, 0) << "released during the call";
    EXPECT_EQ(record.references[2].what, "made");
    const std::vector<zqvhost::ReferenceCount> left = record.leftUnreleased();
    // leftUnreleased() goes by the change, not by the count: "kept" is 1 to 1 and "dropped" 1 to
    // 0, so just "made", 0 to 1, is listed. held() goes by the after count alone, which gives
    // "kept" and "made".
    ASSERT_EQ(left.size(), 1u) << "only what the call took and kept";
    EXPECT_EQ(left[0].what, "made");
    EXPECT_EQ(record.held().size(), 2u);
    EXPECT_EQ(zqvhost::referenceLine(left[0]),
              "string#" + std::to_string(left[0].id) + " \"made\" holds 1 unreleased reference(s)");
    unlockString(kept);
    unlockString(made);
}

// A Text value's references count as a string's do; a string-data record
// not given back is left unreleased, and one given back no longer is.
TEST(ZqvhostCallWatch, TellsTextReferencesAndRecordsNotGivenBack) {
    host().reset();
    // The string and the first data record are taken before the watch, so neither ends up in the
    // unreleased list: the string stays at 1, and the data record is disposed of while the watch
    // runs.
    HostString string = buildString("bytes");
    HostStringDataRecord given{};
    ASSERT_EQ(entry<entry_point::PluginGetStringData>(&SubstituteHost::resolve)(
                  string, kREALTextEncodingUTF8, &given),
              1);
    zqvhost::CallWatch watch;
    HostText text = entry<entry_point::PluginBuildText>(&SubstituteHost::resolve)("t", 1, "UTF-8");
    HostStringDataRecord kept{};
    ASSERT_EQ(entry<entry_point::PluginGetStringData>(&SubstituteHost::resolve)(
                  string, kREALTextEncodingUTF8, &kept),
              1);
    callEntry<entry_point::PluginDisposeStringData>(&SubstituteHost::resolve, &given);
    const zqvhost::CallRecord record = watch.finish();
    const std::vector<zqvhost::ReferenceCount> left = record.leftUnreleased();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].kind, ReferenceKind::Text);
    EXPECT_EQ(zqvhost::referenceLine(left[0]),
              "text#" + std::to_string(left[0].id) + " \"t\" holds 1 unreleased reference(s)");
    EXPECT_EQ(left[1].kind, ReferenceKind::Record);
    EXPECT_EQ(zqvhost::referenceLine(left[1]),
              "string data of 5 byte(s) from PluginGetStringData not disposed of");
    // The Text, the second data record and the string are still held here. All three have to go
    // back, since heldReferences() tells the state now, not that of the finished record.
    callEntry<entry_point::PluginUnlockText>(&SubstituteHost::resolve, text);
    callEntry<entry_point::PluginDisposeStringData>(&SubstituteHost::resolve, &kept);
    unlockString(string);
    EXPECT_TRUE(zqvhost::heldReferences().empty());
}

TEST(ZqvhostCallWatch, NamesTheHookOfEachMisuseAndOfEachReferenceMade) {
    host().reset();
    zqvhost::CallWatch watch;
    HostString text = buildString("text");
    // A mark names the stretch that ends with it, not the one that begins. The string built before
    // this line is therefore made in Connect, both unlocks fall to closeDatabase, and what comes
    // after the last mark has an empty hook name.
    watch.markHook("Connect");
    unlockString(text);
    unlockString(text);
    watch.markHook("closeDatabase");
    buildString("left");
    const zqvhost::CallRecord record = watch.finish();

    ASSERT_EQ(record.misuse.size(), 1u);
    EXPECT_EQ(record.misuse[0].kind, Misuse::ReleasedTwice);
    EXPECT_EQ(record.misuse[0].in, "closeDatabase");
    EXPECT_EQ(zqvhost::misuseLine(record.misuse[0]), "in closeDatabase: " + record.misuse[0].text);
    ASSERT_EQ(record.leftUnreleased().size(), 1u);
    EXPECT_EQ(record.leftUnreleased()[0].madeIn, "") << "made after the last mark";
    // This string went from 0 to 1 and back to 0 within the watch, and is still listed with its
    // hook: references holds more than what was left over.
    EXPECT_EQ(record.references[0].madeIn, "Connect");
    EXPECT_EQ(record.misuseOf(Misuse::UnknownHandle).size(), 0u);
}

TEST(ZqvhostCallWatch, CountsEveryLookUpAndPassesItOn) {
    host().reset();
    std::vector<std::string> passedOn;
    host().config().onLookup = [&](const std::string& name) { passedOn.push_back(name); };
    zqvhost::CallRecord record;
    {
        zqvhost::CallWatch watch;
        SubstituteHost::resolve("REALBuildString");
        SubstituteHost::resolve("NoSuchEntryPoint");
        SubstituteHost::resolve("REALBuildString");
        record = watch.finish();
    }
    EXPECT_EQ(record.asked,
              (std::vector<std::string>{"REALBuildString", "NoSuchEntryPoint", "REALBuildString"}));
    EXPECT_EQ(record.lookups().at("REALBuildString"), 2);
    // lookedUp() gives each name once and in sorted order, so NoSuchEntryPoint comes first,
    // although asked has it between the two look-ups of REALBuildString.
    EXPECT_EQ(record.lookedUp(), (std::vector<std::string>{"NoSuchEntryPoint", "REALBuildString"}));
    EXPECT_EQ(passedOn, record.asked);
    SubstituteHost::resolve("REALGetRBVersion");
    EXPECT_EQ(passedOn.size(), 4u) << "the hook set before is set again";
    // The hook captures passedOn by reference and the host outlives this test, so the hook must be
    // cleared before the vector is destroyed.
    host().config().onLookup = nullptr;
}

TEST(ZqvhostCallWatch, ARecordCrossesTheChannelWhole) {
    zqvhost::CallRecord record;
    record.asked = {"REALBuildString"};
    record.called = {"REALBuildString"};
    // A lone E9 byte before the closing quote is not valid UTF-8, which JSON text would require.
    // The trip through CBOR has to bring it back unchanged.
    record.references = {{ReferenceKind::Object, 3, "Caf\xE9", 0, 2, "SelectSQL"}};
    record.misuse = {{Misuse::UsedAfterRelease, "StringGetCString of string#1", "Connect"}};
    // The missing message must stay apart from an empty one; raisedLine() shows it as "nil
    // message" after the trip.
    record.raised = {{"RuntimeException", std::nullopt, 7}};
    record.unknownTypes = {"NoSuchClass"};
    const zqvhost::CallRecord back = zqvhost::callRecordFromJson(
        nlohmann::json::from_cbor(nlohmann::json::to_cbor(zqvhost::toJson(record))));
    EXPECT_EQ(back.asked, record.asked);
    EXPECT_EQ(back.called, record.called);
    EXPECT_EQ(back.references, record.references);
    EXPECT_EQ(back.misuse, record.misuse);
    ASSERT_EQ(back.raised.size(), 1u);
    EXPECT_EQ(zqvhost::raisedLine(back.raised[0]),
              "raised RuntimeException with nil message, ErrorNumber 7");
    EXPECT_EQ(back.unknownTypes, record.unknownTypes);
}

} // namespace
