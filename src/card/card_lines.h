// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

#include "forms/colour.h"

namespace bingo {

// The marker families: a column shows Shape2 markers, a row Shape3, a
// diagonal Shape4.
enum class MarkerFamily { column, row, diagonal };

// A line of the card: its five cells in the order they are tested, the four
// markers that show it complete (first_marker ... first_marker + 3 of its
// family), and its name as a player says it.
struct CardLine {
    std::array<int, 5> cells;
    MarkerFamily family;
    int first_marker;
    std::string_view name;
};

// The twelve lines, in the order every mark tests them: column and row k for
// k = 0 ... 4, then the diagonal from the top-left corner and the one from the
// top-right corner.
inline constexpr std::array<CardLine, 12> card_lines{{
    {{0, 1, 2, 3, 4}, MarkerFamily::column, 0, "B列"},
    {{0, 5, 10, 15, 20}, MarkerFamily::row, 0, "1行目"},
    {{5, 6, 7, 8, 9}, MarkerFamily::column, 4, "I列"},
    {{1, 6, 11, 16, 21}, MarkerFamily::row, 4, "2行目"},
    {{10, 11, 12, 13, 14}, MarkerFamily::column, 8, "N列"},
    {{2, 7, 12, 17, 22}, MarkerFamily::row, 8, "3行目"},
    {{15, 16, 17, 18, 19}, MarkerFamily::column, 12, "G列"},
    {{3, 8, 13, 18, 23}, MarkerFamily::row, 12, "4行目"},
    {{20, 21, 22, 23, 24}, MarkerFamily::column, 16, "O列"},
    {{4, 9, 14, 19, 24}, MarkerFamily::row, 16, "5行目"},
    {{0, 6, 12, 18, 24}, MarkerFamily::diagonal, 0, "左上からの斜め"},
    {{4, 8, 12, 16, 20}, MarkerFamily::diagonal, 4, "右上からの斜め"},
}};

// The markers of complete lines blink: they first show in one colour, and
// every tick of the blink turns them to the other.
inline constexpr forms::Colour line_colour_first = forms::colours::black;
constexpr forms::Colour line_colour_after(forms::Colour c) {
    return c == forms::colours::black ? forms::colours::white : forms::colours::black;
}

}  // namespace bingo
