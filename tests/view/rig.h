// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view tests' rig: the real program in its Qt host, offscreen, with a
// scripted random source and a beep that counts its rings.

#include "app/qt_host.h"
#include "program/program.h"
#include "support/index.h"
#include "support/virtual_desktop.h"

namespace testing {

class CountingBeep final : public forms::Beep {
  public:
    void beep() override { ++count; }
    int count = 0;
};

struct ViewRig {
    ScriptedRandom random;
    CountingBeep beep;
    bingo::Program program{random, beep};
    app::QtHost host{program};
    ViewRig() { program.start(); }
    bingo::Form1& f() { return program.main(); }
    qtview::FormWindow& window() { return *host.window(f()); }
    // Fast mode on: each roulette stops at its first hop.
    void fast_mode() {
        if (!f().fast_out.checked()) host.dispatch(f().fast_out.on_click);
    }
    // Draws the ball with this index at once, in fast mode.
    void draw(int ball) {
        fast_mode();
        int rank = 0;
        for (int i = 0; i <= ball; ++i) rank += f().ball_table[at(i)].drawn == bingo::Flag::no;
        random.push_rank(rank, f().nokori);
        host.dispatch(f().Command1.on_click);
        host.dispatch(f().Timer1.on_tick);
    }
};

}  // namespace testing
