#include "tools/zqvhost/run/type_resolution.h"

#include "tools/zqvhost/run/raw_call.h"

namespace zqvhost {

namespace {

// A declared type as the library registered it: an enum passes as its
// integer type; a structure is passed in memory, which the neutral call
// cannot do, and neither can a value of a type no one registered, which may
// be either (empty problem otherwise). Where `unknown` is given, a type no
// one registered is no problem: it is marked so, for a result read with care.
std::string resolveType(XojoType& type, const HostedMembers& hosted, bool* unknown) {
    if (type.isIntrinsic || type.isArray) {
        return {};
    }
    const std::string key = lowercase(type.name);
    if (hosted.structures.count(key) != 0) {
        return "a structure, passed in memory";
    }
    if (const auto found = hosted.enums.find(key); found != hosted.enums.end()) {
        const std::string name = type.name;
        type = classifyType(found->second.empty() ? "Integer" : found->second, false);
        type.name = name;
        return type.valueClass == ValueClass::Integer
                   ? std::string()
                   : "an enum of type " + found->second + ", not an integer type";
    }
    if (hosted.objectTypes.count(key) == 0 && !xojo_types::isFrameworkClass(type.name)) {
        if (unknown == nullptr) {
            return "a type this host does not know";
        }
        *unknown = true;
    }
    return {};
}

} // namespace

// Why a value of the type cannot pass as one neutral word, or empty.
std::string valueProblem(XojoType& type, const HostedMembers& hosted, bool* unknown) {
    if (std::string problem = resolveType(type, hosted, unknown); !problem.empty()) {
        return problem;
    }
    if (type.valueClass == ValueClass::Floating) {
        return type.name + ", passed in floating-point registers";
    }
    if (type.valueClass == ValueClass::Integer && type.bits > kWordBits) {
        return type.name + ", two words on this target";
    }
    return {};
}

} // namespace zqvhost
