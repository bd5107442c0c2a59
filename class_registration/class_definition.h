// The class record family shared with the host. The host reads these records
// and their tables directly, so the layout is fixed byte for byte: the natural
// C layout of the platform's record structures, written once for both pointer
// widths (little-endian; texts NUL-terminated). Pointers, sizes and counts are
// as wide as an address; the 32-bit flag words and version are followed by 4
// bytes of padding on 64-bit targets, where the next field needs 8-byte
// alignment, and by nothing on 32-bit targets.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "shell/host_interface.h"

// A code slot of a record (member, assignment, accessor, class hook): one
// pointer, as the host reads it. A function's address becomes a void* only
// outside constant expressions, so the slot keeps each function as the member
// of its own type, one member per signature in the list below, and the
// records stay constant data.
template <typename... Functions> union CodeAddressOf;

// The end of the list: null, the all-bits value, and code of a signature the
// list lacks, which only a table built at run time can take (a constinit
// table does not compile with it).
template <> union CodeAddressOf<> {
    void* address;
    std::uintptr_t bits;

    constexpr CodeAddressOf() : address(nullptr) {}
    constexpr CodeAddressOf(std::nullptr_t) : address(nullptr) {}
    constexpr explicit CodeAddressOf(std::uintptr_t value) : bits(value) {}
    template <typename Function>
    requires std::is_function_v<Function> CodeAddressOf(Function* function)
        : address(std::bit_cast<void*>(function)) {}
};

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
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct PropertyDefinition {
    const char* auxText = nullptr;
    const char* name = nullptr;
    const char* type = nullptr;
    std::uint32_t flags = 0;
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
    PropertyDefinition* sharedProperties = nullptr;
    std::size_t sharedPropertyCount = 0;
    MethodDefinition* sharedMethods = nullptr;
    std::size_t sharedMethodCount = 0;
    void* delegates = nullptr;
    std::size_t delegateCount = 0;
    void* enums = nullptr;
    std::size_t enumCount = 0;
};

// Largest count a pointer-and-count pair of a record may hold; the class's
// constants have their own. A host reads no table past it.
inline constexpr std::size_t CheckLimit = 1000;
inline constexpr std::size_t kConstantCheckLimit = 2000;

// Tables start on a 16-byte boundary, like the records.
#define ZQV_TABLE alignas(16)

