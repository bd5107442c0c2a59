// The plug-in's classes. Their records are static, writable data: registration
// adapts them to the host in place, and the host reads them for the life of
// the process.
#pragma once

#include "class_registration/class_definition.h"
#include "shell/plugin_description.h"

extern ClassDefinition NSPasteboardItemZQVDefinition;
extern ClassDefinition NSPasteboardZQVDefinition;
extern ClassDefinition NSPasteboardItemDataProviderZQVDefinition;

// The class list, in the order the host receives the records: the item before
// the data-provider class that its dataProvider property names. Registration,
// the tests and the listings all take the classes from here.
inline constexpr ClassDefinition* kPluginClasses[] = {
    &NSPasteboardItemZQVDefinition,
    &NSPasteboardZQVDefinition,
    &NSPasteboardItemDataProviderZQVDefinition,
};

// The plug-in as start-up takes it (REALPluginMain, in plugin_classes.cpp).
inline constexpr PluginDescription kPluginDescription{
    .partName = "NSPasteboard",
    .classes = kPluginClasses,
    .debugVariable = "ZQVDEBUG",
    .diagnosticPrefix = "ZQV Debug: ",
    .classNameSuffix = "ZQV",
};
