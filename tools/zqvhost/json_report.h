// zqvhost's results as JSON (nlohmann-json): the pieces the fault matrix
// passes between processes, and the whole document of --json.
#pragma once

#include "tools/zqvhost/faults.h"
#include "tools/zqvhost/findings.h"
#include "tools/zqvhost/lint.h"

#include <nlohmann/json.hpp>

namespace zqvhost {

// JSON as text. A plug-in's texts need not be UTF-8: bytes that are not
// become U+FFFD rather than stop the writer.
std::string jsonText(const nlohmann::json& json, int indent = -1);

nlohmann::json toJson(const CaseResult& result);
CaseResult caseResultFromJson(const nlohmann::json& json);

nlohmann::json toJson(const ClassSnapshot& snapshot);
nlohmann::json toJson(const ControlSnapshot& snapshot);
nlohmann::json toJson(const LintFinding& finding);
nlohmann::json toJson(const FaultMatrix& matrix);

// The whole document of --json, as text.
std::string jsonReport(const Options& options, const Findings& f);

} // namespace zqvhost
