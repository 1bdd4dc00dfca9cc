// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace forms {

// Numbers uniform in [0, 1). The rules re-seed before every number they draw,
// as two separate steps, so a test can see that they do.
class Random {
  public:
    virtual ~Random() = default;
    virtual void reseed() = 0;
    virtual double next() = 0;
};

// The short event sound. One call, one sound; it must never block.
class Beep {
  public:
    virtual ~Beep() = default;
    virtual void beep() = 0;
    // A run of sounds starts a moment from now (a roulette's first hop comes
    // after its first wait): the sound system may get ready, so that the
    // first sound keeps time with the rest. Never blocks; sounds nothing.
    virtual void expect_run() {}
};

}  // namespace forms
