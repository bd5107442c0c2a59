/*
 * Parses the declaration text of a member, such as "Add(a As Integer, b As String) As Integer",
 * into its name, parameters and optional result type, and sorts type names by how their values are
 * passed. Parser walks the text from left to right with one shared position, which its helpers
 * move past what they accept; the lookahead helpers put it back when they fail. parseDeclaration
 * returns the parsed parts or the reason for failure, classifyType supplies the value class and
 * width of a type name, and declarationKeyword reduces a parse to the word shown before a member.
 */
#include "host/declaration.h"

#include <array>

namespace zqvhost {

namespace {

// Folds ASCII letters alone and leaves other bytes as they are, so a comparison does not depend on
// the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

struct IntegerType {
    std::string_view name;
    int bits;
    bool isSigned;
};

// Types passed in integer registers or stack words; Integer and UInteger are
// as wide as an address, like CString, WString and Ptr.
constexpr int kWordBits = 8 * sizeof(void*);
// A name that is missing here, and is not Boolean, String or a floating type, is classified as an
// object, so an integer type left out would be treated as a reference.
constexpr std::array<IntegerType, 16> kIntegerTypes = {{
    {"Integer", kWordBits, true},
    {"Int64", 64, true},
    {"UInteger", kWordBits, false},
    {"UInt64", 64, false},
    {"Int32", 32, true},
    {"UInt32", 32, false},
    {"Int16", 16, true},
    {"UInt16", 16, false},
    {"Int8", 8, true},
    {"UInt8", 8, false},
    {"Byte", 8, false},
    {"Color", 32, false},
    {"Currency", 64, true},
    {"Ptr", kWordBits, false},
    {"CString", kWordBits, false},
    {"WString", kWordBits, false},
}};

// A cursor over the declaration text.
class Parser {
  public:
    // Keeps a view, so the text must outlive the parser; the names in the result are copies.
    explicit Parser(std::string_view text) : text_(text) {}

    // On failure error holds the reason and the partial result is dropped; on success error is
    // left untouched.
    std::optional<XojoDeclaration> declaration(std::string& error) {
        XojoDeclaration result;
        if (!identifier(result.name)) {
            return fail(error, "no member name");
        }
        // The parentheses may be left out: "Close" and "Close()" both give no parameters.
        if (take('(')) {
            if (!parameters(result.parameters, error)) {
                return std::nullopt;
            }
        }
        // Without 'as' the result stays empty, which declarationKeyword reads as a Sub.
        if (word("as")) {
            XojoType type;
            if (!typeName(type)) {
                return fail(error, "no result type after 'as'");
            }
            result.result = type;
        }
        if (!atEnd()) {
            return fail(error,
                        "unexpected text at \"" + std::string(text_.substr(position_)) + "\"");
        }
        return result;
    }

  private:
    std::optional<XojoDeclaration> fail(std::string& error, std::string reason) {
        error = std::move(reason);
        return std::nullopt;
    }

    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
            ++position_;
        }
    }

