// What the host reads of a class record at registration, read as a host
// does: no table past the host's limits, none through a null pointer.
#include "host/record_walk.h"
#include "host/substitute_host.h"

namespace zqvhost {

// Decides whether a table may be followed, adding at most one fault line for each refusal. The
// limit is tested first, so a null table whose count is also past the limit is reported once, for
// its count. A count equal to the limit is accepted. The table itself is never dereferenced here.
bool readable(const void* table, std::size_t count, const char* field, const char* countField,
              std::size_t limit, const std::string& className, std::vector<std::string>& faults) {
    // The placeholder keeps a fault line readable when the record has no name, as in "<no
    // name>.methods".
    const std::string owner = className.empty() ? "<no name>" : className;
    if (count > limit) {
        faults.push_back("Error: " + owner + "." + field + ": " + countField + " " +
                         std::to_string(count) + " is past the host's limit of " +
                         std::to_string(limit) + "; the table is not read");
        return false;
    }
    if (table == nullptr && count != 0) {
        faults.push_back("Error: " + owner + "." + field + " is null with " + countField + " " +
                         std::to_string(count) + "; nothing is read");
        return false;
    }
    // Only a null table with a count of zero can still give false here: it is an empty table,
    // refused without a fault. A set pointer with a count of zero gives true, and there is nothing
    // to read.
    return table != nullptr;
}

// Copies the function pointers without calling them. A null declaration becomes empty text, and
// hasDeclaration keeps that case apart from a declaration that is really empty.
MethodSnapshot methodSnapshot(const MethodDefinition& method) {
    MethodSnapshot snapshot;
    snapshot.function = method.function;
    snapshot.assignFunction = method.assignFunction;
    snapshot.hasDeclaration = method.declaration != nullptr;
    snapshot.declaration = method.declaration != nullptr ? method.declaration : "";
    snapshot.flags = method.flags;
    return snapshot;
}

// Null texts become empty ones, because a std::string must not be assigned from a null pointer.
// Unlike methodSnapshot(), this leaves no trace of whether the name or type was null.
PropertySnapshot propertySnapshot(const PropertyDefinition& property) {
    PropertySnapshot snapshot;
    snapshot.name = property.name != nullptr ? property.name : "";
    snapshot.type = property.type != nullptr ? property.type : "";
    snapshot.flags = property.flags;
    snapshot.getter = property.getter;
    snapshot.setter = property.setter;
    snapshot.dataOffset = property.dataOffset;
    return snapshot;
}

namespace {

// The member tables a class record and a control record share, read into
// `members`, each fault line naming `owner`: those of the instance, and the
// shared ones.
template <typename Record>
void readInstanceMembers(const Record& record, const std::string& owner, MemberTables& members) {
    // Binds the owner and the fault list once for the four tables below. The table parameter is
    // generic because each table has its own entry type.
    const auto walk = [&](const auto* table, std::size_t count, const char* field,
                          const char* countField, std::size_t limit, auto&& each) {
        walkTable(table, count, field, countField, limit, owner, members.recordFaults, each);
    };
    // The order of these walks is also the order in which their fault lines appear in
    // recordFaults.
    walk(record.properties, record.propertyCount, "properties", "propertyCount", CheckLimit,
         [&](const PropertyDefinition& p) { members.properties.push_back(propertySnapshot(p)); });
    walk(record.methods, record.methodCount, "methods", "methodCount", CheckLimit,
         [&](const MethodDefinition& m) { members.methods.push_back(methodSnapshot(m)); });
    walk(record.events, record.eventCount, "events", "eventCount", CheckLimit,
         [&](const EventDefinition& e) {
             // A null declaration still adds an empty entry, so the list keeps one element for
             // each entry visited and its size can be compared with the record's count.
             members.events.emplace_back(e.declaration != nullptr ? e.declaration : "");
         });
    walk(record.constants, record.constantCount, "constants", "constantCount", kConstantCheckLimit,
         [&](const ConstantDefinition& c) {
             members.constants.emplace_back(c.declaration != nullptr ? c.declaration : "");
         });
}

// Kept apart from the instance tables because snapshotControl() may read these only from a certain
// record version on, while snapshotClass() reads them for any record.
template <typename Record>
void readSharedMembers(const Record& record, const std::string& owner, MemberTables& members) {
    walkTable(record.sharedProperties, record.sharedPropertyCount, "sharedProperties",
              "sharedPropertyCount", CheckLimit, owner, members.recordFaults,
              [&](const PropertyDefinition& p) {
                  members.sharedProperties.push_back(propertySnapshot(p));
              });
    walkTable(record.sharedMethods, record.sharedMethodCount, "sharedMethods", "sharedMethodCount",
              CheckLimit, owner, members.recordFaults, [&](const MethodDefinition& m) {
                  members.sharedMethods.push_back(methodSnapshot(m));
              });
}

// A table of the host's own layout, only counted: its count, or 0 when the
// host does not follow it.
std::size_t counted(const void* table, std::size_t count, const char* field, const char* countField,
                    const std::string& owner, std::vector<std::string>& faults) {
    // A set pointer with a count of 7 gives 7; a null pointer with the same count gives 0 and one
    // fault line.
    return readable(table, count, field, countField, CheckLimit, owner, faults) ? count : 0;
}

} // namespace

// Copies the record's fields and walks its tables into a snapshot. Bad tables do not stop it: each
// refused one leaves a line in recordFaults and the rest are still read.
ClassSnapshot snapshotClass(const ClassDefinition& record) {
    ClassSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = record.name != nullptr ? record.name : "";
    // A null superclass name leaves the snapshot's member as it was constructed.
    if (record.superclassName != nullptr) {
        snapshot.superclassName = record.superclassName;
    }
    snapshot.dataSize = record.dataSize;
    snapshot.forSystemUse = record.forSystemUse;
    snapshot.flags = record.flags;
    snapshot.constructor = record.constructor;
    snapshot.destructor = record.destructor;
    // This refers to the snapshot's own name, so the name has to be filled in before any table is
    // walked for the fault lines to carry it.
    const std::string& owner = snapshot.name;
    readInstanceMembers(record, owner, snapshot.members);
    readSharedMembers(record, owner, snapshot.members);
    std::vector<std::string>& faults = snapshot.members.recordFaults;
    snapshot.eventInstanceCount = counted(record.eventInstances, record.eventInstanceCount,
                                          "eventInstances", "eventInstanceCount", owner, faults);
    snapshot.attributeCount = counted(record.attributes, record.attributeCount, "attributes",
                                      "attributeCount", owner, faults);
    snapshot.delegateCount = counted(record.delegates, record.delegateCount, "delegates",
                                     "delegateCount", owner, faults);
    snapshot.enumCount =
        counted(record.enums, record.enumCount, "enums", "enumCount", owner, faults);
    // Keeps the record's raw bytes, pointers included as plain values; what they point to is not
    // part of this copy.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    snapshot.recordBytes.assign(bytes, bytes + sizeof(ClassDefinition));
    return snapshot;
}

// Works as snapshotClass() does, but how much it reads depends on the record's version, and it
// keeps no raw bytes.
ControlSnapshot snapshotControl(const ControlDefinition& record) {
    ControlSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = record.name != nullptr ? record.name : "";
    snapshot.dataSize = record.dataSize;
    snapshot.forSystemUse = record.forSystemUse;
    snapshot.flags = record.flags;
    snapshot.defaultWidth = record.defaultWidth;
    snapshot.defaultHeight = record.defaultHeight;
    const std::string& owner = snapshot.name;
    readInstanceMembers(record, owner, snapshot.members);
    std::vector<std::string>& faults = snapshot.members.recordFaults;
    snapshot.eventInstanceCount = counted(record.eventInstances, record.eventInstanceCount,
                                          "eventInstances", "eventInstanceCount", owner, faults);
    snapshot.attributeCount = counted(record.attributes, record.attributeCount, "attributes",
                                      "attributeCount", owner, faults);
    // For a record of an earlier version these fields are not touched at all, so no fault can
    // arise from them and the snapshot's members keep their initial state.
    if (record.version >= kControlSharedMembersVersion) {
        readSharedMembers(record, owner, snapshot.members);
        snapshot.delegateCount = counted(record.delegates, record.delegateCount, "delegates",
                                         "delegateCount", owner, faults);
        snapshot.enumCount =
            counted(record.enums, record.enumCount, "enums", "enumCount", owner, faults);
    }
    // Slots are copied by index without a count from the record, so a behaviour that is set must
    // hold at least kBehaviourSlotCount of them.
    if (record.behaviour != nullptr) {
        snapshot.hasBehaviour = true;
        for (std::size_t slot = 0; slot < kBehaviourSlotCount; ++slot) {
            snapshot.behaviour[slot] = record.behaviour->slots[slot];
        }
    }
    return snapshot;
}

} // namespace zqvhost
