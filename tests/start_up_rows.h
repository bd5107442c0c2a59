// Start-up as the host sees it, row by row: the unit tests check these rows
// against the core, the load tests against the shipped library.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <string_view>

namespace zqvtest {
namespace {

// A host of `version`, or one without REALGetRBVersion.
inline zqvhost::HostConfig hostOfVersion(double version, bool hostHasVersion) {
    zqvhost::HostConfig config;
    config.version = version;
    if (!hostHasVersion) {
        config.missing.insert("REALGetRBVersion");
    }
    return config;
}

// The interface level announced to a host of each version.
struct VersionCase {
    const char* description;
    double version;
    bool hostHasVersion;
    int expectedLevel;
};

inline constexpr VersionCase kVersionCases[] = {
    {"a host without REALGetRBVersion", 2021.0, false, 9},
    {"version 0.0", 0.0, true, 9},
    {"just below 2012.0", 2011.9999, true, 9},
    {"exactly 2012.0", 2012.0, true, 10},
    {"just below 2013.0", 2012.9999, true, 10},
    {"exactly 2013.0", 2013.0, true, 11},
    {"between 2013.0 and 2013.03", 2013.02, true, 11},
    {"exactly 2013.03", 2013.03, true, 12},
    {"exactly 2013.04", 2013.04, true, 13},
    {"a recent host", 2024.03, true, 13},
    {"a host from 2030", 2030.0, true, 13},
};

// The values of ZQVDEBUG that switch the optional lines on, in the
// development environment.
struct SwitchCase {
    const char* value; // null: variable not set
    bool switchesOn;
};

inline constexpr SwitchCase kSwitchCases[] = {
    {"1", true},   {"true", true},      {"TRUE", true}, {"True", true},   {"yes", true},
    {"YES", true}, {"Yes", true},       {"yEs", true},  {nullptr, false}, {"", false},
    {"0", false},  {"2", false},        {"no", false},  {"on", false},    {"yes ", false},
    {" 1", false}, {"truetrue", false}, {"11", false},
};

inline std::string describe(const SwitchCase& row) {
    if (row.value == nullptr) {
        return "ZQVDEBUG unset is off";
    }
    std::string shown;
    for (char c : std::string_view(row.value)) {
        shown += c == ' ' ? std::string(" space ") : std::string(1, c);
    }
    return "ZQVDEBUG " + (shown.empty() ? std::string("empty") : shown) +
           (row.switchesOn ? " is on" : " is off");
}

} // namespace
} // namespace zqvtest
