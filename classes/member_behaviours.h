// What the tables of the three pasteboard classes share: the flag words and
// the behaviours their members run (six inert ones, the item's provider
// release and provider check). The host calls an instance member with the
// object first and then the declared arguments; a shared member gets the
// declared arguments only. Each table entry takes its types from its
// declaration (class_registration/member_signature.h), so that the code the
// host calls has exactly the signature it expects: the templates below are
// instantiated for it, the fixed ones must match it.
//
// Beside each behaviour stands its note: what it does, in the one sentence
// the help page shows Xojo users under every member that runs it
// (classes/member_notes.h finds each member's, tools/help_notes writes them
// out at build time; the library itself never reads a note, so none of their
// text is in it).
#pragma once

#include "class_registration/class_definition.h"
#include "class_registration/member_signature.h"
#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>

// Flag words of the tables.
inline constexpr std::uint32_t kMemberFlags = kDefaultMemberFlags;                  // 0x308
inline constexpr std::uint32_t kPropertyFlags = kDefaultMemberFlags | kPropertyBit; // 0x30a

// What a behaviour does, as the help page says it. In `sentence` (no final
// full stop), {result} stands for the default of the member's declared result
// type, or of the property's type, as Xojo code sees it (nil, 0, False or an
// empty string), {argument} for the name of the first declared parameter, and
// {exception} and {message} for the host exception raised; `assigned` is what
// assigning through the member does, for a behaviour that serves as an
// assignment.
struct BehaviourNote {
    const char* sentence;
    const char* exception = nullptr;
    const char* message = nullptr;
    const char* assigned = nullptr;
};

// Instance data of a class whose one property is Handle.
struct HandleData {
    xojo::Integer Handle;
};

// Instance data of the pasteboard item: Handle, then the data provider, a
// reference the item owns once Xojo code assigns it.
struct PasteboardItemData {
    xojo::Integer Handle;
    xojo::Object dataProvider;
};

static_assert(offsetof(PasteboardItemData, Handle) == offsetof(HandleData, Handle));
inline constexpr std::size_t kDataProviderOffset = offsetof(PasteboardItemData, dataProvider);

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

// stored property: the host keeps the value in the object's data block
// (StandardAccessor); nothing in the library assigns it, apart from the
// provider release below.
inline constexpr BehaviourNote kStoredPropertyNote = {
    "Kept with the object: reading it gives what was last assigned to it, {result} at first"};

// default result: nil, 0 or false of the declared result type; the arguments
// are ignored.
template <typename Result, typename... Arguments> Result defaultResult(Arguments...) {
    return Result{};
}

inline constexpr BehaviourNote kDefaultResultNote = {"Does nothing and returns {result}"};

// A declared value's default as Xojo code sees it, the words for {result}.
constexpr const char* defaultResultWords(DeclaredKind kind) {
    switch (kind) {
    case DeclaredKind::String:
        return "an empty string";
    case DeclaredKind::Int8:
    case DeclaredKind::UInt8:
    case DeclaredKind::Int16:
    case DeclaredKind::UInt16:
    case DeclaredKind::Int32:
    case DeclaredKind::UInt32:
    case DeclaredKind::Int64:
    case DeclaredKind::UInt64:
    case DeclaredKind::Double:
    case DeclaredKind::Single:
        return "0";
    case DeclaredKind::Boolean:
        return "False";
    case DeclaredKind::Object:
    case DeclaredKind::Address:
        return "nil";
    case DeclaredKind::None:
        break;
    }
    return "nothing";
}

// no effect: the body of subs, of assignments through a member and of the
// class-level hooks.
template <typename... Arguments> void noEffect(Arguments...) {}

inline constexpr BehaviourNote kNoEffectNote = {
    .sentence = "Does nothing", .assigned = "assigning to it is accepted and changes nothing"};

// empty string array and empty object array: a new array without elements
// (upper bound -1), or nil when the host cannot make arrays. The host takes
// the reference over.
xojo::Array emptyStringArray(xojo::Self self);
xojo::Array emptyObjectArray(xojo::Self self);

inline constexpr BehaviourNote kEmptyStringArrayNote = {
    "Returns a new, empty array of strings (its last index is -1)"};
inline constexpr BehaviourNote kEmptyObjectArrayNote = {
    "Returns a new, empty array (its last index is -1)"};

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

inline constexpr BehaviourNote kConstructorGuardNote = {
    .sentence = "Raises {exception} (\"{message}\") when Handle is already set (not 0); "
                "otherwise does nothing",
    .exception = "UnsupportedOperationException",
    .message = "Constructor called too often. Object is already initialized."};

// The guard as the constructor of the class `Record`.
template <const ClassDefinition& Record> void guardedConstructor(xojo::Self self) {
    constructorGuard(self, Record);
}

// items check: a nil items array gets a NilObjectException; the answer is
// false in every case.
xojo::Boolean itemsCheck(xojo::Self self, xojo::Array items);

inline constexpr BehaviourNote kItemsCheckNote = {
    .sentence = "Raises {exception} (\"{message}\") when {argument} is nil; returns False in "
                "every case",
    .exception = "NilObjectException",
    .message = "Items is nil"};

// provider release, the item's Destructor: gives up the data provider once
// and leaves the slot nil, so that running it again releases nothing.
void providerRelease(xojo::Self self);

inline constexpr BehaviourNote kProviderReleaseNote = {
    "Releases the item's dataProvider, if one was assigned, and sets dataProvider to nil"};

// provider check: a nil data provider gets a NilObjectException; the answer
// is false in every case, and the provider is not stored.
xojo::Boolean providerCheck(xojo::Self self, xojo::Object dataProvider, xojo::Array types);

inline constexpr BehaviourNote kProviderCheckNote = {
    .sentence = "Raises {exception} (\"{message}\") when {argument} is nil; returns False in "
                "every case and stores nothing",
    .exception = "NilObjectException",
    .message = "dataProvider is nil"};

// events: declared for Xojo code to implement; the library raises none.
inline constexpr BehaviourNote kUnraisedEventNote = {
    "Declared for your code to implement; the plug-in never raises it"};
