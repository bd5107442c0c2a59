// Calls every member of the registered classes the way a host would, knowing
// each only from its declaration: neutral arguments (nil, 0, false), and a
// fresh object for instance members. What each call did is reported.
#pragma once

#include "host/substitute_host.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zqvhost {

struct MemberOutcome {
    std::string member;             // "Function name(...) as type", as listed
    std::string result;             // "-> ..." text, or "[skipped: reason]"
    std::vector<std::string> notes; // exceptions raised, lines written, references, misuse
    std::vector<std::string> lines; // diagnostic lines written during the call
    std::vector<std::string> asked; // entry points looked up during the call, each look-up
};

struct ClassExercise {
    std::string className;
    std::vector<MemberOutcome> members;
};

// Exercises the methods and shared methods of every registered class, in
// registration order; diagnostic lines written during a call are captured.
std::vector<ClassExercise> exerciseRegisteredClasses();

// What of a class the host calls into.
enum class MemberKind { Method, Assign, Getter, Setter, Constructor, Destructor };

struct MemberRef {
    std::size_t classIndex = 0;
    MemberKind kind = MemberKind::Method;
    bool shared = false;
    std::size_t index = 0; // in the method or property table
    std::string label;     // "Shared Function name as string", "Property Count getter"
};

// The members of the classes that carry code, in listing order: methods,
// their assign functions and shared methods; with `everything`, also the
// property accessors in code and the class-level constructor and destructor.
std::vector<MemberRef> callableMembers(const std::vector<ClassSnapshot>& classes, bool everything);

struct CallOutcome {
    std::string skipped;            // why the member was not called, or empty
    std::string result;             // "-> ..." text
    std::vector<std::string> lines; // diagnostic lines written during the call
};

// Calls a member with neutral arguments (nil, 0, false; instance members on
// a fresh object of the class) and hands a returned reference to the host.
CallOutcome callMember(const ClassSnapshot& snapshot, const MemberRef& member);

} // namespace zqvhost
