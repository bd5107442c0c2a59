// Reads a JSON document from standard input and checks claims about it, one
// argument each, and names every element it reaches by what it is, never by
// its place:
//   PATH=VALUE     the value at PATH is VALUE (JSON)
//   PATH[]=COUNT   the array or object at PATH has COUNT elements
//   PATH[]+=VALUE  the array at PATH holds VALUE among its elements
//   PATH>=NUMBER, PATH<=NUMBER
//                  the number at PATH is within that bound (for what each
//                  target's allocator rounds its own way)
// PATH is a JSON pointer ("/faults/failures") whose steps into an array of
// objects choose the one element that fits:
//   /exercise/FaultyZQV          the element whose name, class, control,
//                                module, member or sql is FaultyZQV
//   /cases[member=Sub crash][fault=none]
//                                the element whose members are those texts
//                                (or, for other values, their JSON)
// A step that is a number into an array is refused: it says where, not what.
// Prints each claim that does not hold or cannot be read, naming it; exits 1
// when any failed.
#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// What a claim says of the document that does not hold, or why it cannot be
// read.
struct ClaimFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The identifying members of an element, in the order they are tried.
constexpr const char* kIdentities[] = {"name", "class", "control", "module", "member", "sql"};

std::string text(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A pointer's step as it is written: "~1" is "/", "~0" is "~".
std::string unescaped(std::string step) {
    for (std::size_t at = 0; (at = step.find('~', at)) != std::string::npos; ++at) {
        if (at + 1 >= step.size() || (step[at + 1] != '0' && step[at + 1] != '1')) {
            throw ClaimFault("\"~\" that is not \"~0\" or \"~1\" in \"" + step + "\"");
        }
        step.replace(at, 2, step[at + 1] == '0' ? "~" : "/");
    }
    return step;
}

bool isNumber(const std::string& step) {
    return !step.empty() && step.find_first_not_of("0123456789") == std::string::npos;
}

// The one element of `array` that `fits`; `what` says how it was chosen.
template <typename Fits>
const json& theOne(const json& array, const std::string& what, const std::string& where,
                   Fits fits) {
    const json* found = nullptr;
    for (const json& element : array) {
        if (element.is_object() && fits(element)) {
            if (found != nullptr) {
                throw ClaimFault("more than one element of " + where + " is " + what);
            }
            found = &element;
        }
    }
    if (found == nullptr) {
        throw ClaimFault("no element of " + where + " is " + what);
    }
    return *found;
}

// Splits "key[a=b][c=d]" into its key and its filters.
std::string filters(const std::string& step,
                    std::vector<std::pair<std::string, std::string>>& out) {
    const std::size_t open = step.find('[');
    if (open == std::string::npos) {
        return step;
    }
    std::size_t at = open;
    while (at < step.size()) {
        const std::size_t close = step.find(']', at);
        const std::size_t equals = step.find('=', at);
        if (step[at] != '[' || close == std::string::npos || equals == std::string::npos ||
            equals > close || equals == at + 1) {
            throw ClaimFault("a filter is [MEMBER=TEXT], not \"" + step.substr(at) + "\"");
        }
        out.emplace_back(step.substr(at + 1, equals - at - 1),
                         step.substr(equals + 1, close - equals - 1));
        at = close + 1;
    }
    return step.substr(0, open);
}

const json& follow(const json& document, const std::string& path) {
    if (path.empty() || path.front() != '/') {
        throw ClaimFault("a path begins with \"/\"");
    }
    const json* at = &document;
    std::string where;
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string written =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        std::vector<std::pair<std::string, std::string>> chosen;
        const std::string step = unescaped(filters(written, chosen));
        if (!step.empty() || chosen.empty()) {
            if (at->is_object()) {
                if (!at->contains(step)) {
                    throw ClaimFault("no member \"" + step + "\" in " +
                                     (where.empty() ? "the document" : where));
                }
                at = &(*at)[step];
            } else if (at->is_array()) {
                if (isNumber(step)) {
                    throw ClaimFault("it chooses an element of " + where + " by its place (" +
                                     step + "); name it: /NAME or [MEMBER=TEXT]");
                }
                at = &theOne(*at, "named \"" + step + "\"", where, [&](const json& e) {
                    for (const char* key : kIdentities) {
                        if (e.contains(key) && e[key].is_string() && e[key] == step) {
                            return true;
                        }
                    }
                    return false;
                });
            } else {
                throw ClaimFault(where + " is " + at->dump() + ", which holds no \"" + step + "\"");
            }
            where += "/" + step;
        }
        if (!chosen.empty()) {
            if (!at->is_array()) {
                throw ClaimFault(where + " is no array to choose from");
            }
            std::string what;
            for (const auto& [key, value] : chosen) {
                what += "[" + key + "=" + value + "]";
            }
            at = &theOne(*at, what, where, [&](const json& e) {
                for (const auto& [key, value] : chosen) {
                    if (!e.contains(key) || text(e[key]) != value) {
                        return false;
                    }
                }
                return true;
            });
            where += what;
        }
        if (slash == std::string::npos) {
            return *at;
        }
        from = slash + 1;
    }
}

