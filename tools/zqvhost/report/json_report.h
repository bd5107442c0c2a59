// zqvhost's results as JSON (nlohmann-json): the pieces the fault matrix
// passes between processes, and the whole document of --json.
#pragma once

#include "tools/zqvhost/read/lint.h"
#include "tools/zqvhost/report/findings.h"
#include "tools/zqvhost/run/faults.h"

#include <nlohmann/json.hpp>

namespace zqvhost {

// JSON as text. A plug-in's texts need not be UTF-8: bytes that are not
// become U+FFFD rather than stop the writer.
std::string jsonText(const nlohmann::json& json, int indent = -1);

// A record's member tables, the keys of its object: a class's and a
// control's every table, a module's properties, methods and constants.
nlohmann::json toJson(const MemberTables& members, HolderKind kind);

nlohmann::json toJson(const ClassSnapshot& snapshot);
nlohmann::json toJson(const ControlSnapshot& snapshot);
nlohmann::json toJson(const LintFinding& finding);
nlohmann::json toJson(const FaultMatrix& matrix);

// The whole document of --json, as text.
std::string jsonReport(const RunRequest& options, const Findings& f);

} // namespace zqvhost
