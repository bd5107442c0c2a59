// What the start-up benchmarks share: a host that does only what start-up
// needs, so that a measurement of REALPluginMain sees the plug-in's own work,
// and the floor under start-up: one pass that touches each table entry of the
// registered records once.
#pragma once

#include "class_registration/class_definition.h"
#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zqvbench {

// Knows REALGetRBVersion (2021.0), RegisterPluginVersion, REALinRuntime
// (false) and PluginRegisterClass, which keeps the record; null for the rest.
void* startupResolver(const char* name);

// The records PluginRegisterClass received since the last forget.
std::span<ClassDefinition* const> registeredClasses();
void forgetRegisteredClasses();

// Reads one field of every entry of every table of the records, once.
std::uintptr_t touchEveryEntry(std::span<ClassDefinition* const> records);

// The table entries of the records, counted the way touchEveryEntry visits them.
std::size_t tableEntries(std::span<ClassDefinition* const> records);

} // namespace zqvbench
