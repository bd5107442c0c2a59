// What calls did to the host, in words: the references left, the misuse, the
// exceptions raised, an exercised member's result and notes, and a fault
// case's failure, as the text report, the JSON document and JUnit show them.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/run/call_watch.h"
#include "tools/zqvhost/run/exercise.h"
#include "tools/zqvhost/run/faults.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zqvhost {

// "string#12 \"abc\" holds 1 unreleased reference(s)", with ", made in HOOK"
// when the hook that made it is known.
std::string referenceLine(const ReferenceCount& reference);
std::vector<std::string> referenceLines(const std::vector<ReferenceCount>& references);

// The host's words, after "in HOOK: " when it happened in a hook.
std::string misuseLine(const MisuseSeen& misuse);
std::vector<std::string> misuseLines(const std::vector<MisuseSeen>& misuse);

// "raised RuntimeException \"text\", ErrorNumber 3".
std::string raisedLine(const RaisedSeen& raised);

// An exercised member's result: "-> ...", "[skipped: reason]", "[exception
// escaped into the host: ...]", "[crashed (...)]".
std::string memberResult(const MemberOutcome& member, double timeoutSeconds);

// The notes under it: what it asked for that the host lacks, the exceptions
// it raised, the misuse, the references it left; of a member whose process
// ended, what it asked for before.
std::vector<std::string> memberNotes(const MemberOutcome& member, const HostConfig& host);

// "crashed", "hanging", or empty for a member whose call returned.
std::string memberEnd(const MemberOutcome& member);

// A failed case in one line: "crashed (signal 11)", "leaked: string#1 ...; ...".
std::string caseFailureText(const CaseResult& result, double timeoutSeconds);

// A case's result as the JSON document shows it.
nlohmann::json caseJson(const CaseResult& result, double timeoutSeconds);

} // namespace zqvhost
