// A member's C++ signature, read at compile time from its Xojo declaration,
// "name(a as T, b() as T) as R": the declaration is the one place its types
// are written. Table entries made here either take code of exactly that
// signature or do not compile. The reader takes what the tables write: the
// keyword "as" in lower case, type names in any case, no ByRef, ParamArray or
// default values, at most eight parameters; a declaration it cannot type
// stops the build.
#pragma once

#include "class_registration/class_definition.h"
#include "platform/xojo_types.h"
#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Xojo values as they cross between the host and a member.
namespace xojo {
using Self = HostObject; // the object an instance member runs on
using String = HostString;
using Integer = HostInteger; // 64-bit on 64-bit targets, 32-bit on 32-bit ones
using Boolean = HostBool;    // one byte
using Double = double;
using Single = float;
using Object = HostObject;  // an instance of any class, MemoryBlock included
using Variant = HostObject; // an object reference
using Array = HostObject;   // an array of any element type, e.g. "types() as string"
} // namespace xojo

// How one declared value crosses; None is the result of a sub. Integer types
// go by their width (Integer is as wide as an address), addresses as one.
enum class DeclaredKind {
    None,
    String,
    Boolean,
    Double,
    Single,
    Object,
    Address,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
};

struct DeclaredSignature {
    static constexpr std::size_t kMostParameters = 8;
    DeclaredKind result = DeclaredKind::None;
    DeclaredKind parameters[kMostParameters] = {};
    std::size_t parameterCount = 0;
    bool valid = true; // false for text this reader does not take (ByRef, too many, ...)
};

// A piece of a declaration. The reader works by index alone: the library
// routines that search text compare pointers, which some sanitizer builds
// refuse in a constant expression.
struct DeclarationPart {
    const char* text;
    std::size_t size;

    static constexpr std::size_t kNone = ~std::size_t{0};

    constexpr DeclarationPart part(std::size_t from, std::size_t count = kNone) const {
        from = from < size ? from : size;
        return {text + from, count < size - from ? count : size - from};
    }
    constexpr bool startsWith(DeclarationPart other) const {
        return other.size <= size && part(0, other.size).equals(other, false);
    }
    constexpr bool endsWith(DeclarationPart other) const {
        return other.size <= size && part(size - other.size).equals(other, false);
    }
    // The first position of `other` at or after `from`, or kNone.
    constexpr std::size_t find(DeclarationPart other, std::size_t from = 0) const {
        for (std::size_t i = from; i + other.size <= size; ++i) {
            if (part(i, other.size).equals(other, false)) {
                return i;
            }
        }
        return kNone;
    }
    constexpr bool equals(DeclarationPart other, bool ignoringCase) const {
        if (size != other.size) {
            return false;
        }
        const auto fold = [ignoringCase](char c) {
            return ignoringCase && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        };
        for (std::size_t i = 0; i < size; ++i) {
            if (fold(text[i]) != fold(other.text[i])) {
                return false;
            }
        }
        return true;
    }
};

template <std::size_t Size> constexpr DeclarationPart literal(const char (&text)[Size]) {
    return {text, Size - 1};
}

