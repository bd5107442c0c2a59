// The framework's control and module records: the platform's (platform/) over
// the framework's code slot, laid out byte for byte as the host reads them.
#pragma once

#include "class_registration/class_definition.h"
#include "platform/control_records.h"
#include "platform/module_records.h"

using ControlBehaviour = ControlBehaviourOf<CodeAddress>;
using ControlDefinition = ControlDefinitionOf<CodeAddress>;
using InterfaceDefinition = InterfaceDefinitionOf<CodeAddress>;
using ModuleDefinition = ModuleDefinitionOf<CodeAddress>;

static_assert(sizeof(ControlDefinition) == sizeof(xojo::ControlDefinition) &&
              sizeof(ControlBehaviour) == sizeof(xojo::ControlBehaviour) &&
              sizeof(ModuleDefinition) == sizeof(xojo::ModuleDefinition) &&
              sizeof(InterfaceDefinition) == sizeof(xojo::InterfaceDefinition));
