/*
 * Gathers the host's registered records and its diagnostics into one HostSnapshot and converts
 * that to JSON and back. Class and control snapshots are written with their member lists directly
 * among their own fields. Only takeHostSnapshot() reads the live host; the two JSON functions work
 * on the values they are given, so a snapshot can be rebuilt in a process whose host is empty.
 */
#include "tools/zqvhost/snapshot_json.h"

#include <optional>

// The record snapshots hold addresses and optional texts; JSON carries an
// address as its number and an absent text as null.
namespace nlohmann {

// Serves every void* field and list element in the snapshots, such as hooks and behaviour slots.
// The numbers can be compared with each other or with null, but in another process they point to
// nothing usable.
template <> struct adl_serializer<void*> {
    static void to_json(json& j, void* address) {
        j = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    }
    static void from_json(const json& j, void*& address) {
        // Goes through uintptr_t because an integer must have the pointer's width to be turned
        // back into the address it came from.
        address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(j.get<std::uint64_t>()));
    }
};

template <> struct adl_serializer<std::optional<std::string>> {
    static void to_json(json& j, const std::optional<std::string>& text) {
        // Both branches are made json explicitly, as the conditional operator needs one common
        // type.
        j = text ? json(*text) : json(nullptr);
    }
    static void from_json(const json& j, std::optional<std::string>& text) {
        // Tests for null first, since get<std::string>() throws on a JSON null.
        text = j.is_null() ? std::nullopt : std::optional<std::string>(j.get<std::string>());
    }
};

} // namespace nlohmann

namespace zqvhost {

// The types that others contain stand first and HostSnapshot last. The names listed are both
// members and JSON keys, so renaming a member changes the format, and JSON written under the old
// name no longer reads.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MethodSnapshot, function, assignFunction, declaration,
                                   hasDeclaration, flags)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PropertySnapshot, name, type, flags, getter, setter, dataOffset)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ClassSnapshot, version, name, superclassName, dataSize,
                                   forSystemUse, flags, constructor, destructor, properties,
                                   methods, events, constants, sharedProperties, sharedMethods,
                                   eventInstanceCount, attributeCount, delegateCount, enumCount,
                                   recordBytes, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ControlSnapshot, version, name, dataSize, forSystemUse, flags,
                                   defaultWidth, defaultHeight, properties, methods, events,
                                   constants, sharedProperties, sharedMethods, eventInstanceCount,
                                   attributeCount, delegateCount, enumCount, hasBehaviour,
                                   behaviour, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(StructureSnapshot, name, fields)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(EnumSnapshot, name, type, fields)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(InterfaceSnapshot, version, name, methods, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ModuleSnapshot, version, name, methods, properties, constants,
                                   structures, enums, delegates, attributeCount, classes,
                                   interfaces, modules, controls, mobileControls, flags,
                                   recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RegisteredTopLevel, modules, interfaces, structures, enums,
                                   recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(HostSnapshot, levels, classes, controls, topLevel, lines,
                                   lookups, unknownTypes, unreleased, misuse)

HostSnapshot takeHostSnapshot(std::vector<std::string> lines) {
    SubstituteHost& h = host();
    HostSnapshot snapshot;
    snapshot.levels = h.pluginVersions();
    // Takes just the snapshot of each registration and keeps the host's order.
    for (const RegisteredClass& registered : h.registered()) {
        snapshot.classes.push_back(registered.snapshot);
    }
    for (const RegisteredControl& registered : h.registeredControls()) {
        snapshot.controls.push_back(registered.snapshot);
    }
    snapshot.topLevel = h.topLevel();
    // The parameter is the function's own copy, so its texts can be moved instead of copied again.
    snapshot.lines = std::move(lines);
    snapshot.lookups = h.lookupCounts();
    snapshot.unknownTypes = h.unknownTypesAsked();
    snapshot.unreleased = h.unreleased();
    snapshot.misuse = h.faults();
    return snapshot;
}

nlohmann::json toJson(const HostSnapshot& snapshot) {
    // The return converts implicitly through the to_json generated for HostSnapshot.
    return snapshot;
}

HostSnapshot hostSnapshotFromJson(const nlohmann::json& json) {
    // Fills a default-made HostSnapshot, and throws if a listed key is absent.
    return json.get<HostSnapshot>();
}

} // namespace zqvhost
