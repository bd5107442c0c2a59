/*
 * Turns the text of a session into call records and records back into text. parseSessionText goes
 * line by line, skips blank lines and comments and hands the rest to parseLine, which looks the
 * verb up in one table and branches on the operand kind found there; each PARAM ends up in
 * parseCallValue. The other way, callText and callLabel rebuild a line from a record, with
 * valueText writing the values. A parse that fails leaves a message in the caller's error string
 * and answers nullopt, so nothing half read gets out.
 */
#include "tools/zqvhost/run/database_calls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zqvhost {

namespace {

// How many operands a verb takes: none, a word, the rest of the line.
enum class Operand { None, Word, Rest, Params, Special };

struct Verb {
    const char* name;
    Operand operand;
};

// Verbs are matched whole and with their case, and sessionVerbs hands them out in this order. A
// new Special verb needs its own branch in parseLine, where whatever is not Bind, BindType or
// Column is read as an AddRow.
constexpr Verb kVerbs[] = {
    {"ExecuteSQL", Operand::Params},
    {"SelectSQL", Operand::Params},
    {"Prepare", Operand::Rest},
    {"Bind", Operand::Special},
    {"BindType", Operand::Special},
    {"Prepared.SelectSQL", Operand::Params},
    {"Prepared.ExecuteSQL", Operand::Params},
    {"BeginTransaction", Operand::None},
    {"CommitTransaction", Operand::None},
    {"RollbackTransaction", Operand::None},
    {"Tables", Operand::None},
    {"TableColumns", Operand::Word},
    {"TableIndexes", Operand::Word},
    {"AddRow", Operand::Special},
    {"RowCount", Operand::None},
    {"MoveToFirstRow", Operand::None},
    {"MoveToLastRow", Operand::None},
    {"MoveToPreviousRow", Operand::None},
    {"MoveToNextRow", Operand::None},
    {"BeforeFirstRow", Operand::None},
    {"AfterLastRow", Operand::None},
    {"EditRow", Operand::None},
    {"Column", Operand::Special},
    {"SaveRow", Operand::None},
    {"RemoveRow", Operand::None},
    {"Close", Operand::None},
};

// Carriage returns go too, so a line ending in CR LF reads like one ending in LF. Text of blanks
// alone has to be caught first: with first at npos, substr would throw.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Walks text and shape in step; the test inside the loop rejects text that is too short, the final
// one text that is too long. Only the form counts: "2024-02-29" fits "dddd-dd-dd" and so does
// "2024-99-99", while "2024-2-29" fails on its second dash.
bool digitsIn(const std::string& text, const char* shape) {
    // shape: 'd' a digit, anything else itself
    std::size_t i = 0;
    for (; shape[i] != '\0'; ++i) {
        if (i >= text.size()) {
            return false;
        }
        if (shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0
                            : text[i] != shape[i]) {
            return false;
        }
    }
    return i == text.size();
}

bool isInteger(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports a number out of range through errno, which it never clears, so errno is set
    // to 0 first. Text left over, as in "12x", stops end short of the terminator.
    errno = 0;
    std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

bool looksLikeValue(const std::string& text) {
    static const char* const kinds[] = {
        "int:", "double:", "text:", "bool:", "blob:", "date:", "time:", "datetime:"};
    // null must match whole, the other kinds only need their prefix. So "int:x" counts as a value
    // here and is turned down later by parseCallValue, with an error, rather than being joined to
    // the SQL.
    return text == "null" || std::any_of(std::begin(kinds), std::end(kinds), [&](const char* kind) {
               return text.rfind(kind, 0) == 0;
           });
}

// Splits "SQL | PARAM | PARAM" at each " | ": a part that reads as a value
// starts a parameter, any other part goes on the one before (the SQL, or a
// text value holding " | ").
void splitParams(const std::string& rest, std::string& head, std::vector<CallValue>& params,
                 std::string& error) {
    std::vector<std::string> parts;
    // rest arrives trimmed, so a call without SQL starts with the bar itself and lacks the blank
    // the separator needs. With one put in front, "| int:1" splits into an empty head and "int:1".
    std::string text = rest.rfind("| ", 0) == 0 || rest == "|" ? " " + rest : rest;
    for (std::size_t at = text.find(" | "); at != std::string::npos; at = text.find(" | ")) {
        parts.push_back(text.substr(0, at));
        text = text.substr(at + 3);
    }
    parts.push_back(text);
    head = trimmed(parts[0]);
    std::vector<std::string> values;
    // "SELECT a | b | int:1 | text:x | y" gives the head "SELECT a | b" and the values "int:1" and
    // "text:x | y". Joined parts are added untrimmed, so blanks inside them survive.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string part = trimmed(parts[i]);
        if (looksLikeValue(part)) {
            values.push_back(part);
        } else if (values.empty()) {
            head += " | " + parts[i];
        } else {
            values.back() += " | " + parts[i];
        }
    }
    // Parsing waits until the parts are joined, since a text value may go on over several of them.
    // The first bad value ends the loop with error set, which is the caller's only sign of
    // failure, so error must come in empty.
    for (const std::string& value : values) {
        std::optional<CallValue> parsed = parseCallValue(value, error);
        if (!parsed) {
            return;
        }
        params.push_back(*parsed);
    }
}

std::string hexOf(const std::string& bytes) {
    std::string text;
    // Reading the bytes as unsigned char keeps one such as 0xFF from being sign-extended; it
    // prints as FF, and two digits and the terminator fit hex.
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text;
}

// Expects a trimmed line that is not empty. The verb ends at the first blank. The four plain
// operand kinds are finished inside the switch, and Special leaves it for the branches written out
// below.
std::optional<SqlStatement> parseLine(const std::string& line, std::string& error) {
    const std::size_t space = line.find(' ');
    SqlStatement call;
    call.verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trimmed(line.substr(space + 1));
    const auto known = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                    [&](const Verb& verb) { return call.verb == verb.name; });
    if (known == std::end(kVerbs)) {
        error = "unknown call \"" + call.verb + "\"";
        return std::nullopt;
    }
    switch (known->operand) {
    case Operand::None:
        if (!rest.empty()) {
            error = call.verb + " takes nothing after it";
            return std::nullopt;
        }
        return call;
    case Operand::Word:
        if (rest.empty() || rest.find(' ') != std::string::npos) {
            error = call.verb + " needs one TABLE";
            return std::nullopt;
        }
        call.text = rest;
        return call;
    case Operand::Rest:
        if (rest.empty()) {
            error = call.verb + " needs SQL";
            return std::nullopt;
        }
        call.text = rest;
        return call;
    case Operand::Params: {
        splitParams(rest, call.text, call.params, error);
        if (!error.empty()) {
            return std::nullopt;
        }
        const bool prepared = call.verb.rfind("Prepared.", 0) == 0;
        // Catches two mistakes in one comparison: a Prepared call must have no text and a direct
        // one must have some. For "Prepared.SelectSQL SELECT 1" prepared is true and empty()
        // false, so they differ and the call is refused.
        if (prepared != call.text.empty()) {
            error =
                prepared ? call.verb + " takes only | PARAM after it" : call.verb + " needs SQL";
            return std::nullopt;
        }
        return call;
    }
    case Operand::Special:
        break;
    }
    std::istringstream words(rest);
    std::string first;
    words >> first;
    std::string remainder;
    std::getline(words, remainder);
    remainder = trimmed(remainder);
    if (call.verb == "Bind" || call.verb == "BindType") {
        if (!isInteger(first) || remainder.empty()) {
            error = call.verb + " needs INDEX " + (call.verb == "Bind" ? "PARAM" : "TYPE");
            return std::nullopt;
        }
        call.argument = first;
        if (call.verb == "BindType") {
            if (!isInteger(remainder)) {
                error = "BindType needs a TYPE number, not \"" + remainder + "\"";
                return std::nullopt;
            }
            call.text = remainder;
            return call;
        }
        std::optional<CallValue> value = parseCallValue(remainder, error);
        if (!value) {
            return std::nullopt;
        }
        call.params.push_back(*value);
        return call;
    }
    if (call.verb == "Column") {
        const std::size_t equals = rest.find('=');
        // Only the first "=" splits, so "Column note = text:a=b" gives the name note and the value
        // text:a=b. With no "=" the test below returns before equals + 1 is used.
        const std::string name = trimmed(rest.substr(0, equals));
        if (equals == std::string::npos || name.empty() || name.find(' ') != std::string::npos) {
            error = "Column needs NAME = PARAM";
            return std::nullopt;
        }
        std::optional<CallValue> value = parseCallValue(trimmed(rest.substr(equals + 1)), error);
        if (!value) {
            return std::nullopt;
        }
        call.text = name;
        call.params.push_back(*value);
        return call;
    }
    // AddRow TABLE COLUMN=PARAM... [returning IDCOLUMN]: a word with "=" and
    // a value's kind starts a column, other words go on the one before.
    call.text = first;
    if (first.empty() || first.find('=') != std::string::npos) {
        error = "AddRow needs TABLE COLUMN=PARAM...";
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> columns;
    std::istringstream each(remainder);
    std::string word;
    bool returning = false;
    // Continued text is joined with one blank: "name=text:red  apple size=int:4" gives name
    // "text:red apple" and size "int:4". The word returning ends the columns wherever it stands,
    // even within a text value, and just one word may follow it.
    while (each >> word) {
        if (returning) {
            if (!call.argument.empty()) {
                error = "AddRow names one IDCOLUMN after returning";
                return std::nullopt;
            }
            call.argument = word;
            continue;
        }
        if (word == "returning") {
            returning = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        std::string ignored;
        // equals > 0 keeps "=int:1" from opening a column without a name. A colon anywhere after
        // the "=" is enough, so an unknown kind still opens a column and parseCallValue names it
        // in the error.
        if (equals != std::string::npos && equals > 0 &&
            (word.substr(equals + 1) == "null" || word.find(':', equals) != std::string::npos)) {
            columns.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        } else if (!columns.empty()) {
            columns.back().second += " " + word;
        } else {
            error = "AddRow needs COLUMN=PARAM, not \"" + word + "\"";
            return std::nullopt;
        }
    }
    if (columns.empty() || (returning && call.argument.empty())) {
        error = columns.empty() ? "AddRow needs at least one COLUMN=PARAM"
                                : "AddRow needs IDCOLUMN after returning";
        return std::nullopt;
    }
    for (const auto& [name, text] : columns) {
        std::optional<CallValue> value = parseCallValue(text, error);
        if (!value) {
            return std::nullopt;
        }
        call.columns.emplace_back(name, *value);
    }
    return call;
}

} // namespace

std::string verbOf(const SqlStatement& call) {
    if (!call.verb.empty()) {
        return call.verb;
    }
    return call.execute ? "ExecuteSQL" : "SelectSQL";
}

// Undoes parseCallValue: a blob is held as bytes and written as hexadecimal again, so blob:0aff
// comes back as blob:0AFF.
std::string valueText(const CallValue& value) {
    if (value.kind == "null") {
        return "null";
    }
    return value.kind + ":" + (value.kind == "blob" ? hexOf(value.text) : value.text);
}

std::string callText(const SqlStatement& call) {
    std::string text = verbOf(call);
    const std::string verb = text;
    // Bind and Column read their one value with at(0), which throws for a record without params;
    // parseLine fills it for both.
    if (verb == "Bind") {
        return text + " " + call.argument + " " + valueText(call.params.at(0));
    }
    if (verb == "BindType") {
        return text + " " + call.argument + " " + call.text;
    }
    if (verb == "Column") {
        return text + " " + call.text + " = " + valueText(call.params.at(0));
    }
    if (!call.text.empty()) {
        text += " " + call.text;
    }
    for (const auto& [name, value] : call.columns) {
        text += " " + name + "=" + valueText(value);
    }
    if (verb == "AddRow" && !call.argument.empty()) {
        text += " returning " + call.argument;
    }
    for (const CallValue& value : call.params) {
        text += " | " + valueText(value);
    }
    return text;
}

// The line number tells two equal calls of one file apart. addDatabaseCases relies on this text to
// find the same statement in two runs.
std::string callLabel(const SqlStatement& call) {
    return (call.line != 0 ? "line " + std::to_string(call.line) + ": " : std::string()) +
           callText(call);
}

std::optional<CallValue> parseCallValue(const std::string& text, std::string& error) {
    if (text == "null") {
        return CallValue{"null", ""};
    }
    const std::size_t colon = text.find(':');
    // The first colon splits, so time:13:45:56 gives the kind time and the value 13:45:56.
    const std::string kind = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    const auto bad = [&](const char* shape) -> std::optional<CallValue> {
        error = "\"" + text + "\" is no " + kind + " value (" + shape + ")";
        return std::nullopt;
    };
    if (colon == std::string::npos) {
        error = "\"" + text +
                "\" is no value: int:1, double:1.5, text:..., bool:true, null, blob:HEX, "
                "date:2024-02-29, time:13:45:56 or datetime:2024-02-29 13:45:56";
        return std::nullopt;
    }
    if (kind == "int") {
        return isInteger(value) ? std::optional(CallValue{kind, value}) : bad("int:1");
    }
    if (kind == "double") {
        // strtod sets the grammar, so 1e3 passes besides 1.5. Empty text would leave end at the
        // terminator as well and needs its own test.
        char* end = nullptr;
        std::strtod(value.c_str(), &end);
        return !value.empty() && *end == '\0' ? std::optional(CallValue{kind, value})
                                              : bad("double:1.5");
    }
    if (kind == "text") {
        return CallValue{kind, value};
    }
    if (kind == "bool") {
        return value == "true" || value == "false" ? std::optional(CallValue{kind, value})
                                                   : bad("bool:true or bool:false");
    }
    if (kind == "blob") {
        if (value.size() % 2 != 0 || !std::all_of(value.begin(), value.end(), [](unsigned char c) {
                return std::isxdigit(c) != 0;
            })) {
            return bad("blob: and an even number of hexadecimal digits");
        }
        // Each pair of digits becomes one byte: "0A41" gives 0x0A and 0x41. The even length tested
        // above rules out half a byte, and blob: with nothing after it is an empty blob.
        std::string bytes;
        for (std::size_t i = 0; i < value.size(); i += 2) {
            bytes += static_cast<char>(std::strtoul(value.substr(i, 2).c_str(), nullptr, 16));
        }
        return CallValue{kind, bytes};
    }
    if (kind == "date") {
        return digitsIn(value, "dddd-dd-dd") ? std::optional(CallValue{kind, value})
                                             : bad("date:2024-02-29");
    }
    if (kind == "time") {
        return digitsIn(value, "dd:dd:dd") ? std::optional(CallValue{kind, value})
                                           : bad("time:13:45:56");
    }
    if (kind == "datetime") {
        return digitsIn(value, "dddd-dd-dd dd:dd:dd") ? std::optional(CallValue{kind, value})
                                                      : bad("datetime:2024-02-29 13:45:56");
    }
    error = "\"" + text + "\" is of no kind of value the session knows (" + kind + ")";
    return std::nullopt;
}

std::optional<std::vector<SqlStatement>> parseSessionText(const std::string& text,
                                                          std::string& error) {
    std::vector<SqlStatement> calls;
    std::istringstream lines(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(lines, line)) {
        // Skipped lines are counted too, so the number matches what an editor shows. why starts
        // empty for each line, as splitParams requires.
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        std::string why;
        std::optional<SqlStatement> call = parseLine(content, why);
        if (!call) {
            // One bad line gives up the whole session, including the calls already read.
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        call->line = number;
        calls.push_back(std::move(*call));
    }
    return calls;
}

const std::vector<std::string>& sessionVerbs() {
    // Built once, on the first call, from kVerbs itself, so the list cannot drift from what
    // parseLine accepts.
    static const std::vector<std::string> verbs = [] {
        std::vector<std::string> names;
        for (const Verb& verb : kVerbs) {
            names.emplace_back(verb.name);
        }
        return names;
    }();
    return verbs;
}

} // namespace zqvhost
