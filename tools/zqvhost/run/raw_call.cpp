/*
 * Calls code through a function type whose parameter count is known only at run time. A table
 * built at compile time holds one caller for each count from 0 to kMaxArguments, and callWithWords
 * picks from it.
 */
#include "tools/zqvhost/run/raw_call.h"

#include <array>
#include <utility>

namespace zqvhost {

namespace {

// Ignores its index; it only lets the pack expand to one Word per index.
template <std::size_t Index> using WordParameter = Word;

template <std::size_t... Index>
Word callWith(void* function, const Word* words, std::index_sequence<Index...>) {
    using Function = Word (*)(WordParameter<Index>...);
    return reinterpret_cast<Function>(function)(words[Index]...);
}

template <std::size_t Count> Word callWithCount(void* function, const Word* words) {
    return callWith(function, words, std::make_index_sequence<Count>{});
}

template <std::size_t... Count> constexpr auto callTable(std::index_sequence<Count...>) {
    return std::array<Word (*)(void*, const Word*), sizeof...(Count)>{&callWithCount<Count>...};
}

constexpr auto kCallers = callTable(std::make_index_sequence<kMaxArguments + 1>{});

} // namespace

// The count indexes the table unchecked, so it must not exceed kMaxArguments.
Word callWithWords(void* function, const Word* words, std::size_t count) {
    return kCallers[count](function, words);
}

} // namespace zqvhost
