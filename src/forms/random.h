// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "forms/random_and_beep.h"

namespace forms {

// The production random source: xoshiro256** re-seeded from a high-resolution
// clock. A re-seed mixes the reading into the running state instead of
// replacing it, so re-seeding twice at the same clock reading still moves on to
// new numbers; the rules depend on that when they draw again at once after a
// rejected value.
class ClockSeededRandom final : public Random {
  public:
    using Clock = std::function<std::uint64_t()>;

    // clock: nanoseconds from any fixed origin; the steady clock by default.
    explicit ClockSeededRandom(Clock clock = {});
    // A fixed starting state, for runs that must repeat exactly.
    ClockSeededRandom(Clock clock, std::uint64_t seed);

    void reseed() override;
    double next() override;  // 53 random bits

    std::uint64_t next_bits();

  private:
    Clock clock_;
    std::array<std::uint64_t, 4> s_{};
};

}  // namespace forms
