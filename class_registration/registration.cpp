#include "class_registration/registration.h"

#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/plugin_state.h"

#include <cstddef>

namespace {

// What a host version asks of the flag words, decided once per record rather
// than once per member.
struct FlagRules {
    bool defaultBitsBecomeConsoleSafe;
    bool legacyConsoleSafeKept;
};

FlagRules flagRulesFor(double version) {
    return {version < kCompatibilityBitsHostVersion, version >= kConsoleSafeFlagHostVersion};
}

std::uint32_t adaptFlags(std::uint32_t flags, FlagRules rules) {
    if (rules.defaultBitsBecomeConsoleSafe && (flags & CompatibilityBits) == kDefaultMemberFlags) {
        flags = (flags & ~kDefaultMemberFlags) | ConsoleSafeFlag;
    }
    if ((flags & LegacyConsoleSafeFlag) != 0) {
        flags &= ~LegacyConsoleSafeFlag;
        if (rules.legacyConsoleSafeKept) {
            flags |= ConsoleSafeFlag;
        }
    }
    return flags;
}

// Whether some flag word whose bits are among `flagsSeen` changes.
bool flagsMayChange(std::uint32_t flagsSeen, FlagRules rules) {
    return rules.defaultBitsBecomeConsoleSafe || (flagsSeen & LegacyConsoleSafeFlag) != 0;
}

// Writes only the flag words that change (`flagsSeen` is the union of the
// table's flag words): on current hosts that is none.
template <typename Entry>
void rewriteFlags(Entry* table, std::size_t count, std::uint32_t flagsSeen, FlagRules rules) {
    if (table == nullptr || !flagsMayChange(flagsSeen, rules)) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t flags = table[i].flags;
        const std::uint32_t adapted = adaptFlags(flags, rules);
        if (adapted != flags) {
            table[i].flags = adapted;
        }
    }
}

} // namespace

void registerClass(ClassDefinition* record) {
    if (record == nullptr) {
        reportDiagnostic("Error: A class registered is nil.");
        return;
    }
    if (gpartname == nullptr) {
        reportDiagnostic("Error: gpartname is nil!? %s", record->name);
        return;
    }
    const MemberFlags seen = checkClassDefinition(*record);

    const FlagRules rules = flagRulesFor(hostVersion);
    record->flags = adaptFlags(record->flags, rules);
    // On current hosts no member's flags change: one test for the record.
    if (flagsMayChange(seen.methods | seen.sharedMethods | seen.properties | seen.sharedProperties,
                       rules)) {
        rewriteFlags(record->methods, record->methodCount, seen.methods, rules);
        rewriteFlags(record->sharedMethods, record->sharedMethodCount, seen.sharedMethods, rules);
        rewriteFlags(record->properties, record->propertyCount, seen.properties, rules);
        rewriteFlags(record->sharedProperties, record->sharedPropertyCount, seen.sharedProperties,
                     rules);
    }

    if (record->dataSize % 16 != 0) {
        record->dataSize += 16 - record->dataSize % 16;
    }
    record->version = static_cast<std::uint32_t>(sdkLevel);
    PluginRegisterClass(hostRecord(record));
}
