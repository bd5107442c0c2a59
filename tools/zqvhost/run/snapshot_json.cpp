/*
 * Turns a HostSnapshot into JSON and back, and fills one from the host of the current process. The
 * conversions build on each other: serializers for addresses and optional texts, hand-written ones
 * for the database listing, and macro-made ones for the nested records up to HostSnapshot.
 * takeHostSnapshot gathers the data, toJson writes it in one process, and hostSnapshotFromJson
 * rebuilds it in another, where the addresses are mere numbers and must not be followed.
 */
#include "tools/zqvhost/run/snapshot_json.h"

#include <cstring>
#include <optional>
#include <type_traits>

// The record snapshots hold addresses and optional texts; JSON carries an
// address as its number and an absent text as null.
namespace nlohmann {

// Going through uintptr_t to a 64-bit number gives the same JSON form for 32-bit and 64-bit
// addresses. A null address is expected to travel as 0 and come back null.
template <> struct adl_serializer<void*> {
    static void to_json(json& j, void* address) {
        j = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    }
    static void from_json(const json& j, void*& address) {
        address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(j.get<std::uint64_t>()));
    }
};

// Keeps an absent text apart from an empty one: the first travels as null, the second as "".
template <> struct adl_serializer<std::optional<std::string>> {
    static void to_json(json& j, const std::optional<std::string>& text) {
        j = text ? json(*text) : json(nullptr);
    }
    static void from_json(const json& j, std::optional<std::string>& text) {
        text = j.is_null() ? std::nullopt : std::optional<std::string>(j.get<std::string>());
    }
};

} // namespace nlohmann

namespace zqvhost {

namespace {

// A database record goes as its bytes: parent and child are one program, so
// the layout is the same on both sides.
template <typename Record> std::string recordBytes(const Record& record) {
    // Only a trivially copyable record may be taken apart into bytes and put together again with
    // memcpy; a record that gains, say, a std::string member stops compiling here.
    static_assert(std::is_trivially_copyable_v<Record>);
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    std::string text;
    for (std::size_t i = 0; i < sizeof record; ++i) {
        // High half first: the byte 0xAF gives 10 and 15, so "af". recordFromBytes relies on this
        // order and on the lowercase digits.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

template <typename Record> Record recordFromBytes(const std::string& text) {
    // Two digits stand for each byte, so a 24-byte record needs exactly 48 characters. The check
    // also keeps the loop below within the text. It compares sizes only and cannot notice fields
    // that changed places.
    if (text.size() != 2 * sizeof(Record)) {
        throw std::invalid_argument("a record of another size");
    }
    // Reverses recordBytes for its own digits: "af" gives 10 * 16 + 15 = 175. Other characters are
    // not rejected.
    const auto digit = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
    unsigned char bytes[sizeof(Record)];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<unsigned char>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    }
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

} // namespace

void to_json(nlohmann::json& j, const DatabaseListing& listing) {
    j = nlohmann::json::object();
    // The arrays are created even when the listing is empty, because from_json asks for each key
    // with at, which throws when it is missing.
    j["engines"] = nlohmann::json::array();
    for (const REALdbEngineDefinition& engine : listing.engines) {
        j["engines"].push_back(recordBytes(engine));
    }
    j["cursors"] = nlohmann::json::array();
    for (const REALdbCursorDefinition& cursor : listing.cursors) {
        j["cursors"].push_back(recordBytes(cursor));
    }
    j["tables"] = listing.tables;
    j["classes"] = nlohmann::json::array();
    for (const DatabaseClass& each : listing.classes) {
        j["classes"].push_back({{"name", each.name}, {"hasConnect", each.hasConnect}});
    }
}

// Appends to the vectors without clearing them, so the listing has to start empty, as it does in a
// snapshot freshly made by get.
void from_json(const nlohmann::json& j, DatabaseListing& listing) {
    for (const nlohmann::json& engine : j.at("engines")) {
        listing.engines.push_back(recordFromBytes<REALdbEngineDefinition>(engine));
    }
    for (const nlohmann::json& cursor : j.at("cursors")) {
        listing.cursors.push_back(recordFromBytes<REALdbCursorDefinition>(cursor));
    }
    listing.tables = j.at("tables").get<std::size_t>();
    for (const nlohmann::json& each : j.at("classes")) {
        listing.classes.push_back(
            {each.at("name").get<std::string>(), each.at("hasConnect").get<bool>()});
    }
}

// The macros use each field's name as its JSON key, and reading throws if a key is missing. A
// field added to one of these structs has to be added to its list too, or it is silently lost on
// the way. Inner records come before those that hold them, as PropertySnapshot before
// MemberTables, so that their conversions are already declared.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MethodSnapshot, function, assignFunction, declaration,
                                   hasDeclaration, flags)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PropertySnapshot, name, type, flags, getter, setter, dataOffset)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MemberTables, properties, methods, sharedProperties,
                                   sharedMethods, events, constants, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ClassSnapshot, version, name, superclassName, dataSize,
                                   forSystemUse, flags, constructor, destructor, members,
                                   eventInstanceCount, attributeCount, delegateCount, enumCount,
                                   recordBytes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ControlSnapshot, version, name, dataSize, forSystemUse, flags,
                                   defaultWidth, defaultHeight, members, eventInstanceCount,
                                   attributeCount, delegateCount, enumCount, hasBehaviour,
                                   behaviour)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(StructureSnapshot, name, fields)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(EnumSnapshot, name, type, fields)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(InterfaceSnapshot, version, name, methods, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ModuleSnapshot, version, name, members, structures, enums,
                                   delegates, attributeCount, classes, interfaces, modules,
                                   controls, mobileControls, flags)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RegisteredTopLevel, modules, interfaces, structures, enums,
                                   extensions, recordFaults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Registered, levels, classes, controls, topLevel, database)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(HostSnapshot, registered, lines, lookups, unknownTypes,
                                   unreleased, misuse, backgroundTasks)

Registered registeredInHost() {
    Registered registered = recordsInHost();
    // The listing is worked out from the classes just read, so the records have to be fetched
    // first.
    registered.database = databaseListing(registered.classes);
    return registered;
}

// Apart from the lines, which the caller supplies, all of it is read from this process's host, so
// it has to run in the process whose start-up is being reported.
HostSnapshot takeHostSnapshot(std::vector<std::string> lines) {
    SubstituteHost& h = host();
    HostSnapshot snapshot;
    snapshot.registered = registeredInHost();
    snapshot.lines = std::move(lines);
    snapshot.lookups = h.lookupCounts();
    snapshot.unknownTypes = h.unknownTypesAsked();
    snapshot.unreleased = heldReferences();
    snapshot.misuse = misuseSeen();
    for (const BackgroundTask& task : h.backgroundTasks()) {
        snapshot.backgroundTasks.push_back("background task " + std::to_string(task.id) +
                                           " (every " + std::to_string(task.period) + " ticks)");
    }
    return snapshot;
}

nlohmann::json toJson(const HostSnapshot& snapshot) {
    // The return converts implicitly, through the to_json that the macro made for HostSnapshot.
    return snapshot;
}

HostSnapshot hostSnapshotFromJson(const nlohmann::json& json) {
    // Throws rather than giving a partial snapshot: the library's own exceptions for a missing key
    // or wrong type, std::invalid_argument for a database record of the wrong length.
    return json.get<HostSnapshot>();
}

} // namespace zqvhost
