// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "forms/random_and_beep.h"
#include "sound/beep.h"

namespace app {

// What the program's one sound is for, as the desktop may show it.
inline constexpr const char* roulette_sound = "Roulette";

// The forms' beep played as the desktop's event sound. The sound knows no
// form, so the program's glue is where the two meet.
class SoundBeep final : public forms::Beep {
  public:
    explicit SoundBeep(sound::DesktopBeep& sound) : sound_(sound) {}

    void beep() override { sound_.beep(); }
    void expect_run() override { sound_.expect_run(); }

  private:
    sound::DesktopBeep& sound_;
};

}  // namespace app
