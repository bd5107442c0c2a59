/*
 * Parses Xojo member declarations, constants and bare type names by recursive descent over one
 * text, with a cursor that steps back only where a keyword or an array mark turns out not to
 * match. The parse functions at the end hand their text to a fresh Parser, so nothing is kept
 * between calls. Type names go through classifyType, which looks them up among the language's own
 * types to settle how a value is passed and how wide it is.
 */
#include "tools/zqvhost/read/declaration.h"

namespace zqvhost {

namespace {

bool sameWord(std::string_view a, std::string_view b) {
    return xojo_types::sameName(a, b);
}

// Plain ASCII ranges keep the answer independent of the locale; a letter outside them ends an
// identifier or prevents one from starting.
bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

constexpr int kPointerBits = xojo_types::kPointerBits;

// A cursor over the declaration text.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // For "Add(a As Integer) As String" the cursor takes "Add", then "(", leaves the arguments and
    // ")" to parameters(), and reads "As String" as the result. Both the parentheses and the
    // result may be absent, so a bare "Close" parses as a member without arguments or result.
    std::optional<XojoDeclaration> declaration(std::string& error) {
        XojoDeclaration result;
        if (!identifier(result.name)) {
            return fail(error, "no member name");
        }
        if (take('(')) {
            if (!parameters(result.parameters, error)) {
                return std::nullopt;
            }
        }
        if (word("as")) {
            XojoType type;
            if (!typeName(type)) {
                return fail(error, "no result type after 'as'");
            }
            result.result = type;
        }
        // atEnd() has already skipped blanks, so the quoted rest starts at the first character
        // that was not understood.
        if (!atEnd()) {
            return fail(error,
                        "unexpected text at \"" + std::string(text_.substr(position_)) + "\"");
        }
        return result;
    }

    std::optional<XojoConstant> constant(std::string& error) {
        XojoConstant result;
        // identifier() accepts dotted names, which suit types but not a constant's own name, so a
        // dot is refused here.
        if (!identifier(result.name) || result.name.find('.') != std::string::npos) {
            return fail(error, "no constant name");
        }
        if (word("as")) {
            XojoType type;
            if (!typeName(type)) {
                return fail(error, "no type after 'as'");
            }
            if (type.isArray) {
                return fail(error, "a constant is no array");
            }
            result.type = type;
        }
        if (!take('=')) {
            return fail(error, atEnd() ? "no '=' and value"
                                       : "expected '=' at \"" +
                                             std::string(text_.substr(position_)) + "\"");
        }
        skipSpace();
        std::size_t end = text_.size();
        while (end > position_ && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) {
            --end;
        }
        // The value stays as written, quotes included; only the blanks around it are dropped.
        result.value.assign(text_.substr(position_, end - position_));
        if (result.value.empty()) {
            return fail(error, "no value after '='");
        }
        // A string value doubles the quotes it holds; an odd count leaves one open.
        std::size_t quotes = 0;
        for (char c : result.value) {
            quotes += c == '"' ? 1 : 0;
        }
        // The value "a""b" holds four quotes and passes, while "a"b" holds three and is refused.
        if (quotes % 2 != 0) {
            return fail(error, "a string value is not closed");
        }
        return result;
    }

    std::optional<XojoType> typeOnly() {
        XojoType type;
        if (!typeName(type) || !atEnd()) {
            return std::nullopt;
        }
        return type;
    }

