// zqvhost's run as a JUnit XML report (--junit FILE), for a CI to show: one
// test suite per mode that ran (start-up, lint, exercise, database, faults),
// one test case per lint finding, exercised member, database session and
// statement, and fault case. A failure carries
// the text report's line, a skip its reason, a start-up that crashed, hung or
// let an exception out is an error.
#pragma once

#include "tools/zqvhost/report/findings.h"

#include <string>
#include <string_view>

namespace zqvhost {

// The whole report, an XML document in UTF-8.
std::string junitReport(const RunRequest& options, const Findings& f);

// The report of a run that could not load the library: start-up's one test
// case, an error carrying zqvhost's message.
std::string junitLoadFailure(const RunRequest& options, const std::string& message);

// Text as XML character data or, with `attribute`, as an attribute value in
// double quotes: markup characters escaped, bytes that are not UTF-8 and
// characters XML 1.0 does not allow become U+FFFD.
std::string xmlEscaped(std::string_view text, bool attribute);

} // namespace zqvhost
