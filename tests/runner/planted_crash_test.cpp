// Cases for the check of the case runner (check_case_runner.sh): a crash that
// ends the program in the middle of a suite, a failure, and cases before and
// after both, in this suite and the next. Never a test of its own.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PlantedCrash, RunsBefore) {
    SUCCEED();
}

TEST(PlantedCrash, EndsTheProgram) {
    std::abort();
}

TEST(PlantedCrash, RunsAfter) {
    SUCCEED();
}

TEST(PlantedCrash, Fails) {
    ADD_FAILURE() << "a planted failure";
}

class PlantedRows : public testing::TestWithParam<int> {};

TEST_P(PlantedRows, RunInTheNextSuite) {
    EXPECT_GE(GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Later, PlantedRows, testing::Values(0, 1));

} // namespace
