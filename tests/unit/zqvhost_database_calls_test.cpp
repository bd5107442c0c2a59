// A database session file read as the calls a user's code makes: each line
// a call with what it names and its values, the same line written back, and
// a line the format does not know refused with its line number.
#include "tools/zqvhost/run/database_calls.h"

#include <gtest/gtest.h>

namespace {

using zqvhost::parseSessionText;

// One row is a session line and what the parser should make of it. The same line serves as the
// expected text when the call is written back, so it has to be in the exact spelling and spacing
// that callText produces.
struct CallRow {
    const char* line;
    const char* verb;
    const char* text;     // what the call names
    // BindType keeps its index here as well: "BindType 1 19" gives argument "1" and text "19".
    const char* argument; // Bind's index, AddRow's id column
    // The values as valueText writes them, type prefix included, with those from params ahead of
    // those from columns.
    std::vector<std::string> values;
};

// The first row pins down where a line is split. The "||" inside the SQL stays in the SQL, and
// since "y" carries no type prefix, " | y" stays part of the text value before it, so two values
// come out and not three. The bare "Prepared.ExecuteSQL" shows that a call may have no values at
// all.
const CallRow kCalls[] = {
    {"SelectSQL SELECT a || b FROM t WHERE a = ? | int:1 | text:x | y",
     "SelectSQL",
     "SELECT a || b FROM t WHERE a = ?",
     "",
     {"int:1", "text:x | y"}},
    {"ExecuteSQL INSERT INTO t VALUES (?, ?, ?) | null | blob:00FF | datetime:2024-02-29 13:45:56",
     "ExecuteSQL",
     "INSERT INTO t VALUES (?, ?, ?)",
     "",
     {"null", "blob:00FF", "datetime:2024-02-29 13:45:56"}},
    {"Prepared.SelectSQL | double:1.5 | bool:false",
     "Prepared.SelectSQL",
     "",
     "",
     {"double:1.5", "bool:false"}},
    {"Prepared.ExecuteSQL", "Prepared.ExecuteSQL", "", "", {}},
    {"Bind 0 time:13:45:56", "Bind", "", "0", {"time:13:45:56"}},
    {"BindType 1 19", "BindType", "19", "1", {}},
    {"Column name = text:Tom the cat", "Column", "name", "", {"text:Tom the cat"}},
    {"AddRow pets name=text:Tom the cat born=date:2024-02-29 returning id",
     "AddRow",
     "pets",
     "id",
     {"text:Tom the cat", "date:2024-02-29"}},
    {"TableColumns pets", "TableColumns", "pets", "", {}},
    {"MoveToPreviousRow", "MoveToPreviousRow", "", "", {}},
};

class SessionCall : public testing::TestWithParam<CallRow> {};

TEST_P(SessionCall, ReadsAsTheCallItNamesAndWritesBackTheSame) {
    const CallRow& row = GetParam();
    std::string error;
    const auto calls = parseSessionText(std::string("# a comment\n\n") + row.line + "\n", error);
    ASSERT_TRUE(calls) << error;
    ASSERT_EQ(calls->size(), 1u);
    const zqvhost::SqlStatement& call = calls->front();
    EXPECT_EQ(call.line, 3u);
    EXPECT_EQ(zqvhost::verbOf(call), row.verb);
    EXPECT_EQ(call.text, row.text);
    EXPECT_EQ(call.argument, row.argument);
    std::vector<std::string> values;
    // Values may sit in params or, with a column name, in columns. Gathering both into one list
    // lets a single expected field serve every verb.
    for (const zqvhost::CallValue& value : call.params) {
        values.push_back(zqvhost::valueText(value));
    }
    for (const auto& [name, value] : call.columns) {
        values.push_back(zqvhost::valueText(value));
    }
    EXPECT_EQ(values, row.values);
    // Writing the call back must lose nothing, including column names, which the value list above
    // leaves out.
    EXPECT_EQ(zqvhost::callText(call), row.line);
}

INSTANTIATE_TEST_SUITE_P(Lines, SessionCall, testing::ValuesIn(kCalls),
                         [](const auto& row) { return "Line" + std::to_string(row.index); });

// Bad input, each named by its line: the first word of the error says why.
TEST(SessionFile, RefusesALineItDoesNotKnowNamingTheLine) {
    const std::pair<const char*, const char*> bad[] = {
        {"MoveToSomewhere", "line 2: unknown call \"MoveToSomewhere\""},
        {"SelectSQL", "line 2: SelectSQL needs SQL"},
        {"Bind x int:1", "line 2: Bind needs INDEX PARAM"},
        {"Bind 0 int:one", "line 2: \"int:one\" is no int value (int:1)"},
        {"ExecuteSQL DELETE FROM t | date:2024-2-29",
         "line 2: \"date:2024-2-29\" is no date value (date:2024-02-29)"},
        {"AddRow pets", "line 2: AddRow needs at least one COLUMN=PARAM"},
        {"AddRow pets a=int:1 returning", "line 2: AddRow needs IDCOLUMN after returning"},
        {"Column name text:x", "line 2: Column needs NAME = PARAM"},
        {"Close now", "line 2: Close takes nothing after it"},
        {"Prepared.SelectSQL SELECT 1", "line 2: Prepared.SelectSQL takes only | PARAM after it"},
        {"SelectSQL SELECT 1 | blob:ABC",
         "line 2: \"blob:ABC\" is no blob value (blob: and an even number of hexadecimal digits)"},
        {"SelectSQL | int:1", "line 2: SelectSQL needs SQL"},
    };
    for (const auto& [line, expected] : bad) {
        std::string error;
        // One bad line refuses the whole text, even though the line before it is good.
        EXPECT_FALSE(parseSessionText(std::string("Tables\n") + line + "\n", error)) << line;
        EXPECT_EQ(error, expected) << line;
    }
}

} // namespace
