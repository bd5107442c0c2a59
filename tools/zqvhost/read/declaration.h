// Xojo member declarations as the host reads them, "name(arg as type, ...) as
// type", and how each declared value crosses between host and plug-in. A host
// needs both to call a member it knows only from its record.
#pragma once

#include "platform/xojo_types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// How a value of a declared type is passed (the language's table of types).
using ValueClass = xojo_types::ValueClass;

struct XojoType {
    std::string name; // as written, without the array parentheses
    bool isArray = false;
    ValueClass valueClass = ValueClass::Object;
    int bits = 64; // width of an Integer or floating-point value
    bool isSigned = true;
    bool isIntrinsic = false; // one of the language's own types
};

struct XojoParameter {
    std::string name;
    XojoType type;
    bool byRef = false;
    bool optional = false;
    bool paramArray = false;
    std::optional<std::string> defaultValue; // the text after '=', trimmed
};

struct XojoDeclaration {
    std::string name;
    std::vector<XojoParameter> parameters;
    std::optional<XojoType> result; // none for a Sub
};

// A constant: "Name = value" or "Name as Type = value".
struct XojoConstant {
    std::string name;
    std::optional<XojoType> type; // none when the value gives it
    std::string value;            // the text after '=', trimmed
};

// The passing class of a type written as `name` (arrays are objects).
XojoType classifyType(std::string_view name, bool isArray);

// Bytes a stored value of the type takes in an object's data block on this
// target: integers by their width, Integer and every reference by the
// target's pointer width.
std::size_t storageBytes(const XojoType& type);

// Parses a property's type, "name" or "name()"; nullopt when it is not one.
std::optional<XojoType> parseTypeText(std::string_view text);

// Letter case does not matter in the language's names.
bool sameName(std::string_view a, std::string_view b);

// Parses a declaration; on failure returns nullopt and sets `error` to a short
// reason.
std::optional<XojoDeclaration> parseDeclaration(std::string_view text, std::string& error);

// Parses a constant's declaration; on failure returns nullopt and sets `error`
// to a short reason.
std::optional<XojoConstant> parseConstant(std::string_view text, std::string& error);

// "Function" for a declaration with a result, "Sub" for one without, "Method"
// for one that does not parse.
const char* declarationKeyword(std::string_view text);

} // namespace zqvhost
