// A database plug-in's part of the reports: its engines, cursor definitions
// and database classes after the classes, and each session's statements with
// their results as tables a person reads; the JSON carries every value.
#pragma once

#include "tools/zqvhost/run/database_session.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zqvhost {

// "\nDatabase engine  ' version 2, hooks: ...\n..." or "" for none.
std::string databaseListingText(const DatabaseListing& listing);

// "query \"SELECT 1\"", "execute \"INSERT ...\"".
std::string statementTitle(const StatementOutcome& statement);

// "\nDatabase CLASS: ...\n..." for each session.
std::string databaseSessionsText(const std::vector<DatabaseSession>& sessions);

nlohmann::json toJson(const DatabaseListing& listing);
nlohmann::json toJson(const std::vector<DatabaseSession>& sessions);

// What went wrong in the sessions, as the result lists problems: sessions
// that crashed or hung, faults judged, statements rejected, databases not
// connected.
std::vector<std::string> databaseProblems(const std::vector<DatabaseSession>& sessions);

// The widest a value is shown in a table; longer ones are cut.
inline constexpr std::size_t kTableCellWidth = 24;

} // namespace zqvhost