// A row of the language's types (platform/xojo_types.h) by its
// kind; arrays, classes, MemoryBlock and Variant cross as objects.
constexpr DeclaredKind declaredKind(DeclarationPart type, bool array) {
    using xojo_types::ValueClass;
    const std::size_t row = xojo_types::intrinsicIndex({type.text, type.size});
    if (array || type.endsWith(literal("()")) || row == xojo_types::kNotFound) {
        return DeclaredKind::Object;
    }
    const xojo_types::Intrinsic& intrinsic = xojo_types::kIntrinsics[row];
    switch (intrinsic.valueClass) {
    case ValueClass::String:
        return DeclaredKind::String;
    case ValueClass::Boolean:
        return DeclaredKind::Boolean;
    case ValueClass::Floating:
        return intrinsic.bits == 32 ? DeclaredKind::Single : DeclaredKind::Double;
    case ValueClass::Object:
        return DeclaredKind::Object;
    case ValueClass::Integer:
        break;
    }
    if (intrinsic.isAddress) {
        return DeclaredKind::Address;
    }
    const bool isSigned = intrinsic.isSigned;
    switch (intrinsic.bits) {
    case 8:
        return isSigned ? DeclaredKind::Int8 : DeclaredKind::UInt8;
    case 16:
        return isSigned ? DeclaredKind::Int16 : DeclaredKind::UInt16;
    case 32:
        return isSigned ? DeclaredKind::Int32 : DeclaredKind::UInt32;
    default:
        return isSigned ? DeclaredKind::Int64 : DeclaredKind::UInt64;
    }
}

// A parameter the reader cannot type: passed by reference, gathered into an
// array, or given a default value (whose text may hold the ", " that
// separates parameters). Keywords count in any letter case.
constexpr bool refusedParameter(DeclarationPart parameter) {
    return parameter.part(0, 6).equals(literal("byref "), true) ||
           parameter.part(0, 11).equals(literal("paramarray "), true) ||
           parameter.find(literal("=")) != DeclarationPart::kNone;
}

constexpr DeclaredSignature declaredSignature(DeclarationPart declaration) {
    constexpr DeclarationPart kAs = literal(" as ");
    DeclaredSignature signature;
    std::size_t nameEnd = 0;
    while (nameEnd < declaration.size && declaration.text[nameEnd] != '(' &&
           declaration.text[nameEnd] != ' ') {
        ++nameEnd;
    }
    DeclarationPart rest = declaration.part(nameEnd);
    if (rest.startsWith(literal("("))) {
        // The ')' that closes the list: the one after which the parentheses
        // of array names inside it are balanced.
        std::size_t close = 0;
        for (std::size_t i = 0, depth = 0; i < rest.size && close == 0; ++i) {
            depth += rest.text[i] == '(' ? 1 : 0;
            if (rest.text[i] == ')' && --depth == 0) {
                close = i + 1;
            }
        }
        if (close == 0) {
            signature.valid = false;
            return signature;
        }
        DeclarationPart list = rest.part(1, close - 2);
        rest = rest.part(close);
        while (list.size > 0) {
            const std::size_t comma = list.find(literal(", "));
            const DeclarationPart one = list.part(0, comma);
            list = list.part(comma == DeclarationPart::kNone ? list.size : comma + 2);
            const std::size_t as = one.find(kAs);
            if (as == DeclarationPart::kNone || refusedParameter(one) ||
                signature.parameterCount == DeclaredSignature::kMostParameters) {
                signature.valid = false;
                return signature;
            }
            signature.parameters[signature.parameterCount++] =
                declaredKind(one.part(as + kAs.size), one.part(0, as).endsWith(literal("()")));
        }
    }
    if (rest.startsWith(kAs)) {
        signature.result = declaredKind(rest.part(kAs.size), false);
    } else if (rest.size > 0) {
        signature.valid = false;
    }
    return signature;
}

template <DeclaredKind Kind> struct DeclaredValue;
template <> struct DeclaredValue<DeclaredKind::None> { using type = void; };
template <> struct DeclaredValue<DeclaredKind::String> { using type = xojo::String; };
template <> struct DeclaredValue<DeclaredKind::Boolean> { using type = xojo::Boolean; };
template <> struct DeclaredValue<DeclaredKind::Double> { using type = xojo::Double; };
template <> struct DeclaredValue<DeclaredKind::Single> { using type = xojo::Single; };
template <> struct DeclaredValue<DeclaredKind::Object> { using type = xojo::Object; };
template <> struct DeclaredValue<DeclaredKind::Address> { using type = void*; };
template <> struct DeclaredValue<DeclaredKind::Int8> { using type = std::int8_t; };
template <> struct DeclaredValue<DeclaredKind::UInt8> { using type = std::uint8_t; };
template <> struct DeclaredValue<DeclaredKind::Int16> { using type = std::int16_t; };
template <> struct DeclaredValue<DeclaredKind::UInt16> { using type = std::uint16_t; };
template <> struct DeclaredValue<DeclaredKind::Int32> { using type = std::int32_t; };
template <> struct DeclaredValue<DeclaredKind::UInt32> { using type = std::uint32_t; };
template <> struct DeclaredValue<DeclaredKind::Int64> { using type = std::int64_t; };
template <> struct DeclaredValue<DeclaredKind::UInt64> { using type = std::uint64_t; };

