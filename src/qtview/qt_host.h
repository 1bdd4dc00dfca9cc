// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>

#include "program/program.h"
#include "qtview/form_window.h"

namespace qtview {

// Binds the program to Qt: a FormWindow for every form that exists, brought up
// to date after every event, and the event loop ended with the program.
class QtHost final : public bingo::ProgramObserver, public EventSink {
  public:
    explicit QtHost(bingo::Program& program);
    ~QtHost() override;

    void form_created(forms::Form& form) override;
    void form_destroyed(forms::Form& form) override;
    void after_event() override;
    void ended() override;

    void dispatch(const std::function<void()>& handler,
                  std::optional<EventClock::time_point> due = std::nullopt) override;
    EventClock::time_point event_time() const override { return event_time_; }
    void close(forms::Form& form) override;

    FormWindow* window(const forms::Form& form) const;

  private:
    void place_beside_main(FormWindow& second);

    bingo::Program& program_;
    std::map<const forms::Form*, std::unique_ptr<FormWindow>> windows_;
    EventClock::time_point event_time_ = EventClock::now();
    bool dispatching_ = false;
    // Where the program last put the main window, frame included.
    QPoint main_placed_at_;
};

}  // namespace qtview
