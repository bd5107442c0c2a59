/*
 * Calls one member many times on a single instance and judges from the heap's growth whether it
 * leaks. leakPerCall notes each call's growth through pluginGrowth, drops the warm-up calls, adds
 * what ending the instance changed and answers with the median growth. The watch on the host's
 * heap has to be on from before the instance is made until after it has ended.
 */
#include "tools/zqvhost/run/repeated_calls.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/call_shape.h"
#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/heap_use.h"
#include "tools/zqvhost/run/hosted_instance.h"
#include "tools/zqvhost/run/raw_call.h"
#include "tools/zqvhost/run/result_adoption.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zqvhost {

namespace {

// The plug-in's growth of the heap while `work` runs: the whole growth but
// what the host's entry points grew it by.
template <typename Work> std::int64_t pluginGrowth(Work work) {
    // A heap going from 1000 to 1100 while the host's count goes from 40 to 100 gives 100 - 60 =
    // 40 for the plug-in.
    const std::int64_t hostBefore = hostHeapGrowth();
    const auto before = static_cast<std::int64_t>(heapInUse());
    work();
    const auto after = static_cast<std::int64_t>(heapInUse());
    return (after - before) - (hostHeapGrowth() - hostBefore);
}

} // namespace

std::uint64_t leakPerCall(const HostedMembers& hosted, const MemberRef& member, std::size_t times) {
    if (times <= kWarmUpCalls + 1 || !heapMeasured() || member.kind == MemberKind::Behaviour ||
        member.kind == MemberKind::Constructor || member.kind == MemberKind::Destructor) {
        return 0;
    }
    const MemberHolder& holder = hosted.holders[member.holder];
    const CallShape shape = memberShape(hosted, member);
    if (!shape.problem.empty() || !controlHostingProblem(holder).empty()) {
        return 0;
    }
    const bool instance = onInstance(holder, member);
    std::vector<std::int64_t> growth;
    std::int64_t kept = 0; // of the calls after the warm-up, with the instance's end
    watchHostHeap(true);
    {
        DiagnosticCapture quiet;
        std::optional<HostedInstance> self;
        if (instance) {
            self.emplace(holder);
        }
        for (std::size_t i = 0; i < times; ++i) {
            std::vector<Word> words(shape.words, 0);
            if (instance) {
                words[0] = reinterpret_cast<Word>(self->object());
            }
            Word value = 0;
            // The words are made before the measured stretch and the result is read after it, so
            // neither the vector nor the text counts as growth.
            growth.push_back(pluginGrowth(
                [&] { value = callWithWords(shape.function, words.data(), shape.words); }));
            if (shape.result) {
                resultText(value, *shape.result, shape.resultUnknown);
            }
        }
        // Ended here rather than by its destructor, so that what the end frees is measured, as a
        // negative growth.
        kept = pluginGrowth([&] {
            if (self) {
                self->end();
            }
        });
    }
    watchHostHeap(false);
    std::vector<std::int64_t> steady(growth.begin() + kWarmUpCalls, growth.end());
    for (const std::int64_t each : steady) {
        if (each <= 0) {
            return 0;
        }
        kept += each;
    }
    std::sort(steady.begin(), steady.end());
    // Ten counted calls of 32 bytes make 320. If the end frees 100, kept is 220, and 440 against
    // 320 reports 32; if it frees all 320, kept is 0 and so is the answer.
    const std::int64_t typical = steady[steady.size() / 2];
    // What the calls kept, the instance's end given back, must be most of it.
    if (kept * 2 < typical * static_cast<std::int64_t>(steady.size())) {
        return 0;
    }
    return static_cast<std::uint64_t>(typical);
}

} // namespace zqvhost
