// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/wake_timer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qtview {

WakeTimer::WakeTimer(std::function<void(EventClock::time_point)> on_wake, QObject* parent)
    : QObject(parent), on_wake_(std::move(on_wake)) {
    // The roulette's rhythm is part of the game: a coarse timer may be 5 %
    // late, a precise one keeps the millisecond.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { woken(); });
}

void WakeTimer::arm(std::optional<EventClock::time_point> due) {
    if (!due) {
        timer_.stop();
        armed_for_.reset();
        return;
    }
    // Most events leave the next due time where it was, and the timer as it
    // is set. Due times one period apart, as the idle animations tick, are
    // left to the timer's own repetition: Qt keeps a repeating precise
    // timer's period from the time it was due.
    if (timer_.isActive() && armed_for_ == due) return;
    armed_for_ = due;
    // Rounded up: a wake-up may come a little late, never early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - EventClock::now());
    timer_.start(static_cast<int>(std::max<std::int64_t>(0, left.count())));
}

std::optional<EventClock::time_point> WakeTimer::armed_for() const {
    if (!timer_.isActive()) return std::nullopt;
    return armed_for_;
}

void WakeTimer::woken() {
    const EventClock::time_point now = EventClock::now();
    if (armed_for_) {
        // The timer repeats: it now stands for one period later. Woken later
        // than its rounding explains, it may have slipped (Qt moves a
        // repeating timer on from the moment it ran, when that is a period
        // late): it is set anew at the next arm().
        if (now - *armed_for_ > std::chrono::milliseconds(2)) {
            armed_for_.reset();
        } else {
            *armed_for_ += std::chrono::milliseconds(timer_.interval());
        }
    }
    on_wake_(now);
}

}  // namespace qtview
