// The class record family shared with the host. The host reads these records
// and their tables directly, so the layout is fixed byte for byte (64-bit,
// little-endian; pointers and sizes 8 bytes; texts NUL-terminated).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "shell/host_interface.h"

// Flag bits of classes, methods and properties.
inline constexpr std::uint32_t ConsoleSafeFlag = 0x4;
inline constexpr std::uint32_t CompatibilityBits = 0x8 | 0x100 | 0x200 | 0x400;
inline constexpr std::uint32_t LegacyConsoleSafeFlag = 0x40000;

// The combination of compatibility bits the tables use (0x400 clear).
inline constexpr std::uint32_t kDefaultMemberFlags = 0x308;

// The C++ signatures of the code the tables hold: an instance member gets the
// object first, then its declared arguments; a shared member the arguments
// only; a getter or setter works on its value.
template <typename... Functions> union CodeAddressOf;

// Any other code, and the reading side: the address as the host sees it.
template <> union CodeAddressOf<> {
    void* address;
    std::uintptr_t bits;

    constexpr CodeAddressOf() : address(nullptr) {}
    constexpr CodeAddressOf(std::nullptr_t) : address(nullptr) {}
    constexpr explicit CodeAddressOf(std::uintptr_t value) : bits(value) {}
    // Code of a signature the list below lacks: its record is no constant data
    // (the library's own initialiser check reports that).
    template <typename Function>
    requires std::is_function_v<Function> CodeAddressOf(Function* function)
        : address(std::bit_cast<void*>(function)) {}
};

// A function is stored as the member of its own type: a function's address
// becomes a void* only outside constant expressions, and the records are
// constant data.
template <typename First, typename... Rest> union CodeAddressOf<First, Rest...> {
    First* code;
    CodeAddressOf<Rest...> rest;

    constexpr CodeAddressOf() : rest() {}
    constexpr CodeAddressOf(std::nullptr_t) : rest(nullptr) {}
    constexpr explicit CodeAddressOf(std::uintptr_t value) : rest(value) {}
    constexpr CodeAddressOf(First* function) : code(function) {}
    template <typename Function>
    requires(std::is_function_v<Function> &&
             !std::is_same_v<Function, First>) constexpr CodeAddressOf(Function* function)
        : rest(function) {}

    // The address the host calls, or null.
    operator void*() const { return std::bit_cast<void*>(*this); }
};

// The signatures the tables use; code of another signature still works, but
// its record is initialised when the library loads.
using CodeAddress = CodeAddressOf<
    // shared members and the Debugging property's accessors
    HostObject(), HostString(), HostBool(), void(HostBool), HostObject(HostString),
    // instance members, hooks and behaviours
    void(HostObject), HostObject(HostObject), HostString(HostObject), std::int64_t(HostObject),
    void(HostObject, HostString), HostObject(HostObject, HostString),
    HostString(HostObject, HostString), std::int64_t(HostObject, HostString),
    HostString(HostObject, HostObject), std::int64_t(HostObject, HostObject),
    HostBool(HostObject, HostObject), void(HostObject, HostString, HostObject),
    void(HostObject, HostString, HostString), HostBool(HostObject, HostObject, HostObject)>;

static_assert(sizeof(CodeAddress) == sizeof(void*));

// A getter or setter with all bits set carries no code: the host reads or
// writes the value itself at dataOffset inside the instance data.
inline constexpr CodeAddress StandardAccessor{~std::uintptr_t{0}};

// A function's address as the records hold it.
template <typename Function> constexpr CodeAddress codeAddress(Function* function) {
    return CodeAddress(function);
}

struct AttributeEntry {
    const char* name = nullptr;
    const char* value = nullptr;
};

