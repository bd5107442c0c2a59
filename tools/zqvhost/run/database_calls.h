// The calls of a database session as a user's code makes them, one a line
// of a session file (`#` starts a comment):
//   ExecuteSQL SQL [| PARAM]...        SelectSQL SQL [| PARAM]...
//   Prepare SQL   Bind INDEX PARAM   BindType INDEX TYPE
//   Prepared.SelectSQL [| PARAM]...    Prepared.ExecuteSQL [| PARAM]...
//   BeginTransaction   CommitTransaction   RollbackTransaction
//   Tables   TableColumns TABLE   TableIndexes TABLE
//   AddRow TABLE COLUMN=PARAM... [returning IDCOLUMN]
//   RowCount MoveToFirstRow MoveToLastRow MoveToPreviousRow MoveToNextRow
//   BeforeFirstRow AfterLastRow EditRow  Column NAME = PARAM  SaveRow
//   RemoveRow Close
// A PARAM is int:1, double:1.5, text:..., bool:true, null, blob:HEX,
// date:2024-02-29, time:13:45:56 or datetime:2024-02-29 13:45:56.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zqvhost {

struct CallValue {
    std::string kind; // "int", "double", "text", "bool", "null", "blob", "date", "time", "datetime"
    std::string text; // as written after the colon; a blob's bytes decoded
};

// One call of a session.
struct SqlStatement {
    bool execute = false; // without a verb: ExecuteSQL, else SelectSQL
    std::string text;     // the SQL, table or column the call names
    std::string verb;
    std::size_t line = 0; // its line in the session file, 0 for --sql
    std::vector<CallValue> params;
    std::vector<std::pair<std::string, CallValue>> columns; // AddRow's
    std::string argument; // Bind's index, BindType's type, AddRow's id column
    bool reset = false;   // a --sql-reset statement
};

// The call's verb: its own, or SelectSQL/ExecuteSQL for --sql and
// --sql-execute.
std::string verbOf(const SqlStatement& call);

// The call as a line of a session file.
std::string callText(const SqlStatement& call);
// "line 3: ExecuteSQL ...", or the call alone when it came from no file.
std::string callLabel(const SqlStatement& call);
std::string valueText(const CallValue& value);

// A value as written ("int:1"); nullopt with `error` set when it is none.
std::optional<CallValue> parseCallValue(const std::string& text, std::string& error);

// A session file's calls; nullopt with `error` naming the line.
std::optional<std::vector<SqlStatement>> parseSessionText(const std::string& text,
                                                          std::string& error);

// The verbs a session file knows, in the order the help text lists them.
const std::vector<std::string>& sessionVerbs();

} // namespace zqvhost
