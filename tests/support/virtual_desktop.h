// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "forms/random.h"
#include "program/program.h"

namespace testing {

// The seed of every run that names none: BINGO_TEST_SEED if set, else a fixed
// one, so that each run repeats the one before unless asked otherwise.
std::uint64_t default_seed();

// Asks for the random source the program ships, seeded from the clock: for
// the tests that judge that source itself.
struct ProductionSource {};
inline constexpr ProductionSource production_source{};

// A random source a test can steer: scripted numbers first, then a generator
// that repeats exactly (a fixed seed, a counter for its clock) unless the
// production source was asked for. It logs every re-seed ('s') and draw ('n')
// in order, and names its seed when the test it served fails.
class ScriptedRandom final : public forms::Random {
  public:
    explicit ScriptedRandom(std::uint64_t seed = default_seed());
    explicit ScriptedRandom(ProductionSource);
    ~ScriptedRandom() override;
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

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
    // The seed the generator started from; none for the production source.
    const std::optional<std::uint64_t> seed;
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

// Runs the program as the Qt view would, but on a virtual clock: the
// program's schedule counts in virtual milliseconds and every tick runs at its
// moment, and the user's input is refused where the real window would refuse
// it (a disabled button or menu item, a hidden window).
class VirtualDesktop final : public bingo::ProgramObserver {
  public:
    // A run that repeats exactly: the random source starts from this seed
    // (the default seed if none) and its clock is a counter.
    explicit VirtualDesktop(std::uint64_t seed = default_seed());
    // A run on the production random source.
    explicit VirtualDesktop(ProductionSource);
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
    forms::Schedule::Time time_now() const override { return std::chrono::milliseconds(now); }
    int ended_events = 0;
    int cards_created = 0;
    // The button that holds the keyboard focus as far as the forms decide:
    // the last that asked for it, or none once a handler disabled it where
    // the form wants the focus on no button then (the toolkit's chain, where
    // it wants the next button, is not followed here).
    const forms::Button* focused = nullptr;
    // Every ball highlighted by a roulette tick, in order.
    std::vector<int> highlights;
    // What the windows announced, in the view's order: the main window's
    // first, then the card's, event by event.
    std::vector<std::string> spoken;
};

// The invariants of the draw records; empty when they hold, else what broke.
std::string draw_record_faults(const bingo::Form1& f);

}  // namespace testing
