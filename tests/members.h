// Test support shared by the unit and load tests: a registered member found by
// its declaration, as the host received it.
#pragma once

#include "host/substitute_host.h"

#include <string>

namespace zqvtest {

// The member of the registered class `className` declared as `declaration`,
// among its methods or, with `shared`, its shared methods; null when the class
// or the member is not there.
inline const zqvhost::MethodSnapshot*
findMember(const std::string& className, const std::string& declaration, bool shared = false) {
    const zqvhost::RegisteredClass* registered = zqvhost::host().registeredClass(className);
    if (registered == nullptr) {
        return nullptr;
    }
    for (const zqvhost::MethodSnapshot& member : shared ? registered->snapshot.members.sharedMethods
                                                        : registered->snapshot.members.methods) {
        if (member.declaration == declaration) {
            return &member;
        }
    }
    return nullptr;
}

// The member's code as the host calls it; null when there is no such member.
template <typename Function>
Function* memberFunction(const std::string& className, const std::string& declaration,
                         bool shared = false) {
    const zqvhost::MethodSnapshot* member = findMember(className, declaration, shared);
    return member != nullptr ? reinterpret_cast<Function*>(member->function) : nullptr;
}

} // namespace zqvtest
