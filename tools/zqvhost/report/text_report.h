// zqvhost's report as text, the one it prints unless told --json.
#pragma once

#include "tools/zqvhost/report/findings.h"

#include <string>

namespace zqvhost {

std::string textReport(const RunRequest& options, const Findings& f);

} // namespace zqvhost
