// Work run contained: each item's result comes back from the child process;
// an item that crashes or hangs is reported so, with what it looked up, and a
// new child goes on after it. Only the child is heard, and what it leaves
// behind neither holds up nor outlives its run. (On Windows the children are workers that
// zqvhost starts from its own command line, which the golden tests run.)
#include "tools/zqvhost/run/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#endif

namespace {

#ifndef _WIN32
// Whether the process is gone. Where the system keeps no sub-reaper
// (qemu-user), a process zqvhost ended is reaped by init, not by zqvhost, so
// there it may stay a zombie a while; it is given a few seconds to go.
bool gone(pid_t pid) {
    int reaper = 0;
    const bool reapers = prctl(PR_GET_CHILD_SUBREAPER, &reaper) == 0;
    for (int tries = 0;; ++tries) {
        if (kill(pid, 0) != 0) {
            return true;
        }
        if (reapers || tries == 500) {
            break;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t state = line.rfind(')');
        if (state != std::string::npos && line.compare(state, 3, ") Z") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
#endif

enum class Fate {
    Returns,
    Crashes,
    Hangs,
    EndsQuietly,
    CrashesAfterReturn,     // once its call had returned
    CrashesBeforeItsCall,   // after a look-up of its start, before its call
    OthersWrite,            // a process it started writes a result of its own
    LeavesAProcess,         // a process it started sleeps on, holding the channel
    LeavesASession,         // one that left the group and session sleeps on
    Throws,                 // its work lets an exception out of the child's code
    EndsQuietlyAfterReturn, // its call returned, then its process ended quietly
};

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
    work.inChild = [&](std::size_t from, zqvhost::Channel channel) {
        zqvhost::ContainedWriter writer(channel, 0);
        for (std::size_t i = from; i < items.size(); ++i) {
            writer.begin(i);
            writer.lookup("BeforeTheCall");
            if (items[i] == Fate::CrashesBeforeItsCall) {
                std::raise(SIGABRT);
            }
            writer.call(i);
            writer.lookup("Asked" + std::to_string(i));
            writer.lookup("Asked" + std::to_string(i));
            switch (items[i]) {
            case Fate::Returns:
                writer.result(i, {{"item", i}});
                break;
            case Fate::Crashes:
            case Fate::CrashesBeforeItsCall:
                std::raise(SIGABRT);
                break;
            case Fate::Hangs:
                while (!released) {
                }
                break;
            case Fate::EndsQuietly:
                std::_Exit(0);
            case Fate::CrashesAfterReturn:
                writer.returned(i, zqvhost::threadCount());
                std::raise(SIGABRT);
                break;
#ifndef _WIN32
            case Fate::OthersWrite:
                writer.result(i, {{"item", i}});
                if (const pid_t other = fork(); other == 0) {
                    writer.result(i, {{"item", 99}});
                    writer.result(i + 1, {{"item", 99}});
                    _exit(0);
                } else if (other > 0) {
                    waitpid(other, nullptr, 0);
                }
                break;
            case Fate::LeavesAProcess:
            case Fate::LeavesASession: {
                // The process's id comes back in the result, to be looked up.
                int ends[2];
                if (pipe(ends) != 0) {
                    break;
                }
                if (fork() == 0) {
                    if (items[i] == Fate::LeavesASession) {
                        setsid();
                        if (fork() != 0) {
                            _exit(0); // its own child goes on, an orphan
                        }
                    }
                    const long pid = getpid();
                    static_cast<void>(write(ends[1], &pid, sizeof pid));
                    sleep(600);
                    _exit(0);
                }
                long left = 0;
                static_cast<void>(read(ends[0], &left, sizeof left));
                writer.result(i, {{"item", i}, {"left", left}});
                break;
            }
#else
            case Fate::OthersWrite:
            case Fate::LeavesAProcess:
            case Fate::LeavesASession:
                break;
#endif
            case Fate::Throws:
                throw std::runtime_error("out of the work");
            case Fate::EndsQuietlyAfterReturn:
                writer.returned(i, zqvhost::threadCount());
                std::_Exit(0);
            }
        }
    };
    const auto started = std::chrono::steady_clock::now();
    const std::vector<zqvhost::ContainedResult> results =
        zqvhost::runContained(work, items.size(), 0.5);
    // A hang costs its own limit once the child has written: the allowance
    // for a child's start is not granted again. Any run here that took the
    // allowance is wrong, however slow the machine.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took.count(), zqvhost::kStartAllowance);
    ASSERT_EQ(results.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const zqvhost::ContainedResult& r = results[i];
        SCOPED_TRACE("item " + std::to_string(i));
        const std::vector<std::string> asked =
            items[i] == Fate::CrashesBeforeItsCall
                ? std::vector<std::string>{}
                : std::vector<std::string>{"Asked" + std::to_string(i)};
        EXPECT_EQ(r.askedFor, asked) << "its own call's look-ups, each once";
        switch (items[i]) {
        case Fate::Returns:
        case Fate::OthersWrite:
        case Fate::LeavesAProcess:
        case Fate::LeavesASession:
            EXPECT_FALSE(r.ended()) << r.endText(0.5);
            EXPECT_EQ(r.result.value("item", std::size_t{99}), i) << "the child's own result";
#ifndef _WIN32
            if (const long left = r.result.value("left", 0L); left > 0) {
                // Gone, not a zombie either: looked up by its id.
                EXPECT_TRUE(gone(static_cast<pid_t>(left)))
                    << "process " << left << " it left is still there";
            }
#endif
            break;
        case Fate::Throws:
            EXPECT_EQ(r.crashed, "exit status 70") << "a child whose work throws";
            break;
        case Fate::EndsQuietlyAfterReturn:
            EXPECT_TRUE(r.ended()) << "an item that ended without its result passed";
            EXPECT_EQ(r.crashed, "ended without a result");
            break;
        case Fate::Crashes:
        case Fate::CrashesBeforeItsCall:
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
        case Fate::CrashesAfterReturn:
            EXPECT_TRUE(r.afterReturn);
            EXPECT_EQ(r.endText(0.5).rfind(
                          "crashed after it returned (signal " + std::to_string(SIGABRT), 0),
                      0u)
                << r.endText(0.5);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, Contained,
    testing::Values(
        ContainedRow{"AllReturn", {Fate::Returns, Fate::Returns, Fate::Returns}},
        ContainedRow{"TheFirstCrashesAndTheRestGoOn",
                     {Fate::Crashes, Fate::Returns, Fate::Returns}},
        ContainedRow{"TwoInARowCrash",
                     {Fate::Returns, Fate::Crashes, Fate::Crashes, Fate::Returns}},
        ContainedRow{"TheLastCrashes", {Fate::Returns, Fate::Crashes}},
        ContainedRow{"ACrashBeforeTheCallIsChargedNoLookUps",
                     {Fate::Returns, Fate::CrashesBeforeItsCall, Fate::Returns}},
        ContainedRow{"OneHangsBetweenTwoThatReturn", {Fate::Returns, Fate::Hangs, Fate::Returns}},
        ContainedRow{"AChildEndsWithoutItsResult", {Fate::EndsQuietly, Fate::Returns}},
        ContainedRow{"ACrashAfterTheCallReturnedIsItsOwn",
                     {Fate::Returns, Fate::CrashesAfterReturn, Fate::Returns}},
        ContainedRow{"OnlyTheChildIsHeard", {Fate::OthersWrite, Fate::Returns, Fate::Returns}},
        ContainedRow{"AProcessLeftBehindHoldsUpNothing", {Fate::LeavesAProcess, Fate::Returns}},
        ContainedRow{"AProcessOutsideTheGroupEndsWithItsItem",
                     {Fate::LeavesASession, Fate::Returns}},
        ContainedRow{"WorkThatThrowsEndsTheChildWithStatus70", {Fate::Throws, Fate::Returns}},
        ContainedRow{"AnItemEndedQuietlyAfterItsCallDidNotPass",
                     {Fate::Returns, Fate::EndsQuietlyAfterReturn, Fate::Returns}}),
    [](const testing::TestParamInfo<ContainedRow>& row) { return std::string(row.param.name); });

// Parts side by side hand their values back byte for byte, texts that are
// not UTF-8 as well (a plug-in's diagnostic lines need not be), each part
// run once where it was handed out: not again in this process.
TEST(SideBySide, PartsHandBackTextsThatAreNotUtf8) {
    const std::string latin = "caf\xE9 \xFF";
    std::vector<std::string> taken(3);
    int runHere = 0;
    zqvhost::runSideBySide(
        taken.size(), 2,
        [&](std::size_t part) {
            ++runHere;
            return nlohmann::json{{"line", latin + std::to_string(part)}};
        },
        [&](std::size_t part, const nlohmann::json& value) {
            taken[part] = value.value("line", "");
        });
    for (std::size_t part = 0; part < taken.size(); ++part) {
        EXPECT_EQ(taken[part], latin + std::to_string(part)) << part;
    }
#ifndef _WIN32
    EXPECT_EQ(runHere, 0) << "parts ran again in this process";
#endif
}

#ifndef _WIN32
// A helper that ends before it hands its part's value over: the part runs
// again, and its value is there.
TEST(SideBySide, APartWhoseHelperEndedRunsAgain) {
    char marker[] = "/tmp/zqv-side-by-side-XXXXXX";
    const int file = mkstemp(marker);
    ASSERT_GE(file, 0);
    close(file);
    unlink(marker);
    std::vector<std::string> taken(3);
    zqvhost::runSideBySide(
        taken.size(), 2,
        [&](std::size_t part) {
            // The first helper to run part 1 ends at once; the part's next
            // run finds the marker and hands its value over.
            if (part == 1 && access(marker, F_OK) != 0) {
                const int made = open(marker, O_WRONLY | O_CREAT, 0600);
                close(made);
                _exit(3);
            }
            return nlohmann::json{{"part", part}};
        },
        [&](std::size_t part, const nlohmann::json& value) {
            taken[part] = std::to_string(value.value("part", std::size_t{99}));
        });
    unlink(marker);
    EXPECT_EQ(taken, (std::vector<std::string>{"0", "1", "2"}));
}
#endif

// A worker's arguments on a Windows command line, each quoted so that the C
// runtime's split gives it back whole.
struct QuotedRow {
    const char* description;
    const char* argument;
    const char* quoted;
};

class QuotedArgument : public testing::TestWithParam<QuotedRow> {};

TEST_P(QuotedArgument, SplitsBackWhole) {
    EXPECT_EQ(zqvhost::quoteArgument(GetParam().argument), GetParam().quoted);
}

void PrintTo(const QuotedRow& row, std::ostream* out) {
    *out << row.description;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, QuotedArgument,
    testing::Values(QuotedRow{"PlainTextStaysAsItIs", "--exercise", "--exercise"},
                    QuotedRow{"BackslashesAwayFromQuotesStay", "C:\\dir\\lib.dll",
                              "C:\\dir\\lib.dll"},
                    QuotedRow{"AnEmptyArgumentIsAPairOfQuotes", "", "\"\""},
                    QuotedRow{"ASpaceIsQuoted", "C:\\my dir\\lib.dll", "\"C:\\my dir\\lib.dll\""},
                    QuotedRow{"AQuoteIsEscaped", "say \"hi\"", "\"say \\\"hi\\\"\""},
                    QuotedRow{"BackslashesBeforeAQuoteAreDoubledAndTheQuoteEscaped", "a\\\"b",
                              "\"a\\\\\\\"b\""},
                    QuotedRow{"TwoBackslashesBeforeAQuote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
                    QuotedRow{"TrailingBackslashesBeforeTheClosingQuoteAreDoubled", "C:\\my dir\\",
                              "\"C:\\my dir\\\\\""}),
    [](const testing::TestParamInfo<QuotedRow>& row) {
        return std::string(row.param.description);
    });

} // namespace
