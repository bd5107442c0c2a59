/*
 * Puts registered records and their members into the words the other parts print, with a visible
 * placeholder wherever a property's name or type, or a method's declaration, is missing.
 */
#include "tools/zqvhost/read/members.h"

namespace zqvhost {

const char* holderKindName(HolderKind kind) {
    switch (kind) {
    case HolderKind::Class:
        return "class";
    case HolderKind::Control:
        return "control";
    case HolderKind::Module:
        return "module";
    }
    return "?";
}

std::string holderTitle(HolderKind kind, const std::string& name) {
    switch (kind) {
    case HolderKind::Class:
        // A class has no prefix, so it leaves the switch and comes back as the bare name below.
        break;
    case HolderKind::Control:
        return "Control " + name;
    case HolderKind::Module:
        return "Module " + name;
    }
    return name;
}

std::string propertyDeclaration(const PropertySnapshot& property) {
    return (property.name.empty() ? std::string("<no name>") : property.name) + " as " +
           (property.type.empty() ? std::string("<no type>") : property.type);
}

std::string methodDeclaration(const MethodSnapshot& method) {
    return method.hasDeclaration ? method.declaration : "<no declaration>";
}

} // namespace zqvhost