// A declaration as a template argument.
template <std::size_t Size> struct DeclarationText {
    char text[Size];
    constexpr DeclarationText(const char (&declaration)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) {
            text[i] = declaration[i];
        }
    }
    constexpr DeclarationPart view() const { return {text, Size - 1}; }
};

// The declaration read once per text.
template <DeclarationText Text>
inline constexpr DeclaredSignature kDeclared = [] {
    constexpr DeclaredSignature signature = declaredSignature(Text.view());
    static_assert(signature.valid, "a declaration this reader cannot type");
    return signature;
}();

// The code the host calls for a declared member (an instance member gets the
// object first), and the code of an assignment through it (its parameters,
// then the value assigned; no result).
template <DeclarationText Text, typename... Leading> struct DeclaredFunction {
    template <std::size_t... I>
    static auto of(std::index_sequence<I...>)
        -> std::type_identity<typename DeclaredValue<kDeclared<Text>.result>::type(
            Leading..., typename DeclaredValue<kDeclared<Text>.parameters[I]>::type...)>;
    using type =
        typename decltype(of(std::make_index_sequence<kDeclared<Text>.parameterCount>{}))::type;
};

template <DeclarationText Text, typename... Leading> struct DeclaredAssignment {
    static_assert(kDeclared<Text>.result != DeclaredKind::None, "a sub takes no assignment");
    template <std::size_t... I>
    static auto of(std::index_sequence<I...>)
        -> std::type_identity<void(Leading...,
                                   typename DeclaredValue<kDeclared<Text>.parameters[I]>::type...,
                                   typename DeclaredValue<kDeclared<Text>.result>::type)>;
    using type =
        typename decltype(of(std::make_index_sequence<kDeclared<Text>.parameterCount>{}))::type;
};

template <DeclarationText Text>
using InstanceFunction = typename DeclaredFunction<Text, xojo::Self>::type;
template <DeclarationText Text>
using InstanceAssignment = typename DeclaredAssignment<Text, xojo::Self>::type;
template <DeclarationText Text> using SharedFunction = typename DeclaredFunction<Text>::type;

// The declaration's text as the record holds it.
template <DeclarationText Text> constexpr const char* declarationText() {
    return Text.text;
}

// Table entries of a member whose code has exactly the declared types.
template <DeclarationText Text>
constexpr MethodDefinition instanceMethod(InstanceFunction<Text>* function,
                                          std::uint32_t flags = kDefaultMemberFlags) {
    return {.function = function, .declaration = declarationText<Text>(), .flags = flags};
}

template <DeclarationText Text>
constexpr MethodDefinition instanceMethod(InstanceFunction<Text>* function,
                                          InstanceAssignment<Text>* assignFunction,
                                          std::uint32_t flags = kDefaultMemberFlags) {
    return {.function = function,
            .assignFunction = assignFunction,
            .declaration = declarationText<Text>(),
            .flags = flags};
}

template <DeclarationText Text>
constexpr MethodDefinition sharedMethod(SharedFunction<Text>* function,
                                        std::uint32_t flags = kDefaultMemberFlags) {
    return {.function = function, .declaration = declarationText<Text>(), .flags = flags};
}
