// Test support shared by the unit and load tests: a parameterised case is
// named and printed by its row's sentence (its description, or what
// describe(row) says), so a failure reads as the row it came from.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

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
// characters one underscore ("a 2012.0 host" is a_2012_0_host), and the sign
// of a number at the start of a word kept as a word ("Handle -1" is
// Handle_minus_1, "(+5)" plus_5; the hyphen of "UTF-8" and the flag of "%-6d"
// are no signs).
inline std::string caseName(std::string_view text) {
    const auto isWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    std::string name;
    bool gap = false;
    const auto addWord = [&](std::string_view word) {
        if (gap) {
            name += '_';
            gap = false;
        }
        name += word;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool sign = (c == '-' || c == '+') && i + 1 < text.size() && text[i + 1] >= '0' &&
                          text[i + 1] <= '9' &&
                          (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
        if (sign) {
            addWord(c == '-' ? "minus" : "plus");
            gap = true;
        } else if (isWord(c)) {
            addWord(std::string_view(&c, 1));
        } else {
            gap = !name.empty();
        }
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

// The debug switch as a column of a table: a case runs with it off and on,
// and its name and printout say which.
enum class Debug { off, on };

inline constexpr Debug kDebugOffAndOn[] = {Debug::off, Debug::on};

inline std::string describe(Debug debug) {
    return debug == Debug::on ? "debug on" : "debug off";
}

inline bool isOn(Debug debug) {
    return debug == Debug::on;
}

// A row of a table with the switch as its second column.
template <DescribedRow Row>
std::string rowAndDebugName(const ::testing::TestParamInfo<std::tuple<Row, Debug>>& info) {
    return caseName(sentence(std::get<0>(info.param)) + ", " + describe(std::get<1>(info.param)));
}
} // namespace

} // namespace zqvtest
