// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "forms/random.h"
#include "forms/schedule.h"
#include "program/program.h"

namespace testing {

// A random source a test can steer: scripted numbers first, then the real
// clock-seeded generator. It logs every re-seed ('s') and draw ('n') in order.
class ScriptedRandom final : public forms::Random {
  public:
    void reseed() override {
        log += 's';
        real.reseed();
    }
    double next() override {
        log += 'n';
        if (script.empty()) return real.next();
        const double v = script.front();
        script.pop_front();
        return v;
    }
    // Scripts the number that makes floor(r * nokori + 1) equal rank.
    void push_rank(int rank, int nokori) { script.push_back((rank - 0.5) / nokori); }

    std::deque<double> script;
    std::string log;
    forms::ClockSeededRandom real;
};

class BeepLog final : public forms::Beep {
  public:
    explicit BeepLog(const long& now) : now_(now) {}
    void beep() override { times.push_back(now_); }
    std::vector<long> times;

  private:
    const long& now_;
};

// Runs the program as the Qt view would, but on a virtual clock: timers keep
// their countdowns in virtual milliseconds, and the user's input is refused
// where the real window would refuse it (a disabled button or menu item, a
// hidden window).
class VirtualDesktop final : public bingo::ProgramObserver {
  public:
    VirtualDesktop();
    // A run that repeats exactly: the random source starts from this seed and
    // its clock is a counter.
    explicit VirtualDesktop(std::uint64_t seed);
    ~VirtualDesktop() override;

    bingo::Form1& f1() { return program.main(); }
    bingo::Form2* card() { return program.card(); }

    bool press(forms::Button& button);
    bool pick(forms::MenuItem& item);
    void close(forms::Form& form) { program.close(form); }

    // Lets virtual time pass, firing every tick that falls due on the way.
    void advance(long ms);
    // Plays the running roulette to its commit.
    void finish_roulette();
    // One whole draw: press, then the roulette to its commit.
    bool draw();
    // That many draws in fast mode, which is then set back as it was.
    bool fast_draws(int count);

    struct Tick {
        long time;
        const forms::Timer* timer;
    };
    std::vector<Tick> ticks;
    std::vector<long> ticks_of(const forms::Timer& timer) const;

    long now = 0;
    ScriptedRandom random;
    BeepLog beeps{now};
    bingo::Program program{random, beeps};

    // ProgramObserver
    void form_created(forms::Form& form) override;
    void form_destroyed(forms::Form& form) override;
    void after_event() override;
    void ended() override { ended_events++; }
    int ended_events = 0;
    int cards_created = 0;
    // The button that last asked for the keyboard focus.
    const forms::Button* focused = nullptr;
    // Every ball highlighted by a roulette tick, in order.
    std::vector<int> highlights;
    // What the windows announced, in the view's order: the main window's
    // first, then the card's, event by event.
    std::vector<std::string> spoken;

  private:
    forms::Schedule schedule_;
};

// The invariants of the draw records; empty when they hold, else what broke.
std::string draw_record_faults(const bingo::Form1& f);

}  // namespace testing
