// Reads a JSON document from standard input and checks claims about it, one
// argument each: POINTER=VALUE (VALUE as JSON) or POINTER[]=COUNT (the number
// of elements), or POINTER>=NUMBER and POINTER<=NUMBER (a number within a
// bound, for what the allocator of each target rounds its own way). Prints
// each failed claim; exits 1 when any failed.
#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded()) {
        std::cout << "not a JSON document\n";
        return 1;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string claim = argv[i];
        const std::size_t equals = claim.find('=');
        const bool bound = equals != std::string::npos && equals >= 1 &&
                           (claim[equals - 1] == '>' || claim[equals - 1] == '<');
        if (bound) {
            const nlohmann::json::json_pointer pointer(claim.substr(0, equals - 1));
            const double limit = std::stod(claim.substr(equals + 1));
            const bool least = claim[equals - 1] == '>';
            if (!document.contains(pointer) || !document.at(pointer).is_number()) {
                std::cout << "missing: " << claim << "\n";
                ++failed;
            } else if (const double got = document.at(pointer).get<double>();
                       least ? got < limit : got > limit) {
                std::cout << "out of bounds: " << claim << ", found " << got << "\n";
                ++failed;
            }
            continue;
        }
        const bool count =
            equals != std::string::npos && equals >= 2 && claim.compare(equals - 2, 2, "[]") == 0;
        const nlohmann::json::json_pointer pointer(
            claim.substr(0, equals == std::string::npos ? equals : equals - (count ? 2 : 0)));
        const std::string expected = equals == std::string::npos ? "" : claim.substr(equals + 1);
        if (!document.contains(pointer)) {
            std::cout << "missing: " << claim << "\n";
            ++failed;
            continue;
        }
        const nlohmann::json& actual = document.at(pointer);
        const nlohmann::json want =
            count ? nlohmann::json(std::stoul(expected)) : nlohmann::json::parse(expected);
        const nlohmann::json got = count ? nlohmann::json(actual.size()) : actual;
        if (got != want) {
            std::cout << "differs: " << claim << ", found " << got.dump() << "\n";
            ++failed;
        }
    }
    std::cout << (argc - 1 - failed) << " claims hold, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
