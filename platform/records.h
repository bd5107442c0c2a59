// The class record family of the platform's plug-in interface. The host reads these records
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

#include "platform/interface.h"

// A code slot of a record (member, assignment, accessor, class hook): one
// pointer, as the host reads it. A function's address becomes a void* only
// outside constant expressions, so a slot can keep each function as the member
// of its own type, one member per signature of a list the plug-in names, and
// its records stay constant data. The records below are written over the slot
// type; CodeAddressOf<> is the slot of no list, a plain void*, as a host reads
// it.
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

    // The address the host calls, or null.
    operator void*() const { return address; }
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

// A getter or setter with all bits set carries no code: the host reads or
// writes the value itself at dataOffset inside the instance data.
inline constexpr std::uintptr_t kStandardAccessorBits = ~std::uintptr_t{0};

struct AttributeEntry {
    const char* name = nullptr;
    const char* value = nullptr;
};

template <typename Slot> struct MethodDefinitionOf {
    Slot function = nullptr;
    Slot assignFunction = nullptr;
    const char* declaration = nullptr;
    std::uint32_t flags = 0;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

template <typename Slot> struct PropertyDefinitionOf {
    const char* auxText = nullptr;
    const char* name = nullptr;
    const char* type = nullptr;
    std::uint32_t flags = 0;
    Slot getter = nullptr;
    Slot setter = nullptr;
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

template <typename Slot> struct alignas(16) ClassDefinitionOf {
    std::uint32_t version = 0;
    const char* name = nullptr;
    const char* superclassName = nullptr;
    std::size_t dataSize = 0;
    std::size_t forSystemUse = 0;
    Slot constructor = nullptr;
    Slot destructor = nullptr;
    PropertyDefinitionOf<Slot>* properties = nullptr;
    std::size_t propertyCount = 0;
    MethodDefinitionOf<Slot>* methods = nullptr;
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
    PropertyDefinitionOf<Slot>* sharedProperties = nullptr;
    std::size_t sharedPropertyCount = 0;
    MethodDefinitionOf<Slot>* sharedMethods = nullptr;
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

// The records as a host reads them, with plain slots; a plug-in's own records,
// over the slot of its list of signatures, have the same layout.
namespace xojo {
using CodeAddress = CodeAddressOf<>;
using MethodDefinition = MethodDefinitionOf<CodeAddress>;
using PropertyDefinition = PropertyDefinitionOf<CodeAddress>;
using ClassDefinition = ClassDefinitionOf<CodeAddress>;

inline constexpr CodeAddress StandardAccessor{kStandardAccessorBits};

// A function's address as a plain slot holds it (not a constant expression).
template <typename Function> CodeAddress codeAddress(Function* function) {
    return CodeAddress(function);
}
} // namespace xojo

// Whether a slot type holds an address as the records need it.
template <typename Slot>
inline constexpr bool kIsCodeSlot = sizeof(Slot) == sizeof(void*) &&
                                    alignof(Slot) == alignof(void*);

// Record layout, as the host reads it: each offset for 64-bit and for 32-bit
// targets (every field 4 bytes there, with 4-byte alignment).
constexpr std::size_t atWidth(std::size_t offset64, std::size_t offset32) {
    return sizeof(void*) == 8 ? offset64 : offset32;
}
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "records for 64- or 32-bit targets");
static_assert(sizeof(std::size_t) == sizeof(void*) && kIsCodeSlot<xojo::CodeAddress>);
static_assert(sizeof(AttributeEntry) == atWidth(16, 8));
static_assert(offsetof(AttributeEntry, value) == atWidth(8, 4));
static_assert(sizeof(xojo::MethodDefinition) == atWidth(48, 24));
static_assert(offsetof(xojo::MethodDefinition, assignFunction) == atWidth(8, 4));
static_assert(offsetof(xojo::MethodDefinition, declaration) == atWidth(16, 8));
static_assert(offsetof(xojo::MethodDefinition, flags) == atWidth(24, 12));
static_assert(offsetof(xojo::MethodDefinition, attributeCount) == atWidth(32, 16));
static_assert(offsetof(xojo::MethodDefinition, attributes) == atWidth(40, 20));
static_assert(sizeof(xojo::PropertyDefinition) == atWidth(96, 48));
static_assert(offsetof(xojo::PropertyDefinition, name) == atWidth(8, 4));
static_assert(offsetof(xojo::PropertyDefinition, type) == atWidth(16, 8));
static_assert(offsetof(xojo::PropertyDefinition, flags) == atWidth(24, 12));
static_assert(offsetof(xojo::PropertyDefinition, getter) == atWidth(32, 16));
static_assert(offsetof(xojo::PropertyDefinition, setter) == atWidth(40, 20));
static_assert(offsetof(xojo::PropertyDefinition, dataOffset) == atWidth(48, 24));
static_assert(offsetof(xojo::PropertyDefinition, editor) == atWidth(56, 28));
static_assert(offsetof(xojo::PropertyDefinition, enumCount) == atWidth(64, 32));
static_assert(offsetof(xojo::PropertyDefinition, enumEntries) == atWidth(72, 36));
static_assert(offsetof(xojo::PropertyDefinition, attributeCount) == atWidth(80, 40));
static_assert(offsetof(xojo::PropertyDefinition, attributes) == atWidth(88, 44));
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
static_assert(offsetof(xojo::ClassDefinition, enumCount) + sizeof(std::size_t) ==
              kClassDefinitionExtent);
static_assert(sizeof(xojo::ClassDefinition) == atWidth(240, 128));
static_assert(alignof(xojo::ClassDefinition) == 16);
static_assert(offsetof(xojo::ClassDefinition, name) == atWidth(8, 4));
static_assert(offsetof(xojo::ClassDefinition, superclassName) == atWidth(16, 8));
static_assert(offsetof(xojo::ClassDefinition, dataSize) == atWidth(24, 12));
static_assert(offsetof(xojo::ClassDefinition, forSystemUse) == atWidth(32, 16));
static_assert(offsetof(xojo::ClassDefinition, constructor) == atWidth(40, 20));
static_assert(offsetof(xojo::ClassDefinition, destructor) == atWidth(48, 24));
static_assert(offsetof(xojo::ClassDefinition, properties) == atWidth(56, 28));
static_assert(offsetof(xojo::ClassDefinition, propertyCount) == atWidth(64, 32));
static_assert(offsetof(xojo::ClassDefinition, methods) == atWidth(72, 36));
static_assert(offsetof(xojo::ClassDefinition, methodCount) == atWidth(80, 40));
static_assert(offsetof(xojo::ClassDefinition, events) == atWidth(88, 44));
static_assert(offsetof(xojo::ClassDefinition, eventCount) == atWidth(96, 48));
static_assert(offsetof(xojo::ClassDefinition, eventInstances) == atWidth(104, 52));
static_assert(offsetof(xojo::ClassDefinition, eventInstanceCount) == atWidth(112, 56));
static_assert(offsetof(xojo::ClassDefinition, auxText) == atWidth(120, 60));
static_assert(offsetof(xojo::ClassDefinition, attributes) == atWidth(128, 64));
static_assert(offsetof(xojo::ClassDefinition, attributeCount) == atWidth(136, 68));
static_assert(offsetof(xojo::ClassDefinition, constants) == atWidth(144, 72));
static_assert(offsetof(xojo::ClassDefinition, constantCount) == atWidth(152, 76));
static_assert(offsetof(xojo::ClassDefinition, flags) == atWidth(160, 80));
static_assert(offsetof(xojo::ClassDefinition, sharedProperties) == atWidth(168, 84));
static_assert(offsetof(xojo::ClassDefinition, sharedPropertyCount) == atWidth(176, 88));
static_assert(offsetof(xojo::ClassDefinition, sharedMethods) == atWidth(184, 92));
static_assert(offsetof(xojo::ClassDefinition, sharedMethodCount) == atWidth(192, 96));
static_assert(offsetof(xojo::ClassDefinition, delegates) == atWidth(200, 100));
static_assert(offsetof(xojo::ClassDefinition, delegateCount) == atWidth(208, 104));
static_assert(offsetof(xojo::ClassDefinition, enums) == atWidth(216, 108));
static_assert(offsetof(xojo::ClassDefinition, enumCount) == atWidth(224, 112));
