// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ball/ball.h"
#include "card/form2.h"
#include "forms/random_and_beep.h"
#include "forms/widgets.h"

namespace bingo {

// A flag of the game state, kept as the design keeps it: a 16-bit word that
// holds -1 for yes and 0 for no.
enum class Flag : std::int16_t { no = 0, yes = -1 };

// What the main window asks of the program around it: the card window (made,
// hidden, on first use) and the end of the program.
class Form1Host {
  public:
    virtual ~Form1Host() = default;
    virtual Form2& card_window() = 0;
    virtual void unload_card_window() = 0;
    virtual void end_program() = 0;
};

// The rank (1 ... nokori) of the ball a roulette tick lands on: uniform, drawn
// again after a re-seed while it repeats the previous tick's rank and two or
// more balls are in play.
std::int16_t pick_rank(forms::Random& random, int nokori, int previous);

struct ball_rec {
    Flag drawn = Flag::no;  // yes once drawn
    std::string text;       // the call text, "B-1" ... "O-75"
};

// The caller's main window "VOLKEP": the board of 75 numbers, the call display,
// the history strip, the two buttons, the menus and the whole game state.
class Form1 final : public forms::Form {
  public:
    Form1(forms::Random& random, forms::Beep& beep, Form1Host& host);

    // Widgets, named as in the design.
    std::array<forms::Label, 5> Label1;           // letter heads B I N G O
    std::array<forms::Label, ball_count> Label6;  // number board, by ball index
    forms::Shape Shape1;                          // call display backdrop, an oval
    forms::Label Label7;                          // call display text
    forms::Button Command2;                       // "全て戻す"
    forms::Button Command1;                       // "取り出す"
    forms::Frame Frame1;                          // history strip
    std::array<forms::Label, ball_count> Label8;  // history cells, by draw position
    forms::Timer Timer1;                          // roulette
    forms::Timer Timer2;                          // attract animation and flash

    forms::MenuItem file, restart, return_, line, end_of_bing;
    forms::MenuItem card, card_open;
    forms::MenuItem option_t, fast_out;

    // Game state.
    std::int16_t now_ball = 0;
    std::int16_t nokori = 0;
    Flag init = Flag::no;
    Flag flash = Flag::no;
    std::int16_t moji = 0;
    std::int16_t iro = 0;
    std::int16_t last = 0;
    std::int16_t last_ball = 0;
    std::array<ball_rec, ball_count> ball_table{};
    std::array<std::int16_t, ball_count> draw_order{};
    std::array<std::string, ball_count> ball_name{};

    // Handlers.
    void Form_Load();
    void Form_Unload();
    void Command1_Click();
    void Command2_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void restart_Click();
    void return_Click();
    void card_open_Click();
    void end_of_bing_Click();
    void fast_out_Click();

    // Marks the latest committed draw on the card and shows completed lines.
    void card_punch();

    // For assistive technology: whether a board number is drawn, and which
    // call a history cell stands for.
    std::string accessible_description(const forms::Widget& widget) const override;

    // The design, in twips: the client area and the place of every widget. The
    // window is built from these; tests and benchmarks find its widgets by them.
    static constexpr int design_width = 10380;
    static constexpr int design_height = 6360;
    // Letter head c (Label1).
    static constexpr forms::Rect head_rect(int c) { return {240 + 1320 * c, 120, 495, 495}; }
    // The board cell of a ball (Label6). Each column has two sub-columns:
    // seven numbers under the letter head, then eight beside it starting one
    // row higher.
    static constexpr forms::Rect board_cell_rect(int index) {
        const int c = index / 15;
        const int r = index % 15;
        if (r < 7) return {240 + 1320 * c, 720 + 480 * r, 495, 375};
        return {840 + 1320 * c, 240 + 480 * (r - 7), 495, 375};
    }
    static constexpr forms::Rect oval_rect{6720, 840, 3375, 1815};          // Shape1
    static constexpr forms::Rect call_rect{6840, 1200, 3135, 1095};         // Label7
    static constexpr forms::Rect reset_button_rect{6840, 3480, 1575, 495};  // Command2
    static constexpr forms::Rect draw_button_rect{8520, 3480, 1575, 495};   // Command1
    static constexpr forms::Rect history_rect{240, 4200, 9855, 1935};       // Frame1
    // History cell k (Label8), from the frame's corner: 375 wide at a pitch
    // of 360, so neighbours overlap by one pixel on purpose.
    static constexpr forms::Rect history_cell_rect(int k) {
        return {360 + 360 * (k % 25), 360 + 480 * (k / 25), 375, 375};
    }
    // The same cell from the client area's corner.
    static constexpr forms::Rect history_cell_on_client(int k) {
        const forms::Rect cell = history_cell_rect(k);
        return {history_rect.left + cell.left, history_rect.top + cell.top, cell.width,
                cell.height};
    }

  private:
    // The ball index of the latest committed draw; only while there is one
    // (nokori below 75).
    int latest_draw() const {
        return draw_order[static_cast<std::size_t>(ball_count - 1 - nokori)];
    }
    // The call display in a look: the oval's fill, the call's text colour.
    void show_call(const Look& look);
    // The roulette's last hop, if its cell still wears the highlight, back in
    // its in-play look.
    void put_back_highlight();

    void commit(int j);
    void attract_step();
    void flash_step();
    void attract_look();
    void all_balls_back_in_play();
    bool stop_roulette();

    forms::Random& random_;
    forms::Beep& beep_;
    Form1Host& host_;
};

}  // namespace bingo
