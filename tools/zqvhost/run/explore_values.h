// The values an exploration passes, each written as a token of a sequence's
// text so that a sequence replays exactly: per declared type a table of
// values, simplest first (integers 0, 1, -1, the width's extremes and drawn
// ones; strings empty, ASCII, multi-byte UTF-8, bytes that are not UTF-8, an
// embedded NUL, 64 KiB, UTF-16 and Windows-1252 text; objects nil, an
// instance made through its class's constructor, for Object an instance of a
// registered class; arrays empty and with elements; variants of each kind),
// the host values made from them in a child, and their Xojo-like text.
#pragma once

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/member_catalogue.h"
#include "tools/zqvhost/run/raw_call.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

// Choices from a seed: splitmix64, the same numbers on every target and
// standard library.
class Choices {
  public:
    explicit Choices(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to count - 1 (count > 0).
    std::size_t below(std::size_t count);
    // True once in `inEvery` on average.
    bool oneIn(std::size_t inEvery) { return below(inEvery) == 0; }

  private:
    std::uint64_t state_;
};

// One seed made of two numbers.
std::uint64_t mixSeeds(std::uint64_t a, std::uint64_t b);

// The tokens of `type`'s table, simplest first (drawn integers aside). The
// type is resolved as the call shape resolves it (an enum as its integer
// type).
std::vector<std::string> valueTable(const XojoType& type, const HostedMembers& hosted);

// A value of `type` drawn from its table, or for an integer now and then a
// drawn number.
std::string drawValue(const XojoType& type, const HostedMembers& hosted, Choices& choices);

// The values of `type`'s table before `token`, simplest first: what
// shrinking tries in its place.
std::vector<std::string> simplerValues(const std::string& token, const XojoType& type,
                                       const HostedMembers& hosted);

// Whether `token` is a value of `type` that this host can make.
bool isValueOf(const std::string& token, const XojoType& type, const HostedMembers& hosted);

// The value as Xojo code writes it: 0, true, "é…", Nil, New EditorZQV.
std::string valueLiteral(const std::string& token, const XojoType& type);

// The host values made for one call: objects the host lets go of when the
// call is over (one the plug-in kept lives on), strings and arrays it keeps.
class PassedValues {
  public:
    PassedValues() = default;
    ~PassedValues();
    PassedValues(const PassedValues&) = delete;
    PassedValues& operator=(const PassedValues&) = delete;
    // The word for `token` (a value of `type`), making what it names.
    Word make(const std::string& token, const XojoType& type, const HostedMembers& hosted);

  private:
    std::vector<HostObject> objects_;
};

} // namespace zqvhost
