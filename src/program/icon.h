// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ball/ball.h"

namespace bingo {

// The program's icon as plain pixels: a 5 x 5 grid of cells in the column
// colours on black grid lines, with five cells left open as holes.
struct IconImage {
    int size = 0;
    // Row-major, size * size entries; transparent pixels are marked separately
    // because every colour word is a legal colour.
    std::vector<Colour> pixels;
    std::vector<bool> transparent;

    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
               static_cast<std::size_t>(x);
    }
    Colour at(int x, int y) const { return pixels[index(x, y)]; }
    bool is_transparent(int x, int y) const { return transparent[index(x, y)]; }
};

// size is 16 (cells of 2 px) or 32 (cells of 5 px and a light grey strip along
// the right and bottom edges); any other size is drawn at the 32 px layout scaled
// to whole cells.
IconImage make_icon(int size);

}  // namespace bingo
