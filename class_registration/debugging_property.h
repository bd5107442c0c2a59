// The framework's hidden shared Boolean property "Debugging". A plug-in class
// that lists it among its shared properties lets Xojo code read and switch the
// diagnostic log at run time; the definition checks never call it
// console-unsafe.
#pragma once

#include "class_registration/class_definition.h"

inline constexpr const char kDebuggingPropertyName[] = "Debugging";

// The property's entry, to be copied into a class's shared property table. Its
// getter and setter are isDebugEnabled and setDebugEnabled.
PropertyDefinition debuggingProperty();
