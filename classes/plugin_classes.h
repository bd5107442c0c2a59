// The class records of the three pasteboard classes. They are static, writable
// data: registration adapts them to the host in place, and the host reads them
// for the life of the process.
#pragma once

#include "class_registration/class_definition.h"

extern ClassDefinition NSPasteboardItemZQVDefinition;
extern ClassDefinition NSPasteboardZQVDefinition;
extern ClassDefinition NSPasteboardItemDataProviderZQVDefinition;
