// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace qtview {

using EventClock = std::chrono::steady_clock;

// One precise timer that wakes its owner at the due times a schedule gives,
// on the steady clock: never before the due time, and as close after it as
// the event loop allows. What is due, and what to do then, is the owner's.
class WakeTimer final : public QObject {
  public:
    explicit WakeTimer(std::function<void(EventClock::time_point)> on_wake,
                       QObject* parent = nullptr);

    // Wakes at `due`, at once if that is past, or not at all without one.
    // The owner arms it again after every wake-up and every change of the
    // due time; arming it for the time it is already set for costs nothing.
    void arm(std::optional<EventClock::time_point> due);
    // The due time it is set for, if it is running.
    std::optional<EventClock::time_point> armed_for() const;

  private:
    void woken();

    std::function<void(EventClock::time_point)> on_wake_;
    QTimer timer_;
    // The due time the timer runs for.
    std::optional<EventClock::time_point> armed_for_;
};

}  // namespace qtview