  private:
    // Returning std::nullopt_t lets one helper end functions whose optionals hold different types.
    std::nullopt_t fail(std::string& error, std::string reason) {
        error = std::move(reason);
        return std::nullopt;
    }

    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
            ++position_;
        }
    }

    // A failed take() has still skipped blanks, which is harmless because the other readers skip
    // them too.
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
        // A dot is taken only when a name can start after it: "Xojo.Core" is read whole, but
        // "Core." stops before the dot and leaves it to be reported as unexpected text.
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
        // The whole identifier is read before comparing, so "Assigned" does not count as "as". On
        // a mismatch the cursor returns to where it was, and the same text can be tried as another
        // keyword or as a name.
        const std::size_t saved = position_;
        std::string found;
        if (identifier(found) && sameWord(found, name)) {
            return true;
        }
        position_ = saved;
        return false;
    }

    // "()" or "(,)" after a name marks an array.
    bool arrayMark() {
        const std::size_t saved = position_;
        if (!take('(')) {
            return false;
        }
        // The commas are consumed but not counted, so the number of dimensions is lost. Anything
        // else in the parentheses, such as "(5)", fails the next test and rewinds to before the
        // "(".
        while (take(',')) {
        }
        if (take(')')) {
            return true;
        }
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

    // Reads a default value up to the next ',' or ')' outside parentheses and quotes.
    std::string defaultValue() {
        skipSpace();
        const std::size_t start = position_;
        skipDefault();
        std::size_t end = position_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) {
            --end;
        }
        return std::string(text_.substr(start, end - start));
    }

    // Stops on the delimiter without consuming it, since parameters() needs it to tell whether
    // another argument follows. In "Max(1, 2), b As Integer" the first comma is at depth 1 and is
    // passed over; the second is at depth 0 and ends the value.
    void skipDefault() {
        int depth = 0;
        bool quoted = false;
        for (; position_ < text_.size(); ++position_) {
            const char c = text_[position_];
            if (quoted) {
                // A doubled quote inside a string closes it and reopens it at once, so the state
                // is right again after the pair.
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

    // Expects the opening parenthesis to be consumed already, and consumes the closing one itself.
    bool parameters(std::vector<XojoParameter>& out, std::string& error) {
        if (take(')')) {
            return true;
        }
        for (;;) {
            XojoParameter parameter;
            // Modifiers may come in any order. ByVal, Assigns and Extends are accepted but leave
            // no mark in the result.
            for (bool keyword = true; keyword;) {
                if (word("ByRef")) {
                    parameter.byRef = true;
                } else if (word("ParamArray")) {
                    parameter.paramArray = true;
                } else if (word("Optional")) {
                    parameter.optional = true;
                } else {
                    keyword = word("ByVal") || word("Assigns") || word("Extends");
                }
            }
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
            // The array mark may follow the name or the type, so "values() As Integer" and "values
            // As Integer()" agree, and ParamArray implies one. The type is classified again
            // because being an array changes its passing class and width, not just a flag.
            if (namedArray || parameter.paramArray) {
                parameter.type = classifyType(parameter.type.name, true);
            }
            if (take('=')) {
                parameter.defaultValue = defaultValue();
                if (parameter.defaultValue->empty()) {
                    error = "no default value after '=' for argument " + parameter.name;
                    return false;
                }
            }
            out.push_back(std::move(parameter));
            if (take(')')) {
                return true;
            }
            if (!take(',')) {
                // The parameter was moved into the list above, so its name has to come from there.
                error = atEnd() ? "no ')' after the arguments"
                                : "expected ',' or ')' after argument " + out.back().name;
                return false;
            }
        }
    }

    // A view, not a copy: the caller's text must outlive the parser.
    std::string_view text_;
    // Stays at or below the text's length, which keeps the substr() calls from throwing.
    std::size_t position_ = 0;
};

} // namespace

// Starts from an object reference of pointer width and narrows that only for one of the language's
// own types that is not an array. An Integer array thus stays an object reference, yet is still
// marked intrinsic by its element type. An unknown name is no error here; it is taken as a class.
XojoType classifyType(std::string_view name, bool isArray) {
    XojoType type;
    type.name = std::string(name);
    type.isArray = isArray;
    type.valueClass = ValueClass::Object;
    type.bits = kPointerBits;
    type.isSigned = false;
    const std::size_t row = xojo_types::intrinsicIndex(name);
    if (row != xojo_types::kNotFound) {
        const xojo_types::Intrinsic& intrinsic = xojo_types::kIntrinsics[row];
        type.isIntrinsic = true;
        if (!isArray) {
            type.valueClass = intrinsic.valueClass;
            type.bits = intrinsic.bits;
            type.isSigned = intrinsic.isSigned;
        }
    }
    return type;
}

std::size_t storageBytes(const XojoType& type) {
    // A 32-bit value gives 4 bytes; an array gives the size of its reference, not of its elements.
    return static_cast<std::size_t>(type.bits / 8);
}

std::optional<XojoType> parseTypeText(std::string_view text) {
    return Parser(text).typeOnly();
}

bool sameName(std::string_view a, std::string_view b) {
    return sameWord(a, b);
}

std::optional<XojoDeclaration> parseDeclaration(std::string_view text, std::string& error) {
    return Parser(text).declaration(error);
}

std::optional<XojoConstant> parseConstant(std::string_view text, std::string& error) {
    return Parser(text).constant(error);
}

const char* declarationKeyword(std::string_view text) {
    std::string error;
    const auto declaration = parseDeclaration(text, error);
    // The reason for the failure is dropped, as a listing needs some keyword even for text that
    // does not parse.
    if (!declaration) {
        return "Method";
    }
    return declaration->result ? "Function" : "Sub";
}

} // namespace zqvhost
