// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace forms {

// A rectangle on the screen in the toolkit's logical pixels.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    constexpr int right() const { return x + width; }  // one past the last column
    constexpr int bottom() const { return y + height; }
    constexpr bool operator==(const Box&) const = default;
};

struct Placement {
    Box main;
    Box second;
};

// Where a second window (the card) goes beside the main window, and where the
// main window then stands. Both stay wholly on the screen's free area where
// they fit. The second window covers none of keep_clear (the main window's
// widgets, relative to its frame's top-left corner) nor the rest of the main
// window whenever the screen has room for both side by side, else as little
// of keep_clear as it can. The main window moves only if it may (it is where
// the program put it, not where the user did) and only as far as it must.
// Frames include the window decorations.
Placement place_beside(const Box& screen, const Box& main, const std::vector<Box>& keep_clear,
                       const Box& second, bool main_may_move);

// Where a window of this size stands centred on the screen's free area.
Box centred(const Box& screen, const Box& window);

// Where a window goes once the screens have changed (one unplugged, one of
// another size): where it is if the screens show all of it, else moved the
// least it must to lie wholly on the nearest screen, the one that shows most
// of it or, if none shows any, the one closest to it. A window larger than
// that screen keeps its top-left corner on it. Screens are their free areas;
// the window's frame includes its decorations. No screens: where it is.
Box onto_screens(const std::vector<Box>& screens, const Box& window);

}  // namespace forms
