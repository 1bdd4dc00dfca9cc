// SPDX-License-Identifier: GPL-3.0-or-later
#include "card/card_generation.h"

#include <cmath>

namespace bingo {

// Fills the card by rejection: a candidate is stored only once it differs from the numbers above
// it in its column.
void generate_card(forms::Random& random, CardNumbers& card_no) {
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 5; ++r) {
            for (;;) {
                random.reseed();
                const double u = random.next();
                // For u = 0.5 in column 2 this gives 7 + 30 + 1 = 38, within that column's 31 to
                // 45.
                const auto n = static_cast<std::int16_t>(std::floor(u * 15) + c * 15 + 1);
                bool taken = false;
                // Column ranges do not overlap, so other columns need no check.
                for (int above = cell_index(c, r) - 1; above >= cell_index(c, 0); --above) {
                    if (card_no[static_cast<std::size_t>(above)] == n) taken = true;
                }
                if (!taken) {
                    card_no[static_cast<std::size_t>(cell_index(c, r))] = n;
                    break;
                }
            }
        }
    }
}

}  // namespace bingo
