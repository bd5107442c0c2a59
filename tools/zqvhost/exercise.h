// Calls every member of the registered classes the way a host would, knowing
// each only from its declaration: neutral arguments (nil, 0, false), and a
// fresh object for instance members. What each call did is reported.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <vector>

namespace zqvhost {

struct MemberOutcome {
    std::string member;             // "Function name(...) as type", as listed
    std::string result;             // "-> ..." text, or "[skipped: reason]"
    std::vector<std::string> notes; // exceptions raised, lines written, references, misuse
    std::vector<std::string> lines; // diagnostic lines written during the call
};

struct ClassExercise {
    std::string className;
    std::vector<MemberOutcome> members;
};

// Exercises the methods and shared methods of every registered class, in
// registration order; diagnostic lines written during a call are captured.
std::vector<ClassExercise> exerciseRegisteredClasses();

} // namespace zqvhost
