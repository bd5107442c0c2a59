// The records a plug-in hands the host for its modules and for top-level
// interfaces, structures and enums. The host reads them directly, so the
// layout is fixed byte for byte, for both pointer widths, in the style of the
// class records: integers and counts as wide as an address, 32-bit flag words
// followed by padding on 64-bit targets where the next field needs it.
#pragma once

#include "platform/control_records.h"
#include "platform/records.h"

#include <cstddef>
#include <cstdint>

// Describes a plug-in's modules, and the interfaces, structures, enums and delegates they hold, as
// plain records that a host walks by pointer and count. A module record is the root: some of its
// tables hold records in line, while classes, controls and nested modules hang off arrays of
// pointers. The templates take the code slot type, and the aliases in xojo fix it to the plain
// slot a host reads. The version a module declares decides how much of it may be read, which
// moduleRecordExtent turns into bytes. The assertions at the end pin the layout, so a moved field
// stops the build.
struct StructureDefinition {
    const char* name = nullptr;
    std::uint32_t flags = 0;
    const char** fields = nullptr;
    std::size_t fieldCount = 0;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

// Same as the structure record with `type` inserted after the name, which moves every later field
// by one address: `flags` sits at 16 instead of 8 on 64-bit targets.
struct EnumDefinition {
    const char* name = nullptr;
    const char* type = nullptr;
    std::uint32_t flags = 0;
    const char** fields = nullptr;
    std::size_t fieldCount = 0;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

struct DelegateDefinition {
    const char* declaration = nullptr;
    std::uint32_t flags = 0;
    std::size_t attributeCount = 0;
    AttributeEntry* attributes = nullptr;
};

// Here the attribute pointer comes before its count, the reverse of the structure, enum and
// delegate records, so a positional initialiser cannot be carried over from those.
template <typename Slot> struct InterfaceDefinitionOf {
    std::uint32_t version = 0;
    const char* name = nullptr;
    MethodDefinitionOf<Slot>* methods = nullptr;
    std::size_t methodCount = 0;
    AttributeEntry* attributes = nullptr;
    std::size_t attributeCount = 0;
};

// A mobile control is only listed on desktop targets: its record is read as
// far as its name.
struct ControlRecordName {
    std::uint32_t version = 0;
    const char* name = nullptr;
};

// Fields past `attributeCount` are present by the record's version: the
// delegates from 11, the held classes, interfaces, modules and controls from
// 13, the flags from 14 and the mobile controls from 15.
template <typename Slot> struct ModuleDefinitionOf {
    // Left at 0, the version selects the smallest extent, so anything set from `delegates` onward
    // lies outside what a host may read.
    std::uint32_t version = 0;
    const char* name = nullptr;
    // Entries lie in line and are stepped over by their size, so a slot type must be exactly as
    // wide and aligned as a pointer (see kIsCodeSlot).
    MethodDefinitionOf<Slot>* methods = nullptr;
    std::size_t methodCount = 0;
    ConstantDefinition* constants = nullptr;
    std::size_t constantCount = 0;
    PropertyDefinitionOf<Slot>* properties = nullptr;
    std::size_t propertyCount = 0;
    StructureDefinition* structures = nullptr;
    std::size_t structureCount = 0;
    EnumDefinition* enums = nullptr;
    std::size_t enumCount = 0;
    AttributeEntry* attributes = nullptr;
    std::size_t attributeCount = 0;
    DelegateDefinition* delegates = nullptr;
    std::size_t delegateCount = 0;
    // An array of pointers, unlike the tables above, so each class record can stand on its own
    // 16-byte boundary.
    ClassDefinitionOf<Slot>** classes = nullptr;
    std::size_t classesCount = 0;
    InterfaceDefinitionOf<Slot>* interfaces = nullptr;
    std::size_t interfaceCount = 0;
    // Each nested module carries its own version, so its extent follows from that and not from the
    // enclosing record.
    ModuleDefinitionOf** modules = nullptr;
    std::size_t moduleCount = 0;
    ControlDefinitionOf<Slot>** controls = nullptr;
    std::size_t controlCount = 0;
    std::uint32_t flags = 0;
    // Stepping through pointers keeps the stride independent of the real record's size, which
    // ControlRecordName does not give.
    ControlRecordName** mobileControls = nullptr;
    std::size_t mobileControlCount = 0;
};

namespace xojo {
using InterfaceDefinition = InterfaceDefinitionOf<CodeAddress>;
using ModuleDefinition = ModuleDefinitionOf<CodeAddress>;
} // namespace xojo

// The record's extent for the version it declares: what a host may read.
constexpr std::size_t moduleRecordExtent(std::uint32_t version) {
    // Newest first, because a version 15 record would also pass the tests below. Versions in
    // between take the step beneath them: 12 gives the extent of 11, and anything above 15 stops
    // at the end of the struct.
    if (version >= 15) {
        return atWidth(216, 108);
    }
    if (version >= 14) {
        // On 64-bit targets the flags end at 196, and the 4 bytes of padding after them are
        // counted in.
        return atWidth(200, 100);
    }
    if (version >= 13) {
        // Four pointer-and-count pairs past version 11: 128 + 8 * 8 = 192, or 64 + 8 * 4 = 96.
        return atWidth(192, 96);
    }
    if (version >= 11) {
        return atWidth(128, 64);
    }
    // Fourteen address-sized slots, `version` with its padding up to `attributeCount`: 14 * 8 =
    // 112, or 14 * 4 = 56.
    return atWidth(112, 56);
}

// atWidth picks one column by pointer size, so a build checks only its own width; a layout change
// needs both numbers updated and a build for each.
static_assert(sizeof(StructureDefinition) == atWidth(48, 24));
static_assert(offsetof(StructureDefinition, flags) == atWidth(8, 4));
static_assert(offsetof(StructureDefinition, fields) == atWidth(16, 8));
static_assert(offsetof(StructureDefinition, fieldCount) == atWidth(24, 12));
static_assert(offsetof(StructureDefinition, attributeCount) == atWidth(32, 16));
static_assert(offsetof(StructureDefinition, attributes) == atWidth(40, 20));
static_assert(sizeof(EnumDefinition) == atWidth(56, 28));
static_assert(offsetof(EnumDefinition, type) == atWidth(8, 4));
static_assert(offsetof(EnumDefinition, flags) == atWidth(16, 8));
static_assert(offsetof(EnumDefinition, fields) == atWidth(24, 12));
static_assert(offsetof(EnumDefinition, fieldCount) == atWidth(32, 16));
static_assert(offsetof(EnumDefinition, attributeCount) == atWidth(40, 20));
static_assert(offsetof(EnumDefinition, attributes) == atWidth(48, 24));
static_assert(sizeof(DelegateDefinition) == atWidth(32, 16));
static_assert(offsetof(DelegateDefinition, flags) == atWidth(8, 4));
static_assert(offsetof(DelegateDefinition, attributeCount) == atWidth(16, 8));
static_assert(offsetof(DelegateDefinition, attributes) == atWidth(24, 12));
// Slot appears in this record and the module's only behind pointers, so these offsets hold for any
// slot type.
static_assert(sizeof(xojo::InterfaceDefinition) == atWidth(48, 24));
static_assert(offsetof(xojo::InterfaceDefinition, name) == atWidth(8, 4));
static_assert(offsetof(xojo::InterfaceDefinition, methods) == atWidth(16, 8));
static_assert(offsetof(xojo::InterfaceDefinition, methodCount) == atWidth(24, 12));
static_assert(offsetof(xojo::InterfaceDefinition, attributes) == atWidth(32, 16));
static_assert(offsetof(xojo::InterfaceDefinition, attributeCount) == atWidth(40, 20));
static_assert(offsetof(ControlRecordName, name) == atWidth(8, 4));
static_assert(sizeof(xojo::ModuleDefinition) == atWidth(216, 108));
static_assert(offsetof(xojo::ModuleDefinition, name) == atWidth(8, 4));
static_assert(offsetof(xojo::ModuleDefinition, methods) == atWidth(16, 8));
static_assert(offsetof(xojo::ModuleDefinition, methodCount) == atWidth(24, 12));
static_assert(offsetof(xojo::ModuleDefinition, constants) == atWidth(32, 16));
static_assert(offsetof(xojo::ModuleDefinition, constantCount) == atWidth(40, 20));
static_assert(offsetof(xojo::ModuleDefinition, properties) == atWidth(48, 24));
static_assert(offsetof(xojo::ModuleDefinition, propertyCount) == atWidth(56, 28));
static_assert(offsetof(xojo::ModuleDefinition, structures) == atWidth(64, 32));
static_assert(offsetof(xojo::ModuleDefinition, structureCount) == atWidth(72, 36));
static_assert(offsetof(xojo::ModuleDefinition, enums) == atWidth(80, 40));
static_assert(offsetof(xojo::ModuleDefinition, enumCount) == atWidth(88, 44));
static_assert(offsetof(xojo::ModuleDefinition, attributes) == atWidth(96, 48));
static_assert(offsetof(xojo::ModuleDefinition, attributeCount) == atWidth(104, 52));
// A version's new fields start where the previous extent ends: delegates at 112, classes at 128,
// flags at 192, mobile controls at 200.
static_assert(offsetof(xojo::ModuleDefinition, delegates) == atWidth(112, 56));
static_assert(offsetof(xojo::ModuleDefinition, delegateCount) == atWidth(120, 60));
static_assert(offsetof(xojo::ModuleDefinition, classes) == atWidth(128, 64));
static_assert(offsetof(xojo::ModuleDefinition, classesCount) == atWidth(136, 68));
static_assert(offsetof(xojo::ModuleDefinition, interfaces) == atWidth(144, 72));
static_assert(offsetof(xojo::ModuleDefinition, interfaceCount) == atWidth(152, 76));
static_assert(offsetof(xojo::ModuleDefinition, modules) == atWidth(160, 80));
static_assert(offsetof(xojo::ModuleDefinition, moduleCount) == atWidth(168, 84));
static_assert(offsetof(xojo::ModuleDefinition, controls) == atWidth(176, 88));
static_assert(offsetof(xojo::ModuleDefinition, controlCount) == atWidth(184, 92));
static_assert(offsetof(xojo::ModuleDefinition, flags) == atWidth(192, 96));
static_assert(offsetof(xojo::ModuleDefinition, mobileControls) == atWidth(200, 100));
static_assert(offsetof(xojo::ModuleDefinition, mobileControlCount) == atWidth(208, 104));
// Ties the extents to the struct: 13 stops exactly where `flags` begins, and 15 covers the whole
// record.
static_assert(moduleRecordExtent(13) == atWidth(192, 96));
static_assert(moduleRecordExtent(15) == sizeof(xojo::ModuleDefinition));
