// Fuzzes zqvhost's declaration reader with any text: member declarations and
// property types as a plug-in's records may carry them. Beyond what the
// sanitizers catch, the target stops when the reader contradicts itself: a
// failure without a reason, a parse that differs on the same text, a keyword
// that does not match the parse, a type whose width does not fit its class.
#include "fuzz_support.h"

#include "tools/zqvhost/read/declaration.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

// What a declaration parsed to, as text, to compare two parses.
std::string shape(const zqvhost::XojoDeclaration& declaration) {
    const auto type = [](const zqvhost::XojoType& t) {
        return t.name + (t.isArray ? "()" : "") + "/" +
               std::to_string(static_cast<int>(t.valueClass)) + "/" + std::to_string(t.bits);
    };
    std::string text = declaration.name + "(";
    for (const zqvhost::XojoParameter& parameter : declaration.parameters) {
        text += parameter.name + ":" + type(parameter.type) + (parameter.byRef ? "&" : "") +
                (parameter.optional ? "?" : "") + (parameter.paramArray ? "*" : "") +
                (parameter.defaultValue ? "=" + *parameter.defaultValue : "") + ",";
    }
    return text + ")" + (declaration.result ? type(*declaration.result) : "");
}

void checkType(const zqvhost::XojoType& type, const char* where) {
    const std::size_t bytes = zqvhost::storageBytes(type);
    if (bytes == 0 || bytes > 8) {
        fuzzFinding(std::string(where) + " type " + type.name + " takes " + std::to_string(bytes) +
                    " bytes");
    }
    if (type.valueClass == zqvhost::ValueClass::Integer &&
        (type.bits <= 0 || type.bits > 64 || type.bits % 8 != 0)) {
        fuzzFinding(std::string(where) + " integer type " + type.name + " is " +
                    std::to_string(type.bits) + " bits wide");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("declaration_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A record's text ends at its first NUL, as the host reads it.
    const std::string declarationText = text.substr(0, std::strlen(text.c_str()));

    std::string error;
    const std::optional<zqvhost::XojoDeclaration> parsed =
        zqvhost::parseDeclaration(declarationText, error);
    const std::string keyword = zqvhost::declarationKeyword(declarationText);
    if (!parsed) {
        if (error.empty()) {
            fuzzFinding("a declaration that does not parse, without a reason");
        }
        if (keyword != "Method") {
            fuzzFinding("a declaration that does not parse is called " + keyword);
        }
    } else {
        std::string again;
        const std::optional<zqvhost::XojoDeclaration> second =
            zqvhost::parseDeclaration(declarationText, again);
        if (!second || shape(*second) != shape(*parsed)) {
            fuzzFinding("the same declaration parses two ways");
        }
        if (keyword != (parsed->result ? "Function" : "Sub")) {
            fuzzFinding("a declaration is called " + keyword);
        }
        for (const zqvhost::XojoParameter& parameter : parsed->parameters) {
            checkType(parameter.type, "a parameter's");
        }
        if (parsed->result) {
            checkType(*parsed->result, "the result's");
        }
    }
    if (const std::optional<zqvhost::XojoType> type = zqvhost::parseTypeText(declarationText)) {
        checkType(*type, "a property's");
        const zqvhost::XojoType classified = zqvhost::classifyType(type->name, type->isArray);
        if (classified.valueClass != type->valueClass || classified.bits != type->bits) {
            fuzzFinding("a property's type classifies two ways: " + type->name);
        }
    }
    // Names compare without regard to letter case, both ways round.
    const std::size_t half = declarationText.size() / 2;
    const std::string_view a(declarationText.data(), half);
    const std::string_view b(declarationText.data() + half, declarationText.size() - half);
    if (!zqvhost::sameName(a, a) || zqvhost::sameName(a, b) != zqvhost::sameName(b, a)) {
        fuzzFinding("name comparison is not symmetric");
    }
    return 0;
}
