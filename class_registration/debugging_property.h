// The framework's hidden shared Boolean property "Debugging". A plug-in class
// that lists it among its shared properties lets Xojo code read and switch the
// diagnostic log at run time; the definition checks never call it
// console-unsafe.
#pragma once

#include "class_registration/class_definition.h"
#include "shell/diagnostics.h"

#include <cstdint>
#include <iterator>

inline constexpr const char kDebuggingPropertyName[] = "Debugging";

// The property's flag word as the host receives it (0x26); ConsoleSafeFlag
// among them.
inline constexpr std::uint32_t kDebuggingPropertyFlags =
    kDebuggingPropertyBit | ConsoleSafeFlag | kPropertyBit;

ZQV_TABLE inline constinit AttributeEntry debuggingAttributes[] = {
    {.name = "Hidden", .value = ""},
};

// The property's entry, to be copied into a class's shared property table. Its
// getter and setter are isDebugEnabled and setDebugEnabled.
constexpr PropertyDefinition debuggingProperty() {
    return {.name = kDebuggingPropertyName,
            .type = "Boolean",
            .flags = kDebuggingPropertyFlags,
            .getter = isDebugEnabled,
            .setter = setDebugEnabled,
            .attributeCount = std::size(debuggingAttributes),
            .attributes = debuggingAttributes};
}
