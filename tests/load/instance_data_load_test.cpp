// The members that read instance data find it where the host put it: after
// the default header while the host leaves forSystemUse at 0, after the
// host's own header once it fills forSystemUse in at registration.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// One way for a host to treat the header size: what it is configured to fill in, and what the
// class record should hold after registration.
struct Placement {
    const char* name;
    std::size_t systemUse; // what the host fills in; 0: nothing
    std::size_t forSystemUse;
};

// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const Placement& row, std::ostream* out) {
    *out << row.name;
}

class InstanceData : public ShippedPluginTest, public ::testing::WithParamInterface<Placement> {
  protected:
    // The host must be configured before the plugin starts, because the classes are registered
    // during start-up. A failed assertion here makes GoogleTest skip the test body, so the tests
    // can rely on three registered classes.
    void SetUp() override {
        ShippedPluginTest::SetUp();
        zqvhost::HostConfig config;
        config.systemUse = GetParam().systemUse;
        plugin_ = startShippedPlugin(config);
        ASSERT_NE(plugin_->library, nullptr) << plugin_->error;
        ASSERT_EQ(host().registered().size(), 3u);
    }

    zqvhost::SubstituteHost& host() { return zqvhost::host(); }

    // Keeps the library loaded for the whole test; the member functions the tests call are code
    // inside it.
    std::unique_ptr<StartedPlugin> plugin_;
};

// While forSystemUse is 0 the block follows six pointer-sized words, written
// out here rather than taken from the library's constant.
constexpr std::size_t kSixWords = sizeof(void*) == 8 ? 48 : 24;

constexpr const char* kPasteboard = "NSPasteboardZQV";
constexpr const char* kItem = "NSPasteboardItemZQV";
constexpr const char* kProvider = "NSPasteboardItemDataProviderZQV";

// Compares two views of each class: the snapshot shows forSystemUse as the library handed it over,
// the record shows it after the host had its turn. The block's address is then worked out by the
// host and by instanceData, and both must agree.
TEST_P(InstanceData, IsWhereTheHostSaysAfterRegistration) {
    for (const zqvhost::RegisteredClass& registration : host().registered()) {
        EXPECT_EQ(registration.snapshot.forSystemUse, 0u)
            << registration.snapshot.name << " is handed over with forSystemUse 0";
        EXPECT_EQ(registration.record->forSystemUse, GetParam().forSystemUse)
            << registration.snapshot.name;
    }
    HostObject board = host().makeObject(kPasteboard);
    // A host that fills nothing in gives 0, which stands for six pointer-sized words: 48 bytes
    // with 8-byte pointers, 24 with 4-byte ones.
    const std::size_t offset = GetParam().systemUse != 0 ? GetParam().systemUse : kSixWords;
    EXPECT_EQ(host().headerSize(), offset);
    EXPECT_EQ(host().dataOf(board), reinterpret_cast<std::byte*>(board) + offset);
    EXPECT_EQ(instanceData(board, GetParam().forSystemUse), host().dataOf(board))
        << "the library's reading of the record finds the block where the host put it";
}

TEST_P(InstanceData, ConstructorGuardsReadTheHandle) {
    struct Row {
        const char* className;
        HostInteger handle;
        bool raises;
    };
    // The -1 row shows that a Constructor refuses a handle because it is not 0, not because it is
    // positive.
    for (const Row& row : {Row{kPasteboard, 0, false}, Row{kPasteboard, 5, true},
                           Row{kProvider, 0, false}, Row{kProvider, -1, true}}) {
        const std::string name =
            std::string(row.className) + " with Handle " + std::to_string(row.handle);
        HostObject object = host().makeObject(row.className);
        host().storeField<HostInteger>(object, 0, row.handle);
        // Exceptions pile up over the rows, so each row is measured against the count just before
        // its call. The pasteboard with 0 adds none, with 5 it adds one.
        const std::size_t raisedBefore = host().raised().size();
        auto constructor = memberFunction<void(HostObject)>(row.className, "Constructor");
        ASSERT_NE(constructor, nullptr);
        constructor(object);
        ASSERT_EQ(host().raised().size(), raisedBefore + (row.raises ? 1 : 0)) << name;
        if (row.raises) {
            EXPECT_EQ(host().raised().back().className, "UnsupportedOperationException") << name;
        }
        // The Constructor leaves Handle as it found it, whether or not it raised.
        EXPECT_EQ(host().loadField<HostInteger>(object, 0), row.handle) << name;
    }
}

// Runs the Destructor twice on one item. The first call must release the provider and empty the
// slot, so that the second has nothing to release.
TEST_P(InstanceData, ItemDestructorGivesUpTheProviderInItsSlot) {
    const zqvhost::ClassSnapshot& item = host().registeredClass(kItem)->snapshot;
    ASSERT_EQ(item.members.properties.size(), 2u);
    const std::size_t providerSlot = item.members.properties[1].dataOffset;
    HostObject pasteboardItem = host().makeObject(kItem);
    HostObject provider = host().makeObject(kProvider);
    host().assignObjectField(pasteboardItem, providerSlot, provider);
    // Puts a known value in the item's other field, so a Destructor that clears more than the
    // provider's slot is noticed.
    host().storeField<HostInteger>(pasteboardItem, 0, 7);
    // Leaves out the calls made while setting up, so the log compared below holds only the
    // Destructor's releases.
    host().clearCalls();
    auto destructor = memberFunction<void(HostObject)>(kItem, "Destructor");
    ASSERT_NE(destructor, nullptr);
    destructor(pasteboardItem);
    destructor(pasteboardItem);
    EXPECT_EQ(host().callsNamed("REALUnlockObject"),
              Lines{"REALUnlockObject(" + host().describe(provider) + ")"})
        << "the item's Destructor gives up its provider once";
    EXPECT_EQ(host().loadField<HostObject>(pasteboardItem, providerSlot), nullptr);
    EXPECT_EQ(host().loadField<HostInteger>(pasteboardItem, 0), 7) << "Handle is left alone";
    EXPECT_EQ(host().unreleased(), Lines{});
}

// Runs each test once with the header size left at 0 and once with the host's own size in both
// columns. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Host, InstanceData,
    ::testing::Values(Placement{"ForSystemUseLeftAtZero", 0, 0},
                      Placement{"ForSystemUseFilledIn", zqvhost::kOwnHeaderSize,
                                zqvhost::kOwnHeaderSize}),
    [](const ::testing::TestParamInfo<Placement>& row) { return std::string(row.param.name); });

} // namespace
} // namespace zqvtest
