// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sound {

// Where a desktop sound theme keeps the sound of an event, as the XDG sound
// theme layout has it: the theme's stereo directories under each data
// directory ($XDG_DATA_HOME, then $XDG_DATA_DIRS), then the themes it
// inherits, then the default theme, then sounds outside any theme. An event
// the theme turns off has a ".disabled" file in place of its sound.
struct ThemeSound {
    std::string path;       // empty when no theme has the sound
    bool disabled = false;  // the theme silences this event
};

// The sound of `event_id` (a name such as "bell") in `theme`, the default
// theme when empty. A name with dashes falls back to its shorter forms
// ("bell-window" to "bell").
ThemeSound find_theme_sound(const std::string& theme, const std::string& event_id);

}  // namespace sound
