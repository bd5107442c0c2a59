// What a plug-in tells the framework about itself at start-up: the framework
// holds no product's names, texts or classes of its own.
#pragma once

#include "class_registration/class_definition.h"

#include <span>

struct PluginDescription {
    // The part name: stored in gpartname and shown in the loading line.
    const char* partName = nullptr;
    // The class records, in the order the host receives them; a null entry is
    // reported by registration like any nil record.
    std::span<ClassDefinition* const> classes = {};
    // The environment variable whose value switches the diagnostic log on at
    // start-up; null: no switch.
    const char* debugVariable = nullptr;
    // The text in front of every prefixed diagnostic line.
    const char* diagnosticPrefix = "";
    // A superclass whose name contains this text is one of the plug-in's own,
    // and a subclass of it declaring instance data gets a warning; null: no
    // such check.
    const char* classNameSuffix = nullptr;
};
