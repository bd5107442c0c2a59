// What the host reads of a class record at registration, read as a host
// does: no table past the host's limits, none through a null pointer.
#include "host/record_walk.h"
#include "host/substitute_host.h"

namespace zqvhost {

bool readable(const void* table, std::size_t count, const char* field, const char* countField,
              std::size_t limit, const std::string& className, std::vector<std::string>& faults) {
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
    return table != nullptr;
}

MethodSnapshot methodSnapshot(const MethodDefinition& method) {
    MethodSnapshot snapshot;
    snapshot.function = method.function;
    snapshot.assignFunction = method.assignFunction;
    snapshot.hasDeclaration = method.declaration != nullptr;
    snapshot.declaration = method.declaration != nullptr ? method.declaration : "";
    snapshot.flags = method.flags;
    return snapshot;
}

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

ClassSnapshot snapshotClass(const ClassDefinition& record) {
    ClassSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = record.name != nullptr ? record.name : "";
    if (record.superclassName != nullptr) {
        snapshot.superclassName = record.superclassName;
    }
    snapshot.dataSize = record.dataSize;
    snapshot.forSystemUse = record.forSystemUse;
    snapshot.flags = record.flags;
    snapshot.constructor = record.constructor;
    snapshot.destructor = record.destructor;
    std::vector<std::string>& faults = snapshot.recordFaults;
    const auto walk = [&](const auto* table, std::size_t count, const char* field,
                          const char* countField, std::size_t limit, auto&& each) {
        walkTable(table, count, field, countField, limit, snapshot.name, faults, each);
    };
    walk(record.properties, record.propertyCount, "properties", "propertyCount", CheckLimit,
         [&](const PropertyDefinition& p) { snapshot.properties.push_back(propertySnapshot(p)); });
    walk(record.methods, record.methodCount, "methods", "methodCount", CheckLimit,
         [&](const MethodDefinition& m) { snapshot.methods.push_back(methodSnapshot(m)); });
    walk(record.events, record.eventCount, "events", "eventCount", CheckLimit,
         [&](const EventDefinition& e) {
             snapshot.events.emplace_back(e.declaration != nullptr ? e.declaration : "");
         });
    walk(record.constants, record.constantCount, "constants", "constantCount", kConstantCheckLimit,
         [&](const ConstantDefinition& c) {
             snapshot.constants.emplace_back(c.declaration != nullptr ? c.declaration : "");
         });
    walk(record.sharedProperties, record.sharedPropertyCount, "sharedProperties",
         "sharedPropertyCount", CheckLimit, [&](const PropertyDefinition& p) {
             snapshot.sharedProperties.push_back(propertySnapshot(p));
         });
    walk(record.sharedMethods, record.sharedMethodCount, "sharedMethods", "sharedMethodCount",
         CheckLimit,
         [&](const MethodDefinition& m) { snapshot.sharedMethods.push_back(methodSnapshot(m)); });
    // Tables of the host's own layout are only counted.
    const auto counted = [&](const void* table, std::size_t count, const char* field,
                             const char* countField) {
        return readable(table, count, field, countField, CheckLimit, snapshot.name, faults) ? count
                                                                                            : 0;
    };
    snapshot.eventInstanceCount = counted(record.eventInstances, record.eventInstanceCount,
                                          "eventInstances", "eventInstanceCount");
    snapshot.attributeCount =
        counted(record.attributes, record.attributeCount, "attributes", "attributeCount");
    snapshot.delegateCount =
        counted(record.delegates, record.delegateCount, "delegates", "delegateCount");
    snapshot.enumCount = counted(record.enums, record.enumCount, "enums", "enumCount");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    snapshot.recordBytes.assign(bytes, bytes + sizeof(ClassDefinition));
    return snapshot;
}

ControlSnapshot snapshotControl(const ControlDefinition& record) {
    ControlSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = record.name != nullptr ? record.name : "";
    snapshot.dataSize = record.dataSize;
    snapshot.forSystemUse = record.forSystemUse;
    snapshot.flags = record.flags;
    snapshot.defaultWidth = record.defaultWidth;
    snapshot.defaultHeight = record.defaultHeight;
    std::vector<std::string>& faults = snapshot.recordFaults;
    const auto walk = [&](const auto* table, std::size_t count, const char* field,
                          const char* countField, std::size_t limit, auto&& each) {
        walkTable(table, count, field, countField, limit, snapshot.name, faults, each);
    };
    const auto counted = [&](const void* table, std::size_t count, const char* field,
                             const char* countField) {
        return readable(table, count, field, countField, CheckLimit, snapshot.name, faults) ? count
                                                                                            : 0;
    };
    walk(record.properties, record.propertyCount, "properties", "propertyCount", CheckLimit,
         [&](const PropertyDefinition& p) { snapshot.properties.push_back(propertySnapshot(p)); });
    walk(record.methods, record.methodCount, "methods", "methodCount", CheckLimit,
         [&](const MethodDefinition& m) { snapshot.methods.push_back(methodSnapshot(m)); });
    walk(record.events, record.eventCount, "events", "eventCount", CheckLimit,
         [&](const EventDefinition& e) {
             snapshot.events.emplace_back(e.declaration != nullptr ? e.declaration : "");
         });
    walk(record.constants, record.constantCount, "constants", "constantCount", kConstantCheckLimit,
         [&](const ConstantDefinition& c) {
             snapshot.constants.emplace_back(c.declaration != nullptr ? c.declaration : "");
         });
    snapshot.eventInstanceCount = counted(record.eventInstances, record.eventInstanceCount,
                                          "eventInstances", "eventInstanceCount");
    snapshot.attributeCount =
        counted(record.attributes, record.attributeCount, "attributes", "attributeCount");
    if (record.version >= kControlSharedMembersVersion) {
        walk(record.sharedProperties, record.sharedPropertyCount, "sharedProperties",
             "sharedPropertyCount", CheckLimit, [&](const PropertyDefinition& p) {
                 snapshot.sharedProperties.push_back(propertySnapshot(p));
             });
        walk(record.sharedMethods, record.sharedMethodCount, "sharedMethods", "sharedMethodCount",
             CheckLimit, [&](const MethodDefinition& m) {
                 snapshot.sharedMethods.push_back(methodSnapshot(m));
             });
        snapshot.delegateCount =
            counted(record.delegates, record.delegateCount, "delegates", "delegateCount");
        snapshot.enumCount = counted(record.enums, record.enumCount, "enums", "enumCount");
    }
    if (record.behaviour != nullptr) {
        snapshot.hasBehaviour = true;
        for (std::size_t slot = 0; slot < kBehaviourSlotCount; ++slot) {
            snapshot.behaviour[slot] = record.behaviour->slots[slot];
        }
    }
    return snapshot;
}

} // namespace zqvhost
