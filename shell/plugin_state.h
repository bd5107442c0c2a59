// Start-up: the exported entry point, the negotiated interface level and the
// process-wide state written while the host starts the plug-in.
#pragma once

#include "shell/host_interface.h"

#include <cstdint>

#if defined(_WIN32)
#define ZQV_EXPORT __declspec(dllexport)
#else
#define ZQV_EXPORT __attribute__((visibility("default")))
#endif

// The library's one exported function; the host calls it once, before any member.
extern "C" ZQV_EXPORT void REALPluginMain(EntryResolver resolver);

// Start-up results, written before the host calls any member.
extern double hostVersion;
extern std::int32_t sdkLevel;
extern const char* gpartname;

// The resolver passed to REALPluginMain, or null before start-up.
EntryResolver currentResolver();

// The interface level negotiated for a host version.
std::int32_t sdkLevelForHostVersion(double version);

// Stores the part name, reads the debug switch and writes the start-up lines.
void initPluginPart(const char* partName);

// Hands the plug-in's class records to the host; the last step of start-up.
void registerPluginClasses();

// Returns every piece of start-up state, the binding included, to its value at
// load, so that each test case can start the plug-in afresh.
void resetStartupState();
