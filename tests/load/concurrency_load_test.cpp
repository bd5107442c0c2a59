// Eight threads at once call members of the shipped library on fresh objects,
// racing on the first use of every lazily bound entry point the members reach,
// on fresh loads of new and old hosts.
#include "loaded_plugin.h"
#include "pasteboard_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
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
    host.assignObjectField(item, kProviderSlot, host.makeObject("NSPasteboardItemDataProviderZQV"));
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

// A thread that caught a C++ exception inside the library keeps per-thread
// runtime data of that load; it ends after the library is unloaded, and the
// process lives on.
TEST_F(ConcurrentMembers, ThreadThatCaughtAnExceptionOutlivesTheUnload) {
    if (!kHostExceptionsCrossIntoTheLibrary) {
        GTEST_SKIP() << "a host's C++ exception cannot be caught inside this target's library";
    }
    zqvhost::HostConfig config;
    config.beforeCall["REALBuildStringWithEncoding"] = [] { throw std::runtime_error("x"); };
    auto plugin = startShippedPlugin(config);
    ASSERT_NE(plugin->library, nullptr) << plugin->error;
    std::mutex lock;
    std::condition_variable changed;
    bool called = false;
    bool unloaded = false;
    std::thread caller([&] {
        callRaisingMembers();
        std::unique_lock<std::mutex> held(lock);
        called = true;
        changed.notify_all();
        changed.wait(held, [&] { return unloaded; });
    });
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return called; });
    }
    EXPECT_EQ(zqvhost::host().raised().size(), 2 * kRaisingMembers);
    zqvhost::host().reset();
    plugin.reset();
    {
        const std::lock_guard<std::mutex> held(lock);
        unloaded = true;
    }
    changed.notify_all();
    caller.join();
}

} // namespace
} // namespace zqvtest
