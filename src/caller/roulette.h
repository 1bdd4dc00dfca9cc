// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace bingo::roulette {

// The roulette's rhythm: the first wait after the press, what every hop adds
// to the wait before the next, and the wait beyond which a hop commits its
// ball instead of hopping on.
inline constexpr int first_wait_ms = 80;
inline constexpr int slowdown_ms = 50;
inline constexpr int last_wait_ms = 500;

// When the hops of a whole roulette come, in ms after the press: 80, 210,
// ..., 2520, the last one the commit.
std::vector<int> tick_times();

}  // namespace bingo::roulette
