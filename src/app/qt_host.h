// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>

#include "program/program.h"
#include "qtview/form_window.h"

namespace qtview {
class HallView;
}

namespace app {

// Binds the program to the generic view: a FormWindow with the program's icon
// for every form that exists, brought up to date after every event; the card
// placed beside the caller; the event loop ended with the program.
class QtHost final : public bingo::ProgramObserver, public qtview::EventSink {
  public:
    explicit QtHost(bingo::Program& program);
    ~QtHost() override;

    void form_created(forms::Form& form) override;
    void form_destroyed(forms::Form& form) override;
    void after_event() override;
    void ended() override;

    void dispatch(const std::function<void()>& handler,
                  std::optional<qtview::EventClock::time_point> due = std::nullopt) override;
    qtview::EventClock::time_point event_time() const override { return event_time_; }
    void close(forms::Form& form) override;

    qtview::FormWindow* window(const forms::Form& form) const;
    // The main window's hall view (and room view).
    qtview::HallView* hall_view() const { return hall_; }

  private:
    void place_beside_main(qtview::FormWindow& second);
    // Runs, earliest first across the windows, the ticks that fell due before
    // `moment` and have not run: those that showed nothing woke nobody.
    void run_waiting_ticks(qtview::EventClock::time_point moment);

    bingo::Program& program_;
    std::map<const forms::Form*, std::unique_ptr<qtview::FormWindow>> windows_;
    qtview::EventClock::time_point event_time_ = qtview::EventClock::now();
    bool dispatching_ = false;
    bool running_waiting_ = false;
    // Where the program last put the main window, frame included.
    QPoint main_placed_at_;
    qtview::HallView* hall_ = nullptr;
};

}  // namespace app
