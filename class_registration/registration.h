// Registration of class records with the host, adapted to the host's version.
#pragma once

#include "class_registration/class_definition.h"
#include "shell/plugin_description.h"
#include "shell/plugin_state.h"

#include <cstdint>
#include <span>

// Checks the record, adapts it in place to the host and hands it over.
void registerClass(ClassDefinition* record);

// Hands each of the records to registerClass, in order; the last step of
// start-up.
inline void registerPluginClasses(std::span<ClassDefinition* const> classes) {
    for (ClassDefinition* record : classes) {
        registerClass(record);
    }
}

// The whole of start-up, what a plug-in's REALPluginMain does with its own
// description: the shell's part, then, given a host, the description's
// classes registered in order.
inline void startPlugin(EntryResolver resolver, const PluginDescription& description) {
    if (startShell(resolver, description)) {
        registerPluginClasses(description.classes);
    }
}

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
