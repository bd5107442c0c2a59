// The platform's plug-in interface: the values that cross between the host
// and a plug-in, the interface levels and host versions, the flag bits, and
// where an object's data block lies. Nothing here belongs to one plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The record version: the version of the record format the class tables are
// written for, which the definition checks expect in each record before
// registration stamps the negotiated interface level in its place.
inline constexpr std::int32_t kCurrentREALControlVersion = 15;

// Interface levels announced with RegisterPluginVersion: the top one, for
// current hosts, and the oldest, for hosts before kEncodedBuildHostVersion or
// that do not say their version.
inline constexpr std::int32_t kTopInterfaceLevel = 13;
inline constexpr std::int32_t kOldestInterfaceLevel = 9;

// Host versions from which the host's interface changes, oldest first.
// From here on, LegacyConsoleSafeFlag stands for ConsoleSafeFlag.
inline constexpr double kConsoleSafeFlagHostVersion = 2010.029;
// Interface level 10; strings are built together with their encoding
// (REALBuildStringWithEncoding).
inline constexpr double kEncodedBuildHostVersion = 2012.0;
// Interface level 11; the host converts UTF-32 text itself.
inline constexpr double kUTF32HostVersion = 2013.0;
// Interface level 12.
inline constexpr double kLevel12HostVersion = 2013.03;
// Interface level 13, kTopInterfaceLevel.
inline constexpr double kTopLevelHostVersion = 2013.04;
// The host reads CompatibilityBits itself; older hosts are given
// ConsoleSafeFlag in place of kDefaultMemberFlags.
inline constexpr double kCompatibilityBitsHostVersion = 2020.02;

// Flag bits of classes, methods and properties.
inline constexpr std::uint32_t ConsoleSafeFlag = 0x4;
inline constexpr std::uint32_t CompatibilityBits = 0x8 | 0x100 | 0x200 | 0x400;
inline constexpr std::uint32_t LegacyConsoleSafeFlag = 0x40000;

// The combination of compatibility bits the tables use (0x400 clear).
inline constexpr std::uint32_t kDefaultMemberFlags = 0x308;

// Bits whose meaning is the host's: the library passes them through
// unchanged. Named for the entries that carry them.
inline constexpr std::uint32_t kPropertyBit = 0x2;           // every property of the tables
inline constexpr std::uint32_t kMethodBit = 0x80;            // one method of the tables
inline constexpr std::uint32_t kDebuggingPropertyBit = 0x20; // the Debugging property

// Opaque references handed out by the host; nil is a null pointer.
struct HostStringData;
struct HostObjectData;
using HostString = HostStringData*;
using HostObject = HostObjectData*;

// 32-bit host text-encoding code.
using EncodingCode = std::uint32_t;

inline constexpr EncodingCode kREALTextEncodingMacRoman = 0x0000;
inline constexpr EncodingCode kREALTextEncodingUTF16 = 0x0100;
inline constexpr EncodingCode kREALTextEncodingISOLatin1 = 0x0201;
inline constexpr EncodingCode kREALTextEncodingWindowsLatin1 = 0x0500;
inline constexpr EncodingCode kREALTextEncodingASCII = 0x0600;
inline constexpr EncodingCode kREALTextEncodingUTF8 = 0x08000100;
inline constexpr EncodingCode kREALTextEncodingUTF32 = 0x0C000100;
inline constexpr EncodingCode kREALTextEncodingUnknown = 0xFFFF;

// Boolean results cross from the host as one byte; non-zero means true.
using HostBool = unsigned char;

// Xojo's Integer: 64-bit on 64-bit targets, 32-bit on 32-bit ones (Int64 is
// 64-bit on every target).
using HostInteger = std::conditional_t<sizeof(void*) == 8, std::int64_t, std::int32_t>;

// A Text value: a handle of its own kind, with its own references.
struct HostTextData;
using HostText = HostTextData*;

// Xojo's UInteger, Color (0xAARRGGBB) and Currency (an Int64 in units of
// 1/10000).
using HostUInteger = std::make_unsigned_t<HostInteger>;
using HostColor = std::uint32_t;
using HostCurrency = std::int64_t;

// A string's bytes in an encoding the plug-in asked for, filled in by
// PluginGetStringData; the buffer is the host's until PluginDisposeStringData.
struct HostStringDataRecord {
    const void* data;
    std::size_t length; // bytes, without a terminator
    std::uint32_t encoding;
};

// A Text value's bytes in a named encoding, handed out by PluginGetTextData
// and freed, record and buffer, with PluginDisposeTextData.
struct HostTextDataRecord {
    const void* data;
    std::size_t length; // bytes, without a terminator
};

// A background task's function, called with the data it was registered with.
using BackgroundTaskProc = void (*)(void* data);

// A database connection dialog of the IDE.
struct HostDialogData;
using HostDialog = HostDialogData*;

// A reference to a class, as pluginObjectType answers it and CreateInstance
// takes it: opaque to the plug-in.
struct HostClassData;
using HostClassRef = HostClassData*;

// Maps a NUL-terminated entry-point name to the function's address, or to null
// when the host lacks it.
using EntryResolver = void* (*)(const char* name);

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
