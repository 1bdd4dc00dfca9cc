// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include "caller/form1.h"
#include "card/card_generation.h"
#include "card/form2.h"
#include "forms/random_and_beep.h"

namespace bingo {

// Whoever shows the program (the Qt view, or a test driver) hears of windows
// coming and going and of the end of every event.
class ProgramObserver {
  public:
    virtual ~ProgramObserver() = default;
    virtual void form_created(forms::Form& form) = 0;
    virtual void form_destroyed(forms::Form& form) = 0;
    virtual void after_event() = 0;
    virtual void ended() = 0;
};

// The whole program without a toolkit: the main window for the program's life,
// at most one card window made on first use, the card numbers that outlive it,
// and the end of the program.
class Program final : public Form1Host {
  public:
    Program(forms::Random& random, forms::Beep& beep);
    ~Program() override;

    void set_observer(ProgramObserver* observer) { observer_ = observer; }

    // Creates the main window, runs its load handler and shows it.
    void start();

    // Runs one event's handler, unless the program has ended, and then lets the
    // observer bring the view up to date.
    void dispatch(const std::function<void()>& handler);

    // The user's close box on either window.
    void close(forms::Form& form);

    Form1& main() { return *form1_; }
    Form2* card() { return card_.get(); }
    bool ended() const { return ended_; }

    // Card window access: the window, made hidden with a new card if absent.
    Form2& card_window() override;
    void unload_card_window() override;
    void end_program() override;

    CardNumbers card_no{};

  private:
    forms::Random& random_;
    forms::Beep& beep_;
    ProgramObserver* observer_ = nullptr;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form2> card_;  // declared after form1_: goes first
    bool ended_ = false;
};

}  // namespace bingo
