// zqvhost's report as text, the one it prints unless told --json.
#pragma once

#include "tools/zqvhost/findings.h"

#include <string>

namespace zqvhost {

std::string textReport(const Options& options, const Findings& f);

} // namespace zqvhost
