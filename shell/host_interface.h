// The host's plug-in interface: the values that cross between the host and the
// plug-in, and the list of host entry points the plug-in reaches by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct ClassDefinition;

// The interface level: the version the class records are written for, and the
// level a plug-in registers with the host unless the host is older.
inline constexpr std::int32_t kCurrentREALControlVersion = 15;

// Opaque references handed out by the host; nil is a null pointer.
struct HostStringData;
struct HostObjectData;
using HostString = HostStringData*;
using HostObject = HostObjectData*;

// 32-bit host text-encoding code.
using EncodingCode = std::uint32_t;

// Boolean results cross from the host as one byte; non-zero means true.
using HostBool = unsigned char;

// Xojo's Integer: 64-bit on 64-bit targets, 32-bit on 32-bit ones (Int64 is
// 64-bit on every target).
using HostInteger = std::conditional_t<sizeof(void*) == 8, std::int64_t, std::int32_t>;

// Maps a NUL-terminated entry-point name to the function's address, or to null
// when the host lacks it.
using EntryResolver = void* (*)(const char* name);

// Host entry points looked up directly at start-up and never cached.
using REALGetRBVersionFunction = double (*)();
using RegisterPluginVersionFunction = void (*)(std::int32_t level);

// The entry points bound lazily through HostBinding, written once:
// X(name, host result type, (parameters), (arguments)).
// Lengths and encoding codes cross as 32-bit values, Integer as HostInteger.
#define ZQV_BOUND_ENTRY_POINTS(X)                                                                  \
    X(REALinRuntime, HostBool, (), ())                                                             \
    X(PluginRegisterClass, void, (ClassDefinition * definition), (definition))                     \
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

// Array element types understood by RuntimeArrayCreateSingleDimBoundedArray.
inline constexpr std::int32_t kStringArrayElementType = 3;
inline constexpr std::int32_t kObjectArrayElementType = 4;

// Where an object's plug-in data block starts: at the object's address plus the
// class record's forSystemUse, which the host fills in when it registers the
// class. While that is still 0, the block follows a header of six pointer-sized
// words: 48 bytes on 64-bit targets, 24 on 32-bit ones.
inline constexpr std::size_t kDefaultInstanceDataOffset = 6 * sizeof(void*);

inline std::byte* instanceData(HostObject object, std::size_t forSystemUse) {
    return reinterpret_cast<std::byte*>(object) +
           (forSystemUse != 0 ? forSystemUse : kDefaultInstanceDataOffset);
}

// Reads and writes of a field inside an object's data block. The block is host
// memory, so fields are copied rather than accessed through typed pointers.
template <typename T>
T loadInstanceField(HostObject object, std::size_t forSystemUse, std::size_t offset) {
    T value;
    std::memcpy(&value, instanceData(object, forSystemUse) + offset, sizeof value);
    return value;
}

template <typename T>
void storeInstanceField(HostObject object, std::size_t forSystemUse, std::size_t offset, T value) {
    std::memcpy(instanceData(object, forSystemUse) + offset, &value, sizeof value);
}
