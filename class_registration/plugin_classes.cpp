#include "classes/plugin_classes.h"
#include "class_registration/registration.h"
#include "shell/plugin_state.h"

// The plug-in's classes, in the order the host receives them: the item before
// the data-provider class that its dataProvider property names.
void registerPluginClasses() {
    registerClass(&NSPasteboardItemZQVDefinition);
    registerClass(&NSPasteboardZQVDefinition);
    registerClass(&NSPasteboardItemDataProviderZQVDefinition);
}
