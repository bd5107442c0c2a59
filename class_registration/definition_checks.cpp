// The definition checks: every class record is read once, exactly as its
// tables hold it, before registration adapts it. Each fault becomes a
// diagnostic line; nothing here changes the record or stops the registration,
// and no table or text is read through a null pointer.
#include "class_registration/debugging_property.h"
#include "class_registration/registration.h"

#include "shell/diagnostics.h"
#include "shell/plugin_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A member whose flags masked with this equal ConsoleSafeFlag is console-safe.
constexpr std::uint32_t kConsoleSafetyMask = ConsoleSafeFlag | CompatibilityBits;

// Bytes a stored value is assumed to take in the instance data.
constexpr std::int64_t kStoredValueWidth = 4;

// Counts, indexes and sizes are printed as their low 32 bits, signed.
int low32(std::uint64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// A pair is faulty when it holds entries without a table, more entries than
// allowed, or a table without entries.
bool pairFaulty(const void* table, std::size_t count, std::size_t limit) {
    if (count == 0) {
        return table != nullptr;
    }
    return table == nullptr || count > limit;
}

// Calls check(entry, index) for each entry; the index is worked out only
// where a check uses it, which is on the way to a diagnostic.
template <typename Entry, typename Check>
void walkTable(const Entry* table, std::size_t count, Check check) {
    if (table == nullptr) {
        return;
    }
    for (const Entry* entry = table; entry != table + count; ++entry) {
        check(*entry, static_cast<std::size_t>(entry - table));
    }
}

// The attributes of a class (owner "", member the class) or of a member
// (owner the class, member the member's text).
void checkAttributes(const char* owner, const char* member, const AttributeEntry* attributes,
                     std::size_t count) {
    walkTable(attributes, count, [&](const AttributeEntry& attribute, std::size_t i) {
        if (attribute.name == nullptr) {
            reportDiagnostic("Error: %s.%s has an attribute without name! Index: %d", owner, member,
                             low32(i));
        }
        if (attribute.value == nullptr) {
            reportDiagnostic("Error: %s.%s has an attribute without value! Name: %s Index: %d",
                             owner, member, attribute.name, low32(i));
        }
    });
}

void checkAttributePair(const char* className, const char* member, const AttributeEntry* attributes,
                        std::size_t count, const char* pairLine) {
    if (pairFaulty(attributes, count, CheckLimit)) {
        reportDiagnostic(pairLine, className, member, low32(count));
    }
    checkAttributes(className, member, attributes, count);
}

// A member's attributes: the pair (its fault written with `pairLine`: class,
// member, count), then each entry. Most members have none, which costs one
// test here, in the loop over the members.
inline void checkMemberAttributes(const char* className, const char* member,
                                  const AttributeEntry* attributes, std::size_t count,
                                  const char* pairLine) {
    if (count != 0 || attributes != nullptr) {
        checkAttributePair(className, member, attributes, count, pairLine);
    }
}

void checkClassLevel(const ClassDefinition& record) {
    const char* className = record.name;
    if (record.version != static_cast<std::uint32_t>(kCurrentREALControlVersion)) {
        reportDiagnostic("Error: The class %s has the wrong kCurrentREALControlVersion: %d vs. %d",
                         className, low32(record.version), kCurrentREALControlVersion);
    }
    if (className == nullptr) {
        reportDiagnostic("Error: A class without name.");
    }
    if (record.forSystemUse != 0) {
        reportDiagnostic("Error: The class %s has the wrong forSystemUse value: %d", className,
                         low32(record.forSystemUse));
    }

    struct Pair {
        const void* table;
        std::size_t count;
        std::size_t limit;
        const char* line;
    };
    const Pair pairs[] = {
        {record.properties, record.propertyCount, CheckLimit,
         "Error: The class %s has the wrong propertyCount value: %d"},
        {record.methods, record.methodCount, CheckLimit,
         "Error: The class %s has the wrong methodCount value: %d"},
        {record.events, record.eventCount, CheckLimit,
         "Error: The class %s has the wrong eventCount value: %d"},
        {record.eventInstances, record.eventInstanceCount, CheckLimit,
         "Error: The class %s has the wrong eventInstanceCount value: %d"},
        {record.constants, record.constantCount, kConstantCheckLimit,
         "Error: The class %s has the wrong constantCount value: %d"},
        // "sharedPropertyCounttionCount" as hosts and logs have always seen the line.
        {record.sharedProperties, record.sharedPropertyCount, CheckLimit,
         "Error: The class %s has the wrong sharedPropertyCounttionCount value: %d"},
        {record.sharedMethods, record.sharedMethodCount, CheckLimit,
         "Error: The class %s has the wrong sharedMethodCount value: %d"},
        {record.attributes, record.attributeCount, CheckLimit,
         "Error: The class %s has the wrong attributeCount value: %d"},
        {record.delegates, record.delegateCount, CheckLimit,
         "Error: The class %s has the wrong delegateCount value: %d"},
        {record.enums, record.enumCount, CheckLimit,
         "Error: The class %s has the wrong enumCount value: %d"},
    };
    for (const Pair& pair : pairs) {
        if (pairFaulty(pair.table, pair.count, pair.limit)) {
            reportDiagnostic(pair.line, className, low32(pair.count));
        }
    }
    if (pairFaulty(record.attributes, record.attributeCount, CheckLimit)) {
        reportDiagnostic("Error: The class extension %s has wrong attributes: %d", className,
                         low32(record.attributeCount));
    }

    if (record.superclassName != nullptr && record.dataSize != 0) {
        // A subclass of one of the plug-in's own classes declares data of its own.
        const char* suffix = pluginDescription().classNameSuffix;
        if (suffix != nullptr && std::strstr(record.superclassName, suffix) != nullptr) {
            reportDiagnostic("Warning: The subclass %s of %s has data size: %d", className,
                             record.superclassName, low32(record.dataSize));
        }
    }

    checkAttributes("", className, record.attributes, record.attributeCount);
}

// The member checks give the union of the members' flag words, for the
// console-safety check (a member is console-safe only with ConsoleSafeFlag).
std::uint32_t checkMethods(const char* className, const MethodDefinition* methods,
                           std::size_t count) {
    if (methods == nullptr && count != 0) {
        reportDiagnostic("Error: method %s.%d is NULL.", className, 0);
        return 0;
    }
    std::uint32_t flagsSeen = 0;
    walkTable(methods, count, [&](const MethodDefinition& method, std::size_t i) {
        flagsSeen |= method.flags;
        if (method.declaration == nullptr) {
            reportDiagnostic("Error: The method %s.%d has nil declaration.", className, low32(i));
        }
        if (method.function == nullptr) {
            reportDiagnostic("Error: The method %s.%s has nil function.", className,
                             method.declaration);
        }
        checkMemberAttributes(className, method.declaration, method.attributes,
                              method.attributeCount,
                              "Error: The method %s.%s has the wrong attributeCount value: %d");
    });
    return flagsSeen;
}

std::uint32_t checkProperties(const char* className, const PropertyDefinition* properties,
                              std::size_t count) {
    std::uint32_t flagsSeen = 0;
    walkTable(properties, count, [&](const PropertyDefinition& property, std::size_t i) {
        flagsSeen |= property.flags;
        if (property.name == nullptr) {
            reportDiagnostic("Error: The property %s.%d has nil name.", className, low32(i));
        }
        if (property.getter == nullptr) {
            reportDiagnostic("Error: The property %s.%s has nil getter.", className, property.name);
        }
        if (property.type == nullptr) {
            reportDiagnostic("Error: The property %s.%d has nil type.", className, low32(i));
        }
        if (property.editor != nullptr) {
            reportDiagnostic("Error: The property %s.%s has editor.", className, property.name);
        }
        if (pairFaulty(property.enumEntries, property.enumCount, CheckLimit)) {
            reportDiagnostic("Error: The property %s.%s has wrong enumCount: %d", className,
                             property.name, low32(property.enumCount));
        }
        checkMemberAttributes(className, property.name, property.attributes,
                              property.attributeCount,
                              "Error: The property %s.%s has attributes: %d");
    });
    return flagsSeen;
}

void checkConstants(const char* className, const ConstantDefinition* constants, std::size_t count) {
    if (constants == nullptr && count != 0) {
        reportDiagnostic("Error: Constant %s.%d is NULL.", className, 0);
        return;
    }
    walkTable(constants, count, [&](const ConstantDefinition& constant, std::size_t i) {
        if (constant.declaration == nullptr) {
            reportDiagnostic("Error: The constant %s.%d has nil declaration.", className, low32(i));
        }
        checkMemberAttributes(className, constant.declaration, constant.attributes,
                              constant.attributeCount,
                              "Error: The constant %s.%s has the wrong attributeCount value: %d");
    });
}

void checkEvents(const char* className, const EventDefinition* events, std::size_t count) {
    walkTable(events, count, [&](const EventDefinition& event, std::size_t i) {
        if (event.declaration == nullptr) {
            reportDiagnostic("Error: The event %s.%d has nil declaration.", className, low32(i));
        }
        checkMemberAttributes(className, event.declaration, event.attributes, event.attributeCount,
                              "Error: The event %s.%s has the wrong attributeCount value: %d");
    });
}

bool consoleSafe(std::uint32_t flags) {
    return (flags & kConsoleSafetyMask) == ConsoleSafeFlag;
}

// Whether a table whose flag words have this union can hold a console-safe
// member; tables that cannot are not walked again.
bool mayHoldConsoleSafe(std::uint32_t flagsSeen) {
    return (flagsSeen & ConsoleSafeFlag) != 0;
}

// The framework's own "Debugging" property is meant for every class. A shared
// property without a name is reported like any other (its text prints as
// "(null)"); the property check has named the fault already.
bool exemptFromConsoleSafety(const PropertyDefinition& property) {
    return property.name != nullptr && std::strcmp(property.name, kDebuggingPropertyName) == 0;
}

// The members of one table marked console-safe, each named by its `text`
// field, unless exempt; walked only when the table's flag words allow one.
template <typename Entry, typename Exempt>
void checkConsoleSafeMembers(const char* className, const Entry* table, std::size_t count,
                             std::uint32_t flagsSeen, const char* message, const char* Entry::*text,
                             Exempt exempt) {
    if (!mayHoldConsoleSafe(flagsSeen)) {
        return;
    }
    walkTable(table, count, [&](const Entry& entry, std::size_t) {
        if (consoleSafe(entry.flags) && !exempt(entry)) {
            reportDiagnosticWithTexts(message, className, entry.*text);
        }
    });
}

// Members marked console-safe in a class that is not.
void checkConsoleSafety(const ClassDefinition& record, const MemberFlags& seen) {
    if ((record.flags & ~ConsoleSafeFlag) == 0) {
        return;
    }
    const char* className = record.name;
    const auto none = [](const auto&) { return false; };
    checkConsoleSafeMembers(
        className, record.methods, record.methodCount, seen.methods,
        "Console-safe method in console-unsafe class: ", &MethodDefinition::declaration, none);
    checkConsoleSafeMembers(
        className, record.sharedMethods, record.sharedMethodCount, seen.sharedMethods,
        "Console-safe shared method in console-unsafe class: ", &MethodDefinition::declaration,
        none);
    checkConsoleSafeMembers(
        className, record.properties, record.propertyCount, seen.properties,
        "Console-safe property in console-unsafe class: ", &PropertyDefinition::name, none);
    checkConsoleSafeMembers(
        className, record.sharedProperties, record.sharedPropertyCount, seen.sharedProperties,
        "Console-safe shared property in console-unsafe class: ", &PropertyDefinition::name,
        exemptFromConsoleSafety);
}

// Stored properties whose value would not fit in the instance data as the
// table declares it (before registration pads the size).
void checkDataOffsets(const ClassDefinition& record) {
    const auto dataSize = static_cast<std::int64_t>(record.dataSize);
    walkTable(record.properties, record.propertyCount,
              [&](const PropertyDefinition& property, std::size_t) {
                  if (property.getter != StandardAccessor && property.setter != StandardAccessor) {
                      return;
                  }
                  const auto offset =
                      static_cast<std::int32_t>(static_cast<std::uint32_t>(property.dataOffset));
                  if (std::int64_t{offset} + kStoredValueWidth > dataSize) {
                      reportDiagnostic("Error: Offset for variable too big: %s.%s %d %d",
                                       record.name, property.name, static_cast<int>(offset),
                                       low32(record.dataSize));
                  }
              });
}

} // namespace

MemberFlags checkClassDefinition(const ClassDefinition& record) {
    checkClassLevel(record);

    const char* className = record.name;
    MemberFlags seen{};
    seen.methods = checkMethods(className, record.methods, record.methodCount);
    seen.properties = checkProperties(className, record.properties, record.propertyCount);
    checkConstants(className, record.constants, record.constantCount);
    checkEvents(className, record.events, record.eventCount);
    seen.sharedMethods = checkMethods(className, record.sharedMethods, record.sharedMethodCount);
    seen.sharedProperties =
        checkProperties(className, record.sharedProperties, record.sharedPropertyCount);

    checkConsoleSafety(record, seen);
    checkDataOffsets(record);
    return seen;
}
