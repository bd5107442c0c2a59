// Every row of the entry-point table, called through the resolver with
// arguments made from its signature: a row that hands out a new reference
// answers nil when the host is told to answer it with nil, and a row that
// releases one never throws: no throwing case is planned on it, and it does
// not throw while every row that may fail is failed.
#include "host/substitute_host.h"
#include "tests/entry_point.h"
#include "tools/zqvhost/run/faults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using zqvhost::host;
using zqvhost::SubstituteHost;

void doNothing(void*) {}

// An argument of type T: zero or null, but a callable function where the
// row calls one back.
template <typename T> T argument() {
    if constexpr (std::is_same_v<T, void (*)(void*)>) {
        return &doNothing;
    } else {
        return T{};
    }
}

template <typename Function> struct Call;

template <typename Result, typename... Parameters> struct Call<Result (*)(Parameters...)> {
    // Whether the call answered the value-initialised result (nil, zero).
    static bool answersNil(Result (*function)(Parameters...)) {
        if constexpr (std::is_void_v<Result>) {
            function(argument<Parameters>()...);
            return true;
        } else {
            return function(argument<Parameters>()...) == Result{};
        }
    }
};

template <typename EntryPoint> bool callAnswersNil() {
    return Call<typename EntryPoint::Function>::answersNil(
        entry<EntryPoint>(&SubstituteHost::resolve));
}

struct Row {
    const char* name;
    unsigned facts;
    bool (*call)(); // calls the row; whether it answered nil
};

std::vector<Row> rowsWith(unsigned fact) {
    std::vector<Row> rows;
#define ZQV_ROW(entry_name, result, parameters, facts, ...)                                        \
    if (((facts)&fact) != 0 && zqvhost::offersEntryPoint(#entry_name)) {                           \
        rows.push_back({#entry_name, facts, &callAnswersNil<entry_point::entry_name>});            \
    }
    ZQV_PLATFORM_ENTRY_POINTS(ZQV_ROW)
#undef ZQV_ROW
    return rows;
}

class EntryPointTable : public testing::Test {
  protected:
    void SetUp() override { host().reset(); }
    void TearDown() override { host().reset(); }
};

TEST_F(EntryPointTable, EveryRowHandingOutANewReferenceAnswersNilUnderTheNilFault) {
    const std::vector<Row> rows = rowsWith(kNewReference);
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        zqvhost::HostConfig config;
        config.nilResults.insert(row.name);
        host().reset(config);
        EXPECT_TRUE(row.call()) << row.name << " answered something under the nil fault";
        EXPECT_EQ(host().unreleased(), std::vector<std::string>{}) << row.name;
    }
}

TEST_F(EntryPointTable, EveryRowReleasingAReferenceNeverThrows) {
    const std::vector<Row> rows = rowsWith(kReleasesReference);
    ASSERT_FALSE(rows.empty());
    zqvhost::CaseResult plain;
    zqvhost::HostConfig failing;
    for (const Row& row : rowsWith(kMayFail)) {
        zqvhost::applyFault(failing, {0, zqvhost::FaultKind::Throw, row.name});
    }
    for (const Row& row : rows) {
        EXPECT_EQ(row.facts & kMayFail, 0u) << row.name << " is marked as one that may fail";
        plain.record.called = {row.name};
        for (const auto& [kind, name] :
             zqvhost::faultsToTry(plain, zqvhost::MissingEntryPoints::All, true)) {
            EXPECT_NE(kind, zqvhost::FaultKind::Throw) << "a throwing case planned on " << name;
        }
        host().reset(failing);
        EXPECT_NO_THROW(row.call()) << row.name << " threw while the host failed";
    }
}

// The faults planned on a member that returned: a missing case for each
// name it looked up, however often, and a nil case only for each that hands
// out a new reference and that it called.
TEST(FaultPlan, PlansMissingFromLookUpsAndNilFromCalls) {
    zqvhost::CaseResult plain;
    plain.record.asked = {"REALBuildString", "StringToVariant", "REALBuildString"};
    plain.record.called = {"REALBuildString"};
    using Planned = std::vector<std::pair<zqvhost::FaultKind, std::string>>;
    EXPECT_EQ(zqvhost::faultsToTry(plain, zqvhost::MissingEntryPoints::All, false),
              (Planned{{zqvhost::FaultKind::Missing, "REALBuildString"},
                       {zqvhost::FaultKind::Missing, "StringToVariant"},
                       {zqvhost::FaultKind::Nil, "REALBuildString"}}));
}

} // namespace
