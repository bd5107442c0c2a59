// The member catalogue: what of the library's records the host calls into,
// each class, control and module a holder of members, and every member that
// carries code as a reference into its holder's tables, in listing order.
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/read/registered.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zqvhost {

// A class, control or module as the exercise sees it: its member tables,
// a class's hooks and a control's behaviour slots. A module's members take
// no instance.
struct MemberHolder {
    HolderKind kind = HolderKind::Class;
    std::string name;
    MemberTables members = {};
    void* constructor = nullptr; // a class's hooks
    void* destructor = nullptr;
    std::vector<void*> behaviour = {}; // a control's slots, empty for others
};

// A registered class as a holder of members.
MemberHolder classHolder(const ClassSnapshot& snapshot);

// What the library registered that a call needs to know: everything that
// holds members (classes, then controls, then modules, each in registration
// order), and the names of the enums and structures it declared and of the
// other types it registered (classes, controls, interfaces), lowercase, plain
// within their module and dotted, with each enum's type.
struct HostedMembers {
    std::vector<MemberHolder> holders;
    std::map<std::string, std::string> enums;
    std::set<std::string> structures;
    std::set<std::string> objectTypes;
};

// The records the host of this process holds now, the database listing
// aside (databaseListing adds it).
Registered recordsInHost();

// What the host holds now.
HostedMembers hostedMembers();
// What the registered records hold.
HostedMembers hostedMembers(const Registered& registered);

// A type's name as HostedMembers keys it: in lower case, as the language
// ignores letter case.
std::string lowercase(std::string name);

// What of a holder the host calls into.
enum class MemberKind { Method, Assign, Getter, Setter, Constructor, Destructor, Behaviour };

struct MemberRef {
    std::size_t holder = 0; // index in HostedMembers::holders
    MemberKind kind = MemberKind::Method;
    bool shared = false;
    std::size_t index = 0; // in the method or property table, or the behaviour slot
    std::string label;     // "Shared Function name as string", "Property Count getter"
};

// The members that carry code, in listing order: property accessors in
// code (getter before setter), methods, their assign functions, shared
// accessors and shared methods; a control's behaviour slots, those that
// take only the instance in the order the IDE calls them, then those it
// needs more for (listed, not called). With `everything`, also a class's
// constructor and destructor hooks.
std::vector<MemberRef> callableMembers(const HostedMembers& hosted, bool everything);

// Whether the host calls a control's behaviour slot with the instance alone,
// as it makes, opens, closes and ends one (kInstanceOnlySlotsInOrder).
bool calledInOrder(std::size_t slot);

} // namespace zqvhost
