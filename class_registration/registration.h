// Registration of class records with the host, adapted to the host's version.
#pragma once

#include "class_registration/class_definition.h"

#include <cstdint>

// Checks the record, adapts it in place to the host and hands it over.
void registerClass(ClassDefinition* record);

// One flag word as a host of the negotiated version expects it.
std::uint32_t flagsForHost(std::uint32_t flags, double version);

// The union of the flag words of each member table of a record.
struct MemberFlags {
    std::uint32_t methods;
    std::uint32_t sharedMethods;
    std::uint32_t properties;
    std::uint32_t sharedProperties;
};

// Runs the definition checks on a record as the tables hold it; only writes
// diagnostic lines. Gives the flag words' unions it saw on the way, so that
// registration rewrites only tables with flags to rewrite.
MemberFlags checkClassDefinition(const ClassDefinition& record);
