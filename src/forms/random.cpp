// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/random.h"

#include <chrono>

namespace forms {

namespace {

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

std::uint64_t steady_nanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

// Start from the wall clock and the steady clock together, so two programs
// started at once on two machines still differ.
ClockSeededRandom::ClockSeededRandom(Clock clock)
    : ClockSeededRandom(
          std::move(clock),
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {
    std::uint64_t mix = clock_();
    for (auto& word : s_) word ^= splitmix(mix);
}

ClockSeededRandom::ClockSeededRandom(Clock clock, std::uint64_t seed)
    : clock_(clock ? std::move(clock) : Clock(steady_nanoseconds)) {
    for (auto& word : s_) word = splitmix(seed);
}

void ClockSeededRandom::reseed() {
    // Mix the reading into every word of the state. The state already differs
    // from the last re-seed (it advanced when the last number was drawn, and
    // the mix below advances it again), so the same reading never leads back.
    std::uint64_t mix = clock_() ^ s_[0];
    for (auto& word : s_) word ^= splitmix(mix);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // xoshiro's one forbidden state
    next_bits();
}

std::uint64_t ClockSeededRandom::next_bits() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double ClockSeededRandom::next() {
    return static_cast<double>(next_bits() >> 11) * 0x1.0p-53;
}

}  // namespace forms
