// The declaration linter: reads every declaration of every registered member
// as the host will, and finds what the development environment would trip
// over: declarations and constants that do not parse, types neither the
// language, the framework nor the library knows, members declared twice,
// stored properties past the data block, overlapping or out of alignment.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/registered.h"

#include <cstddef>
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

// What a run checked and what it found.
struct LintReport {
    std::size_t declarations = 0; // methods, properties, constants and events checked
    std::vector<LintFinding> findings;
};

// "Lint: 285 declarations, no findings", or "..., 2 findings".
std::string lintSummary(const LintReport& report);

// Lints the classes as registered, in order.
LintReport lintClasses(const std::vector<ClassSnapshot>& classes);

// Lints the classes, then the controls (each a type the others may name), then
// each module's members as members without an instance (none stored),
// knowing the types registered beside the classes
// (top-level interfaces, structures and enums; each module's structures,
// enums and held classes, interfaces and controls, also by dotted name).
LintReport lintLibrary(const Registered& registered);

// Every type name registered beside the classes, as declarations may use it.
std::vector<std::string> typesBesideClasses(const RegisteredTopLevel& top);

} // namespace zqvhost
