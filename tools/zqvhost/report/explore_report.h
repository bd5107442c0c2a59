// The exploration in the reports: its seed and sequences, each way of
// failing with its shortest sequence as Xojo code and the command that
// replays it, and a replay's calls.
#pragma once

#include "tools/zqvhost/report/findings.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zqvhost {

// "zqvhost --replay '1:EditorZQV/0(s2)' LIBRARY", with the options that
// shape the host the run had.
std::string replayCommand(const RunRequest& options, const std::string& replay);

// A failure's shrunk sequence, a line each: its code, and what the failing
// step (or, in a replay, each call) did after a "'".
std::vector<std::string> exploreCodeLines(const std::vector<ExploreLine>& lines);

// The "Explore:" (or "Replay:") section of the text report.
std::string exploreText(const RunRequest& options, const ExploreRun& run);

// The document's "explore" (or "replay") member.
nlohmann::json exploreJson(const RunRequest& options, const ExploreRun& run);

} // namespace zqvhost
