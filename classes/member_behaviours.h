// What the tables of the three pasteboard classes share: the flag words and
// the six inert behaviours every member runs. The host calls an instance
// member with the object first and then the declared arguments; a shared
// member gets the declared arguments only. Each table entry takes its types
// from its declaration (class_registration/member_signature.h), so that the
// code the host calls has exactly the signature it expects: the templates
// below are instantiated for it, the fixed ones must match it.
#pragma once

#include "class_registration/class_definition.h"
#include "class_registration/member_signature.h"
#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>

// Flag words of the tables.
inline constexpr std::uint32_t kMemberFlags = kDefaultMemberFlags;                  // 0x308
inline constexpr std::uint32_t kPropertyFlags = kDefaultMemberFlags | kPropertyBit; // 0x30a

// Instance data of a class whose one property is Handle.
struct HandleData {
    xojo::Integer Handle;
};

// The Handle property all three classes declare: an Integer the host stores
// at the start of the instance data.
constexpr PropertyDefinition handleProperty() {
    return {.name = "Handle",
            .type = "Integer",
            .flags = kPropertyFlags,
            .getter = StandardAccessor,
            .setter = StandardAccessor,
            .dataOffset = offsetof(HandleData, Handle)};
}

// default result: nil, 0 or false of the declared result type; the arguments
// are ignored.
template <typename Result, typename... Arguments> Result defaultResult(Arguments...) {
    return Result{};
}

// no effect: the body of subs, of assignments through a member and of the
// class-level hooks.
template <typename... Arguments> void noEffect(Arguments...) {}

// empty string array and empty object array: a new array without elements
// (upper bound -1), or nil when the host cannot make arrays. The host takes
// the reference over.
xojo::Array emptyStringArray(xojo::Self self);
xojo::Array emptyObjectArray(xojo::Self self);

// A field of an object's data block, found where the host placed the block
// for objects of the class `record`.
template <typename T>
T loadField(xojo::Self self, const ClassDefinition& record, std::size_t offset) {
    return loadInstanceField<T>(self, record.forSystemUse, offset);
}

template <typename T>
void storeField(xojo::Self self, const ClassDefinition& record, std::size_t offset, T value) {
    storeInstanceField<T>(self, record.forSystemUse, offset, value);
}

// constructor guard: an object of the class `record` whose Handle is already
// set refuses a second construction with an UnsupportedOperationException.
void constructorGuard(xojo::Self self, const ClassDefinition& record);

// The guard as the constructor of the class `Record`.
template <const ClassDefinition& Record> void guardedConstructor(xojo::Self self) {
    constructorGuard(self, Record);
}

// items check: a nil items array gets a NilObjectException; the answer is
// false in every case.
xojo::Boolean itemsCheck(xojo::Self self, xojo::Array items);
