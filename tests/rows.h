// Test support shared by the unit and load tests: a parameterised case is
// named and printed by its row's sentence (its description, or what
// describe(row) says), so a failure reads as the row it came from.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace zqvtest {

template <typename Row>
concept DescribedRow = requires(const Row& row) {
    std::string_view(row.description);
}
|| requires(const Row& row) {
    describe(row);
};

template <DescribedRow Row> std::string sentence(const Row& row) {
    if constexpr (requires { std::string_view(row.description); }) {
        return std::string(row.description);
    } else {
        return describe(row);
    }
}

// A case name from a sentence: letters and digits kept, every other run of
// characters one underscore ("a 2012.0 host" is a_2012_0_host).
inline std::string caseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!word) {
            gap = !name.empty();
            continue;
        }
        if (gap) {
            name += '_';
            gap = false;
        }
        name += c;
    }
    return name.empty() ? "empty" : name;
}

template <DescribedRow Row> std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return caseName(sentence(info.param));
}

// Found by argument-dependent lookup for the rows of a test file, which live
// in this same unnamed namespace.
namespace {
template <DescribedRow Row> void PrintTo(const Row& row, std::ostream* out) {
    *out << sentence(row);
}
} // namespace

} // namespace zqvtest