json parsed(const std::string& value) {
    json out = json::parse(value, nullptr, false);
    if (out.is_discarded()) {
        throw ClaimFault("\"" + value + "\" is no JSON value (a text is in double quotes)");
    }
    return out;
}

// Checks one claim; throws a ClaimFault when it does not hold.
void check(const json& document, const std::string& claim) {
    // The first "=" outside a filter's brackets.
    std::size_t equals = std::string::npos;
    int depth = 0;
    for (std::size_t i = 0; i < claim.size() && equals == std::string::npos; ++i) {
        depth += claim[i] == '[' ? 1 : claim[i] == ']' ? -1 : 0;
        equals = depth == 0 && claim[i] == '=' ? i : equals;
    }
    if (equals == std::string::npos) {
        throw ClaimFault("a claim is PATH=VALUE, PATH[]=COUNT or PATH[]+=VALUE");
    }
    std::string path = claim.substr(0, equals);
    const std::string value = claim.substr(equals + 1);
    if (!path.empty() && (path.back() == '>' || path.back() == '<')) {
        const bool least = path.back() == '>';
        path.pop_back();
        const json& number = follow(document, path);
        const json limit = parsed(value);
        if (!number.is_number() || !limit.is_number()) {
            throw ClaimFault(path + " is " + number.dump() + ", no number to bound");
        }
        if (least ? number.get<double>() < limit.get<double>()
                  : number.get<double>() > limit.get<double>()) {
            throw ClaimFault("found " + number.dump());
        }
        return;
    }
    enum { Equals, Count, Holds } kind = Equals;
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, "[]+") == 0) {
        kind = Holds;
        path.resize(path.size() - 3);
    } else if (path.size() >= 2 && path.compare(path.size() - 2, 2, "[]") == 0) {
        kind = Count;
        path.resize(path.size() - 2);
    }
    const json& actual = follow(document, path);
    if (kind == Count) {
        if (!isNumber(value)) {
            throw ClaimFault("a count is a whole number, not \"" + value + "\"");
        }
        if (!actual.is_array() && !actual.is_object()) {
            throw ClaimFault(path + " is " + actual.dump() + ", which has no elements to count");
        }
        if (actual.size() != std::stoul(value)) {
            throw ClaimFault("found " + std::to_string(actual.size()));
        }
        return;
    }
    const json want = parsed(value);
    if (kind == Holds) {
        if (!actual.is_array()) {
            throw ClaimFault(path + " is no array");
        }
        for (const json& element : actual) {
            if (element == want) {
                return;
            }
        }
        throw ClaimFault("not among " + actual.dump());
    }
    if (actual != want) {
        throw ClaimFault("found " + actual.dump());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    const json document = json::parse(input, nullptr, false);
    if (document.is_discarded()) {
        std::cout << "not a JSON document\n";
        return 1;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            check(document, argv[i]);
        } catch (const std::exception& fault) {
            std::cout << "does not hold: " << argv[i] << ": " << fault.what() << "\n";
            ++failed;
        }
    }
    std::cout << (argc - 1 - failed) << " claims hold, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
