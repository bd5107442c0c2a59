// Work run contained: each item's result comes back from the child process;
// an item that crashes or hangs is reported so, with what it looked up, and a
// new child goes on after it. (On Windows the children are workers that
// zqvhost starts from its own command line, which the golden tests run.)
#include "tools/zqvhost/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Fate { Returns, Crashes, Hangs, EndsQuietly };

struct ContainedRow {
    const char* name;
    std::vector<Fate> items;
};

volatile bool released = false;

class Contained : public testing::TestWithParam<ContainedRow> {};

TEST_P(Contained, EveryItemHasAnOutcomeAndTheRestGoOn) {
    if (zqvhost::childRunsCommand()) {
        GTEST_SKIP() << "children here are workers started from zqvhost's command line";
    }
    const std::vector<Fate>& items = GetParam().items;
    zqvhost::ChildWork work;
    work.inChild = [&](std::size_t from, std::FILE* out) {
        zqvhost::ContainedWriter writer(out);
        for (std::size_t i = from; i < items.size(); ++i) {
            writer.begin(i);
            writer.lookup("BeforeTheCall");
            writer.call(i);
            writer.lookup("Asked" + std::to_string(i));
            writer.lookup("Asked" + std::to_string(i));
            switch (items[i]) {
            case Fate::Returns:
                writer.result(i, {{"item", i}});
                break;
            case Fate::Crashes:
                std::raise(SIGABRT);
                break;
            case Fate::Hangs:
                while (!released) {
                }
                break;
            case Fate::EndsQuietly:
                std::_Exit(0);
            }
        }
    };
    const std::vector<zqvhost::ContainedResult> results =
        zqvhost::runContained(work, items.size(), 0.5);
    ASSERT_EQ(results.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const zqvhost::ContainedResult& r = results[i];
        SCOPED_TRACE("item " + std::to_string(i));
        const std::vector<std::string> asked{"Asked" + std::to_string(i)};
        EXPECT_EQ(r.askedFor, asked) << "its own look-ups, each once";
        switch (items[i]) {
        case Fate::Returns:
            EXPECT_FALSE(r.ended());
            EXPECT_EQ(r.result.value("item", std::size_t{99}), i);
            break;
        case Fate::Crashes:
            EXPECT_EQ(r.crashed.rfind("signal " + std::to_string(SIGABRT), 0), 0u) << r.crashed;
            EXPECT_FALSE(r.hung);
            break;
        case Fate::Hangs:
            EXPECT_TRUE(r.hung);
            EXPECT_EQ(r.endText(0.5), "hanging (stopped after 0.5 s)");
            break;
        case Fate::EndsQuietly:
            EXPECT_EQ(r.crashed, "ended without a result");
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, Contained,
    testing::Values(ContainedRow{"AllReturn", {Fate::Returns, Fate::Returns, Fate::Returns}},
                    ContainedRow{"TheFirstCrashesAndTheRestGoOn",
                                 {Fate::Crashes, Fate::Returns, Fate::Returns}},
                    ContainedRow{"TwoInARowCrash",
                                 {Fate::Returns, Fate::Crashes, Fate::Crashes, Fate::Returns}},
                    ContainedRow{"TheLastCrashes", {Fate::Returns, Fate::Crashes}},
                    ContainedRow{"OneHangsBetweenTwoThatReturn",
                                 {Fate::Returns, Fate::Hangs, Fate::Returns}},
                    ContainedRow{"AChildEndsWithoutItsResult", {Fate::EndsQuietly, Fate::Returns}}),
    [](const testing::TestParamInfo<ContainedRow>& row) { return std::string(row.param.name); });

} // namespace
