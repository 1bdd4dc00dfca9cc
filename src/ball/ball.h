// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "forms/colour.h"

namespace bingo {

// The rules speak of colours in the forms' own words.
using forms::Colour;
namespace colours = forms::colours;

inline constexpr int ball_count = 75;
inline constexpr int balls_per_column = 15;
inline constexpr int column_count = 5;

// A ball is known by its index 0-74; the number printed on it is index + 1.
constexpr int ball_number(int index) {
    return index + 1;
}
constexpr int ball_column(int index) {
    return index / balls_per_column;
}

inline constexpr std::array<char, column_count> column_letters{'B', 'I', 'N', 'G', 'O'};

// "B-1" ... "O-75": what the caller announces for a ball.
std::string call_text(int index);

// A look: a fill colour and the text colour on it.
struct Look {
    Colour fill;
    Colour text;
};

// The one look of each column, shared by the board, the call display, the
// history strip and the card.
inline constexpr std::array<Look, column_count> column_scheme{{
    {colours::red, colours::white},
    {colours::green, colours::black},
    {colours::blue, colours::white},
    {colours::yellow, colours::black},
    {colours::magenta, colours::black},
}};

constexpr const Look& colours_of_ball(int index) {
    return column_scheme[static_cast<std::size_t>(ball_column(index))];
}

}  // namespace bingo
