// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "card/card_generation.h"
#include "forms/random_and_beep.h"
#include "forms/widgets.h"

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
    forms::Colour line_color = forms::colours::black;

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
    static constexpr std::size_t at(int i) { return static_cast<std::size_t>(i); }

    bool complete(const CardLine& line) const;
    std::span<forms::Shape, 4> markers(const CardLine& line);
    // Shows a complete line's markers, announcing the line if it is new.
    void show_line(const CardLine& line);

    forms::Random& random_;
    CardNumbers& card_no_;
};

}  // namespace bingo
