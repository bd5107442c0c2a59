// Start-up: the exported entry point, the negotiated interface level and the
// process-wide state written while the host starts the plug-in.
#pragma once

#include "shell/host_interface.h"
#include "shell/plugin_description.h"

#include <cstdint>

#if defined(_WIN32)
#define ZQV_EXPORT __declspec(dllexport)
#else
#define ZQV_EXPORT __attribute__((visibility("default")))
#endif

// The library's one exported function; the host calls it once, before any
// member. Each plug-in defines it as startPlugin (class_registration/
// registration.h) with its own description.
extern "C" ZQV_EXPORT void REALPluginMain(EntryResolver resolver);

// Start-up results, written before the host calls any member.
extern double hostVersion;
extern std::int32_t sdkLevel;
extern const char* gpartname;

// The resolver passed to REALPluginMain, or null before start-up.
EntryResolver currentResolver();

// The interface level negotiated for a host version.
std::int32_t sdkLevelForHostVersion(double version);

// The description the framework's texts and checks come from: the one given
// to describePlugin, or before that an empty one (no part name, no debug
// switch, no prefix, no class-name check).
const PluginDescription& pluginDescription();

// Makes `description`, which lives as long as the library, the plug-in's;
// the first step of start-up.
void describePlugin(const PluginDescription& description);

// Start-up up to the registration of the classes: describes the plug-in,
// stores the resolver, negotiates the interface level and, given a host,
// announces it and initialises the part. Returns whether there is a host to
// register the classes with.
bool startShell(EntryResolver resolver, const PluginDescription& description);

// Stores the part name, reads the debug switch and writes the start-up lines.
void initPluginPart(const char* partName);

// Returns every piece of start-up state, the binding included, to its value at
// load, so that each test case can start the plug-in afresh.
void resetStartupState();
