// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "forms/random_and_beep.h"

namespace bingo {

inline constexpr int card_cells = 25;
inline constexpr int free_centre = 12;

// A cell of the card is column * 5 + row: 0-4 are column B from top to bottom,
// 5-9 column I, and so on. Cell 12 is the free centre.
constexpr int cell_index(int column, int row) {
    return column * 5 + row;
}

// The numbers of the most recent card. It lives with the program, not with the
// card window, so it outlives the window; only card generation writes it.
using CardNumbers = std::array<std::int16_t, card_cells>;

// Fills a card column by column, top to bottom, the centre included. Every
// candidate, retries included, comes after a re-seed, and a number already
// placed in the same column is drawn again.
void generate_card(forms::Random& random, CardNumbers& card_no);

}  // namespace bingo
