// The Xojo framework functions a plug-in loads by their declaration
// (REALLoadGlobalMethod, REALLoadObjectMethod): one table of declarations
// and the C functions that answer them.
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include "platform/xojo_types.h"

#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// LenB( s as string ) as integer: a string's length in bytes.
HostInteger lenB(HostString string) {
    const auto held = h().lock();
    h().enter("LenB", h().describe(string));
    h().checkUse("LenB", string);
    const StringRecord* record = string != nullptr ? h().findString(string) : nullptr;
    if (string != nullptr && record == nullptr) {
        h().fault("LenB of an unknown string", Misuse::UnknownHandle);
    }
    return record != nullptr ? static_cast<HostInteger>(record->bytes.size()) : 0;
}

// VarType( v as Variant ) as Integer: the type code of the value a variant
// holds; an object that is no variant is an Object, an array 4096 plus its
// element's code.
HostInteger varType(HostObject value) {
    const auto held = h().lock();
    h().enter("VarType", h().describe(value));
    h().checkUse("VarType", value);
    return variantTypeCode(value);
}

struct FrameworkFunction {
    std::string_view declaration; // as the platform writes it
    void* function;
};

const FrameworkFunction* frameworkFunctions(std::size_t& count) {
    static const FrameworkFunction kFunctions[] = {
        {"LenB( s as string ) as integer", reinterpret_cast<void*>(&lenB)},
        {"VarType( v as Variant ) as Integer", reinterpret_cast<void*>(&varType)},
    };
    count = std::size(kFunctions);
    return kFunctions;
}

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// The words of `text`, lower-cased.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!word.empty()) {
                out.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!word.empty()) {
        out.push_back(std::move(word));
    }
    return out;
}

// The type a parameter or result is declared with: the words after "as".
std::string typeOf(std::string_view text) {
    const std::vector<std::string> all = words(text);
    std::string type;
    bool after = false;
    for (const std::string& word : all) {
        if (after) {
            type += word;
        }
        after = after || word == "as";
    }
    return after ? type : lower(text);
}

} // namespace

// A declaration's shape without case, spaces and parameter names:
// "VarType (value As Variant) As Integer" reads "vartype(variant)integer".
std::string declarationKey(std::string_view declaration) {
    const std::size_t open = declaration.find('(');
    const std::size_t close = declaration.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return lower(declaration);
    }
    std::string key = lower(declaration.substr(0, open));
    key.push_back('(');
    std::string_view parameters = declaration.substr(open + 1, close - open - 1);
    for (bool first = true; !lower(parameters).empty(); first = false) {
        const std::size_t comma = parameters.find(',');
        if (!first) {
            key.push_back(',');
        }
        key.append(typeOf(parameters.substr(0, comma)));
        parameters =
            comma == std::string_view::npos ? std::string_view() : parameters.substr(comma + 1);
    }
    key.push_back(')');
    key.append(typeOf(declaration.substr(close + 1)));
    return key;
}

void* frameworkFunction(const char* declaration, bool noteUnknown) {
    if (declaration == nullptr) {
        h().fault("a framework function asked for with no declaration");
        return nullptr;
    }
    const std::string key = declarationKey(declaration);
    std::size_t count = 0;
    const FrameworkFunction* functions = frameworkFunctions(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (declarationKey(functions[i].declaration) == key) {
            return functions[i].function;
        }
    }
    if (noteUnknown) {
        h().askedUnknownFrameworkFunction(declaration);
    }
    return nullptr;
}

std::vector<std::string> frameworkFunctionDeclarations() {
    std::vector<std::string> declarations;
    std::size_t count = 0;
    const FrameworkFunction* functions = frameworkFunctions(count);
    for (std::size_t i = 0; i < count; ++i) {
        declarations.emplace_back(functions[i].declaration);
    }
    return declarations;
}

} // namespace zqvhost
