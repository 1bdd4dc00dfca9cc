// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/icon.h"

#include <array>

#include "ball/ball.h"

namespace bingo {

namespace {

// Holes, as (row, column) counted from the top-left cell, zero-based.
constexpr std::array<std::array<int, 2>, 5> holes{{{1, 3}, {2, 2}, {2, 4}, {3, 1}, {4, 0}}};

bool is_hole(int row, int column) {
    for (const auto& h : holes) {
        if (h[0] == row && h[1] == column) return true;
    }
    return false;
}

}  // namespace

IconImage make_icon(int size) {
    // The grid is 5 cells and 6 lines of one pixel; whatever is left of the
    // image goes to a light grey strip along the right and bottom edges.
    const int cell = size >= 32 ? (size - 6 - 1) / 5 : (size - 6) / 5;
    const int grid = 5 * cell + 6;

    IconImage icon;
    icon.size = size;
    icon.pixels.assign(icon.index(0, size), colours::light_grey);
    icon.transparent.assign(icon.index(0, size), false);

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t at = icon.index(x, y);
            if (x >= grid || y >= grid) continue;  // the strip
            const bool line_x = x % (cell + 1) == 0;
            const bool line_y = y % (cell + 1) == 0;
            if (line_x || line_y) {
                icon.pixels[at] = colours::black;
                continue;
            }
            const int column = x / (cell + 1);
            const int row = y / (cell + 1);
            if (is_hole(row, column)) {
                icon.transparent[at] = true;
                icon.pixels[at] = colours::black;
            } else {
                icon.pixels[at] = column_scheme[static_cast<std::size_t>(column)].fill;
            }
        }
    }
    return icon;
}

}  // namespace bingo
