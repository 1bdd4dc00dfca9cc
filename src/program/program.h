// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "caller/form1.h"
#include "card/card_generation.h"
#include "card/form2.h"
#include "forms/random_and_beep.h"
#include "forms/schedule.h"

namespace bingo {

// Whoever shows the program (the Qt view, or a test driver) hears of windows
// coming and going and of the end of every event, and keeps the clock.
class ProgramObserver {
  public:
    virtual ~ProgramObserver() = default;
    virtual void form_created(forms::Form& form) = 0;
    virtual void form_destroyed(forms::Form& form) = 0;
    virtual void after_event() = 0;
    virtual void ended() = 0;
    // The moment now on the driver's clock, which the program's timers count
    // on (the steady clock, or a test's virtual one).
    virtual forms::Schedule::Time time_now() const = 0;
};

// The whole program without a toolkit: the main window for the program's life,
// at most one card window made on first use, the card numbers that outlive it,
// the one schedule of both windows' timers, and the end of the program.
class Program final : public Form1Host {
  public:
    using Time = forms::Schedule::Time;

    Program(forms::Random& random, forms::Beep& beep);
    ~Program() override;

    void set_observer(ProgramObserver* observer) { observer_ = observer; }

    // Creates the main window, runs its load handler and shows it; its timers
    // start counting now.
    void start();

    // Runs one event's handler, happening now, unless the program has ended,
    // and then lets the observer bring the view up to date. The ticks that
    // fell due before it and have not run come first, in their turn.
    void dispatch(const std::function<void()>& handler);

    // The user's close box on either window, as an event of its own.
    void close(forms::Form& form);

    // The timers of every window that exists, in one schedule: ticks due at
    // the same moment run in the order their timers were armed, whichever
    // window they belong to. A driver either runs every tick at its moment
    // (run_tick, on a virtual clock), or sleeps until wake_time() and then
    // calls wake().
    const forms::Schedule& schedule() const { return schedule_; }
    // Runs the earliest tick due by `now`, if there is one, as an event at
    // the moment it was due; returns it.
    std::optional<forms::Schedule::Tick> run_tick(Time now);
    // The moment the driver must wake up for: the earliest tick that someone
    // could see. A tick that shows nothing (forms::Timer::unseen: the card's
    // blink while all its markers are hidden) wakes nobody: it runs late, at
    // its own due time, in its turn before whatever the driver handles next
    // (the tick it wakes up for, or an event). An idle caller beside a card
    // without a complete line so costs one wake-up per tick of its own.
    std::optional<Time> wake_time() const;
    // The driver woke up at `now` for wake_time(): runs what waited before
    // that tick, then the earliest tick due, one per wake-up so that input
    // waiting meanwhile is not held up.
    void wake(Time now);
    // The moment of the event being handled, or of the last one.
    Time event_time() const { return event_time_; }

    Form1& main() { return *form1_; }
    Form2* card() { return card_.get(); }
    bool ended() const { return ended_; }

    // Card window access: the window, made hidden with a new card if absent.
    Form2& card_window() override;
    void unload_card_window() override;
    void end_program() override;

    CardNumbers card_no{};

  private:
    // The observer's clock; with no one to show the program, time stands still.
    Time clock_now() const;
    // Runs a handler as an event at `moment`, then the schedule picks up the
    // countdowns it restarted and the observer brings the view up to date.
    void run(const std::function<void()>& handler, Time moment);
    // Runs, each at its own due time, the ticks due before `moment`.
    void run_waiting(Time moment);
    // A new window's timers join the schedule; they start counting at the
    // moment of the event that made the window, or now outside any event.
    void join(forms::Form& form);

    forms::Random& random_;
    forms::Beep& beep_;
    ProgramObserver* observer_ = nullptr;
    forms::Schedule schedule_;
    bool in_event_ = false;
    Time event_time_{0};
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form2> card_;  // declared after form1_: goes first
    bool ended_ = false;
};

}  // namespace bingo
