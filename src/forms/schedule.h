// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "forms/widgets.h"

namespace forms {

// When each timer is next due, by the timer rule: a countdown restarted by a
// handler starts at the moment of its event, and for a tick's own handler that
// is the moment the tick was due, not the moment it ran; a timer left alone
// keeps its period from its due time, so lateness never adds up; 0 stops it.
// The clock belongs to the driver (the real one, or a test's virtual one),
// which fires what fire() gives. The program keeps one schedule for all its
// windows, so that ticks due at once run in one order whatever the driver.
class Schedule {
  public:
    // Time since the driver's own epoch.
    using Time = std::chrono::nanoseconds;

    // The timer takes part from the next settle() on.
    void add(Timer& timer);
    void remove(const Timer& timer);

    // After every handler: picks up the countdowns the handler restarted.
    // `now` is the moment of the event handled; after a tick, the countdown
    // starts at that tick's due time instead.
    void settle(Time now);

    // The earliest due time, if any timer runs.
    std::optional<Time> next() const { return earliest(false); }
    // The earliest due time of a timer whose tick someone could see now,
    // leaving out those that show nothing (Timer::unseen).
    std::optional<Time> next_seen() const { return earliest(true); }

    struct Tick {
        Timer* timer;
        Time due;
    };
    // The tick due by `now`, the earliest first (ties in the order the timers
    // were armed), if any. The timer's period goes on from its due time; its
    // handler is the tick the next settle() measures from.
    std::optional<Tick> fire(Time now);

  private:
    struct Entry {
        Timer* timer;
        std::optional<Time> due;
        Time interval;
        long order;
    };
    // The earliest due time, of every timer or of those someone could see.
    std::optional<Time> earliest(bool seen_only) const;
    std::vector<Entry> entries_;
    long arming_ = 0;
    // The due time of the tick being handled.
    std::optional<Time> tick_;
};

}  // namespace forms
