/*
 * Starts the plug-in and holds the process-wide state that start-up fills. startShell chooses the
 * description, stores the resolver, reads the host's version, derives the interface level from it
 * and announces that level before initPluginPart reads the debug switch and writes the loading
 * line. Later steps use what earlier ones stored, and resetStartupState puts the state back.
 */
#include "shell/plugin_state.h"

#include "shell/diagnostics.h"
#include "shell/host_binding.h"
#include "shell/platform.h"

#include <atomic>
#include <cstring>

double hostVersion = 0.0;
std::int32_t sdkLevel = kCurrentREALControlVersion;
const char* gpartname = nullptr;

namespace {

std::atomic<EntryResolver> storedResolver{nullptr};

constexpr PluginDescription kNoDescription{};
// Never null, so pluginDescription can dereference it before start-up.
const PluginDescription* currentDescription = &kNoDescription;

// Lower-cases ASCII letters only, so the comparison does not depend on a locale.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so the word must already be lower-case. "TRUE" matches "true", while
// "trues" fails the final test because text has a character left.
bool equalsIgnoringCase(const char* text, const char* lowerCaseWord) {
    for (; *text != '\0' && *lowerCaseWord != '\0'; ++text, ++lowerCaseWord) {
        if (asciiLower(*text) != *lowerCaseWord) {
            return false;
        }
    }
    return *text == '\0' && *lowerCaseWord == '\0';
}

bool debugSwitchRequested() {
    const char* variable = currentDescription->debugVariable;
    // A value of 16 characters or more does not fit and counts as off.
    char value[16];
    if (variable == nullptr || !platformReadEnvironment(variable, value, sizeof value)) {
        return false;
    }
    return equalsIgnoringCase(value, "1") || equalsIgnoringCase(value, "true") ||
           equalsIgnoringCase(value, "yes");
}

void* resolve(EntryResolver resolver, const char* name) {
    return resolver != nullptr ? resolver(name) : nullptr;
}

} // namespace

const PluginDescription& pluginDescription() {
    return *currentDescription;
}

void describePlugin(const PluginDescription& plugin) {
    currentDescription = &plugin;
}

EntryResolver currentResolver() {
    return storedResolver.load(std::memory_order_relaxed);
}

std::int32_t sdkLevelForHostVersion(double version) {
    // The first threshold reached decides, so higher ones must come first; testing a lower one
    // earlier would catch newer hosts too.
    if (version >= kTopLevelHostVersion) {
        return kTopInterfaceLevel;
    }
    if (version >= kLevel12HostVersion) {
        return 12;
    }
    if (version >= kUTF32HostVersion) {
        return 11;
    }
    if (version >= kEncodedBuildHostVersion) {
        return 10;
    }
    return kOldestInterfaceLevel;
}

void initPluginPart(const char* partName) {
    gpartname = partName;
    // This only turns the log on; a flag already set stays set.
    if (debugSwitchRequested()) {
        setDebugEnabled(1);
    }
    if (debugEnabled.load(std::memory_order_relaxed) && !REALinRuntime()) {
        reportDiagnostic("Loading %s in Xojo %f and plugin SDK version %d...", partName,
                         hostVersion, static_cast<int>(sdkLevel));
    }
    // One warning for each space.
    for (const char* c = partName != nullptr ? std::strchr(partName, ' ') : nullptr; c != nullptr;
         c = std::strchr(c + 1, ' ')) {
        // "containts" as hosts and logs have always seen the line.
        reportDiagnosticWithText("Warning: plugin name containts space character", partName);
    }
}

bool startShell(EntryResolver resolver, const PluginDescription& plugin) {
    describePlugin(plugin);
    platformStartUp();
    // Stored before initPluginPart, whose REALinRuntime call binds through currentResolver.
    storedResolver.store(resolver, std::memory_order_relaxed);
    if (auto getVersion =
            reinterpret_cast<REALGetRBVersionFunction>(resolve(resolver, "REALGetRBVersion"))) {
        // A host without this entry point leaves hostVersion as it was, 0.0 after load.
        hostVersion = getVersion();
    }
    sdkLevel = sdkLevelForHostVersion(hostVersion);
    if (resolver == nullptr) {
        return false;
    }
    if (auto registerVersion = reinterpret_cast<RegisterPluginVersionFunction>(
            resolve(resolver, "RegisterPluginVersion"))) {
        registerVersion(sdkLevel);
    }
    initPluginPart(plugin.partName);
    return true;
}

void resetStartupState() {
    storedResolver.store(nullptr, std::memory_order_relaxed);
    hostVersion = 0.0;
    sdkLevel = kCurrentREALControlVersion;
    gpartname = nullptr;
    currentDescription = &kNoDescription;
    setDebugEnabled(0);
    // The slots keep addresses from the old resolver, so clearing the resolver alone would leave
    // the wrappers calling the previous host.
    resetHostBinding();
}
