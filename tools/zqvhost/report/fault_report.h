// The fault matrix's results as text: the summary table and the failures.
#pragma once

#include "tools/zqvhost/run/faults.h"

#include <string>
#include <vector>

namespace zqvhost {

// The summary table (member x fault kind) and the failures, as text.
std::string faultReport(const FaultMatrix& matrix);

// What case `i` is: "NSPasteboardZQV: Sub clearContents, when REALBuildString
// gives nil".
std::string faultCaseTitle(const FaultMatrix& matrix, std::size_t i);

} // namespace zqvhost
