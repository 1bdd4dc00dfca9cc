// SPDX-License-Identifier: GPL-3.0-or-later
#include "card/form2.h"

#include <string>
#include <utility>
#include <vector>

#include "ball/ball.h"

namespace bingo {

using forms::Align;
using forms::Font;
using forms::ShapeKind;

namespace {

// Builds the card, fills it with newly drawn numbers, marks called numbers and shows completed
// lines. There is no separate table of marks: mark_number blackens a cell, marked reads that
// colour back, and complete asks marked about a line's five cells. Form_Load has to run before the
// first mark, since it hides the line markers and draws the numbers to be searched. The blink
// timer changes marker colours only, so it cannot disturb the marks.
const Font heads_font{"ＭＳ ゴシック", 555, true, forms::shift_jis};
const Font number_font{"Courier New", 480, true, forms::western};
const Font free_font{"ＭＳ ゴシック", 240, true, forms::shift_jis};

}  // namespace

Form2::Form2(forms::Random& random, CardNumbers& card_no) : random_(random), card_no_(card_no) {
    design_window("CARD", design_width, design_height, colours::olive);

    // Painted back to front: heads, cells, numbers, then the markers.
    for (int c = 0; c < 5; ++c) {
        place(Label1[at(c)], head_rect(c))
            .design({.caption = std::string(1, column_letters[at(c)]),
                     .font = heads_font,
                     .align = Align::centre,
                     .opaque = false,
                     .text = colours::white});
    }
    for (int i = 0; i < card_cells; ++i) {
        // The centre starts black, which marked reads as marked, so a line through it needs only
        // four draws. Elsewhere i / 5 is the column: cell 7 takes the fill of column 1.
        const Colour fill = i == free_centre ? colours::black : column_scheme[at(i / 5)].fill;
        place(Shape1[at(i)], cell_rect(i))
            .design({.shape = ShapeKind::rounded_rectangle, .fill = fill, .border = true});
    }
    for (int i = 0; i < card_cells; ++i) {
        if (i == free_centre) {
            place(Label2[at(i)], number_rect(i))
                .design({.caption = "Free",
                         .font = free_font,
                         .align = Align::left,
                         .opaque = false,
                         .text = colours::white});
        } else {
            place(Label2[at(i)], number_rect(i))
                .design({.caption = "99",
                         .font = number_font,
                         .align = Align::centre,
                         .opaque = false,
                         .text = column_scheme[at(i / 5)].text});
        }
    }
    for (int i = 0; i < 20; ++i) {
        place(Shape2[at(i)], column_marker_rect(i))
            .design({.shape = ShapeKind::rectangle, .fill = line_colour_first, .border = false});
    }
    for (int i = 0; i < 20; ++i) {
        place(Shape3[at(i)], row_marker_rect(i))
            .design({.shape = ShapeKind::rectangle, .fill = line_colour_first, .border = false});
    }
    for (int i = 0; i < 8; ++i) {
        place(Shape4[at(i)], diagonal_marker_rect(i))
            .design({.shape = ShapeKind::circle, .fill = line_colour_first, .border = false});
    }
    add_timer(Timer1, 300, [this] { Timer1_Timer(); });
    // The blink recolours the markers and nothing else: while no line is
    // complete it shows nothing.
    std::vector<const forms::Widget*> markers;
    // Shape4 holds eight shapes, not twenty, so its array type differs and it needs its own loop.
    for (const auto* family : {&Shape2, &Shape3}) {
        for (const forms::Shape& marker : *family) markers.push_back(&marker);
    }
    for (const forms::Shape& marker : Shape4) markers.push_back(&marker);
    Timer1.set_reach(std::move(markers));
}

void Form2::Form_Load() {
    for (int i = 0; i < 20; ++i) {
        // show_line takes a hidden marker to mean a new line, so the markers must be hidden before
        // the first mark.
        Shape2[at(i)].hide();
        Shape3[at(i)].hide();
    }
    for (auto& marker : Shape4) marker.hide();
    generate_card(random_, card_no_);
    for (int i = 0; i < card_cells; ++i) {
        // The centre has a number in card_no_ too, but keeps its "Free" caption.
        if (i != free_centre) Label2[at(i)].set_caption(std::to_string(card_no_[at(i)]));
    }
}

void Form2::Form_Unload() const {
    // Calling an empty std::function throws, so the test lets the window unload with no hook set.
    if (on_unload) on_unload();
}

bool Form2::marked(int cell) const {
    return Shape1[at(cell)].fill() == colours::black;
}

std::string Form2::accessible_name(const forms::Label& label) const {
    for (int i = 0; i < card_cells; ++i) {
        if (&label == &Label2[at(i)]) {
            return label.caption() + (marked(i) ? " マーク済み" : " マークなし");
        }
    }
    return label.caption();
}

bool Form2::complete(const CardLine& line) const {
    for (int cell : line.cells) {
        if (!marked(cell)) return false;
    }
    return true;
}

std::span<forms::Shape, 4> Form2::markers(const CardLine& line) {
    const auto four = [&line](std::span<forms::Shape> family) {
        // A first_marker of 12 gives elements 12 to 15, as a view of the widgets themselves and
        // not copies.
        return family.subspan(at(line.first_marker)).first<4>();
    };
    switch (line.family) {
        case MarkerFamily::column:
            return four(Shape2);
        case MarkerFamily::row:
            return four(Shape3);
        case MarkerFamily::diagonal:
            break;
    }
    return four(Shape4);
}

void Form2::show_line(const CardLine& line) {
    // The first marker can speak for all four because they are hidden and shown together.
    const std::span<forms::Shape, 4> shown = markers(line);
    // Markers stay shown once a line is complete, so hidden ones mean the line
    // has just been completed: that is news, a line tested again is not.
    if (!shown[0].visible()) announce(std::string(line.name) + "がそろいました");
    for (forms::Shape& marker : shown) marker.show();
}

void Form2::mark_number(int n) {
    for (int i = 0; i < card_cells; ++i) {
        // A number occurs at most once on a card, so the first match ends the search. A match on
        // the centre changes nothing, as it is already black with white text.
        if (card_no_[at(i)] == n) {
            Shape1[at(i)].set_fill(colours::black);
            Label2[at(i)].set_text_colour(colours::white);
            break;
        }
    }
    // One mark can complete several lines, such as a row and a column crossing at its cell, so the
    // loop does not stop at the first.
    for (const CardLine& line : card_lines) {
        if (complete(line)) show_line(line);
    }
}

void Form2::Timer1_Timer() {
    line_color = line_colour_after(line_color);
    for (int i = 0; i < 20; ++i) {
        // Hidden markers change colour too, so a line completed later blinks in step with the
        // others.
        Shape2[at(i)].set_fill(line_color);
        Shape3[at(i)].set_fill(line_color);
    }
    for (int i = 0; i < 4; ++i) {
        Shape4[at(i)].set_fill(line_color);
        Shape4[at(i + 4)].set_fill(line_color);
    }
}

}  // namespace bingo
