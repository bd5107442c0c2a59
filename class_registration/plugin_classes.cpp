#include "class_registration/registration.h"
#include "shell/plugin_state.h"

// The plug-in's classes, in the order the host receives them.
void registerPluginClasses() {}
