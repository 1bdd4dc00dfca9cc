// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/program.h"

#include <utility>

namespace bingo {

// Runs the windows' handlers as events on the observer's clock. User events enter through dispatch
// and timer ticks through run_tick or wake; both end in run, which calls the handler, settles the
// schedule and tells the observer. start comes first, since form1_ is empty until then. Once
// ended_ is set, dispatch and the tick methods run nothing more.
Program::Program(forms::Random& random, forms::Beep& beep) : random_(random), beep_(beep) {}

Program::~Program() = default;

Program::Time Program::clock_now() const {
    return observer_ != nullptr ? observer_->time_now() : Time{0};
}

void Program::start() {
    form1_ = std::make_unique<Form1>(random_, beep_, *this);
    form1_->Form_Load();
    form1_->show();
    join(*form1_);
    if (observer_ != nullptr) observer_->after_event();
}

void Program::dispatch(const std::function<void()>& handler) {
    if (ended_ || !handler) return;
    const Time moment = clock_now();
    // Whatever happens now comes after the ticks due before it. An event
    // raised inside another's handler is part of that one.
    if (!in_event_) run_waiting(moment);
    if (!ended_) run(handler, moment);
}

void Program::run(const std::function<void()>& handler, Time moment) {
    // A nested run puts back true, so dispatch holds waiting ticks back until the outermost
    // handler is done.
    const bool outer = std::exchange(in_event_, true);
    event_time_ = moment;
    if (handler) handler();
    schedule_.settle(moment);
    in_event_ = outer;
    if (observer_ != nullptr && !ended_) observer_->after_event();
}

void Program::close(forms::Form& form) {
    if (ended_) return;
    // Decided before dispatch, whose waiting ticks may already unload the card; unload_card_window
    // then finds nothing and returns.
    const bool card = &form == card_.get();
    if (!card && &form != form1_.get()) return;
    dispatch([this, card] {
        if (card) {
            unload_card_window();
            return;
        }
        form1_->Form_Unload();
        // With both windows gone the program ends.
        end_program();
    });
}

std::optional<forms::Schedule::Tick> Program::run_tick(Time now) {
    if (ended_) return std::nullopt;
    const auto tick = schedule_.fire(now);
    if (tick) run(tick->timer->on_tick, tick->due);
    return tick;
}

std::optional<Program::Time> Program::wake_time() const {
    if (ended_) return std::nullopt;
    return schedule_.next_seen();
}

void Program::wake(Time now) {
    // With unseen ticks due at 100 and 200, a seen one at 250 and now at 260, the first two run
    // here and run_tick takes the third.
    if (const auto due = wake_time(); due && *due <= now) run_waiting(*due);
    run_tick(now);
}

void Program::run_waiting(Time moment) {
    // Each tick moves its timer on, so this ends at `moment`.
    for (auto due = schedule_.next(); due && *due < moment && !ended_; due = schedule_.next()) {
        run_tick(*due);
    }
}

void Program::join(forms::Form& form) {
    for (forms::Timer* t : form.timers()) schedule_.add(*t);
    // Inside an event, run settles the schedule after the handler, at the event's moment.
    if (!in_event_) schedule_.settle(clock_now());
    if (observer_ != nullptr) observer_->form_created(form);
}

Form2& Program::card_window() {
    if (!card_) {
        card_ = std::make_unique<Form2>(random_, card_no);
        // A card window gone, the player may ask for a new card.
        card_->on_unload = [this] { form1_->card_open.set_enabled(true); };
        card_->Form_Load();
        join(*card_);
    }
    return *card_;
}

void Program::unload_card_window() {
    if (!card_) return;
    card_->Form_Unload();
    // Timers leave the schedule and the observer is told while the form still exists; reset
    // destroys it last.
    for (const forms::Timer* t : card_->timers()) schedule_.remove(*t);
    if (observer_ != nullptr) observer_->form_destroyed(*card_);
    card_.reset();
}

void Program::end_program() {
    if (ended_) return;
    // Set before the observer hears, so a call back from ended() changes nothing.
    ended_ = true;
    if (observer_ != nullptr) observer_->ended();
}

}  // namespace bingo
