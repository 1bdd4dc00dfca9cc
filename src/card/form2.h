// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "card/card_store.h"
#include "forms/platform.h"
#include "forms/widgets.h"

namespace bingo {

// The card window "CARD": one 5 x 5 card under the heads B I N G O, marked by
// the caller's draws. Marks and line markers live in the widgets themselves: a
// black cell is a marked cell, a shown marker belongs to a complete line.
class Form2 final : public forms::Form {
  public:
    // card_open is the main window's menu item, enabled again when this window
    // goes away so the player can ask for a new card.
    Form2(forms::Random& random, CardNumbers& card_no, forms::MenuItem& card_open);

    std::array<forms::Label, 5> Label1;   // letter heads
    std::array<forms::Shape, 25> Shape1;  // cells, by cell index
    std::array<forms::Label, 25> Label2;  // cell numbers, "Free" at 12
    std::array<forms::Shape, 20> Shape2;  // column markers, column * 4 + gap
    std::array<forms::Shape, 20> Shape3;  // row markers, row * 4 + gap
    std::array<forms::Shape, 8> Shape4;   // diagonal markers
    forms::Timer Timer1;                  // marker blink

    // The markers' blink colour: 0 (black) or white.
    std::int32_t line_color = 0;

    void Form_Load();
    void Form_Unload();
    void Timer1_Timer();

    // Marks the cell that holds number n, if any, and shows the markers of
    // every complete line.
    void mark_number(int n);

    bool marked(int cell) const;

    // The lines of the card as a player names them: columns 0-4 ("B列"),
    // rows 5-9 ("1行目"), the diagonals from the top-left (10) and from the
    // top-right corner (11).
    static std::string line_name(int line);
    // A cell's number says whether it is marked.
    std::string accessible_name(const forms::Label& label) const override;

    static forms::Rect cell_rect(int cell);
    static forms::Rect number_rect(int cell);
    static forms::Rect column_marker_rect(int index);
    static forms::Rect row_marker_rect(int index);
    static forms::Rect diagonal_marker_rect(int index);

  private:
    // Shows a complete line's markers, announcing the line if it is new.
    void show_line(std::span<forms::Shape, 4> markers, int line);

    forms::Random& random_;
    CardNumbers& card_no_;
    forms::MenuItem& card_open_;
};

}  // namespace bingo
