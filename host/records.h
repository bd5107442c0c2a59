// The records a plug-in hands the host, as the host reads them: the
// platform's record family with plain code slots (platform/), named here for
// the host's own code.
#pragma once

#include "platform/control_records.h"
#include "platform/module_records.h"
#include "platform/records.h"

namespace zqvhost {

using xojo::ClassDefinition;
using xojo::CodeAddress;
using xojo::codeAddress;
using xojo::ControlBehaviour;
using xojo::ControlDefinition;
using xojo::InterfaceDefinition;
using xojo::MethodDefinition;
using xojo::ModuleDefinition;
using xojo::PropertyDefinition;
using xojo::StandardAccessor;

using ::HostClassRef;

} // namespace zqvhost
