// The framework's class records: the platform's record family (platform/)
// over a code slot of the signatures the library's tables use, so that every
// table entry keeps its function as a member of its own type and the records
// stay constant data. The layout is the platform's, byte for byte.
#pragma once

#include "platform/records.h"
#include "shell/host_interface.h"

#include <cstdint>

// The signatures the library's tables use (an instance member gets the object
// first, then its declared arguments; a shared member the arguments only).
using CodeAddress = CodeAddressOf<
    // shared members and the Debugging property's accessors
    HostObject(), HostString(), HostBool(), void(HostBool), HostObject(HostString),
    // instance members, hooks and behaviours
    void(HostObject), HostObject(HostObject), HostString(HostObject), HostInteger(HostObject),
    void(HostObject, HostString), HostObject(HostObject, HostString),
    HostString(HostObject, HostString), HostInteger(HostObject, HostString),
    HostString(HostObject, HostObject), HostInteger(HostObject, HostObject),
    HostBool(HostObject, HostObject), void(HostObject, HostString, HostObject),
    void(HostObject, HostString, HostString), HostBool(HostObject, HostObject, HostObject)>;

static_assert(kIsCodeSlot<CodeAddress>);

using MethodDefinition = MethodDefinitionOf<CodeAddress>;
using PropertyDefinition = PropertyDefinitionOf<CodeAddress>;
using ClassDefinition = ClassDefinitionOf<CodeAddress>;

// A getter or setter with all bits set carries no code: the host reads or
// writes the value itself at dataOffset inside the instance data.
inline constexpr CodeAddress StandardAccessor{kStandardAccessorBits};

// A function's address as the records hold it.
template <typename Function> constexpr CodeAddress codeAddress(Function* function) {
    return CodeAddress(function);
}

// The record as the host reads it: the same bytes, with plain slots.
static_assert(sizeof(ClassDefinition) == sizeof(xojo::ClassDefinition) &&
              alignof(ClassDefinition) == alignof(xojo::ClassDefinition));
static_assert(sizeof(MethodDefinition) == sizeof(xojo::MethodDefinition) &&
              sizeof(PropertyDefinition) == sizeof(xojo::PropertyDefinition));
inline xojo::ClassDefinition* hostRecord(ClassDefinition* record) {
    return reinterpret_cast<xojo::ClassDefinition*>(record);
}
