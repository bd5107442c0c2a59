// The framework's view of the host's plug-in interface: the platform's facts
// (platform/), and the host entry points the framework binds by name.
#pragma once

#include "platform/entry_points.h"
#include "platform/interface.h"
#include "platform/records.h"

#include <cstdint>
#include <type_traits>

// Host entry points looked up directly at start-up and never cached.
using REALGetRBVersionFunction = entry_point_signatures::REALGetRBVersion*;
using RegisterPluginVersionFunction = entry_point_signatures::RegisterPluginVersion*;

// The entry points bound lazily through HostBinding, written once:
// X(name, host result type, (parameters), (arguments)). Each is a row of the
// platform's table, with the table's signature.
#define ZQV_BOUND_ENTRY_POINTS(X)                                                                  \
    X(REALinRuntime, HostBool, (), ())                                                             \
    X(PluginRegisterClass, void, (xojo::ClassDefinition * definition), (definition))               \
    X(REALBuildString, HostString, (const char* bytes, std::int32_t length), (bytes, length))      \
    X(REALBuildStringWithEncoding, HostString,                                                     \
      (const char* bytes, std::int32_t length, EncodingCode encoding), (bytes, length, encoding))  \
    X(REALUnlockObject, void, (HostObject object), (object))                                       \
    X(REALUnlockString, void, (HostString string), (string))                                       \
    X(RuntimeRaiseException, void, (HostObject exception), (exception))                            \
    X(REALSetPropValueString, HostBool,                                                            \
      (HostObject object, const char* propertyName, HostString value),                             \
      (object, propertyName, value))                                                               \
    X(REALSetPropValueInteger, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostInteger value),                            \
      (object, propertyName, value))                                                               \
    X(RuntimeArrayCreateSingleDimBoundedArray, HostObject,                                         \
      (std::int32_t elementType, HostInteger upperBound), (elementType, upperBound))               \
    X(REALConvertString, HostString, (HostString string, EncodingCode encoding),                   \
      (string, encoding))                                                                          \
    X(REALSetStringEncoding, void, (HostString string, EncodingCode encoding), (string, encoding)) \
    X(PluginNewInstance, HostObject, (const char* className), (className))

// The bound list is part of the platform's table.
#define ZQV_CHECK_BOUND_ENTRY_POINT(name, R, params, args)                                         \
    static_assert(isPlatformEntryPoint(#name), #name " is no entry point of the platform");        \
    static_assert(std::is_same_v<R params, entry_point_signatures::name>,                          \
                  #name " is bound with another signature than the platform's");
ZQV_BOUND_ENTRY_POINTS(ZQV_CHECK_BOUND_ENTRY_POINT)
#undef ZQV_CHECK_BOUND_ENTRY_POINT
