#pragma once
// Every limit the language imposes, in one place.
#include <chrono>
#include <cstddef>

namespace orvel::tezli {

// Blocks nested deeper than this are refused when a script is read. Parsing and running both recurse
// once per level, so an unbounded depth would let one script exhaust the thread's stack.
inline constexpr std::size_t MAX_BLOCK_DEPTH = 100;

// The longest wait a `sleep` performs. Longer (or infinite) values wait this long: it is longer than
// any process lives, and it keeps "now + wait" inside the steady clock's range.
inline constexpr std::chrono::seconds MAX_SLEEP = std::chrono::hours(24 * 365 * 100);

}  // namespace orvel::tezli
