/*
 * Hands the host's resolver and the plug-in's description to start-up.
 */
#include "classes/plugin_classes.h"

#include "class_registration/registration.h"

extern "C" void REALPluginMain(EntryResolver resolver) {
    startPlugin(resolver, kPluginDescription);
}
