// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/schedule.h"

#include <algorithm>

namespace forms {

// Tracks when each timer is next due and hands out ticks one at a time. The driver calls fire(),
// runs the returned timer's handler, then calls settle(), which measures restarted countdowns from
// the due time fire() left in tick_.
void Schedule::add(Timer& timer) {
    entries_.push_back({&timer, std::nullopt, Time{0}, 0});
}

void Schedule::remove(const Timer& timer) {
    std::erase_if(entries_, [&timer](const Entry& e) { return e.timer == &timer; });
}

void Schedule::settle(Time now) {
    // A tick due at 100 ms but handled at 130 ms, whose handler sets 50 ms, is next due at 150 ms,
    // not 180.
    const Time start = tick_.value_or(now);
    tick_.reset();
    for (Entry& e : entries_) {
        if (const auto restart = e.timer->take_restart()) {
            e.interval = std::chrono::milliseconds(*restart);
            e.due = *restart > 0 ? std::optional<Time>(start + e.interval) : std::nullopt;
            e.order = arming_++;
        }
    }
}

std::optional<Schedule::Time> Schedule::earliest(bool seen_only) const {
    std::optional<Time> out;
    for (const Entry& e : entries_) {
        if (seen_only && e.timer->unseen()) continue;
        if (e.due && (!out || *e.due < *out)) out = e.due;
    }
    return out;
}

std::optional<Schedule::Tick> Schedule::fire(Time now) {
    Entry* first = nullptr;
    Time due{};
    for (Entry& e : entries_) {
        if (!e.due || *e.due > now) continue;
        if (first == nullptr || *e.due < due || (*e.due == due && e.order < first->order)) {
            first = &e;
            due = *e.due;
        }
    }
    if (first == nullptr) return std::nullopt;
    tick_ = due;
    // Set before the handler runs, so a restart found by settle() replaces it. It may still lie at
    // or before `now`, so missed periods come out one per call.
    first->due = due + first->interval;
    // The new number puts this timer behind those already armed for the same moment.
    first->order = arming_++;
    return Tick{first->timer, due};
}

}  // namespace forms
