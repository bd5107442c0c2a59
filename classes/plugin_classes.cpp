#include "classes/plugin_classes.h"

#include "class_registration/registration.h"
#include "shell/plugin_state.h"

void registerPluginClasses() {
    for (ClassDefinition* record : kPluginClasses) {
        registerClass(record);
    }
}
