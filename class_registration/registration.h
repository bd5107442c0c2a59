// Registration of class records with the host, adapted to the host's version.
#pragma once

#include "class_registration/class_definition.h"

#include <cstdint>

// Checks the record, adapts it in place to the host and hands it over.
void registerClass(ClassDefinition* record);

// One flag word as a host of the negotiated version expects it.
std::uint32_t flagsForHost(std::uint32_t flags, double version);

// Runs the definition checks on a record as the tables hold it; only writes
// diagnostic lines.
void checkClassDefinition(const ClassDefinition& record);
