// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own design, read from its rules without a display: where the
// end-to-end tests look for what the real program draws.

#include <QSizeF>

#include "forms/random.h"
#include "program/program.h"
#include "qtview/colour.h"

namespace e2e {

class Silent final : public forms::Beep {
  public:
    void beep() override {}
};

struct Design {
    forms::ClockSeededRandom random;
    Silent beep;
    bingo::Program program{random, beep};
    Design() { program.start(); }
    const bingo::Form1& f() { return program.main(); }
    // The client area's designed size in pixels.
    QSizeF client() {
        return qtview::to_pixels({0, 0, f().client_width(), f().client_height()}).size();
    }
    // A history cell from the client area's corner.
    static forms::Rect history(int k) { return bingo::Form1::history_cell_on_client(k); }
};

}  // namespace e2e
