// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/program.h"

namespace bingo {

Program::Program(forms::Random& random, forms::Beep& beep) : random_(random), beep_(beep) {}

Program::~Program() = default;

void Program::start() {
    form1_ = std::make_unique<Form1>(random_, beep_, *this);
    form1_->Form_Load();
    form1_->show();
    if (observer_ != nullptr) {
        observer_->form_created(*form1_);
        observer_->after_event();
    }
}

void Program::dispatch(const std::function<void()>& handler) {
    if (ended_ || !handler) return;
    handler();
    if (observer_ != nullptr && !ended_) observer_->after_event();
}

void Program::close(forms::Form& form) {
    if (ended_) return;
    if (&form == card_.get()) {
        unload_card_window();
        if (observer_ != nullptr) observer_->after_event();
        return;
    }
    if (&form == form1_.get()) {
        form1_->Form_Unload();
        // With both windows gone the program ends.
        end_program();
    }
}

Form2& Program::card_window() {
    if (!card_) {
        card_ = std::make_unique<Form2>(random_, card_no);
        // A card window gone, the player may ask for a new card.
        card_->on_unload = [this] { form1_->card_open.set_enabled(true); };
        card_->Form_Load();
        if (observer_ != nullptr) observer_->form_created(*card_);
    }
    return *card_;
}

void Program::unload_card_window() {
    if (!card_) return;
    card_->Form_Unload();
    if (observer_ != nullptr) observer_->form_destroyed(*card_);
    card_.reset();
}

void Program::end_program() {
    if (ended_) return;
    ended_ = true;
    if (observer_ != nullptr) observer_->ended();
}

}  // namespace bingo