struct MethodDefinition {
    CodeAddress function = nullptr;
    CodeAddress assignFunction = nullptr;
    const char* declaration = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t flagsPadding = 0;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct PropertyDefinition {
    const char* auxText = nullptr;
    const char* name = nullptr;
    const char* type = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t flagsPadding = 0;
    CodeAddress getter = nullptr;
    CodeAddress setter = nullptr;
    std::size_t dataOffset = 0;
    void* editor = nullptr;
    std::size_t enumCount = 0;
    void* enumEntries = nullptr;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct EventDefinition {
    const char* declaration = nullptr;
    void* reserved = nullptr;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct ConstantDefinition {
    const char* declaration = nullptr;
    void* reserved1 = nullptr;
    void* reserved2 = nullptr;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct alignas(16) ClassDefinition {
    std::uint32_t version = 0;
    std::uint32_t versionPadding = 0;
    const char* name = nullptr;
    const char* superclassName = nullptr;
    std::size_t dataSize = 0;
    std::size_t forSystemUse = 0;
    CodeAddress constructor = nullptr;
    CodeAddress destructor = nullptr;
    PropertyDefinition* properties = nullptr;
    std::size_t propertyCount = 0;
    MethodDefinition* methods = nullptr;
    std::size_t methodCount = 0;
    EventDefinition* events = nullptr;
    std::size_t eventCount = 0;
    void* eventInstances = nullptr;
    std::size_t eventInstanceCount = 0;
    const char* auxText = nullptr;
    AttributeEntry* attributes = nullptr;
    std::size_t attributeCount = 0;
    ConstantDefinition* constants = nullptr;
    std::size_t constantCount = 0;
    std::uint32_t flags = 0;
    std::uint32_t flagsPadding = 0;
    PropertyDefinition* sharedProperties = nullptr;
    std::size_t sharedPropertyCount = 0;
    MethodDefinition* sharedMethods = nullptr;
    std::size_t sharedMethodCount = 0;
    void* delegates = nullptr;
    std::size_t delegateCount = 0;
    void* enums = nullptr;
    std::size_t enumCount = 0;
};

// Tables start on a 16-byte boundary, like the records.
#define ZQV_TABLE alignas(16)

// Record layout, as the host reads it.
static_assert(sizeof(void*) == 8, "the host's record layout is 64-bit");
static_assert(sizeof(AttributeEntry) == 16);
static_assert(sizeof(MethodDefinition) == 48);
static_assert(offsetof(MethodDefinition, declaration) == 16);
static_assert(offsetof(MethodDefinition, flags) == 24);
static_assert(offsetof(MethodDefinition, attributeCount) == 32);
static_assert(offsetof(MethodDefinition, attributes) == 40);
static_assert(sizeof(PropertyDefinition) == 96);
static_assert(offsetof(PropertyDefinition, name) == 8);
static_assert(offsetof(PropertyDefinition, type) == 16);
static_assert(offsetof(PropertyDefinition, flags) == 24);
static_assert(offsetof(PropertyDefinition, getter) == 32);
static_assert(offsetof(PropertyDefinition, setter) == 40);
static_assert(offsetof(PropertyDefinition, dataOffset) == 48);
static_assert(offsetof(PropertyDefinition, editor) == 56);
static_assert(offsetof(PropertyDefinition, enumCount) == 64);
static_assert(offsetof(PropertyDefinition, enumEntries) == 72);
static_assert(offsetof(PropertyDefinition, attributeCount) == 80);
static_assert(offsetof(PropertyDefinition, attributes) == 88);
static_assert(sizeof(EventDefinition) == 32);
static_assert(offsetof(EventDefinition, attributeCount) == 16);
static_assert(sizeof(ConstantDefinition) == 40);
static_assert(offsetof(ConstantDefinition, attributeCount) == 24);
static_assert(offsetof(ConstantDefinition, attributes) == 32);
// 29 slots of 8 bytes, then 8 zero bytes of padding to the 16-byte boundary.
static_assert(offsetof(ClassDefinition, enumCount) + 8 == 232);
static_assert(sizeof(ClassDefinition) == 240);
static_assert(alignof(ClassDefinition) == 16);
static_assert(offsetof(ClassDefinition, name) == 8);
static_assert(offsetof(ClassDefinition, superclassName) == 16);
static_assert(offsetof(ClassDefinition, dataSize) == 24);
static_assert(offsetof(ClassDefinition, forSystemUse) == 32);
static_assert(offsetof(ClassDefinition, constructor) == 40);
static_assert(offsetof(ClassDefinition, destructor) == 48);
static_assert(offsetof(ClassDefinition, properties) == 56);
static_assert(offsetof(ClassDefinition, propertyCount) == 64);
static_assert(offsetof(ClassDefinition, methods) == 72);
static_assert(offsetof(ClassDefinition, methodCount) == 80);
static_assert(offsetof(ClassDefinition, events) == 88);
static_assert(offsetof(ClassDefinition, eventCount) == 96);
static_assert(offsetof(ClassDefinition, eventInstances) == 104);
static_assert(offsetof(ClassDefinition, eventInstanceCount) == 112);
static_assert(offsetof(ClassDefinition, auxText) == 120);
static_assert(offsetof(ClassDefinition, attributes) == 128);
static_assert(offsetof(ClassDefinition, attributeCount) == 136);
static_assert(offsetof(ClassDefinition, constants) == 144);
static_assert(offsetof(ClassDefinition, constantCount) == 152);
static_assert(offsetof(ClassDefinition, flags) == 160);
static_assert(offsetof(ClassDefinition, sharedProperties) == 168);
static_assert(offsetof(ClassDefinition, sharedPropertyCount) == 176);
static_assert(offsetof(ClassDefinition, sharedMethods) == 184);
static_assert(offsetof(ClassDefinition, sharedMethodCount) == 192);
static_assert(offsetof(ClassDefinition, delegates) == 200);
static_assert(offsetof(ClassDefinition, delegateCount) == 208);
static_assert(offsetof(ClassDefinition, enums) == 216);
static_assert(offsetof(ClassDefinition, enumCount) == 224);
