// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/placement.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace forms {

namespace {

// The wish for a little air between the windows, given up where the screen
// is too narrow for it.
constexpr int preferred_gap = 8;

long overlap(const Box& a, const Box& b) {
    const long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Moved as little as needed to lie within the screen; a window larger than
// the screen keeps its top-left corner on it.
Box clamped(Box b, const Box& screen) {
    b.x = std::max(screen.x, std::min(b.x, screen.right() - b.width));
    b.y = std::max(screen.y, std::min(b.y, screen.bottom() - b.height));
    return b;
}

Box at(const Box& size, int x, int y) {
    return {x, y, size.width, size.height};
}

// How far apart two boxes are (0 when they touch or overlap), squared.
long distance_squared(const Box& a, const Box& b) {
    const long dx = std::max({0, a.x - b.right(), b.x - a.right()});
    const long dy = std::max({0, a.y - b.bottom(), b.y - a.bottom()});
    return dx * dx + dy * dy;
}

}  // namespace

Box centred(const Box& screen, const Box& window) {
    return clamped(at(window, screen.x + (screen.width - window.width) / 2,
                      screen.y + (screen.height - window.height) / 2),
                   screen);
}

Box onto_screens(const std::vector<Box>& screens, const Box& window) {
    if (screens.empty()) return window;
    long shown = 0;
    const Box* nearest = &screens.front();
    std::tuple<long, long> best{-1, 0};  // the most shown, then the least apart
    for (const Box& s : screens) {
        const long o = overlap(s, window);
        shown += o;
        const std::tuple<long, long> score{o, -distance_squared(s, window)};
        if (score > best) {
            best = score;
            nearest = &s;
        }
    }
    // Screens do not overlap: what they show of the window adds up.
    if (shown >= static_cast<long>(window.width) * window.height) return window;
    return clamped(window, *nearest);
}

Placement place_beside(const Box& screen, const Box& main, const std::vector<Box>& keep_clear,
                       const Box& second, bool main_may_move) {
    const int gap_x = std::clamp(screen.width - main.width - second.width, 0, preferred_gap);
    const int gap_y = std::clamp(screen.height - main.height - second.height, 0, preferred_gap);

    // The main window where it is, or, if it may move: on the screen, pushed
    // just far enough for the second window to fit on one of its sides, or
    // in a corner of the screen.
    std::vector<Box> mains{main_may_move ? clamped(main, screen) : main};
    if (main_may_move) {
        const Box on = mains.front();
        mains.push_back(
            clamped(at(on, screen.right() - second.width - gap_x - on.width, on.y), screen));
        mains.push_back(clamped(at(on, screen.x + second.width + gap_x, on.y), screen));
        mains.push_back(
            clamped(at(on, on.x, screen.bottom() - second.height - gap_y - on.height), screen));
        mains.push_back(clamped(at(on, on.x, screen.y + second.height + gap_y), screen));
        for (const int x : {screen.x, screen.right() - on.width}) {
            for (const int y : {screen.y, screen.bottom() - on.height})
                mains.push_back(clamped(at(on, x, y), screen));
        }
    }

    using Score = std::tuple<long, long, long, int>;
    Placement best{main, second};
    Score best_score{-1, 0, 0, 0};
    int order = 0;
    for (const Box& m : mains) {
        // Right of the main window first (where the eye goes next), then
        // left, below, above, and the corners of the screen.
        const Box seconds[] = {
            at(second, m.right() + gap_x, m.y),
            at(second, m.x - gap_x - second.width, m.y),
            at(second, m.x, m.bottom() + gap_y),
            at(second, m.x, m.y - gap_y - second.height),
            at(second, screen.right() - second.width, screen.y),
            at(second, screen.right() - second.width, screen.bottom() - second.height),
            at(second, screen.x, screen.bottom() - second.height),
            at(second, screen.x, screen.y),
        };
        for (const Box& candidate : seconds) {
            const Box s = clamped(candidate, screen);
            long covered = 0;
            for (const Box& k : keep_clear) covered += overlap(s, at(k, m.x + k.x, m.y + k.y));
            const long moved = std::labs(m.x - main.x) + std::labs(m.y - main.y);
            const Score score{covered, overlap(s, m), moved, order++};
            if (std::get<0>(best_score) < 0 || score < best_score) {
                best_score = score;
                best = {m, s};
            }
        }
    }
    return best;
}

}  // namespace forms