    bool take(char c) {
        skipSpace();
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

    bool atEnd() {
        skipSpace();
        return position_ >= text_.size();
    }

    // An identifier, dotted names (Namespace.Class) included.
    bool identifier(std::string& out) {
        skipSpace();
        const std::size_t start = position_;
        if (position_ >= text_.size() || !isIdentifierStart(text_[position_])) {
            return false;
        }
        // A dot is taken only when a letter or underscore follows: "Outer.Inner" is one
        // identifier, while "Outer." ends before its dot.
        while (position_ < text_.size() &&
               (isIdentifierPart(text_[position_]) ||
                (text_[position_] == '.' && position_ + 1 < text_.size() &&
                 isIdentifierStart(text_[position_ + 1])))) {
            ++position_;
        }
        out.assign(text_.substr(start, position_ - start));
        return true;
    }

    // The keyword `name` as a whole word, in any letter case.
    bool word(std::string_view name) {
        const std::size_t saved = position_;
        std::string found;
        if (identifier(found) && sameWord(found, name)) {
            return true;
        }
        // identifier has already moved past a word that did not match, so the position goes back
        // and the same text can be read as a name.
        position_ = saved;
        return false;
    }

    // "()" or "(,)" after a name marks an array.
    bool arrayMark() {
        const std::size_t saved = position_;
        if (!take('(')) {
            return false;
        }
        while (take(',')) {
        }
        if (take(')')) {
            return true;
        }
        // Parentheses that hold anything but commas are no array mark: for "x(3)" the position
        // returns to before the '('.
        position_ = saved;
        return false;
    }

    bool typeName(XojoType& type) {
        std::string name;
        if (!identifier(name)) {
            return false;
        }
        const bool isArray = arrayMark();
        type = classifyType(name, isArray);
        return true;
    }

    // Skips a default value up to the next ',' or ')' outside parentheses and quotes.
    void skipDefault() {
        int depth = 0;
        bool quoted = false;
        // Stops at the ending ',' or ')' without taking it, as parameters must still see it. In "=
        // F(1, 2), b" the first comma is at depth 1 and passed over, the ')' brings the depth back
        // to 0, and the second comma ends the value.
        for (; position_ < text_.size(); ++position_) {
            const char c = text_[position_];
            if (quoted) {
                // A doubled quote inside a string closes it and reopens it at once, so it needs no
                // case of its own.
                quoted = c != '"';
            } else if (c == '"') {
                quoted = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' || c == ',') {
                if (depth == 0) {
                    return;
                }
                if (c == ')') {
                    --depth;
                }
            }
        }
    }

    bool parameters(std::vector<XojoParameter>& out, std::string& error) {
        if (take(')')) {
            return true;
        }
        for (;;) {
            XojoParameter parameter;
            bool paramArray = false;
            // Takes modifiers in any order until the next word is none of them. ByVal, Assigns,
            // Optional and Extends are accepted but leave no trace in the parameter.
            for (bool keyword = true; keyword;) {
                if (word("ByRef")) {
                    parameter.byRef = true;
                } else if (word("ParamArray")) {
                    paramArray = true;
                } else {
                    keyword =
                        word("ByVal") || word("Assigns") || word("Optional") || word("Extends");
                }
            }
            // A trailing comma ends up here: "(a As Integer,)" reports that argument 2 has no
            // name.
            if (!identifier(parameter.name)) {
                error = "argument " + std::to_string(out.size() + 1) + " has no name";
                return false;
            }
            const bool namedArray = arrayMark();
            if (!word("as")) {
                error = "no 'as' after argument " + parameter.name;
                return false;
            }
            if (!typeName(parameter.type)) {
                error = "no type for argument " + parameter.name;
                return false;
            }
            // An array can be marked on the name or on the type, or implied by ParamArray. The
            // first two words of "a() As Integer" make it an object reference, so the type is
            // classified again.
            if (namedArray || paramArray) {
                parameter.type = classifyType(parameter.type.name, true);
            }
            if (take('=')) {
                skipDefault();
            }
            out.push_back(std::move(parameter));
            if (take(')')) {
                return true;
            }
            if (!take(',')) {
                error = atEnd() ? "no ')' after the arguments"
                                : "expected ',' or ')' after argument " + out.back().name;
                return false;
            }
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace

// Arrays are settled first, whatever their element type, since they pass as references. The name
// keeps the spelling it was given, and bits and isSigned are set here for Boolean and the integer
// types alone.
XojoType classifyType(std::string_view name, bool isArray) {
    XojoType type;
    type.name = std::string(name);
    type.isArray = isArray;
    if (isArray) {
        type.valueClass = ValueClass::Object;
        return type;
    }
    if (sameWord(name, "Boolean")) {
        type.valueClass = ValueClass::Boolean;
        type.bits = 8;
        type.isSigned = false;
    } else if (sameWord(name, "Double") || sameWord(name, "Single")) {
        type.valueClass = ValueClass::Floating;
    } else if (sameWord(name, "String")) {
        type.valueClass = ValueClass::String;
    } else {
        type.valueClass = ValueClass::Object;
        for (const IntegerType& integer : kIntegerTypes) {
            if (sameWord(name, integer.name)) {
                type.valueClass = ValueClass::Integer;
                type.bits = integer.bits;
                type.isSigned = integer.isSigned;
            }
        }
    }
    return type;
}

std::optional<XojoDeclaration> parseDeclaration(std::string_view text, std::string& error) {
    return Parser(text).declaration(error);
}

// Text that does not parse gets the neutral "Method", and the reason is discarded.
const char* declarationKeyword(std::string_view text) {
    std::string error;
    const auto declaration = parseDeclaration(text, error);
    if (!declaration) {
        return "Method";
    }
    return declaration->result ? "Function" : "Sub";
}

} // namespace zqvhost
