/*
 * Builds the entry for a shared Boolean property whose reads and writes run the diagnostic log's
 * own switch functions.
 */
#include "class_registration/debugging_property.h"

#include "shell/diagnostics.h"

namespace {

// The property's flag word as the host receives it; ConsoleSafeFlag among them.
constexpr std::uint32_t kDebuggingPropertyFlags = 0x26;

// Returned entries point at this array instead of copying it, so it needs static storage.
ZQV_TABLE AttributeEntry debuggingAttributes[] = {
    {.name = "Hidden", .value = ""},
};

} // namespace

PropertyDefinition debuggingProperty() {
    // Both accessors are real code, not StandardAccessor, so dataOffset 0 locates no stored value;
    // attributeCount follows the array, here 1.
    return PropertyDefinition{
        .auxText = nullptr,
        .name = kDebuggingPropertyName,
        .type = "Boolean",
        .flags = kDebuggingPropertyFlags,
        .flagsPadding = 0,
        .getter = codeAddress(&isDebugEnabled),
        .setter = codeAddress(&setDebugEnabled),
        .dataOffset = 0,
        .editor = nullptr,
        .enumCount = 0,
        .enumEntries = nullptr,
        .attributeCount = sizeof debuggingAttributes / sizeof debuggingAttributes[0],
        .attributes = debuggingAttributes,
    };
}
