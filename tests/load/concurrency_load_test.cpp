// Eight threads at once call members of the shipped library on fresh objects,
// racing on the first use of every lazily bound entry point the members reach,
// on fresh loads of new and old hosts.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace zqvtest {
namespace {

constexpr int kThreads = 8;
constexpr int kLoads = 10;

// The members one thread calls: those that raise, the array members, and the
// item's Destructor, which gives up its data provider.
void callMembers() {
    zqvhost::SubstituteHost& host = zqvhost::host();
    callRaisingMembers();
    for (const char* declaration :
         {"types as string()", "pasteboardItems as NSPasteboardItemZQV()"}) {
        host.adopt(memberFunction<HostObject(HostObject)>("NSPasteboardZQV", declaration)(
            host.makeObject("NSPasteboardZQV")));
    }
    host.adopt(memberFunction<HostObject(HostObject)>("NSPasteboardItemZQV", "types as string()")(
        host.makeObject("NSPasteboardItemZQV")));
    HostObject item = host.makeObject("NSPasteboardItemZQV");
    host.assignObjectField(item, 8, host.makeObject("NSPasteboardItemDataProviderZQV"));
    memberFunction<void(HostObject)>("NSPasteboardItemZQV", "Destructor")(item);
}

class ConcurrentMembers : public ShippedPluginTest {};

TEST_F(ConcurrentMembers, RaceOnFirstUseWithoutLossOrLeak) {
    for (int load = 0; load < kLoads && !HasFailure(); ++load) {
        // Old hosts build plain and then tag the encoding: every other load
        // races on those entry points instead.
        zqvhost::HostConfig config;
        config.version = load % 2 == 0 ? 2021.0 : 2011.5;
        auto plugin = startShippedPlugin(config);
        ASSERT_NE(plugin->library, nullptr) << plugin->error;
        // The threads wait for each other, so their first host calls overlap.
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&waiting] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                callMembers();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        zqvhost::SubstituteHost& host = zqvhost::host();
        EXPECT_EQ(host.raised().size(), kThreads * kRaisingMembers) << "load " << load;
        EXPECT_EQ(host.callsNamed("REALUnlockObject").size(), kThreads * (kRaisingMembers + 1))
            << "load " << load << ": each exception object and each provider, once";
        EXPECT_EQ(host.unreleased(), std::vector<std::string>{}) << "load " << load;
        EXPECT_EQ(host.faults(), std::vector<std::string>{}) << "load " << load;
    }
}

} // namespace
} // namespace zqvtest
