// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <map>
#include <memory>

#include "program/program.h"
#include "qtview/form_window.h"
#include "qtview/wake_timer.h"

namespace qtview {
class HallView;
}

namespace app {

class ScreenAwake;
class ScreenKeeper;

// Binds the program to the generic view: a FormWindow with the program's icon
// for every form that exists, brought up to date after every event; one
// precise timer woken for the program's schedule on the steady clock; the
// card placed beside the caller; the event loop ended with the program.
class QtHost final : public bingo::ProgramObserver, public qtview::EventSink {
  public:
    explicit QtHost(bingo::Program& program);
    ~QtHost() override;

    void form_created(forms::Form& form) override;
    void form_destroyed(forms::Form& form) override;
    void after_event() override;
    void ended() override;
    forms::Schedule::Time time_now() const override;

    void dispatch(const std::function<void()>& handler) override;
    void close(forms::Form& form) override;

    qtview::FormWindow* window(const forms::Form& form) const;
    // The main window's hall view (and room view).
    qtview::HallView* hall_view() const { return hall_; }
    const qtview::WakeTimer& wake_timer() const { return wake_; }
    // The moment of the event being handled, or of the last one.
    qtview::EventClock::time_point event_time() const;
    // What keeps the screen from blanking while the hall view or the room
    // view shows; none by default.
    void set_screen_awake(ScreenAwake* awake);

  private:
    // Holds the screen on while the hall view or the room view shows, and
    // lets go otherwise.
    void keep_screen_awake();
    void place_beside_main(qtview::FormWindow& second);
    // Centres the main window by the frame the window manager has just put
    // around it, when that is not the frame it told before the window was
    // shown (none, or another).
    void centre_main_by_frame(qtview::FormWindow& main, QMargins told, QMargins margins);
    // Sets the timer for the next tick the program must wake up for.
    void arm();

    bingo::Program& program_;
    // Before the windows: it watches them until they are gone.
    std::unique_ptr<ScreenKeeper> screens_;
    std::map<const forms::Form*, std::unique_ptr<qtview::FormWindow>> windows_;
    qtview::WakeTimer wake_;
    // Where the program last put the main window, frame included.
    QPoint main_placed_at_;
    // Whether the main window may still be centred by its frame, once the
    // window manager has framed it.
    bool centre_when_framed_ = false;
    qtview::HallView* hall_ = nullptr;
    ScreenAwake* awake_ = nullptr;
};

}  // namespace app
