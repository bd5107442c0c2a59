// The declaration linter: reads every declaration of every registered member
// as the host will, and finds what the development environment would trip
// over: declarations that do not parse, types nobody registers, members
// declared twice, stored properties wider than the data block.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <vector>

namespace zqvhost {

enum class Severity { Error, Warning };

struct LintFinding {
    Severity severity = Severity::Error;
    std::string className;
    std::string member; // empty for the class itself
    std::string text;   // "NSPasteboardZQV._exception refers to ..."
};

// "Error" or "Warning".
const char* severityName(Severity severity);

// One line: "Warning: CLASS.MEMBER TEXT".
std::string findingLine(const LintFinding& finding);

// The framework classes a plug-in's declarations may refer to.
const std::vector<std::string>& frameworkClasses();

// Lints the classes as registered, in order.
std::vector<LintFinding> lintClasses(const std::vector<ClassSnapshot>& classes);

} // namespace zqvhost
