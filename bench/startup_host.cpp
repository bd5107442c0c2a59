/*
 * Stands in for the host during start-up: a plug-in's entry point asks the resolver for functions
 * by name, and the registration function it gets stores record pointers in a fixed process-wide
 * array. The measuring functions then walk the tables of those records through one shared visitor.
 * The array holds pointers only, so the library that owns the records must stay loaded while they
 * are read, and the list must be cleared between separate runs.
 */
#include "startup_host.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace zqvbench {
namespace {

constexpr std::size_t kMostClasses = 256;
std::array<ClassDefinition*, kMostClasses> classes{};
std::size_t classCount = 0;

double hostVersion() {
    return 2021.0;
}
void registerPluginVersion(std::int32_t) {}
HostBool inRuntime() {
    return 0;
}
void registerClass(ClassDefinition* record) {
    // Records past the 256th are dropped without notice, which keeps the write inside the array.
    if (classCount < classes.size()) {
        classes[classCount++] = record;
    }
}

struct Entry {
    const char* name;
    void* address;
};
const Entry entries[] = {
    {"REALGetRBVersion", reinterpret_cast<void*>(&hostVersion)},
    {"RegisterPluginVersion", reinterpret_cast<void*>(&registerPluginVersion)},
    {"REALinRuntime", reinterpret_cast<void*>(&inRuntime)},
    {"PluginRegisterClass", reinterpret_cast<void*>(&registerClass)},
};

// Calls `visit(table, count, field)` for each table of entries in the record,
// with the entry field that touchEveryEntry reads.
template <typename Visit> void forEachTable(const ClassDefinition& record, Visit visit) {
    visit(record.methods, record.methodCount, &MethodDefinition::flags);
    visit(record.sharedMethods, record.sharedMethodCount, &MethodDefinition::flags);
    visit(record.properties, record.propertyCount, &PropertyDefinition::flags);
    visit(record.sharedProperties, record.sharedPropertyCount, &PropertyDefinition::flags);
    visit(record.constants, record.constantCount, &ConstantDefinition::declaration);
    visit(record.events, record.eventCount, &EventDefinition::declaration);
    visit(record.attributes, record.attributeCount, &AttributeEntry::name);
}

// Pointer fields need a cast and integer fields convert implicitly; if constexpr compiles only the
// branch that fits the field's type.
template <typename Value> std::uintptr_t asNumber(Value value) {
    if constexpr (std::is_pointer_v<Value>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else {
        return value;
    }
}

} // namespace

void* startupResolver(const char* name) {
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.address;
        }
    }
    return nullptr;
}

// The span is a view with the count fixed at the time of the call: later registrations do not
// lengthen it, and those after a forget overwrite its elements.
std::span<ClassDefinition* const> registeredClasses() {
    return {classes.data(), classCount};
}

void forgetRegisteredClasses() {
    classCount = 0;
}

// Returning the sum gives callers a value that depends on the reads. It is unsigned, so overflow
// merely wraps.
std::uintptr_t touchEveryEntry(std::span<ClassDefinition* const> records) {
    std::uintptr_t sum = 0;
    for (const ClassDefinition* record : records) {
        forEachTable(*record, [&](const auto* table, std::size_t count, auto field) {
            for (std::size_t i = 0; i < count; ++i) {
                sum += asNumber(table[i].*field);
            }
        });
    }
    return sum;
}

std::size_t tableEntries(std::span<ClassDefinition* const> records) {
    std::size_t total = 0;
    for (const ClassDefinition* record : records) {
        // Only the counts are added, without reading a table: 3 methods and 2 constants give 5.
        forEachTable(*record, [&](const auto*, std::size_t count, auto) { total += count; });
    }
    return total;
}

} // namespace zqvbench
