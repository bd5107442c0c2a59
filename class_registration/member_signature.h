// A member's C++ signature, read at compile time from its Xojo declaration,
// "name(a as T, b() as T) as R": the declaration is the one place its types
// are written. Table entries made here either take code of exactly that
// signature or do not compile.
#pragma once

#include "class_registration/class_definition.h"
#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

// Xojo values as they cross between the host and a member.
namespace xojo {
using Self = HostObject; // the object an instance member runs on
using String = HostString;
using Integer = std::int64_t;
using Boolean = HostBool; // one byte
using Double = double;
using Single = float;
using Object = HostObject;  // an instance of any class, MemoryBlock included
using Variant = HostObject; // an object reference
using Array = HostObject;   // an array of any element type, e.g. "types() as string"
} // namespace xojo

// How one declared value crosses; None is the result of a sub.
enum class DeclaredKind { None, String, Integer, Boolean, Double, Single, Object };

struct DeclaredSignature {
    static constexpr std::size_t kMostParameters = 8;
    DeclaredKind result = DeclaredKind::None;
    DeclaredKind parameters[kMostParameters] = {};
    std::size_t parameterCount = 0;
    bool valid = true; // false for text this reader does not take (ByRef, too many)
};

constexpr bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Arrays, classes, MemoryBlock and Variant cross as objects.
constexpr DeclaredKind declaredKind(std::string_view type, bool array) {
    if (array || type.ends_with("()")) {
        return DeclaredKind::Object;
    }
    constexpr std::pair<std::string_view, DeclaredKind> kScalars[] = {
        {"string", DeclaredKind::String},   {"integer", DeclaredKind::Integer},
        {"boolean", DeclaredKind::Boolean}, {"double", DeclaredKind::Double},
        {"single", DeclaredKind::Single},
    };
    for (const auto& [name, kind] : kScalars) {
        if (sameTextIgnoringCase(type, name)) {
            return kind;
        }
    }
    return DeclaredKind::Object;
}

constexpr DeclaredSignature declaredSignature(std::string_view declaration) {
    constexpr std::string_view kAs = " as ";
    DeclaredSignature signature;
    std::string_view rest =
        declaration.substr(declaration.find_first_of("( ") == std::string_view::npos
                               ? declaration.size()
                               : declaration.find_first_of("( "));
    if (rest.starts_with("(")) {
        const std::size_t close = rest.rfind(')');
        std::string_view list = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        while (!list.empty()) {
            const std::size_t comma = list.find(", ");
            const std::string_view one = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 2);
            const std::size_t as = one.find(kAs);
            if (as == std::string_view::npos || one.starts_with("ByRef ") ||
                signature.parameterCount == DeclaredSignature::kMostParameters) {
                signature.valid = false;
                return signature;
            }
            signature.parameters[signature.parameterCount++] =
                declaredKind(one.substr(as + kAs.size()), one.substr(0, as).ends_with("()"));
        }
    }
    if (rest.starts_with(kAs)) {
        signature.result = declaredKind(rest.substr(kAs.size()), false);
    } else if (!rest.empty()) {
        signature.valid = false;
    }
    return signature;
}

template <DeclaredKind Kind> struct DeclaredValue;
template <> struct DeclaredValue<DeclaredKind::None> { using type = void; };
template <> struct DeclaredValue<DeclaredKind::String> { using type = xojo::String; };
template <> struct DeclaredValue<DeclaredKind::Integer> { using type = xojo::Integer; };
template <> struct DeclaredValue<DeclaredKind::Boolean> { using type = xojo::Boolean; };
template <> struct DeclaredValue<DeclaredKind::Double> { using type = xojo::Double; };
template <> struct DeclaredValue<DeclaredKind::Single> { using type = xojo::Single; };
template <> struct DeclaredValue<DeclaredKind::Object> { using type = xojo::Object; };

// A declaration as a template argument.
template <std::size_t Size> struct DeclarationText {
    char text[Size];
    constexpr DeclarationText(const char (&declaration)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) {
            text[i] = declaration[i];
        }
    }
    constexpr std::string_view view() const { return {text, Size - 1}; }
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
