// SPDX-License-Identifier: GPL-3.0-or-later
#include "ball/ball.h"

namespace bingo {

// Joins column letter and printed number: index 15 gives column 15 / 15 = 1, number 16, so "I-16".
std::string call_text(int index) {
    std::string text(1, column_letters[static_cast<std::size_t>(ball_column(index))]);
    text += '-';
    text += std::to_string(ball_number(index));
    return text;
}

}  // namespace bingo
