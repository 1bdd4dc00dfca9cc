// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "card/card_generation.h"
#include "card/card_lines.h"
#include "forms/index.h"
#include "forms/random_and_beep.h"
#include "forms/widgets.h"

namespace bingo {

using forms::at;

// The card window "CARD": one 5 x 5 card under the heads B I N G O, marked by
// the caller's draws. Marks and line markers live in the widgets themselves: a
// black cell is a marked cell, a shown marker belongs to a complete line.
class Form2 final : public forms::Form {
  public:
    Form2(forms::Random& random, CardNumbers& card_no);

    std::array<forms::Label, 5> Label1;   // letter heads
    std::array<forms::Shape, 25> Shape1;  // cells, by cell index
    std::array<forms::Label, 25> Label2;  // cell numbers, "Free" at 12
    std::array<forms::Shape, 20> Shape2;  // column markers, column * 4 + gap
    std::array<forms::Shape, 20> Shape3;  // row markers, row * 4 + gap
    std::array<forms::Shape, 8> Shape4;   // diagonal markers
    forms::Timer Timer1;                  // marker blink

    // The markers' blink colour: black or white.
    forms::Colour line_color = line_colour_first;

    // What the program does when this window goes away: the main window lets
    // the player ask for a new card.
    std::function<void()> on_unload;

    void Form_Load();
    void Form_Unload() const;
    void Timer1_Timer();

    // Marks the cell that holds number n, if any, and shows the markers of
    // every complete line.
    void mark_number(int n);

    bool marked(int cell) const;

    // A cell's number says whether it is marked.
    std::string accessible_name(const forms::Label& label) const override;

    // The design, in twips: the client area and the place of every widget. The
    // window is built from these; tests and benchmarks find its widgets by them.
    static constexpr int design_width = 4830;
    static constexpr int design_height = 4995;
    // Letter head c (Label1).
    static constexpr forms::Rect head_rect(int c) { return {120 + 960 * c, 120, 735, 495}; }
    // A cell (Shape1), by cell index.
    static constexpr forms::Rect cell_rect(int cell) {
        return {120 + 960 * (cell / 5), 840 + 840 * (cell % 5), 735, 615};
    }
    // A cell's number (Label2): the design places each column and each row by
    // hand, and "Free" lower and shorter.
    static constexpr forms::Rect number_rect(int cell) {
        constexpr std::array<int, 5> left{190, 1153, 2115, 3092, 4041};
        constexpr std::array<int, 5> top{900, 1740, 2589, 3438, 4262};
        if (cell == free_centre) return {2160, 2717, 615, 375};
        return {left[at(cell / 5)], top[at(cell % 5)], 615, 495};
    }
    // Column c's marker between rows g and g + 1 (Shape2(c * 4 + g)); the
    // design makes column B's one twip wider.
    static constexpr forms::Rect column_marker_rect(int index) {
        constexpr std::array<int, 5> left{434, 1383, 2346, 3295, 4258};
        const int c = index / 4;
        return {left[at(c)], 1440 + 840 * (index % 4), c == 0 ? 136 : 135, 255};
    }
    // Row r's marker between columns g and g + 1 (Shape3(r * 4 + g)).
    static constexpr forms::Rect row_marker_rect(int index) {
        return {840 + 960 * (index % 4), 1080 + 840 * (index / 4), 255, 135};
    }
    // The diagonals' markers (Shape4): 0-3 from the top-left corner down,
    // 4-7 from the top-right corner down.
    static constexpr forms::Rect diagonal_marker_rect(int index) {
        const int d = index % 4;
        if (index < 4) return {840 + 960 * d, 1440 + 840 * d, 255, 255};
        return {3720 - 960 * d, 1440 + 840 * d, 255, 255};
    }

  private:
    bool complete(const CardLine& line) const;
    std::span<forms::Shape, 4> markers(const CardLine& line);
    // Shows a complete line's markers, announcing the line if it is new.
    void show_line(const CardLine& line);

    forms::Random& random_;
    CardNumbers& card_no_;
};

}  // namespace bingo
