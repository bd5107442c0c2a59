/*
 * Sets a property through its setter's code and reads it back twice through its getter's, giving a
 * note of what was seen. roundTrip first rules out properties that cannot be called with plain
 * words, then has tripValue pick a value, and passes setter and getter the same instance. The set
 * has to come first, and its passed values go out of scope before the first read.
 */
#include "tools/zqvhost/run/round_trip.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/call_shape.h"
#include "tools/zqvhost/run/explore_values.h"
#include "tools/zqvhost/run/hosted_instance.h"
#include "tools/zqvhost/run/raw_call.h"
#include "tools/zqvhost/run/result_adoption.h"
#include "tools/zqvhost/run/type_resolution.h"

#include <optional>
#include <vector>

namespace zqvhost {

namespace {

// The value of the type the host sets, as a value token: a multi-byte UTF-8
// string, 1, true, an instance of the library's class; empty for others.
std::string tripValue(const XojoType& type, const HostedMembers& hosted) {
    if (type.isArray) {
        return {};
    }
    const std::vector<std::string> table = valueTable(type, hosted);
    // The order of the tokens is the preference: a type whose table holds both "s2" and "1" gets
    // "s2".
    for (const char* token : {"s2", "1", "true", "new"}) {
        for (const std::string& each : table) {
            if (each == token) {
                return each;
            }
        }
    }
    return {};
}

} // namespace

std::string roundTrip(const HostedMembers& hosted, const MemberRef& setter) {
    if (setter.kind != MemberKind::Setter) {
        return {};
    }
    const MemberHolder& holder = hosted.holders[setter.holder];
    const MemberTables& tables = holder.members;
    const PropertySnapshot& property =
        (setter.shared ? tables.sharedProperties : tables.properties)[setter.index];
    if (!accessorHasCode(property.getter)) {
        return {};
    }
    // The copy keeps the holder, index and shared flag, so only the kind separates the two
    // accessors of one property.
    MemberRef getter = setter;
    getter.kind = MemberKind::Getter;
    const CallShape set = memberShape(hosted, setter);
    const CallShape get = memberShape(hosted, getter);
    std::optional<XojoType> type = parseTypeText(property.type);
    if (!set.problem.empty() || !get.problem.empty() || !get.result || !type) {
        return {};
    }
    // Called for its effect on the type: an enum becomes its integer type here, before a value is
    // chosen and made for it.
    valueProblem(*type, hosted);
    const std::string token = tripValue(*type, hosted);
    if (token.empty()) {
        return {};
    }
    const bool instance = onInstance(holder, setter);
    std::string note = "round trip: set to " + valueLiteral(token, *type) + ", read back ";
    DiagnosticCapture quiet;
    // Declared after the capture, so it is destroyed first and the instance's end still falls
    // within the capture.
    std::optional<HostedInstance> self;
    if (instance) {
        self.emplace(holder);
    }
    {
        PassedValues passed;
        std::vector<Word> words(set.words, 0);
        if (instance) {
            words[0] = reinterpret_cast<Word>(self->object());
        }
        // The value is the last word: the second of two for an instance setter, and the only one
        // for a shared setter of one word.
        words[set.words - 1] = passed.make(token, *type, hosted);
        callWithWords(set.function, words.data(), set.words);
    }
    // resultText hands each result to the host, so the second read shows what the getter still
    // gives after the first result was given away.
    for (int i = 0; i < 2; ++i) {
        std::vector<Word> words(get.words, 0);
        if (instance) {
            words[0] = reinterpret_cast<Word>(self->object());
        }
        const Word value = callWithWords(get.function, words.data(), get.words);
        note += (i == 0 ? "" : ", then ") + resultText(value, *get.result, get.resultUnknown);
    }
    return note;
}

} // namespace zqvhost
