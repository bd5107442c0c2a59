// The raw call: a member's code called through a function type of N
// address-sized integer parameters, which is all a host that knows a member
// only from its declaration can pass with neutral arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zqvhost {

// Every neutral argument is zero and passes as one address-sized integer:
// HostString, HostObject and Integer fill a register or stack slot, and a
// Boolean is the low byte of one. So a call through a function type of N
// word parameters is correct on the x86-64, x86-32 (cdecl), ARM and AArch64
// conventions. Results come back in the integer register; a Boolean is its
// low byte. A 64-bit value on a 32-bit target takes two words, so members with
// one are skipped there.
using Word = std::intptr_t;
inline constexpr int kWordBits = 8 * sizeof(Word);
inline constexpr std::size_t kMaxArguments = 8;

// Calls `function` with the first `count` words (at most kMaxArguments) and
// returns what it left in the integer register.
Word callWithWords(void* function, const Word* words, std::size_t count);

} // namespace zqvhost
