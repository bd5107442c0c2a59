// The test programs' main: GoogleTest's, with one option of the case runner
// (run_cases.sh) besides. --resume_after=NAME runs only the cases that come
// after case NAME in a whole run (none when it is the last), in place of any
// --gtest_filter: the runner's way on past a case whose crash ended the
// program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kResumeAfter = "--resume_after=";

// A filter of the cases after `last`, in the order a whole run takes them:
// the later cases of its suite by name, every later suite whole. Empty when
// no case follows; `found` says whether `last` is a case at all.
std::string casesAfter(const std::string& last, bool& found) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string filter;
    const auto add = [&filter](const std::string& pattern) {
        filter += filter.empty() ? "" : ":";
        filter += pattern;
    };
    found = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (found) {
            add(std::string(suite.name()) + ".*");
            continue;
        }
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (found) {
                add(name);
            } else {
                found = name == last;
            }
        }
    }
    return filter;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kResumeAfter.size()) != kResumeAfter) {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
        const std::string last(argument.substr(kResumeAfter.size()));
        bool found = false;
        const std::string filter = casesAfter(last, found);
        if (!found) {
            std::fprintf(stderr, "no case named %s\n", last.c_str());
            return 2;
        }
        // No case after it: a run of none.
        GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
    }
    return RUN_ALL_TESTS();
}
