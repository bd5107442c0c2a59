// zqvhost's results as JSON (nlohmann-json): the pieces the fault matrix
// passes between processes, and the whole document of --json.
#pragma once

#include "tools/zqvhost/faults.h"
#include "tools/zqvhost/lint.h"

#include <nlohmann/json.hpp>

namespace zqvhost {

nlohmann::json toJson(const CaseResult& result);
CaseResult caseResultFromJson(const nlohmann::json& json);

nlohmann::json toJson(const ClassSnapshot& snapshot);
nlohmann::json toJson(const LintFinding& finding);
nlohmann::json toJson(const std::vector<ClassSnapshot>& classes, const FaultMatrix& matrix);

} // namespace zqvhost
