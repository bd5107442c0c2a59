#include "class_registration/registration.h"

#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/plugin_state.h"

#include <cstddef>

namespace {

constexpr double kFirstVersionWithCompatibilityBits = 2020.02;
constexpr double kFirstVersionWithConsoleSafeFlag = 2010.029;

template <typename Entry> void rewriteFlags(Entry* table, std::size_t count, double version) {
    if (table == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        table[i].flags = flagsForHost(table[i].flags, version);
    }
}

} // namespace

std::uint32_t flagsForHost(std::uint32_t flags, double version) {
    if (version < kFirstVersionWithCompatibilityBits &&
        (flags & CompatibilityBits) == kDefaultMemberFlags) {
        flags = (flags & ~kDefaultMemberFlags) | ConsoleSafeFlag;
    }
    if ((flags & LegacyConsoleSafeFlag) != 0) {
        flags &= ~LegacyConsoleSafeFlag;
        if (version >= kFirstVersionWithConsoleSafeFlag) {
            flags |= ConsoleSafeFlag;
        }
    }
    return flags;
}

void registerClass(ClassDefinition* record) {
    if (record == nullptr) {
        reportDiagnostic("Error: A class registered is nil.");
        return;
    }
    if (gpartname == nullptr) {
        reportDiagnostic("Error: gpartname is nil!? %s", record->name);
        return;
    }
    checkClassDefinition(*record);

    const double version = hostVersion;
    record->flags = flagsForHost(record->flags, version);
    rewriteFlags(record->methods, record->methodCount, version);
    rewriteFlags(record->sharedMethods, record->sharedMethodCount, version);
    rewriteFlags(record->properties, record->propertyCount, version);
    rewriteFlags(record->sharedProperties, record->sharedPropertyCount, version);

    if (record->dataSize % 16 != 0) {
        record->dataSize += 16 - record->dataSize % 16;
    }
    record->version = static_cast<std::uint32_t>(sdkLevel);
    PluginRegisterClass(record);
}
