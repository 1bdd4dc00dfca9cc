// SPDX-License-Identifier: GPL-3.0-or-later
#include "caller/roulette.h"

namespace bingo::roulette {

std::vector<int> tick_times() {
    std::vector<int> out;
    // Each hop comes after the wait set before it, and commits once the wait
    // it sets for the next is too long.
    for (int wait = first_wait_ms, at = wait;; wait += slowdown_ms, at += wait) {
        out.push_back(at);
        if (wait + slowdown_ms > last_wait_ms) return out;
    }
}

}  // namespace bingo::roulette