// Record layout, as the host reads it: each offset for 64-bit and for 32-bit
// targets (every field 4 bytes there, with 4-byte alignment).
constexpr std::size_t atWidth(std::size_t offset64, std::size_t offset32) {
    return sizeof(void*) == 8 ? offset64 : offset32;
}
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "records for 64- or 32-bit targets");
static_assert(sizeof(std::size_t) == sizeof(void*) && sizeof(CodeAddress) == sizeof(void*));
static_assert(sizeof(AttributeEntry) == atWidth(16, 8));
static_assert(offsetof(AttributeEntry, value) == atWidth(8, 4));
static_assert(sizeof(MethodDefinition) == atWidth(48, 24));
static_assert(offsetof(MethodDefinition, assignFunction) == atWidth(8, 4));
static_assert(offsetof(MethodDefinition, declaration) == atWidth(16, 8));
static_assert(offsetof(MethodDefinition, flags) == atWidth(24, 12));
static_assert(offsetof(MethodDefinition, attributeCount) == atWidth(32, 16));
static_assert(offsetof(MethodDefinition, attributes) == atWidth(40, 20));
static_assert(sizeof(PropertyDefinition) == atWidth(96, 48));
static_assert(offsetof(PropertyDefinition, name) == atWidth(8, 4));
static_assert(offsetof(PropertyDefinition, type) == atWidth(16, 8));
static_assert(offsetof(PropertyDefinition, flags) == atWidth(24, 12));
static_assert(offsetof(PropertyDefinition, getter) == atWidth(32, 16));
static_assert(offsetof(PropertyDefinition, setter) == atWidth(40, 20));
static_assert(offsetof(PropertyDefinition, dataOffset) == atWidth(48, 24));
static_assert(offsetof(PropertyDefinition, editor) == atWidth(56, 28));
static_assert(offsetof(PropertyDefinition, enumCount) == atWidth(64, 32));
static_assert(offsetof(PropertyDefinition, enumEntries) == atWidth(72, 36));
static_assert(offsetof(PropertyDefinition, attributeCount) == atWidth(80, 40));
static_assert(offsetof(PropertyDefinition, attributes) == atWidth(88, 44));
static_assert(sizeof(EventDefinition) == atWidth(32, 16));
static_assert(offsetof(EventDefinition, reserved) == atWidth(8, 4));
static_assert(offsetof(EventDefinition, attributeCount) == atWidth(16, 8));
static_assert(offsetof(EventDefinition, attributes) == atWidth(24, 12));
static_assert(sizeof(ConstantDefinition) == atWidth(40, 20));
static_assert(offsetof(ConstantDefinition, reserved1) == atWidth(8, 4));
static_assert(offsetof(ConstantDefinition, reserved2) == atWidth(16, 8));
static_assert(offsetof(ConstantDefinition, attributeCount) == atWidth(24, 12));
static_assert(offsetof(ConstantDefinition, attributes) == atWidth(32, 16));
// 29 address-sized slots (232 or 116 bytes), then zero padding to the 16-byte
// boundary.
inline constexpr std::size_t kClassDefinitionExtent = atWidth(232, 116);
static_assert(offsetof(ClassDefinition, enumCount) + sizeof(std::size_t) == kClassDefinitionExtent);
static_assert(sizeof(ClassDefinition) == atWidth(240, 128));
static_assert(alignof(ClassDefinition) == 16);
static_assert(offsetof(ClassDefinition, name) == atWidth(8, 4));
static_assert(offsetof(ClassDefinition, superclassName) == atWidth(16, 8));
static_assert(offsetof(ClassDefinition, dataSize) == atWidth(24, 12));
static_assert(offsetof(ClassDefinition, forSystemUse) == atWidth(32, 16));
static_assert(offsetof(ClassDefinition, constructor) == atWidth(40, 20));
static_assert(offsetof(ClassDefinition, destructor) == atWidth(48, 24));
static_assert(offsetof(ClassDefinition, properties) == atWidth(56, 28));
static_assert(offsetof(ClassDefinition, propertyCount) == atWidth(64, 32));
static_assert(offsetof(ClassDefinition, methods) == atWidth(72, 36));
static_assert(offsetof(ClassDefinition, methodCount) == atWidth(80, 40));
static_assert(offsetof(ClassDefinition, events) == atWidth(88, 44));
static_assert(offsetof(ClassDefinition, eventCount) == atWidth(96, 48));
static_assert(offsetof(ClassDefinition, eventInstances) == atWidth(104, 52));
static_assert(offsetof(ClassDefinition, eventInstanceCount) == atWidth(112, 56));
static_assert(offsetof(ClassDefinition, auxText) == atWidth(120, 60));
static_assert(offsetof(ClassDefinition, attributes) == atWidth(128, 64));
static_assert(offsetof(ClassDefinition, attributeCount) == atWidth(136, 68));
static_assert(offsetof(ClassDefinition, constants) == atWidth(144, 72));
static_assert(offsetof(ClassDefinition, constantCount) == atWidth(152, 76));
static_assert(offsetof(ClassDefinition, flags) == atWidth(160, 80));
static_assert(offsetof(ClassDefinition, sharedProperties) == atWidth(168, 84));
static_assert(offsetof(ClassDefinition, sharedPropertyCount) == atWidth(176, 88));
static_assert(offsetof(ClassDefinition, sharedMethods) == atWidth(184, 92));
static_assert(offsetof(ClassDefinition, sharedMethodCount) == atWidth(192, 96));
static_assert(offsetof(ClassDefinition, delegates) == atWidth(200, 100));
static_assert(offsetof(ClassDefinition, delegateCount) == atWidth(208, 104));
static_assert(offsetof(ClassDefinition, enums) == atWidth(216, 108));
static_assert(offsetof(ClassDefinition, enumCount) == atWidth(224, 112));
